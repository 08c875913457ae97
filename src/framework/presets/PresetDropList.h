#pragma once

#include "framework/presets/CategoryListBox.h"
#include "framework/presets/CategoryListBoxModel.h"
#include "framework/presets/MultiColumnListBox.h"
#include "framework/presets/PresetListBoxModel.h"
#include "framework/presets/PresetSearchHeader.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PresetManager;
class ZTCore;

/** The preset browser: a panel dropped over the plugin window from the toolbar's preset display,
    with the search header at the top left, the categories below it and the presets of the chosen
    category in columns to the right. Every list is read through the models from the instance's
    PresetManager, which owns the panel and drives it; every choice goes back to that manager.

    Shown, it is a child of the window root, a global mouse listener of the desktop (a press
    outside it closes it, the category under the mouse is lit) and a component listener of the
    window root (it follows the window's size). It announces its showing and hiding with
    "preset-drop-showing" and "preset-drop-hiding" on its own broadcaster.

    Message thread only. */
class PresetDropList : public juce::Component,
                       public juce::ChangeListener,
                       public juce::ActionListener,
                       public juce::ComponentListener,
                       public juce::ActionBroadcaster
{
public:
    explicit PresetDropList (ZTCore* core);
    ~PresetDropList() override;

    /** Becomes a child of parent at position, sized to its preferred size within the parent;
        nothing when it already has a parent. */
    void ShowDropList (juce::Component* parent, juce::Point<int> position);

    /** Leaves its parent, clearing the search first when asked; nothing when it has no parent. */
    void HideDropList (bool clearSearch);

    bool IsShowing() const noexcept                              { return getParentComponent() != nullptr && isVisible(); }

    /** Re-reads the lists and the collections from the manager. */
    void RefreshLists();
    /** How often the lists were re-read. */
    int GetRefreshCount() const noexcept                         { return refreshCount; }

    /** The collection chosen in the search header; empty means every collection. */
    juce::String GetCurrentCollection() const                    { return searchHeader.currentCollection; }
    void SetCurrentCollection (const juce::String& name)         { searchHeader.SetCurrentCollection (name); }

    /** Selects the manager's current category in the category list. */
    void SelectCurrentCategoryRow();

    /** Selects a preset row in the columns (-1 for none), honouring bKeepScrollPosition. */
    void SelectRow (int row);
    int GetSelectedRow() const noexcept                          { return presetList.GetSelectedRow(); }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void actionListenerCallback (const juce::String& message) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    CategoryListBox categoryList;
    CategoryListBoxModel categoryModel;
    // The model first: the list is built on it, the model only keeps a reference to the list.
    PresetListBoxModel presetModel;
    MultiColumnListBox presetList;
    PresetSearchHeader searchHeader;

    int preferredWidth = 700;
    int preferredHeight = 600;
    /** Keeps the preset columns where they are when a row is selected; the preset menu sets it. */
    bool bKeepScrollPosition = false;

private:
    PresetManager* manager() const;
    void passCollectionsToHeader();

    ZTCore* core = nullptr;
    juce::Component::SafePointer<juce::Component> watchedParent;
    int refreshCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetDropList)
};
