/*
 * Exercises the palette popup that chooses a colour or "random", and the swatches that open it.
 * The fixture supplies a GUI manager with a target inside it and a separate panel outside it.
 * Tests open a picker with ShowAt, then send it mouse presses, either straight to its mouseDown or
 * by way of the desktop listener it holds while open. The outcome is read from GetColour, IsRandom
 * and the number of change messages. Closing or destroying an open picker must also take its
 * desktop listener away, which several tests check.
 */
#include "PopupTestSupport.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTCore.h"
#include "framework/toolbar/ColorCircle.h"
#include "framework/toolbar/PopupColorPicker.h"
#include "support/ComponentImage.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

namespace olvane::test
{
namespace
{
const juce::Colour orange { ColorPicker::defaultColour };

/** A plugin window's GUI manager with a button-sized target in it, and a top-level panel
    outside any GUI manager. */
struct ColorPickers : ::testing::Test
{
    ColorPickers()
    {
        ResourceManager::AddUser();
        gui.setSize (700, 500);
        gui.addAndMakeVisible (target);
        // The target's lower left corner is at (30, 40 + 37) = (30, 77) in the GUI manager, the
        // position the placement test expects for a picker opened below it.
        target.setBounds (30, 40, 38, 37);
        panel.setSize (400, 300);
        panel.addAndMakeVisible (panelChild);
        panelChild.setBounds (10, 10, 20, 20);
    }

    ~ColorPickers() override { ResourceManager::RemoveUser(); }

