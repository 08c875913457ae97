// The plug-in signs in to the store by itself: its own client from the build settings, which the
// store stand-in knows, and the sign-in window over the window root, at a start without a session
// and from the Account page.
#include "PluginFixture.h"

#include "dialogs/product/LoginWindow.h"
#include "framework/component/GuiManager.h"
#include "framework/plugin/AccountPrefs.h"
#include "store/StoreConfig.h"
#include "store/ZTInternet.h"
#include "support/EventRecorder.h"
#include "support/StoreServer.h"

namespace olvane::test
{
namespace
{
struct PluginSignInTest : PluginFixture
{
    PluginSignInTest()
    {
        // A client an earlier test of the process left behind would keep its address and identity.
        ZTInternet::addReference();
        ZTInternet::releaseReference();
        ::setenv ("OLVANE_STORE_URL", server.baseUrl().toRawUTF8(), 1);
    }

    ~PluginSignInTest() override
    {
        if (auto* store = listenedTo)
            store->removeActionListener (&storeEvents);

        processors.clear();
    }

    /** The first instance of the process, started against the stand-in with no saved session. */
    ZtpluginAudioProcessor& startInstance()
    {
        auto& processor = makeProcessor();
        listenedTo = ZTInternet::getInstance();
        listenedTo->addActionListener (&storeEvents);
        return processor;
    }

    static GuiManager& windowRoot (ZtpluginAudioProcessor& processor) { return *processor.GetCore()->GetGuiManager(); }

    /** The framework's sign-in window somewhere under the component, showing or not. */
    static LoginWindow* findSignInWindow (juce::Component& root)
    {
        if (auto* window = dynamic_cast<LoginWindow*> (&root))
            return window;

        for (auto* child : root.getChildren())
            if (auto* found = findSignInWindow (*child))
                return found;

        return nullptr;
    }

    static juce::Button* buttonNamed (juce::Component& page, const juce::String& name)
    {
        for (auto* child : page.getChildren())
            if (child->getName() == name)
                return dynamic_cast<juce::Button*> (child);

        return nullptr;
    }

    StoreServerFixture server;
    EventRecorder storeEvents;
    ZTInternet* listenedTo = nullptr;
};
} // namespace

TEST_F (PluginSignInTest, AStartWithoutASessionAsksOverTheWindowRootAndThePluginsOwnClientSignsIn)
{
    auto& processor = startInstance();

    // The identity is the build's plug-in client, not the product manager's.
    auto* prefs = ZTPrefs::getInstance();
    EXPECT_EQ (prefs->GetClientID(), StoreConfig::GetPluginClientId());
    EXPECT_EQ (prefs->GetClientSecret(), StoreConfig::GetPluginClientSecret());
    EXPECT_EQ (prefs->GetBasicAuthCode(), StoreConfig::GetPluginBasicAuthCode());
    EXPECT_NE (StoreConfig::GetPluginClientId(), StoreConfig::GetClientId());
    juce::MemoryOutputStream decoded;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, StoreConfig::GetPluginBasicAuthCode()));
    EXPECT_EQ (decoded.toString(), StoreConfig::GetPluginClientId() + ":" + StoreConfig::GetPluginClientSecret());

    // No session: the sign-in window is asked for once, over the window root.
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! loginShownOver.empty(); }));
    EventRecorder::pump (100);
    EXPECT_EQ (loginShownOver, std::vector<juce::Component*> { &windowRoot (processor) });

    // The stand-in accepts the plug-in's client as it accepts the product manager's.
    ZTInternet::getInstance()->Login ({}, StoreServerFixture::demoEmail, StoreServerFixture::demoPassword);
    ASSERT_TRUE (storeEvents.waitFor ("logged_in", 10000)) << log.getLines().joinIntoString ("\n");
    const auto logins = server.requestsTo ("POST", "/oauth/token");
    ASSERT_EQ (logins.size(), 1u);
    EXPECT_EQ (logins.front().header ("Authorization"), "Basic " + StoreConfig::GetPluginBasicAuthCode());

    // Signed in, the store's notifications are asked for; the secret went to the server only.
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return ! server.requestsTo ("GET", "/api/notifications").empty(); }, 10000));
    EXPECT_FALSE (log.getLines().joinIntoString ("\n").contains (StoreConfig::GetPluginClientSecret()));
}

TEST_F (PluginSignInTest, TheAccountPagesButtonOpensTheFrameworksSignInWindowWhichSignsIn)
{
    realLoginWindow = true;
    auto& processor = startInstance();
    auto& root = windowRoot (processor);

    // The start's own question; the user closes it.
    LoginWindow* window = nullptr;
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { window = findSignInWindow (root); return window != nullptr && window->IsShowing(); }))
        << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (window->GetInstructions().getText(), "To use the ZTPlugin please login to the Vaskel Audio server.");
    window->GetHostingDialog()->GetCloseButton().triggerClick();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! window->IsShowing(); }));

    // The Account page's button brings it back over the window root.
    const PrefsSeams seams;
    AccountPrefs page (&root, *processor.GetCore(), nullptr, seams);
    auto* updateLogin = buttonNamed (page, "Update Login");
    ASSERT_NE (updateLogin, nullptr);
    updateLogin->triggerClick();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return window->IsShowing(); }));
    EXPECT_EQ (findSignInWindow (root), window);

    // Typed and sent as a user does: the stand-in signs the plug-in in and the window closes.
    window->GetEmailEditor().setText (StoreServerFixture::demoEmail, true);
    window->GetPasswordEditor().setText (StoreServerFixture::demoPassword, true);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return window->GetLoginButton().isEnabled(); }));
    window->GetLoginButton().triggerClick();
    ASSERT_TRUE (storeEvents.waitFor ("logged_in", 10000)) << log.getLines().joinIntoString ("\n");
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return ! window->IsShowing(); }));
    EXPECT_TRUE (ZTInternet::getInstance()->IsLoggedIn());
    EXPECT_EQ (ZTInternet::getInstance()->GetAccount().userName, StoreServerFixture::demoEmail);
}

} // namespace olvane::test
