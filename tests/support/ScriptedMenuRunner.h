#pragma once

#include "framework/component/MenuRunner.h"

namespace olvane::test
{
/** A menu runner that answers as a user would, without showing anything: it picks the item of a
    given id or text, or dismisses the menu. It keeps the last menu it was shown and where.

    Menus are described as one line: items as text#id, "*" for ticked and "~" for disabled,
    "---" for separators, sub-menus as name>[...] (with "*" before ">" when ticked). */
class ScriptedMenuRunner : public MenuRunner
{
public:
    void ChooseId (int id)                         { choice = id; choiceText = {}; }
    void ChooseText (const juce::String& text)     { choice = -1; choiceText = text; }
    void Dismiss()                                 { choice = 0; choiceText = {}; }

    int Show (const juce::PopupMenu& menu, juce::Rectangle<int> targetArea) override;

    int shows = 0;
    juce::String lastMenu;
    juce::Rectangle<int> lastArea;

    static juce::String Describe (const juce::PopupMenu& menu);

    /** The id of the first enabled item of that text, searching sub-menus too; 0 when none. */
    static int FindItem (const juce::PopupMenu& menu, const juce::String& text);

private:
    int choice = 0;
    juce::String choiceText;
};

} // namespace olvane::test
