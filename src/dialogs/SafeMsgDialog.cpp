/*
 * Asks one question at a time through a reusable set of controls. The asking methods share one
 * order: beginQuestion resets the state, a tick box or text field is added if wanted,
 * LayoutContent sizes the dialog and sets buttonsTop, configureButtons places the buttons from
 * those numbers, and ShowFrame opens a new frame. Mouse clicks and answer keys both end in
 * buttonClicked, which sends the owner the number held in the button's component ID.
 * CanCloseDialog consults the owner and then clears what belonged to the question.
 */
#include "dialogs/SafeMsgDialog.h"

#include "dialogs/DialogImages.h"

namespace
{
    bool isSameKey (const juce::KeyPress& wanted, const juce::KeyPress& pressed)
    {
        // An empty key matches nothing: the Cancel button of AskForText is set up with one.
        if (! wanted.isValid())
            return false;

        // Letters answer in either case, but not as part of a command.
        const auto mods = pressed.getModifiers();

        if (mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown())
            return false;

        const int a = wanted.getKeyCode(), b = pressed.getKeyCode();

        if (a == b)
            return true;

        // Case is folded for codes below 256 alone; larger codes must match exactly. Wanted 'y' is
        // 121 and pressed 'Y' is 89, and both fold to 121.
        return a < 256 && b < 256
            && juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) a)
                   == juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) b);
    }
} // namespace

SafeMsgDialog::SafeMsgDialog (SafeDialogListener* listenerForResults, juce::Component* componentToShowOver)
    : resultListener (listenerForResults),
      parentComponent (componentToShowOver)
{
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        auto button = std::make_unique<juce::TextButton>();
        button->addListener (this);
        button->setWantsKeyboardFocus (true);
        // Explicit orders start at 1: JUCE treats 0 as "no order" and puts it last.
        button->setExplicitFocusOrder ((int) i + 1);
        addChildComponent (*button);
        buttons[i] = std::move (button);
    }

    toggle.setSize (500, 24);
    toggle.setWantsKeyboardFocus (false);
    addChildComponent (toggle);

    // The label draws in the font the layout measures with, edge to edge, so the measured size
    // is the drawn size.
    messageLabel.setFont (juce::Font());
    messageLabel.setBorderSize ({});
    messageLabel.setJustificationType (juce::Justification::topLeft);
    messageLabel.setWantsKeyboardFocus (false);
    messageLabel.getProperties().set ("multiLine", "on");
    addAndMakeVisible (messageLabel);

    icon.setImagePlacement (juce::RectanglePlacement::centred);
    addAndMakeVisible (icon);
}

SafeMsgDialog::~SafeMsgDialog()
{
    // The pending update goes first so that it cannot run on a dying object. The frame uses this
    // component as content and listener, so it is destroyed while the object is still whole.
    cancelPendingUpdate();
    frame.reset();
    textEditor.reset();

    for (auto& button : buttons)
        button->removeListener (this);
}

//==============================================================================
void SafeMsgDialog::ShowMessageBox (const juce::String& dialogId, int iconKind, const juce::String& title,
                                    const juce::String& message, const juce::String& buttonText, juce::var newValue)
{
    beginQuestion (std::move (newValue), iconKind, message);
    LayoutContent();
    configureButtons ({ { buttonText, "OK", okResult, juce::KeyPress ('o') } }, true);
    initialFocus = buttons[0].get();
    ShowFrame (title, dialogId);
}

void SafeMsgDialog::ShowMessageBoxWithToggle (const juce::String& dialogId, int iconKind, const juce::String& title,
                                              const juce::String& message, const juce::String& toggleText,
                                              const juce::String& buttonText, juce::var newValue)
{
    beginQuestion (std::move (newValue), iconKind, message);
    toggle.setButtonText (toggleText);
    toggle.setToggleState (false, juce::dontSendNotification);
    // Shown before the layout, which reserves the tick box's 24 pixels only when it is visible.
    toggle.setVisible (true);
    LayoutContent();
    configureButtons ({ { buttonText, "OK", okResult, juce::KeyPress ('o') } }, true);
    initialFocus = buttons[0].get();
    ShowFrame (title, dialogId);
}

