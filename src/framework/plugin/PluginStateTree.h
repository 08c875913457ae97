#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

class ProcessorLink;
class ZTCore;

/** What one plug-in instance keeps in the host's saved state: the window's settings, the
    oversampling quality, the cable look, the current preset's record and the current sound.
    Save fills a "savedState" tree, Load applies one.

    A state that arrives while no module is loaded is kept (the failed state) and handed back
    unchanged by every save until a module loads; OnModuleLoaded then applies it on the next turn
    of the message loop. Side-panel and zoom values that arrive while the window is hidden behind
    an open editor are applied on that turn too.

    Threads: message thread only, no lock. The processor brings host calls from other threads
    over (HostStateHandOff). */
class PluginStateTree : private juce::AsyncUpdater
{
public:
    /** The window's own values that travel with the state. */
    struct WindowSettings
    {
        bool showTab = false;
        int currentTab = 2;            // 0 MIDI mapping, 1 MPE mapping, 2 none
        double zoom = 1.0;
        bool usingMPEInPreset = false;
    };

    PluginStateTree (ZTCore& core, ProcessorLink* processor);
    ~PluginStateTree() override;

    /** Fills the tree; with no module loaded the handle is made to refer to the failed state
        (invalid when none was kept). */
    void SavePluginStateToValueTree (juce::ValueTree& tree);

    /** Applies the tree, or keeps a copy while no module is loaded. The tree is not changed. */
    void LoadPluginStateFromValueTree (const juce::ValueTree& tree);

    /** Applies the kept state and forgets it. */
    void LoadFailedPluginState();

    /** A module was loaded: a kept state is applied on the next turn of the message loop. */
    void OnModuleLoaded();

    /** Shows the MPE parts of the window or hides them. */
    void SetMPEMode (bool on);

    const juce::ValueTree& GetFailedState() const noexcept      { return failedState; }
    const WindowSettings& GetWindowSettings() const noexcept    { return window; }

    /** True until the first state arrives: a host that gives none starts a fresh sound. */
    bool IsHostStartPending() const noexcept                    { return hostStartPending; }
    bool IsDelayedZoomPending() const noexcept                  { return delayedZoomPending; }

    /** The oversampling qualities a state may ask for. */
    static constexpr int minQuality = 1, maxQuality = 4;

    /** The zoom range of the window's commands; a state's zoom is held to it. */
    static constexpr double minZoom = 0.5, maxZoom = 1.5;

private:
    void handleAsyncUpdate() override;
    void applyTree (const juce::ValueTree& tree);
    void applyPresetRecord (const juce::ValueTree& tree);
    double currentZoom() const;
    static bool usesOversampling();

    ZTCore& core;
    ProcessorLink* processor = nullptr;
    juce::ValueTree failedState;
    WindowSettings window;
    bool hostStartPending = true;
    bool delayedZoomPending = false;
    bool applyFailedStatePending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginStateTree)
};
