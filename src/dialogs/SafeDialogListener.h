#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What a dialog's owner answers and hears.

    The frame asks it for size limits and for permission to resize and to close, tells it the new
    content size after a user resize and that the dialog is on screen; the message dialogs report
    the button the user pressed through DialogResult. Every call comes on the message thread.

    Only the width and height of the two limits count. The defaults give both limits 32767, so a
    resizable dialog needs an owner that overrides both.
*/
class SafeDialogListener
{
public:
    virtual ~SafeDialogListener() = default;

    /** The largest content size a user resize may reach. */
    virtual juce::Rectangle<int> GetMaxDialogBounds()           { return { 0, 0, 32767, 32767 }; }

    /** The smallest content size a user resize may reach. */
    virtual juce::Rectangle<int> GetMinDialogBounds()           { return { 0, 0, 32767, 32767 }; }

    virtual bool CanResizeDialogVertically()                    { return true; }
    virtual bool CanResizeDialogHorizontally()                  { return true; }

    /** The content rectangle after one step of a user resize, in the coordinates of the dialog's
        parent; an owner typically gives its content that size. */
    virtual void DialogBoundsChanged (juce::Rectangle<int>& newContentBounds)
    {
        juce::ignoreUnused (newContentBounds);
    }

    /** Asked when the user closes the dialog with its close button or Escape: false keeps it. */
    virtual bool CanCloseDialog (const juce::String& dialogId)
    {
        juce::ignoreUnused (dialogId);
        return true;
    }

    /** An answer: the dialog id, the result (OK 1, Yes 3, No 2, Cancel 0) and the value attached
        when asking. Returning false refuses the answer and keeps the dialog open. */
    virtual bool DialogResult (const juce::String& dialogId, int result, juce::var value)
    {
        juce::ignoreUnused (dialogId, result, value);
        return true;
    }

    /** The dialog is on screen and has taken the keyboard focus. */
    virtual void DialogShown() {}
};
