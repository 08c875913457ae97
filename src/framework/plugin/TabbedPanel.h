#pragma once

#include "framework/plugin/MyTabbedComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ControllerMapTab;
class ZTCore;

/** The plugin window's MIDI side panel. With MPE mode off it shows the controller-mapping page
    alone; with MPE mode on a tabbed component with a "MIDI" and an "MPE" tab. The window makes
    it when the panel is shown and deletes it when it is hidden.

    A tab that cannot be selected at once (panel not on screen, single-page mode) becomes a
    pending selection of the remembered tab ("lastTabShowing"), served by the deferred update
    once the panel shows. Message thread only. */
class TabbedPanel : public juce::Component,
                    private juce::AsyncUpdater,
                    private juce::ChangeListener
{
public:
    explicit TabbedPanel (ZTCore* core);

    /** Stops MIDI learning and the mapping meters and removes the MPE highlight. */
    ~TabbedPanel() override;

    /** Rebuilds the pages for MPE mode on or off; with MPE on the "MPE" tab is selected (at once
        when the panel shows, else pending). */
    void RebuildTabs (bool withMPE);

    /** Shows the tab with that index (-1 when out of range), or leaves a pending selection. */
    void SetCurrentTab (int index);

    /** The current tab; 0 in single-page mode. */
    int GetCurrentTab() const;

    /** Refreshes the MPE page from the MPE settings; nothing in single-page mode. */
    void UpdateMPETab();

    bool IsMapOnly() const noexcept                          { return mapOnly; }
    bool IsSelectTabPending() const noexcept                 { return selectTabPending; }
    MyTabbedComponent* GetTabs() const noexcept              { return tabs.get(); }
    ControllerMapTab* GetMapTab() const noexcept             { return mapTab.get(); }

    /** Serves a pending selection now, as the deferred update does once the panel shows. */
    void ServePendingSelection();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    static constexpr juce::uint32 backgroundColour = 0xff24192f;
    static constexpr juce::uint32 tabColour = 0xffd3d3d3;
    static constexpr int tabBarDepth = 25;

private:
    void handleAsyncUpdate() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buildTabs();
    void buildMapOnly();
    void dropPages();
    void requestSelection();

    ZTCore* core = nullptr;
    bool selectTabPending = false;
    std::unique_ptr<MyTabbedComponent> tabs;
    bool mapOnly = false;
    std::unique_ptr<ControllerMapTab> mapTab;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabbedPanel)
};
