/*
 * Turns the preset manager's category names into list rows, and clicks and Return into category
 * choices. The callbacks look the manager up again from the core and cope with null: the list is
 * then empty and input does nothing. The highlight follows the manager's current category and the
 * list's hovered row, not the list's own selection.
 */
#include "framework/presets/CategoryListBoxModel.h"

#include "framework/presets/CategoryListBox.h"
#include "framework/presets/PresetBrowserRoute.h"
#include "services/SharedHelpers.h"

using olvane::presets::BrowserPresetManager;

CategoryListBoxModel::CategoryListBoxModel (ZTCore* instanceCore, CategoryListBox& list)
    : core (instanceCore), listBox (list)
{
}

int CategoryListBoxModel::getNumRows()
{
    auto* manager = BrowserPresetManager (core);
    return manager != nullptr ? manager->GetCategoryNamesRef().size() : 0;
}

juce::String CategoryListBoxModel::nameAt (int row) const
{
    auto* manager = BrowserPresetManager (core);
    return manager != nullptr ? manager->GetCategoryNamesRef()[row] : juce::String();
}

juce::String CategoryListBoxModel::GetRowLabel (int row) const
{
    const auto name = nameAt (row);
    auto* manager = BrowserPresetManager (core);

    if (manager == nullptr || manager->GetSearchText().isEmpty())
        return name;

    // A category Bass with 12 matches reads "Bass (12)".
    return name + " (" + juce::String (manager->GetCategoryPresetCount (name)) + ")";
}

void CategoryListBoxModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    auto* manager = BrowserPresetManager (core);

    if (manager == nullptr)
        return;

    const auto name = nameAt (row);
    const auto current = manager->GetCurrentCategoryName (false);
    const auto text = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ListBox::textColourId);
    auto textColour = text;

    // The current category wins over hover when a row is both.
    if (name == current)
    {
        g.setColour (text);
        g.fillRect (g.getClipBounds());
        textColour = juce::Colours::black;
    }
    else if (row == listBox.hoveredRow)
    {
        g.setColour (juce::Colour (hoverColour));
        g.fillRect (g.getClipBounds());
        textColour = juce::Colours::black;
    }

    g.setColour (textColour);
    // Four pixels stay free on each side: a width of 120 puts the text between 4 and 116. A very
    // narrow row gets zero, not a negative width.
    g.drawText (GetRowLabel (row), juce::Rectangle<int> (4, 0, juce::jmax (width - 8, 0), juce::jmax (height, 0)),
                juce::Justification::centredLeft, true);
}

void CategoryListBoxModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    auto* manager = BrowserPresetManager (core);

    if (manager == nullptr)
        return;

    const auto name = nameAt (row);

    if (IsPopupMenuClick (e))
    {
        listBox.SetHoveredRow (row);
        manager->ShowCategoryMenu (e.getMouseDownScreenPosition(), name);
        return;
    }

    // Listeners hear only of a choice for which SelectCategory returned true, and asynchronously,
    // as sendChangeMessage posts the callback.
    if (manager->SelectCategory (name))
        sendChangeMessage();
}

void CategoryListBoxModel::returnKeyPressed (int row)
{
    // Return does what a click does: the category of the row is chosen.
    auto* manager = BrowserPresetManager (core);

    if (manager != nullptr && manager->SelectCategory (nameAt (row)))
        sendChangeMessage();
}
