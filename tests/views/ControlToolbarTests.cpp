// The top bar: the account, the developer and test-server marks, the cart badge, the layout from
// the right, the Preferences and self-update buttons, against the store stand-in.
#include "ViewsFixture.h"

#include "DemoStore.h"
#include "InstallerLog.h"
#include "dialogs/SafeMsgDialog.h"
#include "dialogs/product/DMPrefsDialog.h"
#include "views/ControlToolbar.h"

using namespace olvane::test;

namespace
{
// The bar, its parent and the log of opened addresses that the tests below share. The base part,
// with its manager, store client and server, is built before these members and destroyed after
// them. The log's path travels in an environment variable, which belongs to the whole process, so
// the destructor takes it away before another test can inherit it.
struct TopBar : ViewsTest
{
    TopBar()
    {
        manager->SetInstallDriver ({});
        parent.setSize (1000, 700);
        parent.addAndMakeVisible (bar);
        openLog = root.home().getChildFile ("opened.txt");
        ::setenv ("OLVANE_OPEN_LOG", openLog.getFullPathName().toRawUTF8(), 1);
    }

    ~TopBar() override
    {
        ::unsetenv ("OLVANE_OPEN_LOG");
    }

    /** A copy of the demo store whose account has these roles. */
    void useRoles (const juce::StringArray& roles)
    {
        // The folder is wiped first because one test calls this once per case, and each copy must
        // start from the untouched demo data.
        auto data = root.home().getChildFile ("roles-store");
        data.deleteRecursively();
        ASSERT_TRUE (StoreServerFixture::demoStoreFolder().copyDirectoryTo (data));
        auto accountsFile = data.getChildFile ("accounts.json");
        auto accounts = juce::JSON::parse (accountsFile);
        // A juce::var holds its object by reference, so setting the property here changes the
        // parsed tree that is written back below. Only the first account gets the roles.
        accounts[0].getDynamicObject()->setProperty ("roles", juce::var (roles));
        accountsFile.replaceWithText (juce::JSON::toString (accounts));
        server.loadData (data);
    }

    void signInAndFetchAccount()
    {
        // Clearing first keeps an event left by an earlier sign-in in the same test from
        // satisfying the wait below.
        events.clear();
        logIn();
        ASSERT_TRUE (events.waitFor ("got_user_info", 10000));
    }

    // Replaces the cart's content with ids. The old content is removed and waited for first,
    // because the second wait compares only sizes: three old products would otherwise pass for
    // three new ones. For the same reason ids must hold no duplicates.
    void setCart (const juce::StringArray& ids)
    {
        const auto current = client->GetCartProductIDs();

        if (! current.isEmpty())
        {
            client->CartRequest (&parent, 3, current);
            ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return client->GetCartProductIDs().isEmpty(); }));
        }

        if (! ids.isEmpty())
        {
            client->CartRequest (&parent, 2, ids);
            ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return client->GetCartProductIDs().size() == ids.size(); }));
        }

        // The bar hears of it through the same event, delivered to each listener in turn.
        EventRecorder::pumpUntil ([&] { return bar.GetCartButton().isVisible() == ! ids.isEmpty(); });
    }

    // The addresses opened so far, one per line, in order. The trailing newline is trimmed because
    // fromLines would turn it into an extra empty entry. A log that does not exist reads as an
    // empty string and gives an empty array.
    juce::StringArray opened() const
    {
        return juce::StringArray::fromLines (openLog.loadFileAsString().trimEnd());
    }

    juce::Component parent;
    // The width equals the parent's, and the x positions expected in the tests are worked out from
    // it.
    ControlToolbar bar { 1000, manager.get() };
    juce::File openLog;
};
} // namespace

TEST_F (TopBar, TheAccountLabelFollowsTheStoreClientsEvents)
{
    signInAndFetchAccount();
    EXPECT_EQ (bar.GetUserNameLabel().getText(), StoreServerFixture::demoEmail);

    // The event is handed straight to the bar while the client is still signed in, so the label
    // must clear on the event alone.
    bar.actionListenerCallback ("login_failed");
    EXPECT_EQ (bar.GetUserNameLabel().getText(), "");
}

TEST_F (TopBar, OnlyTheExactRolesMakeADeveloperAccount)
{
    // A role counts wherever it stands in the list, but its case must match. The refused cases
    // come after the accepted ones, so a developer mark left over from an earlier account would
    // fail them.
    struct Case { juce::StringArray roles; bool developer; };
    const Case cases[] = {
        { { "x", "manufacturer" }, true },
        { { "admin" }, true },
        { { "Admin" }, false },
        { { "MANUFACTURER", "logs" }, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.roles.joinIntoString (","));
        useRoles (c.roles);
        signInAndFetchAccount();
        // The wait inside the sign-in is on the test's recorder, not on the bar, so the bar is
        // brought up to date by hand before the check.
        bar.UpdateAccountControls();
        EXPECT_EQ (bar.IsDeveloperAccount(), c.developer);
    }
}

