#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The plugin window's toolbar as the GUI manager sees it. The toolbar library implements it
    and the instance's seams make it; without one the GUI manager has no toolbar of its own.

    Threads: RefreshItems may be called from any thread (off the message thread it is posted
    there); everything else runs on the message thread. */
class PluginToolbar
{
public:
    virtual ~PluginToolbar() = default;

    virtual juce::Component& GetToolbarComponent() = 0;

    /** The second construction step, once the GUI manager is set up: the default items, their
        listeners and their shortcut tooltips. */
    virtual void UpdateItemTooltips() = 0;

    /** Brings every item's display in line with the instance state. */
    virtual void RefreshItems() = 0;

    /** Puts a module's component into the toolbar as the next module item, after "Help". */
    virtual void AddModuleItem (juce::Component* component) = 0;
    virtual void RemoveModuleItems() = 0;

    /** Shows the preset list under the preset display (true), or closes it. */
    virtual void ShowPresetDropList (bool show) = 0;

    /** Flashes the MIDI item's light once: MIDI arrived. Message thread. */
    virtual void FlashMidiActivity() {}
};
