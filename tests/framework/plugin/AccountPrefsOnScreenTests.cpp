// The Account page on screen follows the store client's login at once, without a refresh.
#include "AccountStoreClient.h"
#include "PrefsFixture.h"

#include "../../dialogs/WindowManagerCheck.h"
#include "framework/plugin/AccountPrefs.h"

namespace olvane::test
{
namespace
{
// An editor is put on the desktop, its settings opened at the Account page, and a login made
// through the store; the account button must become enabled without the test calling the page
// again. The store client is the first base, so it is built before the prefs fixture, which is
// handed its start callback, and it is destroyed after that fixture. The destructor takes the
// editor down before either base goes.
struct AccountPrefsOnScreen : AccountStoreClient, PrefsFixture
{
    AccountPrefsOnScreen() : PrefsFixture ([this] { start(); })
    {
        afterTheInstances = [this] { stop(); };
    }

    ~AccountPrefsOnScreen() override
    {
        if (editor != nullptr)
        {
            editor->removeFromDesktop();
            // JUCE expects the processor to let go of its active editor before that editor is
            // deleted; the editor's destructor asserts it.
            instance().editorBeingDeleted (editor.get());
            editor.reset();
        }
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace

TEST_F (AccountPrefsOnScreen, TheShowingPageEnablesTheAccountButtonWhenTheLoginArrives)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    auto* store = ZTInternet::getInstance();
    ASSERT_TRUE (store->SetServerUrls (server.baseUrl(), server.baseUrl()));
    EventRecorder storeEvents;
    store->addActionListener (&storeEvents);

    editor.reset (instance().createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return editor->isShowing(); }));

    // Set before the dialog opens, so that it opens on this page; the cast below fails on another
    // one.
    ZTPrefs::GetInterfaceOptions()->lastPrefPage = "Account";
    panel().ShowSettings();
    auto* page = dynamic_cast<AccountPrefs*> (panel().GetCurrentPage());
    ASSERT_NE (page, nullptr);
    ASSERT_TRUE (page->isShowing());
    auto& viewAccount = child<juce::TextButton> (*page, "viewAccount");
    EXPECT_FALSE (viewAccount.isEnabled());

    // The store's unread notification opens over the window soon after the login and disables
    // what lies behind it, this page among them: the button is seen as the login enables it.
    struct Enablement : juce::ComponentListener
    {
        bool enabledOnce = false;

        void componentEnablementChanged (juce::Component& button) override
        {
            // Once true this stays true, so a button enabled and then disabled again still counts
            // as enabled.
            enabledOnce = enabledOnce || button.isEnabled();
        }
    } enablement;

    viewAccount.addComponentListener (&enablement);

    juce::Component parent;
    store->Login (&parent, StoreServerFixture::demoEmail, StoreServerFixture::demoPassword);
    ASSERT_TRUE (storeEvents.waitFor ("logged_in", 10000));
    EXPECT_TRUE (EventRecorder::pumpUntil ([&enablement] { return enablement.enabledOnce; }));
    // The listener is a local and the button outlives it, so it has to be taken off before the
    // test returns.
    viewAccount.removeComponentListener (&enablement);
    EXPECT_EQ (child<juce::TextEditor> (*page, "Email").getText(), StoreServerFixture::demoEmail);

    store->removeActionListener (&storeEvents);
    panel().GetDialog()->CloseDialog();
}

} // namespace olvane::test
