#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** The entry field of a value bubble. Return while a mouse button is held inside the editor
    (a click that some window managers and touch pads turn into a key) only moves the caret to
    the pointer; otherwise Return commits as in any label. Message thread. */
class ZTTooltipLabel : public juce::Label
{
public:
    ZTTooltipLabel (const juce::String& name, const juce::String& text) : juce::Label (name, text) {}

    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;

    /** Where a held mouse button is, in the editor's space; none when no button is held. Reads
        the desktop's mouse sources unless replaced (tests). */
    std::function<std::optional<juce::Point<float>> (juce::TextEditor&)> heldPointer;

private:
    static std::optional<juce::Point<float>> findHeldPointer (juce::TextEditor& editor);
};
