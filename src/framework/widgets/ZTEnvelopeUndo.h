#pragma once

#include <juce_data_structures/juce_data_structures.h>

class ZTCore;
class ZTGuiEnvelope;

/** The undo step of one finished node drag: one segment's time and level before and after, and
    whether the next (holding) segment's level went with them. It finds the envelope again by its
    component name, so it still works after the envelope was made anew under that name, and does
    nothing when no envelope carries it. Message thread. */
class ZTEnvelopeUndo final : public juce::UndoableAction
{
public:
    ZTEnvelopeUndo (ZTCore* core, const juce::String& envelopeName, double timeBefore, double timeAfter,
                    double levelBefore, double levelAfter, int segmentIndex, bool linkNext);

    bool perform() override                            { return ApplyValues (false); }
    bool undo() override                               { return ApplyValues (true); }
    int getSizeInUnits() override                      { return 56; }
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override { return nullptr; }

    /** Puts the before (undo) or after values into the segment, lays the envelope out and tells
        it the values changed, finished. False, changing nothing, without the envelope or the
        segment. */
    bool ApplyValues (bool undo);

    /** The envelope of that name in the instance's module container, or null. */
    ZTGuiEnvelope* FindEnvelope() const;

private:
    ZTCore* core;
    juce::String envelopeName;
    double timeBefore, timeAfter, levelBefore, levelAfter;
    int segmentIndex;
    bool linkNext;
};
