// Dialogs in a real window: keyboard focus and keys as the window delivers them. Needs a display
// with a window manager (the "gui" tests).
#include "DialogTestSupport.h"
#include "WindowManagerCheck.h"

#include "dialogs/SafeMsgDialog.h"

using namespace olvane::test;

namespace
{
    // Turns the fixture's host into a real window and puts a focusable button in its main
    // component, so that tests can see the focus leave and come back.
    class DialogWindowTest : public DialogFixture
    {
    protected:
        DialogWindowTest()
        {
            field.setBounds (20, 20, 200, 24);
            main.addAndMakeVisible (field);
        }

        ~DialogWindowTest() override
        {
            // Done here, before the base destructor pumps the message loop and the host itself is
            // destroyed. After a skipped SetUp the host was never on the desktop, and the call
            // does nothing.
            host.removeFromDesktop();
        }

        /** Opens the window and gives the field in it the keyboard focus. */
        void SetUp() override
        {
            // Skipping in SetUp also keeps the test body from running, which matters because press
            // needs the window's peer.
            if (! olvane::test::windowManagerIsRunning())
                GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

            host.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
            host.setTopLeftPosition (50, 50);
            host.toFront (true);

            ASSERT_TRUE (waitUntil ([&]
            {
                // Asked for again on each poll, since a window manager may grant the focus late or
                // ignore an early request.
                if (auto* peer = host.getPeer(); peer != nullptr && ! peer->isFocused())
                    peer->grabFocus();

                field.grabKeyboardFocus();
                return field.hasKeyboardFocus (false);
            })) << "the window never got the keyboard focus";
        }

        /** A key as the window delivers it: to the focused component, then up to the window. */
        bool press (const juce::KeyPress& key)
        {
            return host.getPeer()->handleKeyPress (key);
        }

        void type (const juce::String& text)
        {
            // Each character serves as both key code and text, without modifiers: a capital A is
            // sent without Shift.
            for (auto c : text)
                press (juce::KeyPress ((int) c, {}, c));
        }

        juce::TextButton field { "Field" };
        RecordingOwner owner;
    };
} // namespace

TEST_F (DialogWindowTest, AQuestionTakesTheFocusAndGivesItBack)
{
    SafeMsgDialog dialog (&owner, &main);
    dialog.AskYesNo ("q", 1, "Title", "Body", {}, {}, {});

    ASSERT_TRUE (waitUntil ([&] { return dialog.GetButtonForResult (2)->hasKeyboardFocus (false); }))
        << "No has the focus";

    // The key decides, not the focused button: No (result 2) has the focus, yet Y answers with 3.
    EXPECT_TRUE (press (juce::KeyPress ('y')));
    ASSERT_TRUE (waitUntil ([&] { return owner.answers.size() == 1; }));
    EXPECT_EQ (owner.answers[0].result, 3);
    EXPECT_TRUE (field.hasKeyboardFocus (false)) << "the focus goes back where it was";
}

TEST_F (DialogWindowTest, TheFrameTellsItsOwnerOnceItHasTheFocus)
{
    auto content = makeContent (300, 200);
    juce::TextButton inside ("Inside");
    inside.setBounds (10, 10, 80, 24);
    content->addAndMakeVisible (inside);

    SafeDialog dialog (true, false, false);
    dialog.listener = &owner;
    dialog.ShowCentred (&main, content.get(), "Focus", "focus");

    ASSERT_TRUE (waitUntil ([&] { return owner.shownCount == 1; }));
    // Checked without another wait, so the focus must already be inside the content when the owner
    // hears DialogShown.
    EXPECT_TRUE (inside.hasKeyboardFocus (false));

    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (waitUntil ([&] { return ! dialog.IsContentAttached(); }));
    // Escape asks the owner first, once and with the dialog's id; the dialog closes because
    // RecordingOwner allows it by default.
    EXPECT_EQ (owner.closeRequests, juce::StringArray ({ "focus" }));
}

TEST_F (DialogWindowTest, TheTextPromptSelectsItsTextAndTakesTyping)
{
    SafeMsgDialog dialog (&owner, &main);
    dialog.AskForText ("name", 1, "Name", "Your name?", "old name", {});

    auto* editor = dialog.GetTextEditor();
    // The selection is awaited along with the focus, because the typing must replace the old text.
    // Sent too early, it could be added to "old name" instead.
    ASSERT_TRUE (waitUntil ([&] { return editor->hasKeyboardFocus (false)
                                         && editor->getHighlightedText() == "old name"; }));

    type ("Ada yes");   // letters are text here, not answers
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (waitUntil ([&] { return owner.answers.size() == 1; }));
    EXPECT_EQ (owner.answers[0].result, 1);
    EXPECT_EQ (dialog.GetResponseText(), "Ada yes");
}

TEST_F (DialogWindowTest, EscapeAnywhereInTheWindowClosesTheFrontDialog)
{
    // Both are non-modal, so the field in the main component can still take the focus while they
    // are open.
    SafeDialog back (false, false, false), front (false, false, false);
    auto c1 = makeContent (200, 100), c2 = makeContent (200, 100);
    juce::Rectangle<int> r1 (300, 100, 200, 129), r2 (350, 150, 200, 129);
    back.ShowDialog (&main, c1.get(), "Back", r1, "back");
    front.ShowDialog (&main, c2.get(), "Front", r2, "front");

    // With the focus outside both dialogs, Escape cannot reach them merely by travelling up from a
    // focused child of theirs.
    field.grabKeyboardFocus();
    ASSERT_TRUE (waitUntil ([&] { return field.hasKeyboardFocus (false); }));

    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (waitUntil ([&] { return ! front.IsContentAttached(); }));
    EXPECT_TRUE (back.IsContentAttached()) << "one Escape, one dialog";

    // With the front dialog gone, the same key now closes the one behind it.
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (waitUntil ([&] { return ! back.IsContentAttached(); }));
}
