#pragma once

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SafeDialog;
class SafeBackground;

/** The process-wide registry of the dialogs on screen.

    Dialogs register when shown or clicked and unregister when closed. The registry keeps two
    stacks, modal and non-modal, index 0 in front. While a modal dialog is open, a SafeBackground
    veils the whole host and every modal dialog sits on it, only the front one enabled, while the
    non-modal dialogs are hidden; when the last modal dialog goes, the veil goes and the non-modal
    dialogs come back in their stacking order.

    Registering a modal dialog broadcasts "Showing_Modal_Dialog", unregistering one "Closing Modal
    Dialog". Message thread only. The registry never owns the dialogs; a dialog unregisters itself
    when it closes or is deleted.
*/
class SafeDialogManager : public juce::ActionBroadcaster
{
public:
    ~SafeDialogManager() override;

    /** The registry, created if needed without counting a user. */
    static SafeDialogManager* getInstance();

    /** The registry if it exists. */
    static SafeDialogManager* getInstanceWithoutCreating() noexcept;

    /** Creates the registry if needed and counts one more user. */
    static void Acquire();

    /** Counts one user less; at zero or below the registry is deleted. */
    static void Release();

    /** Puts a dialog in front of its stack and restacks the host (see the class notes). */
    void RegisterDialog (SafeDialog* dialog);

    /** Takes a dialog out of its stack (if there) and restacks the host it is still in. */
    void UnregisterDialog (SafeDialog* dialog);

    /** Places the veil and the dialogs in the host of `componentInHost`; null does nothing. */
    void UpdateBackdrop (juce::Component* componentInHost);

    /** Closes every modal dialog without asking their owners. */
    void CloseAll();

    /** Resizes the veil, keeping its position, if it exists. */
    void SetBackdropSize (int width, int height);

    int GetNumModalDialogs() const noexcept       { return modalDialogs.size(); }
    int GetNumNonModalDialogs() const noexcept    { return nonModalDialogs.size(); }

    /** True when a dialog is the one in front within its host: the front modal dialog there, or,
        with no modal dialog there, the front non-modal one. Only it reacts to Escape pressed
        anywhere in the window. */
    bool IsFrontDialog (const SafeDialog* dialog) const;

    /** The veil, once a modal dialog has needed it. */
    SafeBackground* GetBackdrop() const noexcept  { return backdrop.get(); }

    /** When false the registry keeps its stacks and events but never places the veil or
        restacks dialogs. */
    bool backdropEnabled = true;

    /** The opacity given to a new veil. Change the existing veil's too (GetBackdrop) to see an
        effect at once. */
    float backdropAlpha = 0.6f;

private:
    SafeDialogManager();

    juce::Array<SafeDialog*> nonModalDialogs;
    juce::Array<SafeDialog*> modalDialogs;
    std::unique_ptr<SafeBackground> backdrop;

    static SafeDialogManager* instance;
    static int userCount;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SafeDialogManager)
};
