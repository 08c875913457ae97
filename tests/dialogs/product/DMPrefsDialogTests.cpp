/*
 * Checks that the preferences dialog edits a copy of the settings and hands it to the manager only
 * on closing, when it is also written to disk and announced. Each test shows the dialog over the
 * fixture's main component, clicks its real buttons and then reads the manager's record, the
 * settings file, the log folder or the list of opened addresses. The remaining tests cover
 * clearing the cache, revealing the log file and following a sign-in made while the dialog is
 * open. Show has to come before any use of the hosting dialog, and the dialog is destroyed before
 * the fixture it was built on.
 */
#include "SettingsDialogFixture.h"
#include "dialogs/product/DMPrefsDialog.h"
#include "services/SettingsFile.h"
#include "services/SystemHelpers.h"

using namespace olvane::test;

namespace
{
    struct PrefsTest : SettingsDialogTest
    {
        PrefsTest()
        {
            dialog = std::make_unique<DMPrefsDialog> (*manager, *client);
        }

        ~PrefsTest() override { dialog.reset(); }

        // The hosting dialog may be null, so that is tested first. A dialog that has been closed
        // counts as not shown once its content is detached.
        bool isShown() const
        {
            return dialog->GetHostingDialog() != nullptr && dialog->GetHostingDialog()->IsContentAttached();
        }

        std::unique_ptr<DMPrefsDialog> dialog;
    };
} // namespace

TEST_F (PrefsTest, EveryCloseStoresTheOptionsAndAnnouncesThem)
{
    // Functions rather than button references, because the hosting dialog's close button is looked
    // up only after Show has run in each pass.
    const std::function<juce::Button& (DMPrefsDialog&)> closers[] = {
        [] (DMPrefsDialog& d) -> juce::Button& { return d.GetCloseButton(); },
        [] (DMPrefsDialog& d) -> juce::Button& { return d.GetHostingDialog()->GetCloseButton(); },
    };

    for (const auto& closer : closers)
    {
        // Set anew for each closer, since the previous close has already stored both flags as
        // false and the second pass would prove nothing.
        auto record = manager->GetSettingsCopy();
        record.InstallAU = true;
        record.UseCustomEXEFolder = true;   // with no folder: means the standard one
        manager->SetSettings (record);
        // Drops events recorded up to here, so that the one awaited below can only come from this
        // pass.
        managerEvents.clear();

        dialog->Show (&main);
        ASSERT_TRUE (isShown());
        EXPECT_EQ (dialog->GetHostingDialog()->GetTitle(), "Preferences");
        EXPECT_EQ (dialog->GetHostingDialog()->GetDialogId(), "preferences");

        click (closer (*dialog));

        EXPECT_FALSE (isShown());
        EXPECT_TRUE (managerEvents.waitFor ("PM_PREFERENCES_UPDATED"));
        // Both flags went in as true. Closing without a single edit is enough to turn them off: AU
        // cannot be chosen, and a custom folder needs a path.
        EXPECT_FALSE (manager->GetSettingsCopy().InstallAU);
        EXPECT_FALSE (manager->GetSettingsCopy().UseCustomEXEFolder);
    }
}

TEST_F (PrefsTest, EditsReachTheManagerOnlyWhenTheDialogCloses)
{
    dialog->Show (&main);
    EXPECT_EQ (dialog->getWidth(), 490);
    EXPECT_EQ (dialog->getHeight(), 565);
    EXPECT_EQ (dialog->GetEmailEditor().findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff31353a));
    EXPECT_FALSE (dialog->GetOptions().GetAUToggle().isEnabled());
    saveScreenshot ("preferences.png");

    // Both options start ticked, so each click unticks one in the dialog. The manager still
    // reports true until the close button is clicked.
    click (dialog->GetHighlightedToggle());
    click (dialog->GetOptions().GetVSTToggle());
    EXPECT_TRUE (manager->GetSettingsCopy().ShowHighlitedProducts);
    EXPECT_TRUE (manager->GetSettingsCopy().InstallVST2);

    click (dialog->GetCloseButton());

    EXPECT_FALSE (manager->GetSettingsCopy().ShowHighlitedProducts);
    EXPECT_FALSE (manager->GetSettingsCopy().InstallVST2);

    // On disk as the dialog closes, with the manager still alive: a program killed now keeps them.
    DMSettings onDisk;
    // Loaded into a separate record straight from the file, so the values cannot come from the
    // manager's memory.
    ASSERT_TRUE (LoadSettingsFile (onDisk, GetSettingsFile (GetAppDataBaseFolder())));
    EXPECT_FALSE (onDisk.ShowHighlitedProducts);
    EXPECT_FALSE (onDisk.InstallVST2);
}

