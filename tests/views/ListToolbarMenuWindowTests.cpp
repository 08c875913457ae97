// The list toolbar's menu on a real window, driven by the real pointer: the press on the menu
// button that opens the menu never picks from it, the next click does. Needs a display with a
// window manager (the "gui" tests); without one the test skips.
#include "ViewsFixture.h"
#include "WindowManagerCheck.h"

#include "dialogs/SafeMsgDialog.h"
#include "support/RealPointer.h"
#include "views/ProductListToolbar.h"

using namespace olvane::test;

namespace
{
/** The menu's trackers tick every 50 ms on the message thread, as this timer does: four of its
    ticks give them at least two. */
void letTheMenuTrackersTick()
{
    struct Ticks : public juce::Timer
    {
        void timerCallback() override   { ++count; }
        int count = 0;
    } ticks;

    ticks.startTimer (50);
    EventRecorder::pumpUntil ([&] { return ticks.count >= 4; });
}

struct ListToolbarMenuWindow : ViewsTest {};
} // namespace

TEST_F (ListToolbarMenuWindow, TheToolbarMenuButtonsPressNeverPicksFromTheMenuItOpens)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    updatable ("7003", "Basalt Organ");
    manager->BuildCurrentView();

    ProductListToolbar bar (*manager);
    bar.setTopLeftPosition (40, 40);
    bar.setWantsKeyboardFocus (true);
    bar.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    bar.setVisible (true);
    ASSERT_TRUE (RealPointer::WaitUntilMapped (*bar.getPeer()));

    // An open menu closes while no window of the program has the focus; the window manager gives
    // it to the window under the pointer. Until JUCE has handled the focus, the window manager's
    // events about the new window are still on their way; one reaching it while the menu is
    // modal closes the menu.
    auto& button = bar.GetMenuButton();
    ASSERT_TRUE (RealPointer::MoveTo (button.getScreenBounds().getCentre(), [&] { return bar.hasKeyboardFocus (true); }));

    ASSERT_TRUE (RealPointer::Press ([&]
    {
        return bar.GetOpenMenu() != nullptr && bar.GetOpenMenu()->GetWindowDropdownState() == ZTPopupMenu::dropdownActiveState;
    })) << "the press opened no menu, or the menu did not hear that the press is held";

    // Dragged onto "Uninstall All (1)" (after two items and two separators) and released there.
    auto* window = bar.GetOpenMenu()->GetMenuWindow();
    ASSERT_EQ (window->getNumChildComponents(), 5);
    const auto uninstallAll = window->getChildComponent (4)->getScreenBounds().getCentre();
    ASSERT_TRUE (RealPointer::MoveTo (uninstallAll, [] { return true; }));
    letTheMenuTrackersTick();

    ASSERT_TRUE (RealPointer::Release ([&]
    {
        return bar.GetOpenMenu()->GetWindowDropdownState() == ZTPopupMenu::dropdownInactiveState;
    })) << "the release was not told to the menu";
    letTheMenuTrackersTick();

    EXPECT_FALSE (bar.GetMessageDialog().IsShowing()) << "the press that opened the menu picked from it";
    ASSERT_NE (bar.GetOpenMenu()->GetMenuWindow(), nullptr) << "the release closed the menu";

    // The next click picks.
    ASSERT_TRUE (RealPointer::Press ([] { return juce::ModifierKeys::currentModifiers.isLeftButtonDown(); }));
    ASSERT_TRUE (RealPointer::Release ([&] { return bar.GetMessageDialog().IsShowing(); }));
    EXPECT_EQ (bar.GetMessageDialog().GetMessageLabel().getText(), "Are you sure you want to uninstall this product?");
    EXPECT_EQ (manager->GetUninstallQueue().size(), 0);
    bar.GetMessageDialog().GetFrame()->CloseDialog();
}