void SafeMsgDialog::AskYesNo (const juce::String& dialogId, int iconKind, const juce::String& title,
                              const juce::String& message, const juce::String& yesText,
                              const juce::String& noText, juce::var newValue)
{
    beginQuestion (std::move (newValue), iconKind, message);
    LayoutContent();
    configureButtons ({ { yesText, "Yes", yesResult, juce::KeyPress ('y') },
                        { noText, "No", noResult, juce::KeyPress ('n') } }, false);
    initialFocus = buttons[1].get();
    ShowFrame (title, dialogId);
}

void SafeMsgDialog::AskYesNoCancel (const juce::String& dialogId, const juce::String& title,
                                    const juce::String& message, const juce::String& yesText,
                                    const juce::String& noText, const juce::String& cancelText, juce::var newValue)
{
    beginQuestion (std::move (newValue), questionIcon, message);
    LayoutContent();
    configureButtons ({ { yesText, "Yes", yesResult, juce::KeyPress ('y') },
                        { noText, "No", noResult, juce::KeyPress ('n') },
                        { cancelText, "Cancel", cancelResult, juce::KeyPress ('c') } }, false);
    initialFocus = buttons[2].get();
    ShowFrame (title, dialogId);
}

void SafeMsgDialog::AskYesNoWithToggle (const juce::String& dialogId, int iconKind, const juce::String& title,
                                        const juce::String& message, const juce::String& toggleText,
                                        const juce::String& yesText, const juce::String& noText, juce::var newValue)
{
    beginQuestion (std::move (newValue), iconKind, message);
    toggle.setButtonText (toggleText);
    toggle.setToggleState (false, juce::dontSendNotification);
    toggle.setVisible (true);
    LayoutContent();
    configureButtons ({ { yesText, "Yes", yesResult, juce::KeyPress ('y') },
                        { noText, "No", noResult, juce::KeyPress ('n') } }, false);
    initialFocus = buttons[0].get();
    ShowFrame (title, dialogId);
}

void SafeMsgDialog::AskForText (const juce::String& dialogId, int iconKind, const juce::String& title,
                                const juce::String& message, const juce::String& initialText,
                                juce::var newValue, const juce::String& okText)
{
    beginQuestion (std::move (newValue), iconKind, message);
    // The field must exist before LayoutContent, which makes room for it when the pointer is set.
    createTextEditor();
    textEditor->setVisible (true);
    textEditor->setText (initialText, true);
    LayoutContent();
    configureButtons ({ { okText, "OK", okResult, juce::KeyPress (juce::KeyPress::returnKey) },
                        { {}, "Cancel", cancelResult, {} } }, false);
    initialFocus = textEditor.get();
    ShowFrame (title, dialogId);
    // The text is selected later from the message loop, once this call has returned; see
    // handleAsyncUpdate.
    triggerAsyncUpdate();
}

//==============================================================================
juce::String SafeMsgDialog::GetResponseText() const
{
    return textEditor != nullptr ? textEditor->getText() : juce::String();
}

bool SafeMsgDialog::IsShowing() const
{
    return frame != nullptr && frame->IsContentAttached() && frame->GetContent() == this;
}

bool SafeMsgDialog::GetToggleState() const
{
    return toggle.getToggleState();
}

juce::Button* SafeMsgDialog::GetButtonForResult (int result) const
{
    // The result number is kept as text in the component ID. Hidden buttons may still carry an ID
    // from an earlier question, so visibility is checked as well.
    for (auto& button : buttons)
        if (button->isVisible() && button->getComponentID() == juce::String (result))
            return button.get();

    return nullptr;
}

