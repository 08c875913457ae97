#include "ui/QuietCaret.h"

namespace
{
constexpr int caretBlinkIntervalMs = 380;   // JUCE's own pace
} // namespace

QuietCaret::QuietCaret (juce::Component* keyFocusOwner)
    : juce::CaretComponent (keyFocusOwner), owner (keyFocusOwner)
{
}

QuietCaret::~QuietCaret()
{
    blinker.stopTimer();
}

bool QuietCaret::ownerHasFocus() const
{
    return owner == nullptr || owner->hasKeyboardFocus (false);
}

bool QuietCaret::ownerIsBlocked() const
{
    return owner != nullptr && owner->isCurrentlyBlockedByAnotherModalComponent();
}

void QuietCaret::setCaretPosition (const juce::Rectangle<int>& characterArea)
{
    // The base's version is not called: it would start its own timer for good.
    setBounds (characterArea.withWidth (2));
    blinkingEndsAt = juce::Time::getMillisecondCounter() + (juce::uint32) blinkingMs;

    if (ownerHasFocus())
    {
        setVisible (! ownerIsBlocked());
        blinker.startTimer (caretBlinkIntervalMs);
    }
    else
    {
        // The editor tells the caret again when the focus comes back.
        setVisible (false);
        blinker.stopTimer();
    }
}

void QuietCaret::blink()
{
    if (! ownerHasFocus())
    {
        setVisible (false);
        blinker.stopTimer();
        return;
    }

    // A modal window over the editor hides the caret and nothing tells it when that window goes:
    // it keeps looking until then.
    if (ownerIsBlocked())
    {
        setVisible (false);
        return;
    }

    if ((int) (juce::Time::getMillisecondCounter() - blinkingEndsAt) >= 0)
    {
        setVisible (true);
        blinker.stopTimer();
        return;
    }

    setVisible (! isVisible());
}
