/*
 * Turns a flat list of marked-up texts into a popup menu and maps the choice back to a list
 * position. ShowPopupMenuFromStrings runs the steps in order: BuildTree parses the texts into
 * nodes, FillPopupMenu copies the nodes into JUCE menus, and the runner shows the root. The tree
 * is local to that call, so nothing is kept between calls.
 */
#include "framework/host/StringListMenu.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTComponent.h"

#include <cmath>

namespace
{
const juce::String separatorMark ("{sep}"), skipMark ("{skip}"), tickedMark ("{ticked}"),
                   disabledMark ("{disabled}"), pathOpen ("{{"), pathClose ("}}");

/** The first sub-menu name of a path in `text`: where "{{" starts and where its "}}" starts.
    False when there is no well-formed one. */
bool findPathStep (const juce::String& text, int& open, int& close)
{
    open = text.indexOf (pathOpen);

    if (open < 0)
        return false;

    // A missing "}}" gives -1 and fails the test below, as an empty name does. In "{{A}}B" open is
    // 0 and close is 3, which passes.
    close = text.indexOf (open + 2, pathClose);
    return close > open + 2;
}

std::unique_ptr<TSubMenuStuff> makeSeparator()
{
    auto node = std::make_unique<TSubMenuStuff>();
    node->isSeparator = true;
    return node;
}

bool menuIsMessageThread()
{
    // Asking without creating keeps this check from making a message manager on whatever thread
    // called.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}
} // namespace

TSubMenuStuff* StringListMenu::ResolveSubMenu (juce::String& text, TSubMenuStuff& parent, bool ticked)
{
    auto* node = &parent;
    int open = 0, close = 0;

    while (findPathStep (text, open, close))
    {
        const auto name = text.substring (open + 2, close);
        // Cutting the step off moves the loop on and lets the next line look ahead:
        // "{{A}}{{B}}Cut" first leaves "{{B}}Cut", so A is not innermost, then "Cut", so B is.
        text = text.substring (close + 2);
        const bool innermost = ! findPathStep (text, open, close);

        TSubMenuStuff* found = nullptr;

        // Entries with the same path share one sub-menu even when they are far apart in the list;
        // a plain item of that name does not match.
        for (auto& child : node->children)
            if (child->isSubMenu && child->name == name)
            {
                found = child.get();
                break;
            }

        if (found != nullptr)
        {
            // A sub-menu further out that already existed keeps its mark as it was.
            if (innermost && ticked)
                found->subMenuTicked = true;

            node = found;
        }
        else
        {
            auto created = std::make_unique<TSubMenuStuff>();
            created->name = name;
            created->menu = std::make_unique<juce::PopupMenu>();
            created->isSubMenu = true;
            created->subMenuTicked = ticked;
            // Children are held by pointer, so the node stays put when the vector grows later.
            node = node->children.emplace_back (std::move (created)).get();
        }
    }

    return node;
}

std::unique_ptr<TSubMenuStuff> StringListMenu::BuildTree (const juce::StringArray& texts, int tickedIndex)
{
    auto root = std::make_unique<TSubMenuStuff>();
    root->menu = std::make_unique<juce::PopupMenu>();

    for (int i = 0; i < texts.size(); ++i)
    {
        auto text = texts[i];

        if (text == separatorMark)
        {
            root->children.push_back (makeSeparator());
            continue;
        }

        // The index still advances: in "A", "{skip}", "B" the last entry gets id 3 and comes back
        // as position 2.
        if (text == skipMark)
            continue;

        bool ticked = (i == tickedIndex);

        if (text.contains (tickedMark))
        {
            text = text.replace (tickedMark, {});
            ticked = true;
        }

        bool enabled = true;

        if (text.contains (disabledMark))
        {
            text = text.replace (disabledMark, {});
            enabled = false;
        }

        auto* parent = root.get();
        int open = 0, close = 0;

        if (findPathStep (text, open, close))
            parent = ResolveSubMenu (text, *root, ticked);

        // Tested again now that marks and path are gone, so "{{A}}{sep}" puts a separator inside
        // A.
        if (text == separatorMark)
        {
            parent->children.push_back (makeSeparator());
            continue;
        }

        auto item = std::make_unique<TSubMenuStuff>();
        item->name = text;
        // Ids start at 1 because JUCE reports 0 for a dismissed menu.
        item->itemId = i + 1;
        item->enabled = enabled;
        item->ticked = ticked;
        parent->children.push_back (std::move (item));
    }

    return root;
}

void StringListMenu::FillPopupMenu (TSubMenuStuff& node)
{
    for (auto& child : node.children)
    {
        // addSubMenu takes its menu by value, so a child filled after that call would show up
        // empty.
        if (! child->children.empty())
            FillPopupMenu (*child);

        if (child->isSubMenu)
            node.menu->addSubMenu (child->name, *child->menu, true, nullptr, child->subMenuTicked);
        else if (child->isSeparator)
            node.menu->addSeparator();
        else
            node.menu->addItem (child->itemId, child->name, child->enabled, child->ticked);
    }
}

juce::Point<int> StringListMenu::MenuPosition (ZTComponent* anchor, GuiManager* gui)
{
    auto* owner = anchor != nullptr ? anchor->GetOwner() : nullptr;

    if (owner == nullptr)
        return juce::Desktop::getMousePosition();

    double scale = 1.0;

    if (gui != nullptr && ! gui->getTransform().isIdentity())
    {
        const auto t = gui->getTransform();
        scale = (std::abs (t.mat00) + std::abs (t.mat11)) / 2.0;
    }

    auto p = owner->localPointToGlobal (juce::Point<int>());
    // With an owner 200 wide and a zoom of 1.5, this adds 150.
    p.x += (int) (owner->getWidth() * 0.5 * scale);
    p.y += (int) (owner->getHeight() * 0.5 * scale);
    return p;
}

int StringListMenu::ShowPopupMenuFromStrings (const juce::StringArray& texts, int tickedIndex, ZTComponent* anchor,
                                              GuiManager* gui, MenuRunner& runner)
{
    if (! menuIsMessageThread())
        return -1;

    auto root = BuildTree (texts, tickedIndex);
    const auto p = MenuPosition (anchor, gui);
    FillPopupMenu (*root);

    // A result of 0 passes the range test below and becomes -1 through the subtraction.
    const int result = runner.Show (*root->menu, { p.x, p.y, 0, 0 });

    // Ids are positions plus 1; anything else a runner might hand back chose nothing.
    return juce::isPositiveAndNotGreaterThan (result, texts.size()) ? result - 1 : -1;
}
