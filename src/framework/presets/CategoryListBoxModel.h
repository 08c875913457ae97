#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CategoryListBox;
class ZTCore;

/** Feeds the browser's category list from the instance's PresetManager (looked up through the
    core at every use): the category names, with their match counts while a search is active, the
    current category filled in the list's text colour and the hovered one in lilac. A click selects
    the category and tells the change listeners (the browser); a right-click opens the category
    menu. Message thread only. */
class CategoryListBoxModel : public juce::ListBoxModel,
                             public juce::ChangeBroadcaster,
                             public juce::MouseListener
{
public:
    CategoryListBoxModel (ZTCore* core, CategoryListBox& listBox);

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void deleteKeyPressed (int) override {}
    void returnKeyPressed (int row) override;

    /** The text a row shows: the name, and " (count)" while searching. */
    juce::String GetRowLabel (int row) const;

    static constexpr juce::uint32 hoverColour = 0xFFE4D3FF;

private:
    juce::String nameAt (int row) const;

    ZTCore* core;
    CategoryListBox& listBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CategoryListBoxModel)
};
