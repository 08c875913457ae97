#pragma once

#include "framework/widgets/ZTGuiEnvelope.h"

/** The attack-decay-sustain-release editor of a module panel: an envelope of four fixed
    segments (attack, decay, sustain, release), each a quarter of the width, with a node on the
    attack end (moves in x), the decay end (x and y: decay time and sustain level) and the release
    end (x). The sustain segment holds the decay's level.

    Whenever the user moves a node, and once more when the move ends or is undone or redone, the
    four values reach the module: written into the control descriptor and sent as event 53 with
    a pointer to a Values record that lives for the call.

    Message thread only, like its envelope (whose UpdateMarkerThreadSafe is the exception). */
class ZTGuiADSREnvelope final : public ZTGuiEnvelope
{
public:
    /** The record event 53 points at; the module reads it during the call only. */
    struct Values
    {
        double attack = 0.0, decay = 0.0, sustain = 0.0, release = 0.0;
        juce::uint8 finished = 0;
    };

    static constexpr int valuesEvent = 53;

    /** Where the module reads the four values in its descriptor, from the start of the record. */
    static constexpr int attackOffset = 1520, decayOffset = 1544, sustainOffset = 1568, releaseOffset = 1592;

    enum Segment { attackSegment = 0, decaySegment = 1, sustainSegment = 2, releaseSegment = 3 };

    explicit ZTGuiADSREnvelope (ZTCore* core);

    /** The values now: each 0.0 when its segment is missing. */
    Values GetValues (bool finished) const;

    /** The sustain level lives in the decay segment; the holding sustain segment follows it. */
    void SetSustainLevel (double level);
    void SetSustainLevelRange (double minimum, double maximum);

    void ValuesChanged (bool finished) override;
};
