// The drop-down state reaching a real menu window. Needs a display with a window manager (the
// "gui" tests); without one the tests skip.
#include "WindowManagerCheck.h"

#include "support/EventRecorder.h"
#include "ui/ZTPopupMenu.h"

#include <gtest/gtest.h>

using olvane::test::EventRecorder;

namespace
{
    class PopupMenuWindow : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! olvane::test::windowManagerIsRunning())
                GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

            // An open menu closes itself while no window of the program has the focus.
            target.setBounds (100, 100, 200, 30);
            target.setWantsKeyboardFocus (true);
            target.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
            target.setVisible (true);
            target.toFront (true);

            ASSERT_TRUE (EventRecorder::pumpUntil ([this]
            {
                if (auto* peer = target.getPeer(); peer != nullptr && ! peer->isFocused())
                    peer->grabFocus();

                return target.getPeer() != nullptr && target.getPeer()->isFocused();
            })) << "the window never got the focus";

            // Focus events still on their way would reach the window while a menu is modal,
            // which dismisses the menu.
            EventRecorder::pump (200);

            for (int i = 1; i <= 3; ++i)
                menu.addItem (i, "Item " + juce::String (i));

            broadcaster.addActionListener (&menu);
        }

        void TearDown() override
        {
            broadcaster.removeActionListener (&menu);
            juce::PopupMenu::dismissAllActiveMenus();
            EventRecorder::pumpUntil ([this] { return menu.GetMenuWindow() == nullptr; }, 2000);
        }

        /** The state the open window carries, or -1 without a window. */
        int windowState() const
        {
            auto* window = menu.GetMenuWindow();
            return window != nullptr ? (int) window->getProperties()[ZTPopupMenu::dropdownStateProperty] : -1;
        }

        juce::PopupMenu::Options options()   { return juce::PopupMenu::Options().withTargetComponent (&target); }

        juce::Component target;
        ZTPopupMenu menu;
        juce::ActionBroadcaster broadcaster;   // goes first: no message outlives the menu
    };
} // namespace

TEST_F (PopupMenuWindow, TheStateReachesTheOpenWindow)
{
    menu.SetDropdownActive (true);
    menu.showMenuAsync (options());

    ASSERT_NE (menu.GetMenuWindow(), nullptr);
    EXPECT_EQ (windowState(), ZTPopupMenu::dropdownNormalState) << "a new window starts normal";

    broadcaster.sendActionMessage ("dropdownActive");
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return windowState() == ZTPopupMenu::dropdownActiveState; }));

    broadcaster.sendActionMessage ("dropdownactive");
    broadcaster.sendActionMessage ("dropdownInactive");
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return windowState() == ZTPopupMenu::dropdownInactiveState; }));
    EXPECT_EQ (menu.GetDropdownState(), ZTPopupMenu::dropdownInactiveState);

    // A copy of a shown menu has no window.
    ZTPopupMenu copy (menu);
    EXPECT_EQ (copy.GetMenuWindow(), nullptr);
    EXPECT_EQ (copy.GetDropdownState(), ZTPopupMenu::dropdownNormalState);
}

TEST_F (PopupMenuWindow, AStateChangeAfterTheWindowClosedTouchesNothing)
{
    int result = -1;
    menu.showMenuAsync (options(), [&result] (int r) { result = r; });
    ASSERT_NE (menu.GetMenuWindow(), nullptr);

    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return result == 0 && menu.GetMenuWindow() == nullptr; }))
        << "the window is deleted once the menu is dismissed";

    // Under the sanitizers: the deleted window is not touched.
    broadcaster.sendActionMessage ("dropdownActive");
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return menu.GetDropdownState() == ZTPopupMenu::dropdownActiveState; }));
    menu.SetDropdownActive (false);
    EXPECT_EQ (menu.GetMenuWindow(), nullptr);
}

TEST_F (PopupMenuWindow, AModalShowHoldsItsWindowOnlyWhileItRuns)
{
    int stateInside = -1;
    bool hadWindow = false;

    // Queued behind the show's own look-up of its window.
    juce::MessageManager::callAsync ([&]
    {
        juce::MessageManager::callAsync ([&]
        {
            hadWindow = menu.GetMenuWindow() != nullptr;
            menu.SetDropdownActive (true);
            stateInside = windowState();
            juce::PopupMenu::dismissAllActiveMenus();
        });
    });

    EXPECT_EQ (menu.showMenu (options()), 0);
    EXPECT_TRUE (hadWindow);
    EXPECT_EQ (stateInside, ZTPopupMenu::dropdownActiveState);
    EXPECT_EQ (menu.GetMenuWindow(), nullptr);
}

TEST_F (PopupMenuWindow, AMenuWithoutItemsOpensNoWindow)
{
    ZTPopupMenu empty;
    empty.showMenuAsync (options());
    EXPECT_EQ (empty.GetMenuWindow(), nullptr);
    empty.SetDropdownActive (true);
    EXPECT_EQ (empty.GetDropdownState(), ZTPopupMenu::dropdownActiveState);
}
