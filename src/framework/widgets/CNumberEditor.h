#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Whole-number editing of a component: dragging up or down (200 pixels for the whole range,
    1000 with Ctrl), the mouse wheel (one step) or typed text changes an integer within the
    limits. The limits may be given in either order; the value always stays between them.
    Drag arithmetic runs in 64 bits, so the widest range and the longest drag neither overflow
    nor leave the range.

    Message thread, like the component it edits. */
class CNumberEditor
{
public:
    explicit CNumberEditor (juce::Component* owner);
    virtual ~CNumberEditor() = default;

    /** The value changed through the editor; the owner shows it. */
    virtual void ValueChanged (int) {}
    virtual void SetEnabled (bool on)                         { enabled = on; }

    /** Non-empty, only "-0123456789", a minus only first, and at most a second minus at the end. */
    static bool IsValidNumber (const juce::String& text);

    /** Takes a valid number within the limits silently; anything else clamps the current value
        and shows it again through ValueChanged. */
    void SetValueFromText (const juce::String& text);

    void MouseDown (const juce::MouseEvent& e);
    void MouseDrag (const juce::MouseEvent& e);
    void MouseUp (const juce::MouseEvent&)                    { dragging = false; }
    void MouseWheel (const juce::MouseWheelDetails& wheel);

    /** Stores the limits; a value outside them is clamped and shown. */
    void SetRange (int newMinimum, int newMaximum);
    void SetStep (int newStep)                                { if (newStep >= 1) step = newStep; }
    void SetWheelEnabled (bool on)                            { wheelEnabled = on; }

    int GetNumber() const noexcept                            { return value; }
    int GetMinimum() const noexcept                           { return minimum; }
    int GetMaximum() const noexcept                           { return maximum; }
    int GetStep() const noexcept                              { return step; }
    bool IsNumberEditing() const noexcept                     { return enabled; }
    bool IsWheelEnabled() const noexcept                      { return wheelEnabled; }

protected:
    int low() const noexcept                                  { return juce::jmin (minimum, maximum); }
    int high() const noexcept                                 { return juce::jmax (minimum, maximum); }

    /** Moves the value to `newValue` (clamped) and shows it when it changed. */
    void moveTo (juce::int64 newValue);

    juce::Component* ownerComponent;
    int minimum = -999999999, maximum = 999999999;
    int value = -1;
    int step = 1;
    bool dragging = false, fineDrag = false;
    int mouseDownX = 0, mouseDownY = 0;
    int valueAtMouseDown = 0;
    bool enabled = false, wheelEnabled = false;
    int pixelsForRange = 200, pixelsForRangeFine = 1000;
};
