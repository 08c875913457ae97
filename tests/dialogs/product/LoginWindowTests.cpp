// The sign-in window against the store stand-in, painted without a display.
#include "LoginWindowFixture.h"

using namespace olvane::test;

namespace
{
/** Each change of a component's enabled state, in order. */
struct LoginWindowEnablement : juce::ComponentListener
{
    // Listens for as long as it lives, so it has to be destroyed before the component it watches.
    // The tests declare it locally, while the window outlives the test body.
    explicit LoginWindowEnablement (juce::Component& c) : component (c)  { component.addComponentListener (this); }
    ~LoginWindowEnablement() override                                     { component.removeComponentListener (this); }
    void componentEnablementChanged (juce::Component& c) override         { changes.add (c.isEnabled()); }

    juce::Component& component;
    juce::Array<bool> changes;
};
} // namespace

TEST (LoginWindowRule, TheLoginButtonNeedsAPlausibleEmailAndFiveCharacters)
{
    struct Case { const char* email; juce::String password; bool enabled; };
    const Case cases[] = {
        { "a@b.c",      "12345",    true },
        { "@b.c",       "12345",    false },
        { "a@.c",       "12345",    false },
        { "a@bc",       "12345",    false },
        { "a.b@c",      "12345",    false },
        { "a@b.c.",     "12345",    false },
        { "a@b.c",      "1234",     false },
        { "a@b.c.d",    "12345",    true },     // two "." after the "@"
        { "a@b@c.d",    "12345",    true },     // only the first "@" counts
        { "A@B.CD ",    "12345",    true },     // upper case and a trailing blank pass
        { "",           "12345",    false },
    };

    for (auto& c : cases)
        EXPECT_EQ (LoginWindow::IsAcceptableLogin (c.email, c.password), c.enabled) << c.email << " / " << c.password;

    // Characters, not bytes: five non-ASCII characters are enough, four are not.
    EXPECT_TRUE (LoginWindow::IsAcceptableLogin ("a@b.c", juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"))));
    // Each of these characters takes two bytes in UTF-8, so four of them make eight bytes. A check
    // that counted bytes would wrongly let this password through.
    EXPECT_FALSE (LoginWindow::IsAcceptableLogin ("a@b.c", juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"))));
}

TEST_F (LoginWindowTest, ARealLoginClosesTheWindowAndBringsTheDimmingBack)
{
    auto& window = show();
    ASSERT_TRUE (window.IsShowing());
    EXPECT_EQ (window.GetHostingDialog()->GetTitle(), "Login");
    EXPECT_EQ (window.GetHostingDialog()->GetDialogId(), "login");
    EXPECT_EQ (window.getBounds().getWidth(), 400);
    EXPECT_EQ (window.getBounds().getHeight(), 360);
    EXPECT_EQ (window.GetInstructions().getText(),
               "To use the Vaskel Audio Olvane please login to the Vaskel Audio server.");
    // The backdrop is not dimmed while the sign-in window is up. Closing the window brings the
    // value back to 0.6, which is checked further down.
    EXPECT_EQ (dimming(), 0.0f);
    EXPECT_FALSE (window.GetLoginButton().isEnabled());

    type (window.GetEmailEditor(), "  Demo@Vaskel.Audio ");
    type (window.GetPasswordEditor(), windowPassword);
    ASSERT_TRUE (window.GetLoginButton().isEnabled());

    auto image = paintToImage (host);
    EXPECT_TRUE (savePng (image, juce::File (OLVANE_TEST_OUTPUT_DIR).getChildFile ("screenshots/login-window.png")));

    // Return in a field presses Login; the inputs wait for the store client's answer. The answer
    // may come before the loop is looked at again, so each change of the inputs is recorded as
    // it happens.
    LoginWindowEnablement email (window.GetEmailEditor()), button (window.GetLoginButton());
    // Sent straight to the editor, so no keyboard focus and no real window are needed.
    window.GetPasswordEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    ASSERT_TRUE (events.waitFor (Events::loggedIn));
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! window.IsShowing(); }));
    EXPECT_EQ (dimming(), 0.6f);
    // Exactly two changes each: off when the login is sent, on again when the client answers. The
    // final state alone would look the same if the inputs had never been disabled.
    EXPECT_EQ (email.changes, juce::Array<bool> ({ false, true }));
    EXPECT_EQ (button.changes, juce::Array<bool> ({ false, true }));

    auto logins = server.requestsTo ("POST", "/oauth/token");
    // One request only, so Return didn't send the login twice. The test must stop here otherwise,
    // as front() needs an entry.
    ASSERT_EQ (logins.size(), 1u);
    EXPECT_TRUE (logins.front().bodyText().contains ("demo@vaskel.audio")) << "lower-cased and trimmed";
    EXPECT_FALSE (logins.front().bodyText().contains ("Demo@"));
}

TEST_F (LoginWindowTest, AWrongPasswordShowsLoginFailedAndKeepsTheInput)
{
    auto& window = show();
    type (window.GetEmailEditor(), StoreServerFixture::demoEmail);
    // Long enough to pass the window's own rule, so the button is enabled and it is the server
    // that refuses the login.
    type (window.GetPasswordEditor(), "wrong-password");
    window.GetLoginButton().triggerClick();

    // The event is awaited first, then the message, because the window shows its dialog in
    // response to that event and may do so a little later.
    ASSERT_TRUE (events.waitFor (Events::loginFailed));
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return window.GetMessageDialog().IsShowing(); }));

    auto* frame = window.GetMessageDialog().GetFrame();
    ASSERT_NE (frame, nullptr);
    EXPECT_EQ (frame->GetDialogId(), "login-failed");
    EXPECT_EQ (frame->GetTitle(), "Login Failed");
    EXPECT_TRUE (window.IsShowing());
    EXPECT_EQ (window.GetEmailEditor().getText(), StoreServerFixture::demoEmail);

    // OK closes only the message: the window is back with its inputs ready for another try.
    window.GetMessageDialog().GetButtonForResult (1)->triggerClick();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! window.GetMessageDialog().IsShowing(); }));
    EXPECT_TRUE (window.IsShowing());
    // The password is still in its field, so the button is enabled at once and the user can try
    // again without typing.
    EXPECT_TRUE (window.GetLoginButton().isEnabled());
    EXPECT_TRUE (window.GetPasswordEditor().isEnabled());
}