//==============================================================================
void SafeMsgDialog::beginQuestion (juce::var newValue, int iconKind, const juce::String& message)
{
    // An update still queued by an earlier text prompt must not act on the new question.
    cancelPendingUpdate();
    value = std::move (newValue);
    setIcon (iconKind);
    messageLabel.setText (message, juce::dontSendNotification);
    hideButtons();
    initialFocus = nullptr;
}

void SafeMsgDialog::setIcon (int iconKind)
{
    auto image = olvane::DialogImages::createMessageIcon (iconKind);
    icon.setImage (image, juce::RectanglePlacement::centred);
    // Without an image the size is 0 by 0, so the layout gives the icon's room to the message.
    icon.setSize (image.isValid() ? image.getWidth() : 0, image.isValid() ? image.getHeight() : 0);
}

void SafeMsgDialog::hideButtons()
{
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        buttons[i]->setVisible (false);
        buttonKeys[i] = {};
    }
}

void SafeMsgDialog::createTextEditor()
{
    if (textEditor != nullptr)
        return;

    textEditor = std::make_unique<juce::TextEditor> ("Text Input", 0);
    textEditor->setMultiLine (false, false);
    textEditor->setReturnKeyStartsNewLine (false);
    textEditor->setReadOnly (false);
    textEditor->setCaretVisible (true);
    textEditor->setPopupMenuEnabled (true);
    // Return and Escape go on to the dialog: Return is OK, Escape the close button.
    textEditor->setEscapeAndReturnKeysConsumed (false);
    addAndMakeVisible (*textEditor);
}

// Stacks the controls from top to bottom and sizes the dialog around them. With no icon and text
// measuring 100 by 14, the label sits at (20, 10) and is max(40, 14 + 40) = 54 high, so bottom is
// 64 + 10 = 74 and the width is max(120, 120 + 10) = 130. The height is then 74 + 24 + 20 = 118;
// the buttons run from 84 to 108 and leave a margin of 10.
void SafeMsgDialog::LayoutContent()
{
    const int m = margin;

    juce::AttributedString text;
    text.append (messageLabel.getText(), messageLabel.getFont());
    text.setWordWrap (juce::AttributedString::byWord);

    juce::TextLayout layout;
    layout.createLayout (text, maxTextWidth);

    messageLabel.setSize ((int) layout.getWidth(), juce::jmax (40, (int) layout.getHeight() + 4 * m));
    icon.setTopLeftPosition (m, m);
    messageLabel.setTopLeftPosition (icon.getRight() + m, m);

    int bottom = messageLabel.getBottom() + m;
    int width = juce::jmax (120, messageLabel.getRight() + m);

    if (textEditor != nullptr)
    {
        width = juce::jmax (width, 250);
        // The right edge lands one margin from the dialog's: with no icon and a width of 250, x is
        // 20 and the field is 250 - 20 - 10 = 220 wide, ending at 240.
        textEditor->setBounds (m + icon.getRight(), bottom, width - 2 * m - icon.getRight(), 24);
        bottom += textEditor->getHeight();
    }

    buttonsTop = bottom;

    int height = bottom + buttonHeight + 2 * m;

    if (toggle.isVisible())
    {
        toggle.setTopLeftPosition (m, bottom + buttonHeight + m);
        height += toggle.getHeight();
    }

    setSize (width, juce::jmax (80, height));
}

// Takes at most three answers, the size of the buttons array. Without centring, the rightmost
// button ends one margin from the edge and the others step left by 80: in a dialog 300 wide, Yes
// goes to 300 - 10 - 70 - 80 = 140 and No to 220. Centring ignores the index, so it suits a single
// button: 150 - 35 = 115.
void SafeMsgDialog::configureButtons (std::initializer_list<AnswerButton> buttonsLeftToRight, bool centreSingle)
{
    const int count = (int) buttonsLeftToRight.size();
    int index = 0;

    for (auto& answer : buttonsLeftToRight)
    {
        auto& button = *buttons[(size_t) index];
        const int fromRight = count - 1 - index;
        const int x = centreSingle ? getWidth() / 2 - buttonWidth / 2
                                   : getWidth() - margin - buttonWidth - fromRight * (buttonWidth + margin);

        button.setBounds (x, buttonsTop + margin, buttonWidth, buttonHeight);
        button.setButtonText (answer.text.isNotEmpty() ? answer.text : juce::translate (answer.defaultText));
        buttonKeys[(size_t) index] = answer.key;
        button.setComponentID (juce::String (answer.result));
        button.setVisible (true);
        ++index;
    }
}

