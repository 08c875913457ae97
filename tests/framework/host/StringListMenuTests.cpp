/*
 * Checks how a module's list of texts becomes a popup menu, which position comes back and where
 * the menu opens. Each test tells the scripted runner beforehand what the user will pick, calls
 * the slot, then compares the answer with what the runner noted. Item ids in the menu start at 1
 * while the answer is a position from 0, so id 3 comes back as 2; -1 means nothing was chosen.
 */
#include "framework/host/StringListMenu.h"
#include "ServicesInstance.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace olvane::test
{
namespace
{
/** Calls slot 258 with the texts as a module would hand them over. */
int showThroughSlot (ServicesInstance& instance, const std::vector<const char*>& texts, int ticked, int id = 0)
{
    return instance.host.ShowPopupMenu (texts.data(), (int) texts.size(), ticked, id);
}
} // namespace

TEST (StringListMenu, TextListsGiveTheirMenuAndTheChosenPosition)
{
    struct Row
    {
        std::vector<const char*> texts;
        int ticked;
        // The runner's notation: # precedes the item id, * marks ticked, ~ disabled, --- a
        // separator, and Name>[...] a submenu.
        const char* menu;
        const char* choose;
        int result;
    };

    // Every text uses up a position even when it yields no item: after "{skip}", "Both" has id 2
    // and answers 1. Tags are taken out before paths are read, so "{{ticked}}" shrinks to "{}" and
    // ticks its item. A ticked item also marks the submenu directly holding it, but not the ones
    // further out. Submenu names are case-sensitive.
    const Row rows[] = {
        { { "Copy", "{sep}", "Paste" }, 2, "Copy#1, ---, Paste#3*", "Paste", 2 },
        { { "{skip}", "Both" }, -1, "Both#2", "Both", 1 },
        { { "{{File}}Open", "{{File}}Save{disabled}", "Quit" }, -1, "File>[Open#1, Save#2~], Quit#3", "Quit", 2 },
        { { "{{File}}Open", "{{File}}Save{disabled}", "Quit" }, -1, "File>[Open#1, Save#2~], Quit#3", "Open", 0 },
        { { "{{A}}{{B}}x", "{{A}}y" }, -1, "A>[B>[x#1], y#2]", "y", 1 },
        { { "{{mode}}x", "{{Mode}}y" }, -1, "mode>[x#1], Mode>[y#2]", "y", 1 },
        { { "{{Mode}}Fast{ticked}" }, -1, "Mode*>[Fast#1*]", "Fast", 0 },
        { { "{{A}}{{B}}x", "{{A}}{{C}}y{ticked}" }, -1, "A>[B>[x#1], C*>[y#2*]]", "y", 1 },
        { { "{{A}}a", "{{A}}{sep}", "{{A}}b", "{sep}{ticked}", "c" }, -1, "A>[a#1, ---, b#3], ---, c#5", "c", 4 },
        { { "pre{{A}}x" }, -1, "A>[x#1]", "x", 0 },
        { { "Tools", "{{Tools}}Sort" }, -1, "Tools#1, Tools>[Sort#2]", "Sort", 1 },
        { { "{{ticked}}{disabled}{disabled}z" }, -1, "{}z#1*~", "", -1 },
        // Malformed paths stay plain items at their own positions.
        { { "{{A x", "{{}}y", "{{A}}b{{c", "}}{{B}}d" }, -1, "{{A x#1, {{}}y#2, A>[b{{c#3], B>[d#4]", "{{}}y", 1 },
        { { "{skip}", "{skip}" }, -1, "", "", -1 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.menu);
        ServicesInstance instance;
        instance.menus->ChooseText (row.choose);

        EXPECT_EQ (showThroughSlot (instance, row.texts, row.ticked), row.result);
        // Holds for the last row too: a list whose texts are all skipped still reaches the runner,
        // as an empty menu.
        EXPECT_EQ (instance.menus->shows, 1);
        EXPECT_EQ (instance.menus->lastMenu, row.menu);
    }
}

TEST (StringListMenu, RefusedAndDismissedMenusChooseNothing)
{
    ServicesInstance instance;
    // With id 1 preset, a menu that did open would answer 0, so each -1 below shows that the call
    // was refused.
    instance.menus->ChooseId (1);

    // Nothing to show: no menu at all.
    EXPECT_EQ (instance.host.ShowPopupMenu (nullptr, 3, -1, 0), -1);
    EXPECT_EQ (showThroughSlot (instance, {}, -1), -1);
    EXPECT_EQ (instance.host.ShowPopupMenu (std::vector<const char*> { "a" }.data(), -2, -1, 0), -1);
    EXPECT_EQ (instance.menus->shows, 0);

    // Off the message thread the module gets -1 at once.
    int offThread = 0;
    // Starting from 0, a valid answer, makes the -1 meaningful; the join ensures the thread has
    // written it before it is read.
    std::thread ([&] { offThread = showThroughSlot (instance, { "a" }, -1); }).join();
    EXPECT_EQ (offThread, -1);
    EXPECT_EQ (instance.menus->shows, 0);

    // A null text in the list is an empty item.
    EXPECT_EQ (showThroughSlot (instance, { nullptr, "b" }, -1), 0);
    // The null text keeps its position, so "b" still gets id 2.
    EXPECT_EQ (instance.menus->lastMenu, "#1, b#2");

    instance.menus->Dismiss();
    EXPECT_EQ (showThroughSlot (instance, { "a", "b" }, -1), -1);

    // An id a runner should never give back chooses nothing either.
    instance.menus->ChooseId (99);
    // Two texts give ids 1 and 2 only, so 99 matches no position.
    EXPECT_EQ (showThroughSlot (instance, { "a", "b" }, -1), -1);
}

TEST (StringListMenu, AnAnchoredMenuOpensAtTheComponentsCentreScaledByTheZoom)
{
    ServicesInstance instance;
    auto& widget = instance.addWidget ({ 100, 60, 80, 40 });
    instance.container.setTopLeftPosition (10, 20);

    showThroughSlot (instance, { "a" }, -1, widget.GetId());
    // The widget's corner is its own 100, 60 plus the container's 10, 20; half its 80 x 40 size
    // leads to 150, 100. The area is empty because it marks a point.
    EXPECT_EQ (instance.menus->lastArea, juce::Rectangle<int> (110 + 40, 80 + 20, 0, 0));

    instance.core.GetGuiManager()->setTransform (juce::AffineTransform::scale (2.0f));
    showThroughSlot (instance, { "a" }, -1, widget.GetId());
    // The zoom doubles offset and size alike, moving the point to 300, 200.
    EXPECT_EQ (instance.menus->lastArea, juce::Rectangle<int> (220 + 80, 160 + 40, 0, 0));

    // An id that names nothing opens the menu at the mouse.
    showThroughSlot (instance, { "a" }, -1, widget.GetId() + 1000);
    EXPECT_EQ (instance.menus->lastArea.getPosition(), juce::Desktop::getMousePosition());
}

} // namespace olvane::test
