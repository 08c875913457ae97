/*
 * Stands in for a user at a menu: Show records the call and answers with the id set beforehand or
 * with the item found by text.
 */
#include "support/ScriptedMenuRunner.h"

namespace olvane::test
{
int ScriptedMenuRunner::Show (const juce::PopupMenu& menu, juce::Rectangle<int> targetArea)
{
    ++shows;
    lastMenu = Describe (menu);
    lastArea = targetArea;
    // A text that matches no enabled item gives 0, the same answer as after Dismiss.
    return choiceText.isNotEmpty() ? FindItem (menu, choiceText) : choice;
}

juce::String ScriptedMenuRunner::Describe (const juce::PopupMenu& menu)
{
    juce::StringArray parts;

    // This iterator stays on one level; the recursion below puts each sub-menu in its own
    // brackets.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
            parts.add ("---");
        else if (item.subMenu != nullptr)
            parts.add (item.text + (item.isTicked ? "*" : "") + ">[" + Describe (*item.subMenu) + "]");
        else
            parts.add (item.text + "#" + juce::String (item.itemID) + (item.isTicked ? "*" : "")
                       + (item.isEnabled ? "" : "~"));
    }

    return parts.joinIntoString (", ");
}

int ScriptedMenuRunner::FindItem (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();

        // Sub-menu headings are passed over, but the recursive iterator still visits their items.
        if (item.subMenu == nullptr && ! item.isSeparator && item.isEnabled && item.text == text)
            return item.itemID;
    }

    return 0;
}

} // namespace olvane::test
