/*
 * Exercises a message dialog that puts one question at a time to the user and reports the answer
 * to its owner as a dialog id, a result number and the caller's value. A question is asked, a
 * button or key answers it through the message queue, the owner accepts or refuses, and an
 * accepted answer closes the dialog. Dismissing the question with Escape or the close button takes
 * another path, which asks the owner for leave to close and yields no answer. One dialog object
 * serves many questions in turn, reusing its buttons, so much here concerns what may carry over
 * from one question to the next.
 */
#include "DialogTestSupport.h"

#include "dialogs/SafeMsgDialog.h"
#include "services/Events.h"

using namespace olvane::test;

namespace
{
    class SafeMsgDialogTest : public DialogFixture
    {
    protected:
        enum class Kind { message, messageWithToggle, yesNo, yesNoCancel, yesNoWithToggle, text };

        /** Asks one question of a kind, with the id "q", the title "Title", the message "Body"
            and the value 42. */
        void ask (Kind kind)
        {
            // The empty strings stand for button texts and make the dialog use its defaults, such
            // as OK or Yes. The number after the id picks the icon.
            switch (kind)
            {
                case Kind::message:           dialog.ShowMessageBox ("q", 3, "Title", "Body", {}, 42); break;
                case Kind::messageWithToggle: dialog.ShowMessageBoxWithToggle ("q", 3, "Title", "Body", "Tick", {}, 42); break;
                case Kind::yesNo:             dialog.AskYesNo ("q", 1, "Title", "Body", {}, {}, 42); break;
                case Kind::yesNoCancel:       dialog.AskYesNoCancel ("q", "Title", "Body", {}, {}, {}, 42); break;
                case Kind::yesNoWithToggle:   dialog.AskYesNoWithToggle ("q", 2, "Title", "Body", "Tick", {}, {}, 42); break;
                case Kind::text:              dialog.AskForText ("q", 1, "Title", "Body", "typed", 42); break;
            }
        }

        bool waitForAnswers (size_t n)
        {
            return waitUntil ([&] { return owner.answers.size() >= n; });
        }

        juce::StringArray buttonTexts()
        {
            juce::StringArray texts;

            // Buttons are kept and hidden between questions, so the visibility check is what
            // limits the list to the current ones. The toggle is not a TextButton and is skipped.
            // The order is that of the children.
            for (auto* child : dialog.getChildren())
                if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->isVisible())
                    texts.add (b->getButtonText());

            return texts;
        }

        // The dialog keeps a pointer to the owner, so the owner is declared first: it is then
        // built before the dialog and destroyed after it.
        RecordingOwner owner;
        SafeMsgDialog dialog { &owner, &main };
    };
} // namespace

