#pragma once

#include "framework/component/MenuRunner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class GuiManager;
class ZTComponent;

/** One node of a menu built from a module's text list: the root, a sub-menu, an item or a
    separator. The root and sub-menus own the menu their children are added to. */
struct TSubMenuStuff
{
    juce::String name;
    std::unique_ptr<juce::PopupMenu> menu;
    bool subMenuTicked = false;
    bool enabled = true;
    bool ticked = false;
    bool isSubMenu = false;
    bool isSeparator = false;
    int itemId = 0;   // an item's position in the list plus 1
    std::vector<std::unique_ptr<TSubMenuStuff>> children;
};

/** Popup menus a module describes as a plain list of texts. Mark-up inside a text makes a
    separator ("{sep}"), leaves a position unused ("{skip}"), ticks or disables the entry
    ("{ticked}", "{disabled}", anywhere, any number of times) and places it in nested sub-menus
    ("{{" name "}}", outermost first). The chosen entry comes back as its position in the list.

    A "{{" with no "}}" after it, or with nothing between the two, is not a sub-menu: the text
    stays a plain item at its own position.

    Threads: message thread only; the tree lives for one call. */
class StringListMenu
{
public:
    /** The tree of the list; position `tickedIndex` is ticked. */
    static std::unique_ptr<TSubMenuStuff> BuildTree (const juce::StringArray& texts, int tickedIndex);

    /** The node an entry with a sub-menu path lies in, making the sub-menus it lacks; `text` loses
        its path. A ticked entry ticks its innermost sub-menu and every sub-menu it creates. */
    static TSubMenuStuff* ResolveSubMenu (juce::String& text, TSubMenuStuff& parent, bool ticked);

    /** Adds the node's children, sub-menus filled first, to the node's menu. */
    static void FillPopupMenu (TSubMenuStuff& node);

    /** Where the menu opens: the anchor's centre on screen, its offset from the top-left corner
        scaled by the GUI manager's zoom; the mouse position without an anchor. */
    static juce::Point<int> MenuPosition (ZTComponent* anchor, GuiManager* gui);

    /** Builds the menu, shows it through the runner and returns the chosen position, -1 when
        nothing was chosen or when called off the message thread. */
    static int ShowPopupMenuFromStrings (const juce::StringArray& texts, int tickedIndex, ZTComponent* anchor,
                                         GuiManager* gui, MenuRunner& runner);
};
