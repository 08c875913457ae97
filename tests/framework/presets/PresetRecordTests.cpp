/*
 * Checks the small records and widgets of the preset browser: category sorting, reads outside a
 * list, key handling and the search header's layout. The objects are built directly, with no
 * database or files, and keyPressed() is called by hand, so no window or keyboard focus is needed.
 */
#include "framework/presets/ComboBox_IgnoreKeys.h"
#include "framework/presets/NoKeyViewPort.h"
#include "framework/presets/PresetCategorySorter.h"
#include "framework/presets/PresetSearchHeader.h"

#include <gtest/gtest.h>

TEST (PresetRecords, CategoriesSortByNameIgnoringCaseAndKeepTiesInOrder)
{
    struct Case { juce::StringArray input, expected; };
    // "A" and "a" are equal to the sorter, so the first row keeps "A" ahead of "a" as in its
    // input, and the second row comes out unchanged.
    const Case cases[] {
        { { "b", "A", "a" }, { "A", "a", "b" } },
        { { "pad", "Pad", "PAD" }, { "pad", "Pad", "PAD" } },
        { { "Keys", "bass", "Bass2", "bass1" }, { "bass", "bass1", "Bass2", "Keys" } },
    };

    for (const auto& c : cases)
    {
        juce::Array<PresetCategory> list;

        for (const auto& name : c.input)
            list.add ({ name, {} });

        PresetCategorySorter sorter;
        // The true asks JUCE to keep equal elements in their order; without it ties could come out
        // either way.
        list.sort (sorter, true);

        juce::StringArray names;

        for (const auto& category : list)
            names.add (category.name);

        EXPECT_EQ (names, c.expected) << c.input.joinIntoString (",");
    }
}

TEST (PresetRecords, ReadingOutsideAListGivesADefaultRecord)
{
    juce::Array<PresetCategory> categories { { "Pads", { PresetInfo { "C", "Pads", "Warm" } } } };
    // Each field has a non-default value, so the real record could not pass for a default one.
    juce::Array<PresetInfo> presets { PresetInfo { "C", "Pads", "Warm", "Warm", "/x", "k", "id", 3, true, true } };

    // One before and one past the only element; juce::Array returns a default-constructed value
    // for an index out of range.
    for (int index : { -1, 1 })
    {
        const auto category = categories[index];
        EXPECT_TRUE (category.name.isEmpty());
        EXPECT_TRUE (category.presets.isEmpty());

        const auto preset = presets[index];
        for (const auto* text : { &preset.collection, &preset.category, &preset.name, &preset.displayName,
                                  &preset.location, &preset.keywords, &preset.presetID })
            EXPECT_TRUE (text->isEmpty());

        EXPECT_EQ (preset.presetType, 0);
        EXPECT_FALSE (preset.isEditedFactoryPreset);
        EXPECT_FALSE (preset.isDeletedFactoryPreset);
    }
}

TEST (PresetRecords, BrowserWidgetsLeaveKeysToTheirParents)
{
    const juce::KeyPress down (juce::KeyPress::downKey);

    ComboBox_IgnoreKeys combo;
    combo.addItem ("one", 1);
    combo.addItem ("two", 2);
    combo.setSelectedId (1);
    // A plain juce::ComboBox would move to the next item here. Returning false lets the key travel
    // on to the parent.
    EXPECT_FALSE (combo.keyPressed (down));
    EXPECT_EQ (combo.getSelectedId(), 1);

    for (bool handleKeys : { false, true })
    {
        NoKeyViewPort viewport (handleKeys);
        juce::Component content;
        // Taller than the viewport, so there is room to scroll when the key is handled.
        content.setSize (100, 1000);
        // The false leaves ownership of content with this scope.
        viewport.setViewedComponent (&content, false);
        viewport.setSize (100, 100);

        EXPECT_EQ (viewport.keyPressed (down), handleKeys);
        EXPECT_EQ (viewport.getVerticalScrollBar().getCurrentRangeStart() > 0, handleKeys);
    }
}

TEST (PresetRecords, HidingTheTypeButtonsLiftsTheSearchRow)
{
    PresetSearchHeader header;
    header.setBounds (10, 20, 160, 70);

    header.HideTypeButtons();

    EXPECT_FALSE (header.allButton.isVisible());
    EXPECT_FALSE (header.fxButton.isVisible());
    EXPECT_FALSE (header.instButton.isVisible());
    // The box covers x 0 to 139 and the pin 140 to 160, filling the header's width with a
    // one-pixel gap.
    EXPECT_EQ (header.textSearch.getBounds(), juce::Rectangle<int> (0, 22, 139, 20));
    EXPECT_EQ (header.pinButton.getBounds(), juce::Rectangle<int> (140, 22, 20, 20));
    // Only the height changes, from 70 to 43.
    EXPECT_EQ (header.getBounds(), juce::Rectangle<int> (10, 20, 160, 43));

    // Hidden already: only the layout runs again.
    header.HideTypeButtons();
    // Taking off the same 27 pixels again would leave 16.
    EXPECT_EQ (header.getBounds(), juce::Rectangle<int> (10, 20, 160, 43));
    EXPECT_EQ (header.textSearch.getY(), 22);
}
