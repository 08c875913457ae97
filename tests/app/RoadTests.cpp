// The whole road of a new user, in-process with the program's own window and views, under the
// tests' display with its window manager, against the store stand-in serving the demo store with
// its stand-in installers: the licence agreement, the sign-in, the library, the first-install
// options, an install and an uninstall run as real child processes, the quit guard, the quit, and
// a second start from the saved files. Every stage leaves a screenshot of the display in
// <build>/tests/app/screenshots/.
#include "DisplayShot.h"

#include "app/MainWindow.h"
#include "dialogs/SafeDialog.h"
#include "dialogs/product/EULA.h"
#include "dialogs/product/FirstTimeInstallDlg.h"
#include "dialogs/product/LoginWindow.h"
#include "platform/SystemRoot.h"
#include "products/ProductsManager.h"
#include "store/ZTInternet.h"
#include "support/CapturingLogger.h"
#include "support/EventRecorder.h"
#include "support/StoreServer.h"
#include "support/TemporarySystemRoot.h"

#include <gtest/gtest.h>

namespace olvane::test
{
namespace
{
template <typename Type>
Type* findInTree (juce::Component& parent)
{
    if (auto* found = dynamic_cast<Type*> (&parent))
        return found;

    for (auto* child : parent.getChildren())
        if (auto* found = findInTree<Type> (*child))
            return found;

    return nullptr;
}

template <typename Type>
Type* findOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* found = findInTree<Type> (*desktop.getComponent (i)))
            return found;

    return nullptr;
}

juce::File screenshots()
{
    return juce::File (OLVANE_SCREENSHOT_DIR);
}

void shoot (const juce::String& name)
{
    EventRecorder::pump (150);   // let the window manager and the repaint catch up
    saveDisplay (screenshots().getChildFile (name + ".png"));
}

/** Presses the licence window's Accept as soon as it is on screen, after a screenshot. */
struct AcceptLicence : juce::Timer
{
    AcceptLicence() { startTimer (50); }

    void timerCallback() override
    {
        if (auto* eula = findOnDesktop<EULA>(); eula != nullptr && eula->isShowing())
        {
            stopTimer();
            shown = true;
            shoot ("01-licence-agreement");
            eula->GetAcceptButton().triggerClick();
        }
    }

    bool shown = false;
};
} // namespace

struct Road : ::testing::Test
{
    Road()
    {
        // The login window takes passwords of five characters or more: the demo account's "demo"
        // is too short for it, so the road's copy of the demo store gives it a longer one.
        auto data = root.root().getChildFile ("store-data");
        StoreServerFixture::demoStoreFolder().copyDirectoryTo (data);
        auto accountsFile = data.getChildFile ("accounts.json");
        auto accounts = juce::JSON::parse (accountsFile);
        accounts[0].getDynamicObject()->setProperty ("password", password);

        // The library names the builds of the items inside the bundles, which the downloads of
        // Glasswing Reverb and Tidal Delay need: their installers and their plug-ins.
        for (auto [id, build] : { std::pair { 3101, 5 }, std::pair { 1001, 5 }, std::pair { 3102, 4 }, std::pair { 1002, 4 } })
        {
            auto* item = new juce::DynamicObject();
            item->setProperty ("id", id);
            item->setProperty ("compatible_build", build);
            item->setProperty ("purchase_date", "2023-06-01 10:15:00");
            accounts[0]["library"].getArray()->add (juce::var (item));
        }

        accountsFile.replaceWithText (juce::JSON::toString (accounts));
        server.loadData (data);

        ::setenv ("OLVANE_STORE_URL", server.baseUrl().toRawUTF8(), 1);
        screenshots().createDirectory();
    }

    ~Road() override
    {
        window.reset();
        ::unsetenv ("OLVANE_STORE_URL");
    }

    void openWindow()
    {
        MainComponent::Options options;
        options.requestQuit = [this] { ++quitRequests; };
        window = std::make_unique<MainWindow> ("Vaskel Audio Olvane", std::move (options));
        main = dynamic_cast<MainComponent*> (window->getContentComponent());
    }

    ProductsManager& manager() { return *main->GetProductsManager(); }

    juce::File settingsFile() const
    {
        return root.applicationData().getChildFile ("VaskelAudio/Olvane/Settings/OlvanePrefs.xml");
    }

    juce::String installerLog() const
    {
        return root.systemRoot().getChildFile ("Logs/installers.log").loadFileAsString();
    }

    /** Waits for the window's question, checks what it asks, and presses a button (3 Yes, 2 No). */
    bool answer (const juce::String& title, const juce::String& message, int result)
    {
        auto* dialog = main->GetMessageDialog();

        if (! EventRecorder::pumpUntil ([&] { return dialog->IsShowing(); }, 5000))
            return false;

        EXPECT_TRUE (log.contains ("MsgDlg: " + title + ". Body => " + message));
        shoot ("question " + title.replace ("!", ""));
        dialog->GetButtonForResult (result)->triggerClick();
        return EventRecorder::pumpUntil ([&] { return ! dialog->IsShowing(); }, 5000);
    }

    static inline const juce::String password { "demo-password" };
    TemporarySystemRoot root;
    StoreServerFixture server;
    CapturingLogger log;
    std::unique_ptr<MainWindow> window;
    MainComponent* main = nullptr;
    int quitRequests = 0;
};