    // Declaration order matters: the preferences must exist before the core is built, gui is
    // fetched from the finished core, and the components go first on destruction, so target leaves
    // gui while gui is still alive.
    PrefsUser prefs;
    ZTCore core { quietCoreSeams() };
    GuiManager& gui { *core.GetGuiManager() };
    juce::Component target, panel, panelChild;
};
} // namespace

TEST_F (ColorPickers, AFreshPickerShowsItsPaletteWithTheRandomButton)
{
    ColorPicker picker;
    EXPECT_EQ (picker.GetColour(), orange);
    EXPECT_FALSE (picker.IsRandom());
    EXPECT_EQ (picker.getBounds(), juce::Rectangle<int> (0, 0, 351, 125));
    // The button lies between y = 101 and y = 120, in the 25 extra pixels that make this picker
    // 125 high. The menu item's picker below is 100 high and so ends above that strip.
    EXPECT_EQ (picker.GetRandomButton().getBounds(), juce::Rectangle<int> (5, 101, 77, 19));

    // The palette needs all three kinds of pixel for picking to mean anything.
    const auto palette = picker.getImage();
    EXPECT_EQ (palette.getPixelAt (13, 13).getAlpha(), 255);
    // This gap is nearly opaque, 0xe0 being 224 of 255, so a picker that merely asked for a
    // visible pixel would pick here. Only full alpha may count as a colour field.
    EXPECT_EQ (palette.getPixelAt (22, 13).getAlpha(), 0xe0);
    EXPECT_EQ (palette.getPixelAt (0, 0).getAlpha(), 0);

    PopupColorPicker item;
    int w = 0, h = 0;
    item.getIdealSize (w, h);
    EXPECT_EQ (juce::Point<int> (w, h), juce::Point<int> (351, 100));
    EXPECT_EQ (item.GetPicker().getHeight(), 100);
}

TEST_F (ColorPickers, OpenInTheGuiManagerElseTheTopLevelComponent)
{
    ColorPicker picker;
    // The offset is in the target's own coordinates, while the expected bounds are in those of the
    // hosting parent: (30, 40) + (0, 37) = (30, 77).
    picker.ShowAt (target, { 0, target.getHeight() });
    EXPECT_EQ (picker.getParentComponent(), &gui);
    EXPECT_EQ (picker.getBounds(), juce::Rectangle<int> (30, 77, 351, 125));
    EXPECT_EQ (gui.getIndexOfChildComponent (&picker), gui.getNumChildComponents() - 1) << "on top";
    EXPECT_TRUE (desktopHasMouseListeners());

    picker.ShowAt (gui, { 5, 6 });
    EXPECT_EQ (picker.getParentComponent(), &gui) << "the GUI manager itself as the target";
    EXPECT_EQ (picker.getPosition(), juce::Point<int> (5, 6));

    // The picker is still open in gui here, so this also shows that opening it again moves it to
    // another parent. The child at (10, 10) plus (0, 20) gives (10, 30).
    picker.ShowAt (panelChild, { 0, 20 });
    EXPECT_EQ (picker.getParentComponent(), &panel);
    EXPECT_EQ (picker.getPosition(), juce::Point<int> (10, 30));

    // Near the window's edges it moves in as far as it must.
    target.setBounds (650, 440, 38, 37);
    // Unclamped, the picker would start at (650, 477) and end at (1001, 602) in a 700 x 500
    // window. It is shifted to (349, 375), so its right and bottom edges touch those of the window
    // and its size stays the same.
    picker.ShowAt (target, { 0, target.getHeight() });
    EXPECT_EQ (picker.getBounds(), juce::Rectangle<int> (700 - 351, 500 - 125, 351, 125));

    juce::Component alone;
    alone.setSize (400, 200);
    picker.ShowAt (alone, { 1, 2 });
    EXPECT_EQ (picker.getParentComponent(), &alone) << "a target without parent hosts it";
    EXPECT_EQ (picker.getPosition(), juce::Point<int> (1, 2));
}

TEST_F (ColorPickers, OnlyAnOpaquePixelPicksAndEveryClickClosesAndReports)
{
    ColorPicker picker;
    ChangeCounter changes (picker);
    const auto cellColour = picker.getImage().getPixelAt (13, 51);
    // The loop tells a pick from no pick by comparing with orange, so a palette cell of that same
    // colour would make the check meaningless.
    ASSERT_NE (cellColour, orange);

    // The flag onPicker selects the route of the press, and picks says whether the colour is
    // expected to change.
    struct Case { const char* what; juce::Point<int> at; bool onPicker; bool picks; };

    for (auto [what, at, onPicker, picks] : { Case { "opaque colour field", { 13, 51 }, true, true },
                                              Case { "half-transparent gap", { 22, 51 }, true, false },
                                              Case { "transparent corner", { 0, 0 }, true, false },
                                              Case { "elsewhere in the window", { 5, 5 }, false, false } })
    {
        // Starting from orange and random means a real pick has to change both values, while a
        // press that picks nothing has to leave both alone.
        picker.SetChoice (orange, true);
        picker.ShowAt (target, { 0, target.getHeight() });
        ASSERT_TRUE (picker.IsOpen()) << what;

        // A press on the picker arrives as its own mouse event. A press elsewhere reaches it only
        // through the desktop listener, which is how it learns that it should close.
        if (onPicker)
            picker.mouseDown (mouseAt (picker, at, leftButton));
        else
            pressSeenBy (picker, target, at);

        EXPECT_EQ (picker.GetColour(), picks ? cellColour : orange) << what;
        EXPECT_EQ (picker.IsRandom(), ! picks) << what;
        EXPECT_FALSE (picker.IsOpen()) << what;
        EXPECT_FALSE (desktopHasMouseListeners()) << what;
        // One message is expected even in the three cases where the choice stays as it was, so
        // listeners can rely on hearing that the picker has closed.
        EXPECT_EQ (changes.take(), 1) << what;
    }
}

TEST_F (ColorPickers, TheRandomButtonKeepsTheColourAndCloses)
{
    ColorPicker picker;
    ChangeCounter changes (picker);
    picker.ShowAt (target, { 0, 37 });

    // The press reaches the picker as a desktop listener too; the button's click decides.
    pressSeenBy (picker, picker.GetRandomButton(), { 3, 3 });
    // If the press alone closed the picker, the button would be gone before its click could select
    // random.
    EXPECT_TRUE (picker.IsOpen());

    picker.GetRandomButton().triggerClick();
    // A triggered click is delivered later through the message queue, so the loop has to be
    // pumped, for up to 2000 ms, before the result can be checked.
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return ! picker.IsOpen(); }, 2000));
    EXPECT_TRUE (picker.IsRandom());
    EXPECT_EQ (picker.GetColour(), orange);
    EXPECT_EQ (changes.take(), 1);
}

TEST_F (ColorPickers, SwatchesOpenTheirPaletteBelowAndTakeItsChoice)
{
    ColorSquare square (juce::Colours::blue, juce::Colours::white);
    gui.addAndMakeVisible (square);
    square.setBounds (100, 50, 20, 20);
    ChangeCounter changes (square);

    square.SetChoice (juce::Colours::blue, false);
    square.mouseUp (mouseAt (square, { 5, 5 }, juce::ModifierKeys::rightButtonModifier));
    auto& picker = square.GetPicker();
    ASSERT_EQ (picker.getParentComponent(), &gui) << "any button opens it";
    // The palette opens at the swatch's lower left corner: x = 100, y = 50 + 20.
    EXPECT_EQ (picker.getPosition(), juce::Point<int> (100, 70));
    EXPECT_EQ (picker.GetColour(), juce::Colours::blue);

    picker.mouseDown (mouseAt (picker, { 13, 51 }, leftButton));
    // The picker's choice travels back to the swatch, which takes over the colour and tells its
    // own listeners once.
    EXPECT_EQ (changes.take(), 1);
    EXPECT_EQ (square.GetColour(), picker.getImage().getPixelAt (13, 51));
    EXPECT_FALSE (square.IsRandom());
}