TEST_F (TopBar, TheCartBadgeCountsTheCartAndAnEmptyCartMovesTheAccountButtonRight)
{
    signInAndFetchAccount();
    setCart ({ "1101", "1102", "1104" });

    // Preferences at the right edge, then Help, the cart 14 pixels further, the account button.
    EXPECT_TRUE (bar.GetCartButton().isVisible());
    EXPECT_EQ (bar.GetPreferencesButton().getBounds(), juce::Rectangle<int> (963, 27, 30, 30));
    // Buttons are 30 wide and normally 7 apart: 1000 - 7 - 30 = 963, 963 - 7 - 30 = 926, then with
    // the wider gap 926 - 14 - 30 = 882, and 882 - 7 - 30 = 845. The label ends 7 before that, at
    // 838.
    EXPECT_EQ (bar.GetHelpButton().getX(), 926);
    EXPECT_EQ (bar.GetCartButton().getX(), 882);
    EXPECT_EQ (bar.GetUserButton().getX(), 845);
    EXPECT_EQ (bar.GetUserNameLabel().getRight(), 838);

    // A yellow disc over the cart's top-right corner with a black "3" in it.
    auto image = paintToImage (bar);
    // The disc starts 10 pixels inside the cart's right edge, at x 902. The sample at x 919 lies
    // to the right of the columns searched for the digit, so it meets plain yellow.
    EXPECT_EQ (image.getPixelAt (882 + 30 - 10 + 17, 27 + 10), juce::Colour (0xffffff00));
    int black = 0;

    // Searches the 8 by 12 pixels in the middle of the disc. The tolerance lets softened glyph
    // edges count, and the low threshold below leaves room for differences in font rendering.
    for (int y = 27 + 4; y < 27 + 16; ++y)
        for (int x = 902 + 6; x < 902 + 14; ++x)
            black += coloursMatch (image.getPixelAt (x, y), juce::Colours::black, 60) ? 1 : 0;

    EXPECT_GT (black, 5);

    setCart ({});
    EXPECT_FALSE (bar.GetCartButton().isVisible());
    // 845 + 44 = 889, so the button ends at 919, the usual 7 pixels before Help at 926. The pixel
    // sampled next, x 919, is therefore the first one past the button and shows the bar's
    // background where the disc was.
    EXPECT_EQ (bar.GetUserButton().getX(), 845 + 30 + 14);
    EXPECT_EQ (paintToImage (bar).getPixelAt (882 + 30 - 10 + 17, 27 + 10), juce::Colour (0xff291f33));

    // The cart and account pages of the server in use.
    bar.buttonClicked (&bar.GetCartButton());
    // Calling the handler directly works even though the cart button is now hidden. The account is
    // still signed in, so this click opens the profile page instead of starting a login.
    bar.buttonClicked (&bar.GetUserButton());
    EXPECT_EQ (opened(), juce::StringArray (server.baseUrl() + "/my/cart", server.baseUrl() + "/my/settings/profile"));
}

TEST_F (TopBar, SignedOutTheAccountButtonStartsTheStoreClient)
{
    bar.buttonClicked (&bar.GetUserButton());
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return loginWindowShows.load() == 1; }));
    EXPECT_FALSE (openLog.exists());
}

TEST_F (TopBar, HelpOpensTheProgramsHelpAddressOnlyWhenItIsAWebAddress)
{
    // Visibility depends only on the address being non-empty, while opening also needs a web
    // address. The file address therefore shows a button whose click opens nothing.
    struct Case { const char* helpUrl; bool visible, opened; };
    const Case cases[] = {
        { "https://vaskel.audio/help/6647", true, true },
        { "file:///etc/passwd", true, false },
        { "", false, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.helpUrl);
        // Each case must see only its own click, so the previous case's entry is removed.
        openLog.deleteFile();
        auto own = makeRecord ("6647", "software", "Olvane");
        own.help_url = c.helpUrl;
        add (own);

        bar.UpdateAccountControls();
        EXPECT_EQ (bar.GetHelpButton().isVisible(), c.visible);
        bar.buttonClicked (&bar.GetHelpButton());
        EXPECT_EQ (opened(), c.opened ? juce::StringArray (c.helpUrl) : juce::StringArray());
    }
}

TEST_F (TopBar, MarksForADeveloperAccountAndTheTestServerArePainted)
{
    useRoles ({ "admin" });
    signInAndFetchAccount();
    bar.UpdateAccountControls();
    client->SetUseTestServer (true);

    auto image = paintToImage (bar);
    // The picture is already taken, so switching back here does not affect the checks below.
    client->SetUseTestServer (false);

    int white = 0, yellow = 0;

    // The two marks lie in separate bands of rows, so each colour is counted only in its own band.
    // The columns stay well clear of the yellow cart disc near the right edge.
    for (int x = 400; x < 600; ++x)
    {
        for (int y = 8; y < 26; ++y)
            white += coloursMatch (image.getPixelAt (x, y), juce::Colours::white, 40) ? 1 : 0;

        for (int y = 28; y < 44; ++y)
            yellow += coloursMatch (image.getPixelAt (x, y), juce::Colour (0xffffff00), 40) ? 1 : 0;
    }

    EXPECT_GT (white, 30);
    EXPECT_GT (yellow, 30);
    EXPECT_EQ (image.getPixelAt (400, 1), juce::Colour (0xff1f1726));
}

