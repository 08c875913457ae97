#include "framework/presets/ComboBox_IgnoreKeys.h"
#include "framework/presets/NoKeyViewPort.h"
#include "framework/presets/PresetCategorySorter.h"
#include "framework/presets/PresetSearchHeader.h"

#include <gtest/gtest.h>

TEST (PresetRecords, CategoriesSortByNameIgnoringCaseAndKeepTiesInOrder)
{
    struct Case { juce::StringArray input, expected; };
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
    juce::Array<PresetInfo> presets { PresetInfo { "C", "Pads", "Warm", "Warm", "/x", "k", "id", 3, true, true } };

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
    EXPECT_FALSE (combo.keyPressed (down));
    EXPECT_EQ (combo.getSelectedId(), 1);

    for (bool handleKeys : { false, true })
    {
        NoKeyViewPort viewport (handleKeys);
        juce::Component content;
        content.setSize (100, 1000);
        viewport.setViewedComponent (&content, false);
        viewport.setSize (100, 100);

        EXPECT_EQ (viewport.keyPressed (down), handleKeys);
        EXPECT_EQ (viewport.getVerticalScrollBar().getCurrentRangeStart() > 0, handleKeys);
    }
}

TEST (PresetRecords, HidingTheTypeButtonsLiftsTheSearchRow)
{
    PresetSearchHeader header;
    header.setBounds (10, 20, 300, 60);
    header.allButton.setBounds (5, 4, 50, 20);
    header.fxButton.setBounds (60, 4, 50, 20);
    header.instButton.setBounds (115, 4, 50, 20);
    header.textSearch.setBounds (5, 30, 200, 22);
    header.pinButton.setBounds (210, 30, 22, 22);

    header.HideTypeButtons();

    EXPECT_FALSE (header.allButton.isVisible());
    EXPECT_FALSE (header.fxButton.isVisible());
    EXPECT_FALSE (header.instButton.isVisible());
    EXPECT_EQ (header.textSearch.getBounds(), juce::Rectangle<int> (5, 4, 200, 22));
    EXPECT_EQ (header.pinButton.getBounds(), juce::Rectangle<int> (210, 4, 22, 22));
    EXPECT_EQ (header.getBounds(), juce::Rectangle<int> (10, 20, 300, 27));

    // Hidden already: only the layout runs again.
    header.HideTypeButtons();
    EXPECT_EQ (header.getBounds(), juce::Rectangle<int> (10, 20, 300, 27));
    EXPECT_EQ (header.textSearch.getY(), 4);
}