TEST_F (PrefsTest, ClearCacheFilesRemovesTheCacheAndTheLogs)
{
    const auto cache = catalog().GetCacheFolder();
    const auto logs = ZTPrefs::getInstance()->GetLogFolder();
    // An empty File here would make the paths below point somewhere other than the cache, so the
    // test stops first.
    ASSERT_NE (cache, juce::File());
    // File::create also makes the missing "Images" folder, whose removal is checked after the
    // click.
    ASSERT_TRUE (cache.getChildFile ("Images/1.png").create());
    ASSERT_TRUE (logs.getChildFile ("old.log").create());

    dialog->Show (&main);
    click (dialog->GetClearCacheButton());

    // The catalog writes its file anew from memory: the rest of the folder is gone.
    EXPECT_FALSE (cache.getChildFile ("Images").exists());
    EXPECT_FALSE (logs.getChildFile ("old.log").exists());
    ASSERT_TRUE (dialog->GetMessageDialog().IsShowing());
    EXPECT_EQ (dialog->GetMessageDialog().GetFrame()->GetTitle(), "Cached Files Cleared!");
    EXPECT_EQ (dialog->GetMessageDialog().GetFrame()->GetDialogId(), "cache_cleared");
    EXPECT_EQ (dialog->GetMessageDialog().GetMessageLabel().getText(),
               "Your cached files, images and product database have been cleared!");
}

TEST_F (PrefsTest, ShowLogFolderRevealsTheProgramsLogFileOnly)
{
    dialog->Show (&main);
    auto& prefs = *ZTPrefs::getInstance();

    // The test's capturing logger stands in for the program's: no log file to show.
    prefs.SetLogging (true, false);
    click (dialog->GetShowLogFolderButton());
    EXPECT_TRUE (opened().isEmpty());

    // Someone else's file logger is not the program's log either.
    juce::TemporaryFile otherFile;
    juce::FileLogger other (otherFile.getFile(), "test log");
    // Kept so that the fixture's logger can be put back. The local file logger must not be the
    // current one when it is destroyed at the end of the test.
    auto* previous = juce::Logger::getCurrentLogger();
    juce::Logger::setCurrentLogger (&other);
    click (dialog->GetShowLogFolderButton());
    EXPECT_TRUE (opened().isEmpty());

    // The program's own log, once no one else's logger stands in its place.
    juce::Logger::setCurrentLogger (nullptr);
    prefs.SetLogging (true, false);
    const auto logFile = prefs.GetLogFile();
    ASSERT_TRUE (logFile.existsAsFile());
    EXPECT_TRUE (logFile.isAChildOf (prefs.GetLogFolder()));
    click (dialog->GetShowLogFolderButton());
    // Logging is switched off before the earlier logger returns, and the log is read only after
    // that.
    prefs.SetLogging (false, false);
    juce::Logger::setCurrentLogger (previous);

    EXPECT_TRUE (logFile.loadFileAsString().contains ("Show log was clicked and the log file is: " + logFile.getFullPathName()));
    // The two earlier clicks added nothing, so the list holds exactly one entry: the log file
    // itself, not its folder.
    EXPECT_EQ (opened(), juce::StringArray (logFile.getFullPathName()));
}

TEST_F (PrefsTest, TheAccountButtonsAndASignInMadeMeanwhile)
{
    dialog->Show (&main);
    EXPECT_TRUE (dialog->GetEmailEditor().getText().isEmpty());

    click (dialog->GetViewAccountButton());
    EXPECT_EQ (opened(), juce::StringArray (client->getServerUrl() + "/my/settings/profile"));

    click (dialog->GetUpdateLoginButton());
    EXPECT_EQ (loginWindowShows.load(), 1);

    // The sign-in happens outside the dialog, which is already open with an empty email. The
    // dialog has to pick it up without being shown again, within two seconds.
    logIn();
    EventRecorder::pumpUntil ([this] { return dialog->GetEmailEditor().getText().isNotEmpty(); }, 2000);
    EXPECT_EQ (dialog->GetEmailEditor().getText(), StoreServerFixture::demoEmail);
}