TEST_F (ColorPickers, SwatchesDrawTheChoiceAndTheirOutline)
{
    ColorSquare square (juce::Colours::blue, juce::Colours::yellow);
    ColorCircle circle;
    square.setSize (20, 20);
    circle.setSize (17, 17);

    struct Case { ColorSquare* swatch; bool random; int thickness; bool hovered; juce::Point<int> probe; juce::Colour expected; };
    const juce::Colour blue = juce::Colours::blue, black = juce::Colours::black, white = juce::Colours::white;

    // With thickness 2 the outline covers x = 0 and 1, so (1, 10) hits it and (10, 10) hits the
    // fill. In the checkerboard (2, 2), (7, 2) and (7, 7) fall in cells (0, 0), (1, 0) and (1, 1),
    // hence white, black, white. The circle's corner lies outside its disc and stays transparent.
    for (auto [swatch, random, thickness, hovered, probe, expected] :
         { Case { &square, false, 0, false, { 0, 0 }, blue },     // no outline at 0
           Case { &square, false, 2, false, { 1, 10 }, black },   // the outline
           Case { &square, false, 2, true,  { 1, 10 }, juce::Colours::yellow },
           Case { &square, false, 2, false, { 10, 10 }, blue },
           Case { &square, true,  0, false, { 2, 2 }, white },    // checkerboard of 5 x 5
           Case { &square, true,  0, false, { 7, 2 }, black },
           Case { &square, true,  0, false, { 7, 7 }, white },
           Case { &circle, false, 0, false, { 8, 8 }, blue },
           Case { &circle, false, 0, false, { 0, 0 }, juce::Colours::transparentBlack } })
    {
        swatch->SetChoice (blue, random);
        swatch->SetOutlineThickness (thickness);

        // The same two swatches serve all the rows, so a hover left by an earlier row has to be
        // cleared explicitly.
        if (hovered)
            swatch->mouseEnter (mouseAt (*swatch, { 1, 1 }, {}));
        else
            swatch->mouseExit (mouseAt (*swatch, { 1, 1 }, {}));

        const auto image = paintToImage (*swatch);
        EXPECT_TRUE (coloursMatch (image.getPixelAt (probe.x, probe.y), expected))
            << (swatch == &square ? "square " : "circle ") << random << thickness << hovered << " at " << probe.toString();
    }

    circle.SetChoice (blue, true);
    circle.SetOutlineThickness (0);
    const auto randomImage = paintToImage (circle);
    EXPECT_FALSE (coloursMatch (randomImage.getPixelAt (8, 4), blue)) << "the wedges, not the colour";
    EXPECT_GT (randomImage.getPixelAt (8, 4).getAlpha(), 240);
    EXPECT_NE (randomImage.getPixelAt (8, 4), randomImage.getPixelAt (12, 11)) << "wedges of different colours";
}

TEST_F (ColorPickers, DestroyingAnOpenPickerLeavesNoDesktopListener)
{
    ASSERT_FALSE (desktopHasMouseListeners());
    // Counted before the picker joins gui, so an equal count at the end proves that the destroyed
    // picker removed itself from its parent.
    const int children = gui.getNumChildComponents();
    auto picker = std::make_unique<ColorPicker>();
    picker->ShowAt (target, { 0, 37 });
    ASSERT_TRUE (desktopHasMouseListeners());
    picker.reset();
    EXPECT_FALSE (desktopHasMouseListeners());
    EXPECT_EQ (gui.getNumChildComponents(), children);

    auto circle = std::make_unique<ColorCircle>();
    gui.addAndMakeVisible (*circle);
    circle->mouseUp (mouseAt (*circle, { 1, 1 }, leftButton));
    ASSERT_TRUE (circle->GetPicker().IsOpen());
    // The swatch owns its picker, so destroying the swatch while the palette is open has to close
    // that palette and release the listener as well.
    circle.reset();
    EXPECT_FALSE (desktopHasMouseListeners());
}

} // namespace olvane::test
