// The menu's state without a window; the state reaching an open window is in the "gui" tests.
#include "ui/ZTPopupMenu.h"

#include <gtest/gtest.h>

TEST (ZTPopupMenu, ActionMessagesSetTheStateAndOthersAreIgnored)
{
    ZTPopupMenu menu;
    EXPECT_EQ (menu.GetDropdownState(), ZTPopupMenu::dropdownNormalState);

    struct Case { const char* message; int state; };
    // One menu goes through all the rows, so their order matters. A message that must be ignored
    // expects the state of the row before it: the last three still see the inactive state that
    // "dropdownInactive" set.
    const Case cases[] = {
        { "dropdownActive",     ZTPopupMenu::dropdownActiveState },
        { "dropdownactive",     ZTPopupMenu::dropdownActiveState },     // another case: nothing changes
        { "dropdownInactive",   ZTPopupMenu::dropdownInactiveState },
        { "DROPDOWNACTIVE",     ZTPopupMenu::dropdownInactiveState },
        { "dropdownActive ",    ZTPopupMenu::dropdownInactiveState },
        { "",                   ZTPopupMenu::dropdownInactiveState },
    };

    for (auto& c : cases)
    {
        menu.actionListenerCallback (c.message);
        EXPECT_EQ (menu.GetDropdownState(), c.state) << "'" << c.message << "'";
    }

    EXPECT_EQ (menu.GetMenuWindow(), nullptr) << "a state without a window only records";
}

TEST (ZTPopupMenu, ACopyTakesTheItemsButStartsAfresh)
{
    ZTPopupMenu menu;
    menu.addItem (1, "One");
    menu.addItem (2, "Two");
    // Gives the source a state other than the normal one, so that a copy which took the state
    // along would be noticed.
    menu.SetDropdownActive (true);

    ZTPopupMenu copy (menu);
    EXPECT_EQ (copy.getNumItems(), 2);
    EXPECT_EQ (copy.GetDropdownState(), ZTPopupMenu::dropdownNormalState);
    EXPECT_EQ (copy.GetMenuWindow(), nullptr);

    ZTPopupMenu assigned;
    // The target starts inactive and the source is active, so the normal state after the
    // assignment shows that it was reset, neither kept nor copied.
    assigned.SetDropdownActive (false);
    assigned = menu;
    EXPECT_EQ (assigned.getNumItems(), 2);
    EXPECT_EQ (assigned.GetDropdownState(), ZTPopupMenu::dropdownNormalState);

    ZTPopupMenu moved (std::move (assigned));
    EXPECT_EQ (moved.getNumItems(), 2);
    EXPECT_EQ (moved.GetDropdownState(), ZTPopupMenu::dropdownNormalState);
}