void SafeMsgDialog::ShowFrame (const juce::String& title, const juce::String& dialogId)
{
    juce::Logger::writeToLog ("MsgDlg: " + title + ". Body => " + messageLabel.getText());

    // A new frame for every question: the old question goes, unanswered.
    frame.reset();
    // Lets buttonClicked notice that the owner asked a new question from inside DialogResult.
    ++showingSerial;

    frame = std::make_unique<SafeDialog> (true, false, false);
    frame->listener = this;
    frame->ShowCentred (parentComponent, this, title, dialogId);

    // The lower-case isShowing is JUCE's test that the component is really on screen, which
    // grabbing the focus needs; IsShowing looks at the frame.
    if (initialFocus != nullptr && isShowing())
        initialFocus->grabKeyboardFocus();
}

//==============================================================================
void SafeMsgDialog::buttonClicked (juce::Button* button)
{
    // A click queued before the question closed (a key pressed twice) answers nothing.
    if (resultListener == nullptr || ! IsShowing())
        return;

    const int result = button->getComponentID().getIntValue();
    const int serial = showingSerial;
    // The owner may delete this object inside DialogResult. The safe pointer then turns null, and
    // it must be tested before any member is read.
    juce::Component::SafePointer<SafeMsgDialog> self (this);

    const bool accepted = resultListener->DialogResult (frame->GetDialogId(), result, value);

    // The owner may have deleted us, or asked its next question from inside its answer: that
    // one must stay on screen.
    if (self == nullptr || serial != showingSerial || frame == nullptr)
        return;

    // An owner that returns false keeps the question open, for example to have the text corrected.
    if (accepted)
        frame->CloseDialog();
}

bool SafeMsgDialog::keyPressed (const juce::KeyPress& key)
{
    if (! IsShowing())
        return false;

    for (size_t i = 0; i < buttons.size(); ++i)
    {
        if (buttons[i]->isVisible() && isSameKey (buttonKeys[i], key))
        {
            // triggerClick posts the click, so the answer goes out through buttonClicked after
            // this method has returned, on the same path as a mouse click.
            buttons[i]->triggerClick();
            return true;
        }
    }

    return false;
}

bool SafeMsgDialog::CanCloseDialog (const juce::String& dialogId)
{
    if (resultListener != nullptr)
    {
        juce::Component::SafePointer<SafeMsgDialog> self (this);
        const bool allowed = resultListener->CanCloseDialog (dialogId);

        if (self == nullptr || ! allowed)
            return false;
    }

    // From here GetResponseText returns an empty string, so an owner has to read the text while
    // handling the answer. The tick box is merely hidden and keeps its state until the next
    // question with a tick box resets it.
    textEditor.reset();
    toggle.setVisible (false);
    buttonsTop = 0;
    return true;
}

juce::Component* SafeMsgDialog::getDefaultComponent (juce::Component*)
{
    return initialFocus;
}

void SafeMsgDialog::handleAsyncUpdate()
{
    // By the time this runs, the question may have closed or a different one may have taken its
    // place; then the focus is left alone.
    if (textEditor == nullptr || initialFocus != textEditor.get() || ! IsShowing())
        return;

    if (textEditor->isShowing())
        textEditor->grabKeyboardFocus();

    textEditor->moveCaretToEnd();
    textEditor->selectAll();
}
