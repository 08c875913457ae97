/*
 * Checks a popup slider at three levels: the values it takes and the change messages it sends,
 * where it opens and what closes it, and what is left when it dies while open. Each test builds
 * the popup on the stack or heap against the fixture's core and shows it at a button inside the
 * GUI manager. Mouse events are handed straight to the components, so no display is needed.
 * Messages arrive through a counter that pumps the message loop.
 */
#include "PopupTestSupport.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTCore.h"
#include "framework/toolbar/PopupPlacement.h"
#include "framework/toolbar/PopupSlider.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

namespace olvane::test
{
namespace
{
struct PopupSliders : ::testing::Test
{
    // The resource user is added after the members are built and released before they go. A popup
    // is local to its test, so it is gone by then.
    PopupSliders()
    {
        ResourceManager::AddUser();
        gui.setSize (700, 500);
        gui.addAndMakeVisible (button);
        button.setBounds (200, 0, 38, 37);
    }

    ~PopupSliders() override { ResourceManager::RemoveUser(); }

    PrefsUser prefs;
    // The order counts: gui is bound to what core returns. At the end button goes first and leaves
    // a gui that still exists.
    ZTCore core { quietCoreSeams() };
    GuiManager& gui { *core.GetGuiManager() };
    juce::Component button;
};
} // namespace

TEST_F (PopupSliders, ElevenPositionsAndAMessageForEveryChangeByTheUser)
{
    PopupSlider popup (&core, 0.0, 1.0);
    auto& slider = popup.GetSlider();
    EXPECT_EQ (popup.getBounds(), juce::Rectangle<int> (0, 0, 121, 33)) << "the track picture's size";
    EXPECT_EQ (slider.getBounds(), popup.getLocalBounds());

    struct Snap { double in, out; };

    // Values go to the nearest tenth and stay within 0 and 1, so 0.34 becomes 0.3 and -2.0 becomes
    // 0.0. The tolerance is there because tenths are not exact in binary.
    for (auto [in, out] : { Snap { 0.34, 0.3 }, Snap { 0.06, 0.1 }, Snap { 0.96, 1.0 }, Snap { -2.0, 0.0 } })
    {
        slider.setValue (in, juce::dontSendNotification);
        EXPECT_NEAR (slider.getValue(), out, 1e-12) << in;
    }

    ChangeCounter changes (popup);
    slider.setValue (0.5, juce::dontSendNotification);
    EXPECT_EQ (changes.take(), 0) << "an owner setting the value hears nothing";

    // A drag along the track to its right end.
    popup.ShowAt (button, { 0, 37 });
    const juce::Point<int> down { 60, 16 };
    slider.mouseDown (mouseAt (slider, down, leftButton));
    EXPECT_EQ (changes.take(), 0);

    // The last x lies past the 121 pixel track and must end at the upper limit. The count is taken
    // after each step, as several messages sent before one delivery would arrive as one.
    for (int x : { 80, 100, 125 })
    {
        slider.mouseDrag (mouseAt (slider, { x, 16 }, leftButton, down, true));
        EXPECT_EQ (changes.take(), 1) << x;
    }

    slider.mouseUp (mouseAt (slider, { 125, 16 }, leftButton, down, true));
    EXPECT_DOUBLE_EQ (slider.getValue(), 1.0);
    EXPECT_EQ (changes.take(), 0);
    EXPECT_TRUE (popup.IsOpen()) << "clicks on the slider keep it open";
    EXPECT_FALSE (gui.GetUndoManager().canUndo()) << "a window setting, not a module control";
    EXPECT_FALSE (gui.IsDirty());
}

TEST_F (PopupSliders, OpensUnderItsTargetAndClosesOnAClickOutsideOnly)
{
    PopupSlider popup (&core, 0.0, 1.0);
    popup.ShowAt (button, { 0, button.getHeight() });
    ASSERT_EQ (popup.getParentComponent(), &gui);
    EXPECT_EQ (popup.getPosition(), juce::Point<int> (200, 37));
    EXPECT_TRUE (desktopHasMouseListeners());

    // The last pixel inside a popup of 121 by 33, the counterpart of the press just below it
    // further down.
    popup.mouseDown (mouseAt (popup, { 120, 32 }, leftButton));
    pressSeenBy (popup, popup.GetSlider(), { 3, 3 });
    EXPECT_TRUE (popup.IsOpen());

    // Just outside, as the desktop reports a press on the button under it.
    pressSeenBy (popup, button, { 0, 37 + 33 });
    // The popup covers rows 37 to 69 of gui, and the button starts at row 0, so y = 70 is the
    // first row beyond it.
    EXPECT_FALSE (popup.IsOpen());
    EXPECT_FALSE (desktopHasMouseListeners());

    popup.ShowAt (button, { 0, button.getHeight() });
    EXPECT_TRUE (popup.IsOpen()) << "ready to be shown again";

    juce::Component window, child;
    window.setSize (300, 200);
    window.addAndMakeVisible (child);
    child.setBounds (50, 60, 10, 10);
    popup.ShowAt (child, { 0, 10 });
    EXPECT_EQ (popup.getParentComponent(), &window) << "no GUI manager: the top-level component";
    EXPECT_EQ (popup.getPosition(), juce::Point<int> (50, 70));
    // The window and its child are declared after popup and so are destroyed before it; the popup
    // is closed while they still exist.
    PopupPlacement::Close (popup);
}

TEST_F (PopupSliders, DestroyingAnOpenPopupLeavesNoDesktopListener)
{
    ASSERT_FALSE (desktopHasMouseListeners());
    const int children = gui.getNumChildComponents();
    auto popup = std::make_unique<PopupSlider> (&core, 0.0, 1.0);
    popup->ShowAt (button, { 0, 37 });
    ASSERT_TRUE (desktopHasMouseListeners());
    popup.reset();
    EXPECT_FALSE (desktopHasMouseListeners());
    EXPECT_EQ (gui.getNumChildComponents(), children);
}

} // namespace olvane::test
