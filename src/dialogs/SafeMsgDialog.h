#pragma once

#include "dialogs/SafeDialog.h"
#include "dialogs/SafeDialogListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** The content of every message box, yes/no question and text prompt.

    An owner keeps one and asks through it; the dialog lays itself out, shows itself modally in a
    SafeDialog centred over the owner's window, writes "MsgDlg: <title>. Body => <message>" to the
    log, and returns at once. The button the user presses reaches the owner later, on the message
    thread, through SafeDialogListener::DialogResult with the dialog id, the result number and the
    value attached when asking. Closing with the close button or Escape sends no result.

    Asking while a question is showing replaces it; the replaced question is never answered.
*/
class SafeMsgDialog : public juce::Component,
                      public juce::Button::Listener,
                      public SafeDialogListener,
                      public juce::KeyboardFocusTraverser,
                      public juce::AsyncUpdater
{
public:
    /** The numbers the answers carry. */
    enum Result
    {
        cancelResult = 0,
        okResult = 1,
        noResult = 2,
        yesResult = 3
    };

    /** The icons at the top left; any other number shows none. */
    enum IconKind
    {
        noIcon = 0,
        questionIcon = 1,
        warningIcon = 2,
        informationIcon = 3
    };

    /** The owner usually passes itself twice: as the listener of the answers and as the
        component to show the dialogs over. */
    SafeMsgDialog (SafeDialogListener* resultListener, juce::Component* parentComponent);
    ~SafeMsgDialog() override;

    /** OK (1, key O). */
    void ShowMessageBox (const juce::String& dialogId, int iconKind, const juce::String& title,
                         const juce::String& message, const juce::String& buttonText = {},
                         juce::var value = {});

    /** A message box with an unticked tick box under the button. */
    void ShowMessageBoxWithToggle (const juce::String& dialogId, int iconKind, const juce::String& title,
                                   const juce::String& message, const juce::String& toggleText,
                                   const juce::String& buttonText = {}, juce::var value = {});

    /** Yes (3, key Y), No (2, key N); No has the focus. */
    void AskYesNo (const juce::String& dialogId, int iconKind, const juce::String& title,
                   const juce::String& message, const juce::String& yesText = {},
                   const juce::String& noText = {}, juce::var value = {});

    /** Yes (3, key Y), No (2, key N), Cancel (0, key C), with the question icon; Cancel has the
        focus. */
    void AskYesNoCancel (const juce::String& dialogId, const juce::String& title, const juce::String& message,
                         const juce::String& yesText = {}, const juce::String& noText = {},
                         const juce::String& cancelText = {}, juce::var value = {});

    /** A yes/no question with an unticked tick box under the buttons; Yes has the focus. Read the
        tick box with GetToggleState when the answer comes. */
    void AskYesNoWithToggle (const juce::String& dialogId, int iconKind, const juce::String& title,
                             const juce::String& message, const juce::String& toggleText,
                             const juce::String& yesText = {}, const juce::String& noText = {},
                             juce::var value = {});

    /** A one-line text field under the message, OK (1, key Return) and Cancel (0); the field has
        the focus with its text selected. Read the text with GetResponseText when the answer
        comes. */
    void AskForText (const juce::String& dialogId, int iconKind, const juce::String& title,
                     const juce::String& message, const juce::String& initialText,
                     juce::var value = {}, const juce::String& okText = {});

    /** The text of the text field, or empty when there is none. */
    juce::String GetResponseText() const;

    /** True while a question is on screen (its frame exists and holds this content). */
    bool IsShowing() const;

    /** Whether the tick box is ticked. */
    bool GetToggleState() const;

    /** The answer button carrying a result number, when it is part of the current question. */
    juce::Button* GetButtonForResult (int result) const;

    juce::ToggleButton& GetToggle() noexcept            { return toggle; }
    juce::Label& GetMessageLabel() noexcept             { return messageLabel; }
    juce::ImageComponent& GetIcon() noexcept            { return icon; }
    juce::TextEditor* GetTextEditor() const noexcept    { return textEditor.get(); }
    SafeDialog* GetFrame() const noexcept               { return frame.get(); }
    juce::Component* GetInitialFocus() const noexcept   { return initialFocus; }
    int GetButtonsTop() const noexcept                  { return buttonsTop; }

    //==============================================================================
    void buttonClicked (juce::Button*) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool CanCloseDialog (const juce::String& dialogId) override;
    juce::Component* getDefaultComponent (juce::Component* container) override;
    void handleAsyncUpdate() override;

private:
    struct AnswerButton
    {
        juce::String text, defaultText;
        int result;
        juce::KeyPress key;
    };

    void beginQuestion (juce::var value, int iconKind, const juce::String& message);
    void setIcon (int iconKind);
    void hideButtons();
    void LayoutContent();
    void configureButtons (std::initializer_list<AnswerButton> buttonsLeftToRight, bool centreSingle);
    void ShowFrame (const juce::String& title, const juce::String& dialogId);
    void createTextEditor();

    const float maxTextWidth = 500.0f;
    const int margin = 10;
    const int buttonWidth = 70;
    const int buttonHeight = 24;

    std::array<std::unique_ptr<juce::TextButton>, 3> buttons;
    std::array<juce::KeyPress, 3> buttonKeys;
    std::unique_ptr<juce::TextEditor> textEditor;
    juce::Label messageLabel;
    int buttonsTop = 0;
    juce::ToggleButton toggle;
    juce::ImageComponent icon;
    std::unique_ptr<SafeDialog> frame;
    juce::var value;
    SafeDialogListener* const resultListener;
    juce::Component* const parentComponent;
    juce::Component* initialFocus = nullptr;
    int showingSerial = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SafeMsgDialog)
};