TEST_F (Road, ANewUserSignsInInstallsUninstallsQuitsAndStartsAgain)
{
    // First start: the agreement comes before anything else.
    {
        AcceptLicence licence;
        openWindow();
        ASSERT_TRUE (licence.shown);
    }

    ASSERT_TRUE (main->IsInitialized());
    ASSERT_NE (main->GetAnimation(), nullptr) << "a first start has no catalog";

    // The login window over the empty list.
    LoginWindow* login = nullptr;
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { login = findInTree<LoginWindow> (*window); return login != nullptr && login->IsShowing(); }, 15000));
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return window->getName() == "Vaskel Audio Olvane 1.0.24"; }, 5000));
    shoot ("02-login-over-the-empty-list");

    EventRecorder managerEvents, clientEvents;
    manager().addActionListener (&managerEvents);
    ZTInternet::getInstance()->addActionListener (&clientEvents);

    login->GetEmailEditor().setText (StoreServerFixture::demoEmail);
    login->GetPasswordEditor().setText (password);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return login->GetLoginButton().isEnabled(); }, 2000));
    login->GetLoginButton().triggerClick();

    ASSERT_TRUE (clientEvents.waitFor ("logged_in", 15000));
    ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", 30000));
    EXPECT_EQ (main->GetAnimation(), nullptr) << "the catalog arrived";

    auto names = [this]
    {
        juce::StringArray result;
        for (auto* p : manager().GetFilteredView())
            result.add (p->GetName());
        return result;
    };

    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return names().contains ("Glasswing Reverb") && names().contains ("Tidal Delay"); }, 10000))
        << names().joinIntoString (", ");
    shoot ("03-the-library-after-signing-in");

    // The first install asks for the options once.
    ASSERT_TRUE (manager().AddProductToInstallById ("5001"));
    manager().ShowFirstInstallOptionsIfNeeded();
    auto* options = main->GetFirstInstallDialog();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return options->GetHostingDialog() != nullptr && options->GetHostingDialog()->isShowing(); }, 5000));
    shoot ("04-first-install-options");
    server.stallDownloadsAfter (1000, 4000, 1);     // long enough to try closing the window
    options->GetContinueButton().triggerClick();

    // While it downloads or installs, closing asks first; No keeps it running.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return manager().IsInstalling(); }, 30000))
        << managerEvents.getMessages().joinIntoString (" ") << "\n" << log.getLines().joinIntoString ("\n").getLastCharacters (3000);
    shoot ("05-installing");
    main->AskBeforeQuit();
    const juce::String cancelled ("The installation will be cancelled. Are you sure you want to quit? ");
    ASSERT_TRUE (answer ("Installation In Progress!", cancelled, 2));
    EXPECT_EQ (quitRequests, 0);

    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! manager().IsInstalling(); }, 120000));
    EXPECT_TRUE (manager().GetProduct ("5001")->IsInstalled()) << log.getLines().joinIntoString ("\n").getLastCharacters (3000);
    shoot ("06-installed");

    auto programFiles = platform::getSpecialFolder (platform::SpecialFolder::programFiles);
    auto installed = programFiles.getChildFile ("Vaskel Audio").getChildFile ("Glasswing Reverb");
    auto installedFiles = installed.findChildFiles (juce::File::findFiles, true);
    EXPECT_FALSE (installedFiles.isEmpty());
    EXPECT_TRUE (installerLog().contains ("/S:")) << installerLog();

    // The uninstall: closing now is refused, whatever the answer.
    ProductRecord record;
    ASSERT_GE (ZTInternet::getInstance()->GetCatalog().FindProduct ("5001", record), 0);
    manager().AddProductToUninstall (record);
    manager().ShowFirstInstallOptionsIfNeeded();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return manager().IsUninstalling(); }, 10000));
    main->AskBeforeQuit();
    ASSERT_TRUE (answer ("Uninstall In Progress!", "Please wait until the uninstallation is finished.", 3));
    EXPECT_EQ (quitRequests, 0);

    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! manager().IsUninstalling() && manager().GetUninstallQueue().isEmpty(); }, 60000));
    for (auto& file : installedFiles)
        EXPECT_FALSE (file.exists()) << file.getFullPathName();
    EXPECT_TRUE (installerLog().contains ("/U:"));
    shoot ("07-uninstalled");

    // Quitting in a download: Yes stops the work and quits.
    server.stallDownloadsAfter (1000, 30000);
    ASSERT_TRUE (manager().AddProductToInstallById ("5002"));
    manager().ShowFirstInstallOptionsIfNeeded();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return manager().GetCurrentDownload() != nullptr; }, 10000));
    main->AskBeforeQuit();
    ASSERT_TRUE (answer ("Installation In Progress!", cancelled, 3));
    EXPECT_EQ (quitRequests, 1);
    EXPECT_EQ (manager().GetCurrentDownload(), nullptr);
    shoot ("08-quitting");

    manager().removeActionListener (&managerEvents);
    ZTInternet::getInstance()->removeActionListener (&clientEvents);
    window.reset();
    server.reset();   // every rule and the request log go; the data and the accounts stay

    auto settings = juce::parseXML (settingsFile());
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getStringAttribute ("AgreedToEULA"), "1");
    EXPECT_EQ (settings->getStringAttribute ("ShowedFirstInstallOptionsDialog"), "1");

    // The second start: no agreement, and the saved products show before the store answers.
    server.forceDelay ("*", "/api/*", 4000);
    AcceptLicence licence;
    openWindow();
    licence.stopTimer();
    EXPECT_FALSE (licence.shown);
    ASSERT_TRUE (main->IsInitialized());
    EXPECT_EQ (main->GetAnimation(), nullptr) << "the cached catalog shows at once";
    EXPECT_TRUE (names().contains ("Glasswing Reverb")) << names().joinIntoString (", ");
    EXPECT_TRUE (server.requestsTo ("GET", "/api/v3/library").empty());
    shoot ("09-second-start-before-the-store-answers");
    window.reset();
}

} // namespace olvane::test
