// The sign-in window over a real window, signing in with keys typed into it. Needs a display with a
// window manager (the "gui" tests); without one the test skips.
#include "LoginWindowFixture.h"
#include "WindowManagerCheck.h"

using namespace olvane::test;

namespace
{
    struct LoginWindowInAWindow : LoginWindowTest
    {
        void SetUp() override
        {
            if (! windowManagerIsRunning())
                GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

            host.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
            host.setTopLeftPosition (30, 30);
            host.toFront (true);
        }

        void TearDown() override
        {
            host.removeFromDesktop();
        }

        /** A key as the window delivers it: to the focused component, then up to the window. */
        bool press (const juce::KeyPress& key)   { return host.getPeer()->handleKeyPress (key); }

        void typeText (const juce::String& text)
        {
            for (auto c : text)
                press (juce::KeyPress ((int) c, {}, c));
        }

        /** Gives an editor of the window the keyboard focus, as a click would. */
        bool focus (juce::Component& editor)
        {
            return EventRecorder::pumpUntil ([&]
            {
                if (auto* peer = host.getPeer(); peer != nullptr && ! peer->isFocused())
                    peer->grabFocus();

                editor.grabKeyboardFocus();
                return editor.hasKeyboardFocus (false);
            });
        }
    };
} // namespace

TEST_F (LoginWindowInAWindow, TypingAndReturnSignIn)
{
    auto& window = show();
    ASSERT_TRUE (window.IsShowing());

    ASSERT_TRUE (focus (window.GetEmailEditor())) << "the window never got the keyboard focus";
    window.GetEmailEditor().clear();
    typeText (StoreServerFixture::demoEmail);

    ASSERT_TRUE (focus (window.GetPasswordEditor()));
    window.GetPasswordEditor().clear();
    typeText (windowPassword);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return window.GetLoginButton().isEnabled(); }));

    const auto shot = host.createComponentSnapshot (host.getLocalBounds());
    EXPECT_TRUE (savePng (shot, juce::File (OLVANE_TEST_OUTPUT_DIR).getChildFile ("screenshots/login-window-real.png")));

    press (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (events.waitFor (Events::loggedIn));
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return ! window.IsShowing(); }));
    EXPECT_TRUE (client->IsLoggedIn());
    EXPECT_EQ (dimming(), 0.6f);
}
