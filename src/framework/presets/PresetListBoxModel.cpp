/*
 * Draws the rows of the preset columns and turns a click or Return on a row into a preset load,
 * keeping no preset data of its own. Each call looks the manager up again and draws or loads
 * nothing when there is none, so a row number is an index into the category the manager has
 * selected at that moment. The row last loaded here and the hovered row, which is kept in the list
 * box, together decide a row's colours.
 */
#include "framework/presets/PresetListBoxModel.h"

#include "framework/presets/MultiColumnListBox.h"
#include "framework/presets/PresetBrowserRoute.h"
#include "services/SharedHelpers.h"

using olvane::presets::BrowserPresetManager;

namespace
{
juce::String presetListStarSvg (const char* fill)
{
    return juce::String ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 15 15\">"
                         "<polygon points=\"7.5 0 9.82 4.7 15 5.45 11.25 9.1 12.13 14.27 7.5 11.83 2.87 14.27 "
                         "3.75 9.1 0 5.45 5.18 4.7 7.5 0\" fill=\"")
         + fill + "\"/></svg>";
}

/** The drawable cache knows an SVG text by its address, so each star's text lives as long as the
    program: a text freed after loading would hand its address, and with it the first star's
    drawing, to the next one. */
void presetListLoadStar (StateImageSet& set, bool highlighted)
{
    static const juce::String normal = presetListStarSvg ("#ffde17"), dark = presetListStarSvg ("#191121");
    const auto& svg = highlighted ? dark : normal;
    set.SetStateFromMemory (svg.toRawUTF8(), (int) svg.getNumBytesAsUTF8(), StateImageSet::normalState);
}
} // namespace

PresetListBoxModel::PresetListBoxModel (ZTCore* instanceCore, MultiColumnListBox& list)
    : core (instanceCore), listBox (list)
{
    presetListLoadStar (favoriteStar, false);
    presetListLoadStar (favoriteStarHighlighted, true);
}

int PresetListBoxModel::getNumRows()
{
    auto* manager = BrowserPresetManager (core);
    return manager != nullptr ? manager->GetNumPresetsInCategory() : 0;
}

juce::String PresetListBoxModel::GetRowText (int row) const
{
    auto* manager = BrowserPresetManager (core);

    if (manager == nullptr)
        return {};

    // A row outside the selected category gives an empty record instead of failing, so its text is
    // empty.
    const auto& info = manager->GetPresetRefAt (row);
    return info.isEditedFactoryPreset ? info.displayName + "*" : info.displayName;
}

void PresetListBoxModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    auto* manager = BrowserPresetManager (core);

    if (manager == nullptr)
        return;

    const auto& info = manager->GetPresetRefAt (row);
    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
    const auto text = lf.findColour (juce::ListBox::textColourId);
    // The loaded row goes before the hovered one for the background, but both count as highlighted
    // and get the dark star and black text.
    const bool highlighted = row == currentRow || row == listBox.hoveredRow;

    if (row == currentRow)
        g.setColour (text);
    else if (row == listBox.hoveredRow)
        g.setColour (juce::Colour (hoverColour));
    else
        g.setColour (lf.findColour (juce::ListBox::backgroundColourId));

    g.fillRect (g.getClipBounds());

    if (info.presetID.isNotEmpty() && manager->IsFavorite (info.presetID))
    {
        // In a row 20 high the star's top is at 10 - 4 = 6, less 1, so 5. In a very low row it
        // stops at -1.
        const juce::Rectangle<int> area (2, juce::jmax ((int) (height * 0.5 - 4), 0) - 1, 9, 9);
        (highlighted ? favoriteStarHighlighted : favoriteStar).Draw (g, StateImageSet::normalState, false, 0.0f, &area);
    }

    // The row clicked last says so while its file is being read.
    auto name = info.isEditedFactoryPreset ? info.displayName + "*" : info.displayName;

    if (row == currentRow && manager->IsReadingPreset())
        name += juce::translate ("  (loading...)");

    // A row 200 wide puts the text at 14 with a width of 182, which leaves 4 free at the right.
    // Below 18 the width would turn negative, so it is held at 0.
    const int indent = juce::jmin (width, 10);
    g.setColour (highlighted ? juce::Colours::black : text);
    g.drawText (name,
                juce::Rectangle<int> (indent + 4, 0, juce::jmax (width - indent - 8, 0), juce::jmax (height, 0)),
                juce::Justification::centredLeft, true);
}

void PresetListBoxModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    auto* manager = BrowserPresetManager (core);

    if (manager == nullptr)
        return;

    // Tested before currentRow changes, so opening the menu marks the row as hovered but leaves
    // the loaded row as it was.
    if (IsPopupMenuClick (e))
    {
        listBox.hoveredRow = row;
        listBox.repaint();
        PresetInfo info;
        manager->GetPresetInfoAt (row, info);
        manager->ShowPresetMenu (e.getMouseDownScreenPosition(), info);
        return;
    }

    // Set ahead of the load, because the loading note is painted only on currentRow.
    currentRow = row;
    manager->LoadPresetAtIndex (row);
}

void PresetListBoxModel::returnKeyPressed (int row)
{
    currentRow = row;

    if (auto* manager = BrowserPresetManager (core))
        manager->LoadPresetAtIndex (row);
}
