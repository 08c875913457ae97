#pragma once

#include <juce_data_structures/juce_data_structures.h>

class GuiManager;
class ProcessorLink;
class ZTCore;

/** What one plug-in instance keeps in the host's saved state: the window's settings, the
    oversampling quality, the cable look, the current preset's record and the current sound.
    Save fills a "savedState" tree, Load applies one.

    The window's values live in the instance's window root (GuiManager): its zoom, side-panel and
    MPE members, its kept failed state and its pending flags. This class only reads and writes
    them, so a value has one owner however the window and the host reach it. A state that arrives
    while no module is loaded is kept in the window root and handed back unchanged by every save;
    the window root's deferred work applies it once after the module loaded (through the plug-in
    shell, which brings it back here). Side-panel and zoom values that arrive while the window is
    hidden behind an open editor are applied by the same deferred work.

    Threads: message thread only, no lock. The processor brings host calls from other threads
    over (HostStateHandOff). */
class PluginStateTree
{
public:
    PluginStateTree (ZTCore& core, ProcessorLink* processor);

    /** Fills the tree; with no module loaded the handle is made to refer to the window root's kept
        state (invalid when none was kept). */
    void SavePluginStateToValueTree (juce::ValueTree& tree);

    /** Applies the tree, or keeps a copy in the window root while no module is loaded. The tree is
        not changed. */
    void LoadPluginStateFromValueTree (const juce::ValueTree& tree);

    /** The oversampling qualities a state may ask for. */
    static constexpr int minQuality = 1, maxQuality = 4;

    /** The zoom range of the window's commands; a state's zoom is held to it. */
    static constexpr double minZoom = 0.5, maxZoom = 1.5;

private:
    void applyTree (GuiManager& gui, const juce::ValueTree& tree);
    void applyPresetRecord (const juce::ValueTree& tree);
    static bool usesOversampling();

    ZTCore& core;
    ProcessorLink* processor = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginStateTree)
};
