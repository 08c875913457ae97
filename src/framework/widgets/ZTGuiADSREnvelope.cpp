/*
 * Sets up a four-part curve on the general envelope and carries its values to the module. The
 * constructor builds the segments, then the nodes that refer to them by index. Later drags end in
 * ValuesChanged, which reads the segments through GetValues and passes one snapshot on twice,
 * first into the descriptor and then with the event.
 */
#include "framework/widgets/ZTGuiADSREnvelope.h"

#include "framework/component/ModuleLink.h"
#include "framework/component/ZTCore.h"

#include <cstring>

namespace
{
struct SegmentSetup
{
    const char* id;
    double time, level;
    bool hold;
};

// The order must match the Segment enum, since AddSegment hands out indexes in order of adding.
constexpr SegmentSetup setups[] = {
    { "2646b4b3-3db3-4135-99a5-b0bf8d7f8d95", 0.5, 1.0, false },
    { "e00f3449-49be-4d6a-b73a-723a5b015fca", 0.5, 0.5, false },
    { "97874893-6978-4681-9bac-3478573169ce", 1.0, 0.5, true },
    { "72780c43-061b-41f9-8bde-952788607ca3", 0.5, 0.0, false },
};
} // namespace

ZTGuiADSREnvelope::ZTGuiADSREnvelope (ZTCore* instanceCore)
    : ZTGuiEnvelope (instanceCore)
{
    for (const auto& setup : setups)
    {
        const int index = AddSegment (juce::Uuid (setup.id));
        SetSegmentWidthPercent (index, 25);
        // The ranges go in before the values, because setting a time or level clamps it to the
        // range held at that moment.
        SetSegmentTimeRange (index, 0.0, 1.0);
        SetSegmentLevelRange (index, 0.0, 1.0);
        SetSegmentTime (index, setup.time);
        SetSegmentLevel (index, setup.level);
        SetSegmentHolds (index, setup.hold);
    }

    AddNode (attackSegment, false);
    AddNode (decaySegment, true);
    AddNode (releaseSegment, false);
}

ZTGuiADSREnvelope::Values ZTGuiADSREnvelope::GetValues (bool finished) const
{
    auto segment = [this] (int index) { return GetSegment (index); };

    Values v;
    v.attack = segment (attackSegment) != nullptr ? segment (attackSegment)->time : 0.0;
    v.decay = segment (decaySegment) != nullptr ? segment (decaySegment)->time : 0.0;
    v.sustain = segment (decaySegment) != nullptr ? segment (decaySegment)->level : 0.0;
    v.release = segment (releaseSegment) != nullptr ? segment (releaseSegment)->time : 0.0;
    v.finished = finished ? 1 : 0;
    return v;
}

void ZTGuiADSREnvelope::SetSustainLevel (double level)
{
    SetSegmentLevel (decaySegment, level);
    SetSegmentLevel (sustainSegment, level);
}

void ZTGuiADSREnvelope::SetSustainLevelRange (double minimum, double maximum)
{
    SetSegmentLevelRange (decaySegment, minimum, maximum);
    SetSegmentLevelRange (sustainSegment, minimum, maximum);
}

void ZTGuiADSREnvelope::ValuesChanged (bool finished)
{
    auto values = GetValues (finished);
    auto* d = GetDescriptor();

    if (d != nullptr)
    {
        auto put = [d] (int offset, double v)
        {
            // The area begins at the attack value, so the decay's 1544 becomes offset 24 here and
            // the release's 1592 becomes 72.
            std::memcpy (d->valueArea + (offset - attackOffset), &v, sizeof (v));
        };

        put (attackOffset, values.attack);
        put (decayOffset, values.decay);
        put (sustainOffset, values.sustain);
        put (releaseOffset, values.release);
    }

    // Sent even without a descriptor; the pointer is to a local, gone once this method returns.
    if (auto* module = GetCore() != nullptr ? GetCore()->GetModule() : nullptr)
        module->SendControlEvent (d, valuesEvent, 0.0, 0, 0, 0, &values);
}
