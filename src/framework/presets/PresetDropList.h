#pragma once

#include "framework/presets/PresetSearchHeader.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ZTCore;

/** The preset browser's drop-down panel, shown over the plugin window. For now it carries what
    the preset manager keeps in it: the search header with the chosen collection, the selected
    preset row and the keep-position flag; the lists themselves come with the browser.

    It announces its showing and hiding with "preset-drop-showing" and "preset-drop-hiding" on
    its own broadcaster. Message thread only. */
class PresetDropList : public juce::Component,
                       public juce::ActionBroadcaster,
                       public juce::ActionListener
{
public:
    explicit PresetDropList (ZTCore* core);
    ~PresetDropList() override;

    /** Becomes a child of parent at position; nothing when it already has a parent. */
    void ShowDropList (juce::Component* parent, juce::Point<int> position);

    /** Leaves its parent; nothing when it has none. */
    void HideDropList (bool clearSearch);

    bool IsShowing() const noexcept                              { return getParentComponent() != nullptr; }

    /** The lists changed; counted until the browser's lists read them. */
    void RefreshLists()                                          { ++refreshCount; }
    int GetRefreshCount() const noexcept                         { return refreshCount; }

    /** The collection chosen in the search header; empty means every collection. */
    juce::String GetCurrentCollection() const                    { return currentCollection; }
    void SetCurrentCollection (const juce::String& name)         { currentCollection = name; }

    /** The preset row the list selects (-1 for none). */
    void SelectRow (int row) noexcept                            { selectedRow = row; }
    int GetSelectedRow() const noexcept                          { return selectedRow; }

    /** The preset manager's messages ("preset_loaded" and the like). */
    void actionListenerCallback (const juce::String& message) override;

    PresetSearchHeader searchHeader;
    bool bKeepScrollPosition = false;

private:
    ZTCore* core = nullptr;
    juce::String currentCollection;
    int selectedRow = -1;
    int refreshCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetDropList)
};