TEST_F (LoginWindowTest, OnTheTestServerAccountsAreMadeThereButPasswordsResetInProduction)
{
    // Set before the window is shown, since the title is expected to name the test server from the
    // start.
    client->SetUseTestServer (true);
    auto& window = show();
    EXPECT_EQ (window.GetHostingDialog()->GetTitle(), "Login (TEST SERVER)");

    window.GetCreateAccountButton().triggerClick();
    EventRecorder::pump (20);
    // Nothing has to answer at the test address. The opened address is only written to the log
    // that opened() reads.
    EXPECT_EQ (opened(), juce::StringArray (testServerUrl + "/register"));

    type (window.GetEmailEditor(), "a+b@c.de");
    // The email goes into the query escaped: "+" becomes %2B and "@" becomes %40. A bare "+" in a
    // query is commonly read as a blank, which would name another account.
    const auto reset = server.baseUrl() + "/password/reset?email=a%2Bb%40c.de";
    EXPECT_EQ (window.GetResetLink().GetAddress(), reset);
    EXPECT_EQ (window.GetResetLink().getTooltip(), reset);

    window.GetResetLink().triggerClick();
    EventRecorder::pump (20);
    // The log keeps growing, so entry 0 is still the register page and the reset address is entry
    // 1.
    EXPECT_EQ (opened()[1], reset);
}

TEST_F (LoginWindowTest, AnyEventOfTheStoreClientReenablesTheInputs)
{
    auto& window = show();
    type (window.GetEmailEditor(), StoreServerFixture::demoEmail);
    type (window.GetPasswordEditor(), windowPassword);

    // The login's answer is held back: the inputs wait for the next event, whatever it is.
    server.forceDelay ("POST", "/oauth/token", 3000);
    window.GetLoginButton().triggerClick();
    // Waiting for the disabled state proves that the login is under way. Otherwise the inputs
    // found enabled below might never have been disabled.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! window.GetEmailEditor().isEnabled(); }));
    EXPECT_FALSE (window.GetPasswordEditor().isEnabled());

    // An event that has nothing to do with the pending login, sent by hand while the server still
    // holds its answer back.
    client->sendActionMessage (Events::gotUserInfo);
    EXPECT_TRUE (EventRecorder::pumpUntil ([&]
    {
        return window.GetEmailEditor().isEnabled() && window.GetPasswordEditor().isEnabled()
            && window.GetLoginButton().isEnabled();
    }));
}

TEST_F (LoginWindowTest, NoConnectionIsExplainedAndOnWindows7TheArticleOffered)
{
    auto& window = show();
    auto& messages = window.GetMessageDialog();

    client->sendActionMessage (Events::noInternet);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return messages.IsShowing(); }));
    EXPECT_EQ (messages.GetFrame()->GetDialogId(), "no-internet");
    EXPECT_EQ (messages.GetFrame()->GetTitle(), "Internet Issue");
    // Result 1 only closes the message. No address may be opened here, unlike with the article
    // button below.
    messages.GetButtonForResult (1)->triggerClick();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! messages.IsShowing(); }));
    EXPECT_TRUE (opened().isEmpty());

    // Replaces the platform check, so the Windows 7 branch runs on whatever system the tests use.
    window.SetWindows7Check ([] { return true; });
    client->sendActionMessage (Events::noInternet);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return messages.IsShowing(); }));
    EXPECT_EQ (messages.GetFrame()->GetDialogId(), "no-internet-win-7");
    // Result 3 is the button that opens the support article. The log was empty until now, so a
    // single entry is expected.
    messages.GetButtonForResult (3)->triggerClick();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! opened().isEmpty(); }));
    EXPECT_EQ (opened(), juce::StringArray (LoginWindow::Windows7SupportAddress()));
}

TEST_F (LoginWindowTest, TheCloseButtonStopsListeningAndASecondShowRegistersOnce)
{
    // The reference stays in use after the window is closed and shown again: closing hides the
    // window but doesn't destroy it.
    auto& window = show();
    window.GetHostingDialog()->GetCloseButton().triggerClick();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! window.IsShowing(); }));
    EXPECT_EQ (dimming(), 0.6f);

    // Closed by the user: the store client's events no longer reach it.
    type (window.GetEmailEditor(), "x");
    // Disabled by hand as a probe. Any event that still reached the window would enable the field
    // again, as the test on re-enabling the inputs shows.
    window.GetEmailEditor().setEnabled (false);
    client->sendActionMessage (Events::gotUserInfo);
    // Something that must not happen can't be waited for, so the message loop runs for a fixed 50
    // ms before the check.
    EventRecorder::pump (50);
    EXPECT_FALSE (window.GetEmailEditor().isEnabled());

    client->ShowLoginWindow (&main, true);
    EXPECT_TRUE (window.IsShowing());
    // The same event as before now enables the field, so showing the window again has made it
    // listen again.
    client->sendActionMessage (Events::gotUserInfo);
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return window.GetEmailEditor().isEnabled(); }));
}
