#pragma once

#include "ui/StateImageSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MultiColumnListBox;
class ZTCore;

/** Feeds the browser's preset columns from the instance's PresetManager (looked up through the
    core at every use): each row's display name ("*" after an edited factory preset), the loaded
    row filled in the list's text colour, the hovered one in lilac, and a star on favourites. A
    click or Return loads the row; a right-click opens the preset menu without loading.
    Message thread only. */
class PresetListBoxModel : public juce::ListBoxModel
{
public:
    PresetListBoxModel (ZTCore* core, MultiColumnListBox& listBox);

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void deleteKeyPressed (int) override {}
    void returnKeyPressed (int row) override;

    /** The text a row shows. */
    juce::String GetRowText (int row) const;

    static constexpr juce::uint32 hoverColour = 0xFFE4D3FF;

    /** The row last loaded through this model (-1 for none). */
    int currentRow = -1;

private:
    ZTCore* core;
    MultiColumnListBox& listBox;
    StateImageSet favoriteStar, favoriteStarHighlighted;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetListBoxModel)
};
