#pragma once

#include <juce_data_structures/juce_data_structures.h>

class ZTComponent;
class ZTCore;

/** The undo step of one widget value change. It finds the widget again by name, so it stays valid
    when the widget has been made anew under the same name; without one it does nothing and still
    reports success, to keep the undo history consistent. Message thread. */
class ZTComponentUndo : public juce::UndoableAction
{
public:
    /** With firstPerform the widget has applied the change already and the first perform skips. */
    ZTComponentUndo (ZTCore* core, ZTComponent* component, double oldValue, double newValue, bool firstPerform);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override                      { return 40; }
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override { return nullptr; }

private:
    void apply (double value);

    ZTCore* core;
    juce::String componentName;
    double oldValue, newValue;
    bool firstPerform;
};