TEST_F (SafeMsgDialogTest, EveryButtonAnswersWithItsNumberTheIdAndTheValue)
{
    // Results are 0 for Cancel, 1 for OK, 2 for No and 3 for Yes. A focusResult of -1 means that
    // the text field, not a button, gets the focus.
    struct Case { Kind kind; juce::StringArray texts; int result; int focusResult; };
    const Case cases[] = {
        { Kind::message,           { "OK" },                  1, 1 },
        { Kind::messageWithToggle, { "OK" },                  1, 1 },
        { Kind::yesNo,             { "Yes", "No" },           3, 2 },
        { Kind::yesNo,             { "Yes", "No" },           2, 2 },
        { Kind::yesNoCancel,       { "Yes", "No", "Cancel" }, 3, 0 },
        { Kind::yesNoCancel,       { "Yes", "No", "Cancel" }, 2, 0 },
        { Kind::yesNoCancel,       { "Yes", "No", "Cancel" }, 0, 0 },
        { Kind::yesNoWithToggle,   { "Yes", "No" },           3, 3 },
        { Kind::yesNoWithToggle,   { "Yes", "No" },           2, 3 },
        { Kind::text,              { "OK", "Cancel" },        1, -1 },
        { Kind::text,              { "OK", "Cancel" },        0, -1 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE ("kind " + juce::String ((int) c.kind) + ", result " + juce::String (c.result));
        // The same owner and dialog serve all cases, so old answers would satisfy waitForAnswers
        // at once.
        owner.answers.clear();
        log.clear();

        ask (c.kind);
        ASSERT_TRUE (dialog.IsShowing());
        EXPECT_EQ (buttonTexts(), c.texts);
        EXPECT_TRUE (log.contains ("MsgDlg: Title. Body => Body"));

        // Both arms need the common base type, as a button pointer and an editor pointer do not
        // convert to each other.
        auto* expectedFocus = c.focusResult >= 0 ? (juce::Component*) dialog.GetButtonForResult (c.focusResult)
                                                 : (juce::Component*) dialog.GetTextEditor();
        EXPECT_EQ (dialog.GetInitialFocus(), expectedFocus);

        auto* button = dialog.GetButtonForResult (c.result);
        ASSERT_NE (button, nullptr);
        // triggerClick only posts the click, so the answer exists once the message loop has run.
        button->triggerClick();
        ASSERT_TRUE (waitForAnswers (1));

        EXPECT_EQ (owner.answers[0].dialogId, "q");
        EXPECT_EQ (owner.answers[0].result, c.result);
        EXPECT_EQ ((int) owner.answers[0].value, 42);
        EXPECT_FALSE (dialog.IsShowing());
        EXPECT_EQ (manager().GetNumModalDialogs(), 0);
    }
}

TEST_F (SafeMsgDialogTest, KeysAnswerTheQuestions)
{
    struct Case { Kind kind; juce::KeyPress key; int result; };
    // Letters work in either case. Return acts on whatever has the focus, so it gives No (2) for a
    // plain yes/no question but OK (1) for a text prompt.
    const Case cases[] = {
        { Kind::message,     juce::KeyPress ('o'),                     1 },
        { Kind::message,     juce::KeyPress ('O'),                     1 },
        { Kind::message,     juce::KeyPress (juce::KeyPress::returnKey), 1 },   // the focused OK button
        { Kind::yesNo,       juce::KeyPress ('y'),                     3 },
        { Kind::yesNo,       juce::KeyPress ('N'),                     2 },
        { Kind::yesNo,       juce::KeyPress (juce::KeyPress::returnKey), 2 },   // No has the focus
        { Kind::yesNoCancel, juce::KeyPress ('c'),                     0 },
        { Kind::yesNoCancel, juce::KeyPress ('y'),                     3 },
        { Kind::text,        juce::KeyPress (juce::KeyPress::returnKey), 1 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        owner.answers.clear();
        ask (c.kind);

        ASSERT_NE (dialog.GetInitialFocus(), nullptr);
        EXPECT_TRUE (pressKey (*dialog.GetInitialFocus(), c.key));
        ASSERT_TRUE (waitForAnswers (1));
        EXPECT_EQ (owner.answers[0].result, c.result);
    }

    // Not a question's key, or a command: nothing answers.
    owner.answers.clear();
    ask (Kind::yesNo);
    EXPECT_FALSE (pressKey (*dialog.GetInitialFocus(), juce::KeyPress ('x')));
    // With Ctrl held the letter is not an answer, and the key must be reported as unhandled so
    // that a command can still use it.
    EXPECT_FALSE (pressKey (*dialog.GetInitialFocus(), juce::KeyPress ('y', juce::ModifierKeys::ctrlModifier, 0)));
    settle();
    EXPECT_TRUE (owner.answers.empty());
}

TEST_F (SafeMsgDialogTest, TheTextPromptReturnsWhatWasTyped)
{
    dialog.AskForText ("name", 1, "Name", "Your name?", "initial", {}, "Save");

    auto* editor = dialog.GetTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getName(), "Text Input");
    EXPECT_EQ (editor->getText(), "initial");
    EXPECT_EQ (buttonTexts(), juce::StringArray ({ "Save", "Cancel" }));

    // The text must be readable both inside the callback and after it, because an answer, unlike a
    // close, leaves the field in place.
    owner.onAnswer = [&] (const RecordingOwner::Answer&) { EXPECT_EQ (dialog.GetResponseText(), "Ada"); };
    editor->setText ("Ada");
    EXPECT_TRUE (pressKey (*editor, juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (waitForAnswers (1));
    EXPECT_EQ (owner.answers[0].result, 1);
    EXPECT_EQ (dialog.GetResponseText(), "Ada") << "the field stays after an answer";
}

TEST_F (SafeMsgDialogTest, EscapeAndTheCloseButtonCloseWithoutAnAnswer)
{
    // The second pass also shows that the dialog can ask again after a close has dropped its field
    // and reset its layout.
    for (bool useEscape : { true, false })
    {
        SCOPED_TRACE (useEscape ? "Escape" : "close button");
        owner.closeRequests.clear();
        dialog.AskForText ("q", 1, "Title", "Body", "typed", 42);
        ASSERT_TRUE (dialog.GetToggle().isVisible() == false);

        if (useEscape)
            EXPECT_TRUE (pressKey (*dialog.GetTextEditor(), juce::KeyPress (juce::KeyPress::escapeKey)));
        else
            dialog.GetFrame()->GetCloseButton().triggerClick();

        ASSERT_TRUE (waitUntil ([&] { return ! dialog.IsShowing(); }));
        // One request per close, carrying the question's id; the typed text is not sent as an
        // answer.
        EXPECT_EQ (owner.closeRequests, juce::StringArray ({ "q" }));
        EXPECT_TRUE (owner.answers.empty());
        EXPECT_EQ (dialog.GetTextEditor(), nullptr) << "closing drops the text field";
        EXPECT_EQ (dialog.GetButtonsTop(), 0);
    }
}

TEST_F (SafeMsgDialogTest, TheOwnerCanRefuseAClose)
{
    owner.allowClose = false;
    ask (Kind::yesNo);
    pressKey (*dialog.GetInitialFocus(), juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (waitUntil ([&] { return owner.closeRequests.size() == 1; }));
    // The request is recorded before the dialog acts on the refusal, so the queue is drained
    // before checking that it stayed open.
    settle();
    EXPECT_TRUE (dialog.IsShowing());
    EXPECT_TRUE (owner.answers.empty());
}

// A refused answer still reaches the owner but leaves the question open. The buttons must then
// work again, so whatever stops a double click from answering twice may not outlast a refusal.
TEST_F (SafeMsgDialogTest, TheOwnerCanRefuseAnAnswer)
{
    owner.acceptAnswers = false;
    ask (Kind::yesNo);
    dialog.GetButtonForResult (3)->triggerClick();
    ASSERT_TRUE (waitForAnswers (1));
    settle();
    EXPECT_TRUE (dialog.IsShowing());

    owner.acceptAnswers = true;
    dialog.GetButtonForResult (2)->triggerClick();
    ASSERT_TRUE (waitForAnswers (2));
    EXPECT_FALSE (dialog.IsShowing());
}

TEST_F (SafeMsgDialogTest, ASecondQuestionReplacesTheFirstWhichIsNeverAnswered)
{
    dialog.AskYesNo ("first", 1, "First", "First?", {}, {}, {});
    // The pointer stays valid because the next question relabels this button instead of deleting
    // it. Its result changes from 3 to 1.
    auto* firstYes = dialog.GetButtonForResult (3);
    dialog.ShowMessageBox ("second", 3, "Second", "Second.", {}, {});

    EXPECT_EQ (manager().GetNumModalDialogs(), 1);
    EXPECT_EQ (dialog.GetFrame()->GetDialogId(), "second");
    EXPECT_EQ (dialog.GetFrame()->GetTitle(), "Second");
    EXPECT_EQ (buttonTexts(), juce::StringArray ({ "OK" }));

    firstYes->triggerClick();   // the same button now carries OK
    ASSERT_TRUE (waitForAnswers (1));
    EXPECT_EQ (owner.answers[0].dialogId, "second");
    EXPECT_EQ (owner.answers[0].result, 1);
    EXPECT_EQ (owner.answers.size(), 1);

    // The replaced question sends its own closing event although it gets no answer, so showings
    // and closings alternate.
    ASSERT_TRUE (waitUntil ([&] { return events.getMessages().size() == 4; }));
    EXPECT_EQ (events.getMessages(), juce::StringArray ({ Events::showingModalDialog, Events::closingModalDialog,
                                                          Events::showingModalDialog, Events::closingModalDialog }));
}

TEST_F (SafeMsgDialogTest, AQuestionAskedFromInsideAnAnswerStaysOnScreen)
{
    // The new question appears while the old answer is still being handled. The close that follows
    // an accepted answer must therefore not take down the question that has just replaced it.
    owner.onAnswer = [&] (const RecordingOwner::Answer& a)
    {
        if (a.dialogId == "confirm")
            dialog.ShowMessageBox ("done", 3, "Done", "All done.", {}, {});
    };

    dialog.AskYesNo ("confirm", 1, "Sure?", "Go ahead?", {}, {}, {});
    dialog.GetButtonForResult (3)->triggerClick();
    ASSERT_TRUE (waitForAnswers (1));
    settle();

    EXPECT_TRUE (dialog.IsShowing());
    EXPECT_EQ (dialog.GetFrame()->GetDialogId(), "done");
}

TEST_F (SafeMsgDialogTest, AClickQueuedTwiceAnswersOnce)
{
    ask (Kind::yesNo);
    auto* yes = dialog.GetButtonForResult (3);
    yes->triggerClick();
    // Both clicks are queued before either runs. The first closes the question, so the second has
    // to be dropped when its turn comes.
    yes->triggerClick();
    ASSERT_TRUE (waitForAnswers (1));
    settle();
    EXPECT_EQ (owner.answers.size(), 1);
}

TEST_F (SafeMsgDialogTest, AnOwnerMayDeleteTheDialogInItsAnswer)
{
    auto ownDialog = std::make_unique<SafeMsgDialog> (&owner, &main);
    // The dialog is destroyed inside its own callback, so once the owner returns it may not touch
    // its members, and leftover messages must not reach it.
    owner.onAnswer = [&] (const RecordingOwner::Answer&) { ownDialog.reset(); };

    ownDialog->AskYesNo ("q", 1, "Title", "Body", {}, {}, {});
    ownDialog->GetButtonForResult (2)->triggerClick();
    ASSERT_TRUE (waitForAnswers (1));
    settle();
    EXPECT_EQ (ownDialog, nullptr);
    EXPECT_EQ (manager().GetNumModalDialogs(), 0);
}

TEST_F (SafeMsgDialogTest, TheToggleCanBeReadWhenTheAnswerComes)
{
    bool tickedAtAnswer = false;
    owner.onAnswer = [&] (const RecordingOwner::Answer&) { tickedAtAnswer = dialog.GetToggleState(); };

    ask (Kind::yesNoWithToggle);
    EXPECT_TRUE (dialog.GetToggle().isVisible());
    EXPECT_FALSE (dialog.GetToggleState());
    EXPECT_EQ (dialog.GetToggle().getButtonText(), "Tick");
    // Without keyboard focus the toggle cannot take Return or the letter keys away from the answer
    // buttons.
    EXPECT_FALSE (dialog.GetToggle().getWantsKeyboardFocus());

    dialog.GetToggle().setToggleState (true, juce::dontSendNotification);
    dialog.GetButtonForResult (3)->triggerClick();
    ASSERT_TRUE (waitForAnswers (1));
    EXPECT_TRUE (tickedAtAnswer);
}

TEST_F (SafeMsgDialogTest, TheLayoutFitsTheMessage)
{
    dialog.ShowMessageBox ("short", 0, "Short", "Hi", "", {});
    EXPECT_GE (dialog.getWidth(), 120);
    EXPECT_GE (dialog.getHeight(), 80);
    EXPECT_EQ (buttonTexts(), juce::StringArray ({ juce::translate ("OK") })) << "an empty text falls back";
    EXPECT_EQ (dialog.GetIcon().getWidth(), 0) << "kind 0 has no icon";
    auto* ok = dialog.GetButtonForResult (1);
    // A single button is centred: 70 wide, it starts 35 left of the middle, so a dialog 120 wide
    // would have it from 25 to 95.
    EXPECT_EQ (ok->getBounds(), juce::Rectangle<int> (dialog.getWidth() / 2 - 35, dialog.GetButtonsTop() + 10, 70, 24));

    // Taken before the next question, which reuses the same label and changes its height.
    const auto oneLine = dialog.GetMessageLabel().getHeight();
    juce::String longText;

    for (int i = 0; i < 40; ++i)
        longText << "word" << i << " ";

    dialog.AskYesNoCancel ("long", "Long", longText, {}, {}, {}, {});
    auto& label = dialog.GetMessageLabel();
    EXPECT_LE (label.getWidth(), 500);
    EXPECT_GT (label.getWidth(), 400);
    EXPECT_GT (label.getHeight(), oneLine + 20) << "wrapped onto further lines";
    EXPECT_EQ (dialog.GetIcon().getBounds(), juce::Rectangle<int> (10, 10, 46, 46));
    // Margin, icon and gap put the text at 66, so a label of the full 500 pixels would make the
    // dialog 576 wide.
    EXPECT_EQ (label.getX(), 10 + 46 + 10);
    EXPECT_EQ (dialog.getWidth(), label.getRight() + 10);
    // Below GetButtonsTop come 10 pixels of gap, the 24 pixel buttons and a margin of 10.
    EXPECT_EQ (dialog.getHeight(), dialog.GetButtonsTop() + 24 + 20);

    // Buttons from the right: Cancel, then No and Yes 80 pixels apart.
    const int right = dialog.getWidth() - 10 - 70;
    // Each step is the 70 pixel button plus a gap of 10. In a dialog 576 wide, Cancel, No and Yes
    // would start at 496, 416 and 336.
    EXPECT_EQ (dialog.GetButtonForResult (0)->getX(), right);
    EXPECT_EQ (dialog.GetButtonForResult (2)->getX(), right - 80);
    EXPECT_EQ (dialog.GetButtonForResult (3)->getX(), right - 160);
    EXPECT_EQ (dialog.GetButtonForResult (3)->getY(), label.getBottom() + 10 + 10);
}