TEST_F (TopBar, PreferencesWaitWhileAnythingRunsAndOpenWithTheSettingsKept)
{
    installable ("7001", "Quarry Chorus");
    logIn();
    // Without this the install could finish before the disabled button is checked.
    holdDownloadsBack();
    optionsChosen();
    manager->BuildCurrentView();
    manager->AddOwnedProductsToInstall();
    manager->ShowFirstInstallOptionsIfNeeded();
    ASSERT_TRUE (managerEvents.waitFor ("PM_STARTING_INSTALLATION_OR_UNINSTALLATION"));
    EXPECT_FALSE (bar.GetPreferencesButton().isEnabled());

    manager->StopAllActions();
    ASSERT_TRUE (managerEvents.waitFor ("PM_DONE_INSTALLING"));
    EXPECT_TRUE (bar.GetPreferencesButton().isEnabled());

    bar.buttonClicked (&bar.GetPreferencesButton());
    ASSERT_NE (bar.GetPreferencesDialog(), nullptr);
    EXPECT_TRUE (bar.GetPreferencesDialog()->GetHostingDialog() != nullptr);
    EXPECT_EQ (manager->GetSettingsBeforeEdit().ShowedFirstInstallOptionsDialog, true);
    EXPECT_FALSE (bar.GetPreferencesDialog()->GetWorkingCopy().InstallAU);

    auto* first = bar.GetPreferencesDialog();
    // The second click comes while the dialog is still open.
    bar.buttonClicked (&bar.GetPreferencesButton());
    EXPECT_EQ (bar.GetPreferencesDialog(), first) << "made once, then reused";
    bar.GetPreferencesDialog()->GetHostingDialog()->CloseDialog();
}

TEST_F (TopBar, ANewerBuildOfTheProgramIsOfferedAndYesStartsItsInstaller)
{
    // The demo store with a newer 6649 whose file is the stand-in in self-update mode.
    auto descriptions = root.home().getChildFile ("self-update.json");
    descriptions.replaceWithText (R"({"6649": {"role": "selfUpdate", "productId": "6649", "productName": "Olvane",
                                               "version": "1.0.25", "parentWaitSeconds": 1}})");
    auto data = root.home().getChildFile ("self-update-store");
    juce::String error;
    ASSERT_TRUE (olvane::installer::DemoStore::build (juce::File (OLVANE_INSTALLER_PATH), juce::File (OLVANE_DEMO_STORE_SOURCE),
                                                      descriptions, data, error)) << error;
    auto productsFile = data.getChildFile ("products.json");
    auto products = juce::JSON::parse (productsFile);

    // The catalog's build number is raised to the version given to the installer above, which is
    // also the version the log must report at the end. The items share their objects with the
    // parsed tree, so the change reaches the written file.
    for (auto& item : *products.getArray())
        if (item["id"].toString() == "6649")
            item.getDynamicObject()->setProperty ("release_build", "1.0.25");

    productsFile.replaceWithText (juce::JSON::toString (products));
    server.loadData (data);

    EXPECT_FALSE (bar.GetUpdateButton().isVisible());
    logIn();
    // Library and catalog arrive separately, and the scan needs both to find the newer build.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return catalog().IsLibraryComplete() && catalog().IsCatalogComplete(); }, 20000));
    manager->ScanProducts();     // as the main component does once both have arrived
    ASSERT_TRUE (managerEvents.waitFor ("PM_DM_READY_TO_INSTALL", 30000));
    EXPECT_TRUE (bar.GetUpdateButton().isVisible());
    EXPECT_EQ (bar.GetUpdateButton().getBounds(), juce::Rectangle<int> (170, 27, 330, 30));

    // No leaves everything as it was.
    bar.buttonClicked (&bar.GetUpdateButton());
    auto& dialog = bar.GetMessageDialog();
    ASSERT_TRUE (dialog.IsShowing());
    EXPECT_EQ (dialog.GetMessageLabel().getText(), "Olvane will shut down before installing the update. Would you like to continue?");
    // The answers are passed directly to the bar, not clicked in the dialog. A No also returns
    // true, so the quit counter is what tells the two answers apart.
    EXPECT_TRUE (bar.DialogResult ("install_update", SafeMsgDialog::noResult, {}));
    EXPECT_EQ (quitRequests, 0);

    EXPECT_TRUE (bar.DialogResult ("install_update", SafeMsgDialog::yesResult, {}));
    EXPECT_EQ (quitRequests, 1);
    ASSERT_TRUE (EventRecorder::pumpUntil ([] { return olvane::installer::InstallerLog::find ("selfUpdate", "started").size() == 1; }, 10000));
    EXPECT_EQ (olvane::installer::InstallerLog::find ("selfUpdate", "started")[0]["version"].toString(), "1.0.25");
    // No dialog button was pressed, so the frame has to be closed by hand.
    dialog.GetFrame()->CloseDialog();
}
