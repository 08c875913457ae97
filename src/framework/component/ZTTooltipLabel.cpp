/*
 * Decides whether Return commits the entry: with a pointer held inside the editor it places the
 * caret there instead.
 */
#include "framework/component/ZTTooltipLabel.h"

std::optional<juce::Point<float>> ZTTooltipLabel::findHeldPointer (juce::TextEditor& textEditor)
{
    auto& desktop = juce::Desktop::getInstance();
    const float scale = desktop.getGlobalScaleFactor();

    for (auto& source : desktop.getMouseSources())
    {
        // The first source with a button down wins; the others are not looked at.
        if (! source.isDragging())
            continue;

        auto screen = source.getScreenPosition();

        if (scale != 1.0f)
            screen /= scale;

        return textEditor.getLocalPoint (nullptr, screen);
    }

    return std::nullopt;
}

void ZTTooltipLabel::textEditorReturnKeyPressed (juce::TextEditor& textEditor)
{
    const auto pointer = heldPointer ? heldPointer (textEditor) : findHeldPointer (textEditor);

    // A pointer held outside the editor's bounds is treated like none, so Return still commits.
    if (pointer.has_value() && textEditor.getLocalBounds().toFloat().contains (*pointer))
    {
        textEditor.setHighlightedRegion ({});
        textEditor.setCaretPosition (textEditor.getTextIndexAt (juce::roundToInt (pointer->x), juce::roundToInt (pointer->y)));
        return;
    }

    juce::Label::textEditorReturnKeyPressed (textEditor);
}
