#pragma once

#include "framework/component/MPEControlMapping.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ZTComponent;

/** The right-click menu of one mappable control: builds it from the control's state, the
    module's extra entries and the instance's mapping services, shows it through the GUI
    manager's menu runner and performs the chosen entry. Lives on the stack for one
    ZTComponent::ShowControlMenu call. Message thread. */
class ControlMenu
{
public:
    explicit ControlMenu (ZTComponent& control);

    /** Builds, shows at the screen position (a zero-size target) and performs the choice, logging
        "Before popup" and "Exit popup" around the menu. */
    void Show (juce::Point<int> screenPosition, bool learnEntriesOnly);

    /** Item ids of the fixed entries. */
    enum ItemIds
    {
        editValue = 1, returnToDefault = 2, midiLearn = 5, unlearn = 6, unlearnAll = 8,
        mpeNone = 1000, mpeFirstDimension = 1002, mpeAbsolute = 1006, mpeBipolar = 1007,
        firstModuleEntry = 10000
    };

    /** The menu as it would show now. */
    juce::PopupMenu Build (bool learnEntriesOnly);

    /** Does what the entry of that id asks; 0 and unknown ids do nothing. */
    void Perform (int result);

private:
    void addModuleEntries (juce::PopupMenu& menu);
    void addMPEMenu (juce::PopupMenu& menu);
    bool offersMPE() const;
    bool hasModule() const;
    bool isLearning() const;

    /** The control's MPE row, or the defaults when it has none; true when it had one. */
    bool lookUpRow (MPEControlMapping& row) const;

    ZTComponent& control;
};
