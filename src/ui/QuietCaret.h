#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text editor's caret that wakes nothing while nothing happens.

    JUCE's caret keeps its blink timer running in every editor, focused or not, for as long as the
    editor lives. This one blinks only while its editor has the keyboard focus (an inactive window
    has none), and only for a while after the caret last moved or the focus came: then it stays
    shown without blinking, as desktop text fields do. Typing, a click, a caret move or the focus
    coming back blink it again (JUCE's editor places the caret again on each of them).

    Message thread only, like the editor that owns it.
*/
class QuietCaret : public juce::CaretComponent
{
public:
    /** How long the caret blinks after it last moved. */
    static constexpr int blinkingMs = 10000;

    explicit QuietCaret (juce::Component* keyFocusOwner);
    ~QuietCaret() override;

    void setCaretPosition (const juce::Rectangle<int>& characterArea) override;

    /** Whether the caret is blinking now (its timer runs). */
    bool isBlinking() const noexcept    { return blinker.isTimerRunning(); }

private:
    struct Blinker : juce::Timer
    {
        explicit Blinker (QuietCaret& c) : caret (c) {}
        void timerCallback() override   { caret.blink(); }
        QuietCaret& caret;
    };

    bool ownerHasFocus() const;
    bool ownerIsBlocked() const;
    void blink();

    juce::Component::SafePointer<juce::Component> owner;
    juce::uint32 blinkingEndsAt = 0;
    Blinker blinker { *this };

    JUCE_DECLARE_NON_COPYABLE (QuietCaret)
};
