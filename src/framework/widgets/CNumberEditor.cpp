/*
 * Holds an integer that typed text, vertical drags and wheel turns change within a range. Drags
 * and the wheel go through moveTo, which clamps and reports real changes to ValueChanged; typed
 * text takes its own path. A drag is measured from what MouseDown stored.
 */
#include "framework/widgets/CNumberEditor.h"

CNumberEditor::CNumberEditor (juce::Component* owner)
    : ownerComponent (owner)
{
}

bool CNumberEditor::IsValidNumber (const juce::String& text)
{
    if (text.isEmpty() || ! text.containsOnly ("-0123456789"))
        return false;

    const int firstMinus = text.indexOfChar ('-');

    if (firstMinus < 0)
        return true;

    if (firstMinus != 0)
        return false;

    // A second minus may only close the text ("-5-").
    const int secondMinus = text.indexOfChar (1, '-');
    return secondMinus < 0 || (secondMinus == text.length() - 1 && secondMinus > 1);
}

void CNumberEditor::SetValueFromText (const juce::String& text)
{
    if (IsValidNumber (text))
    {
        const auto digits = text.trimCharactersAtEnd ("-");
        // More digits than an int64 holds are simply out of range.
        const auto number = digits.length() > 18 ? (juce::int64) std::numeric_limits<juce::int64>::max()
                                                 : digits.getLargeIntValue();

        if (number >= low() && number <= high())
        {
            value = (int) number;
            return;
        }
    }

    // Rejected text lands here: the current value is held to the bounds and reported even when it
    // did not change.
    value = juce::jmin (value, maximum);
    value = juce::jmax (value, minimum);
    ValueChanged (value);
}

void CNumberEditor::SetRange (int newMinimum, int newMaximum)
{
    minimum = newMinimum;
    maximum = newMaximum;

    if (value < minimum || value > maximum)
    {
        value = juce::jlimit (low(), high(), value);
        ValueChanged (value);
    }
}

void CNumberEditor::moveTo (juce::int64 newValue)
{
    // The 64-bit argument lets a sum beyond the int range be clamped instead of wrapping.
    const auto clamped = (int) juce::jlimit ((juce::int64) low(), (juce::int64) high(), newValue);

    if (clamped != value)
    {
        value = clamped;
        ValueChanged (clamped);
    }
}

void CNumberEditor::MouseDown (const juce::MouseEvent& e)
{
    if (! enabled || ! e.mods.isLeftButtonDown())
        return;

    valueAtMouseDown = value;
    dragging = true;
    // Ctrl counts at the press only; changing it mid-drag has no effect.
    fineDrag = e.mods.isCtrlDown();
    mouseDownX = juce::roundToInt (e.position.x);
    mouseDownY = juce::roundToInt (e.position.y);
}

void CNumberEditor::MouseDrag (const juce::MouseEvent& e)
{
    if (! enabled || ! dragging || minimum == maximum || (ownerComponent != nullptr && ! ownerComponent->isEnabled()))
        return;

    const juce::int64 pixels = fineDrag ? pixelsForRangeFine : pixelsForRange;
    const juce::int64 dy = (juce::int64) mouseDownY - juce::roundToInt (e.position.y);
    const juce::int64 span = std::abs ((juce::int64) maximum - (juce::int64) minimum);
    // Dragging up by the full pixel count covers the whole span; half of it over 0 to 100 gives
    // 50.
    juce::int64 delta = span * dy / pixels;

    // Whole steps count from the starting value: with step 5, a delta of 13 becomes 10. A full
    // upward drag skips the rounding, so it reaches the end even when the span is no multiple of
    // step.
    if (step >= 2 && dy < pixels)
    {
        delta = std::abs (delta / step) * step;

        if (dy < 0)
            delta = -delta;
    }

    // In a reversed range dragging up still heads for maximum: from 10 to 0, value 5 and delta 2
    // give 3.
    moveTo (minimum > maximum ? (juce::int64) valueAtMouseDown - delta : (juce::int64) valueAtMouseDown + delta);
}

void CNumberEditor::MouseWheel (const juce::MouseWheelDetails& wheel)
{
    // Ignored during a drag, since the next drag event would recompute from valueAtMouseDown and
    // drop the wheel's change.
    if (! enabled || ! wheelEnabled || dragging || (ownerComponent != nullptr && ! ownerComponent->isEnabled()))
        return;

    const bool down = wheel.deltaY < 0.0f || (wheel.deltaY > 0.0f && wheel.isReversed);
    moveTo (down ? (juce::int64) value - step : (juce::int64) value + step);
}
