// The pictures the look and feel and its widgets draw, compiled into the program.
#include "UiArtwork.h"
#include "ui/StateImageSet.h"

#include <gtest/gtest.h>

// Guards the link between names and compiled-in data: a picture that is renamed, dropped or
// redrawn at another size fails here under its own name.
TEST (LookAndFeelArtwork, EveryPictureParsesWithItsViewBox)
{
    struct Case { const char* name; int width, height; };
    const Case cases[] = {
        { "menuarrownormal_svg", 29, 29 },  { "menuarrowhover_svg", 29, 29 },  { "menuarrowpushed_svg", 29, 29 },
        { "radioonnormal_svg", 15, 15 },    { "radioondisabled_svg", 15, 15 },
        { "radiooffnormal_svg", 15, 15 },   { "radiooffhover_svg", 15, 15 },   { "radiooffdisabled_svg", 15, 15 },
        { "switchonnormal_svg", 31, 17 },   { "switchonhover_svg", 31, 17 },
        { "switchoffnormal_svg", 31, 17 },  { "switchoffhover_svg", 31, 17 },
        { "dropdownarrownormal_svg", 30, 30 }, { "dropdownarrowover_svg", 30, 30 }, { "dropdownarrowdown_svg", 30, 30 },
        { "fieldbackground_svg", 190, 30 },  { "searchmagnifier_svg", 30, 30 },
        { "searchclearnormal_svg", 30, 30 }, { "searchclearover_svg", 30, 30 }, { "searchcleardown_svg", 30, 30 },
    };

    for (auto& c : cases)
    {
        // Filled in by the look-up; the data is passed on with this length.
        int size = 0;
        const auto* data = UiArtwork::getNamedResource (c.name, size);
        // Stops the whole test, as null data cannot be parsed; the checks below let the loop go
        // on.
        ASSERT_NE (data, nullptr) << c.name;

        // A new set for each picture, so bounds cannot be left over from the one before.
        StateImageSet set;
        EXPECT_TRUE (set.SetStateFromMemory (data, size, StateImageSet::normalState)) << c.name;
        // The bounds must start at the origin, as with 0, 0, 31, 17 for a switch.
        EXPECT_EQ (set.GetNormalBounds(), juce::Rectangle<int> (0, 0, c.width, c.height)) << c.name;
    }
}
