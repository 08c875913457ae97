/*
 * Checks the dialog that asks for install options before the first queued work may start. The
 * manager holds the work back until Continue stores the options; Cancel and the frame's close
 * button empty the queue and leave the record unchanged. The tests set the manager's record, show
 * the dialog, click its controls and then compare the working copy, the stored record, the queue
 * size and driverRuns, which counts the starts. The record has to be set before Show, because that
 * is when the dialog takes its options over.
 */
#include "SettingsDialogFixture.h"
#include "dialogs/product/FirstTimeInstallDlg.h"
#include "services/SettingsFile.h"
#include "services/SystemHelpers.h"

using namespace olvane::test;

namespace
{
    struct FirstInstallTest : SettingsDialogTest
    {
        FirstInstallTest()
        {
            dialog = std::make_unique<FirstTimeInstallDlg> (*manager);
            // The manager gets a plain pointer to the dialog, which the fixture owns. The
            // destructor has to withdraw it again.
            manager->SetFirstInstallOptionsHost (dialog.get());
        }

        ~FirstInstallTest() override
        {
            // Withdrawn before the dialog is destroyed, so the manager is never left with a
            // pointer to a dead host.
            manager->SetFirstInstallOptionsHost (nullptr);
            dialog.reset();
        }

        InstallOptionsControls& options()    { return dialog->GetOptions(); }

        // The hosting dialog may be null, so it is tested before its content is.
        bool isShown() const
        {
            return dialog->GetHostingDialog() != nullptr && dialog->GetHostingDialog()->IsContentAttached();
        }

        std::unique_ptr<FirstTimeInstallDlg> dialog;
    };
} // namespace

TEST_F (FirstInstallTest, ShowsItselfWithTheManagersOptionsAndAUOff)
{
    auto record = manager->GetSettingsCopy();
    // AU is set to true on purpose: the toggle must come up off and disabled whatever the record
    // says. VST3 isn't touched and shows its default, which is on.
    record.InstallAU = true;
    record.InstallAAX = false;
    record.CreateShortcut = false;
    manager->SetSettings (record);

    dialog->Show (&main);

    ASSERT_TRUE (isShown());
    EXPECT_EQ (dialog->GetHostingDialog()->GetTitle(), "Choose Options");
    EXPECT_EQ (dialog->GetHostingDialog()->GetDialogId(), "choose_install_options");
    EXPECT_EQ (dialog->getBounds().getWidth(), 520);
    EXPECT_EQ (dialog->getBounds().getHeight(), 400);

    EXPECT_FALSE (options().GetAUToggle().isEnabled());
    EXPECT_FALSE (options().GetAUToggle().getToggleState());
    EXPECT_FALSE (options().GetAAXToggle().getToggleState());
    EXPECT_TRUE (options().GetVST3Toggle().getToggleState());
    EXPECT_FALSE (options().GetShortcutToggle().getToggleState());
    EXPECT_FALSE (options().GetVST2FolderEditor().isEnabled());
    EXPECT_FALSE (options().GetChooseExeButton().isEnabled());

    saveScreenshot ("first-install-options.png");
}

TEST_F (FirstInstallTest, AtLeastOneFormatStaysChosenWithVST3AsTheFallback)
{
    struct Case
    {
        const char* what;
        bool app, vst2, vst3, aax;
        // A pointer to the getter of the toggle to click, so each row can name its own control and
        // the loop can call it on the current dialog.
        juce::ToggleButton& (InstallOptionsControls::*untick)();
        bool vst3After;
    };

    // Unticking the last format turns VST3 on. In the first row VST3 is itself the last one, so
    // the click leaves it ticked. In the fourth row AAX is still chosen after VST goes, so VST3
    // stays off.
    const Case cases[] = {
        { "VST3 alone, unticked", false, false, true, false, &InstallOptionsControls::GetVST3Toggle, true },
        { "AAX alone, unticked", false, false, false, true, &InstallOptionsControls::GetAAXToggle, true },
        { "the application alone, unticked", true, false, false, false, &InstallOptionsControls::GetApplicationToggle, true },
        { "VST alone with AAX left", false, true, false, true, &InstallOptionsControls::GetVSTToggle, false },
    };

    for (const auto& c : cases)
    {
        auto record = manager->GetSettingsCopy();
        record.InstallApp = c.app;
        record.InstallVST2 = c.vst2;
        record.InstallVST3 = c.vst3;
        record.InstallAAX = c.aax;
        manager->SetSettings (record);
        // The dialog is not closed between rows, so the test depends on Show reading the new
        // record even when it is already up.
        dialog->Show (&main);

        click ((options().*c.untick)());

        // The record and the toggle are both checked, as the fallback has to reach the one that is
        // stored and the one the user sees.
        EXPECT_EQ (dialog->GetWorkingCopy().InstallVST3, c.vst3After) << c.what;
        EXPECT_EQ (options().GetVST3Toggle().getToggleState(), c.vst3After) << c.what;
    }

    // AU cannot be chosen: its toggle takes no clicks.
    click (options().GetAUToggle());
    EXPECT_FALSE (dialog->GetWorkingCopy().InstallAU);
}

TEST_F (FirstInstallTest, ContinueStoresTheOptionsAndStartsTheQueuedWork)
{
    // Without queued work there would be nothing to hold back, and driverRuns could not tell a
    // delayed start from none.
    queueProduct();
    auto record = manager->GetSettingsCopy();
    record.InstallAU = true;
    manager->SetSettings (record);

    // The manager holds the work back and asks through its host (with no window on this desktop
    // the host has nothing to show over; the application's host is its main window).
    manager->ShowFirstInstallOptionsIfNeeded();
    EXPECT_EQ (driverRuns, 0);
    dialog->Show (&main);

    click (options().GetShortcutToggle());
    click (options().GetCustomVST2Toggle());     // ticked, but no folder chosen
    click (options().GetAAXToggle());
    click (dialog->GetContinueButton());

    // The shortcut and AAX were unticked by the clicks. AU and the custom VST2 folder are turned
    // off by the commit itself, the latter because no path was given.
    const auto stored = manager->GetSettingsCopy();
    EXPECT_TRUE (stored.ShowedFirstInstallOptionsDialog);
    EXPECT_FALSE (stored.CreateShortcut);
    EXPECT_FALSE (stored.InstallAAX);
    EXPECT_FALSE (stored.InstallAU);
    EXPECT_FALSE (stored.UseCustomVST2Folder);
    EXPECT_EQ (driverRuns, 1);

    // On disk as the dialog closes, with the manager still alive: a program killed now keeps them.
    DMSettings onDisk;
    ASSERT_TRUE (LoadSettingsFile (onDisk, GetSettingsFile (GetAppDataBaseFolder())));
    EXPECT_TRUE (onDisk.ShowedFirstInstallOptionsDialog);
    EXPECT_FALSE (onDisk.CreateShortcut);
    EXPECT_FALSE (onDisk.InstallAAX);
    EXPECT_TRUE (onDisk.InstallVST3);
    EXPECT_EQ (manager->GetInstallQueueSize(), 1);
    EXPECT_FALSE (isShown());

    // Chosen once: later work starts without asking.
    manager->ShowFirstInstallOptionsIfNeeded();
    // The count goes from 1 to 2 with no further click, because the stored flag says that the
    // options were already shown.
    EXPECT_EQ (driverRuns, 2);
}

TEST_F (FirstInstallTest, CancelAndTheCloseButtonDropTheQueuedWorkAndKeepTheRecord)
{
    const std::function<juce::Button& (FirstTimeInstallDlg&)> closers[] = {
        [] (FirstTimeInstallDlg& d) -> juce::Button& { return d.GetCancelButton(); },
        [] (FirstTimeInstallDlg& d) -> juce::Button& { return d.GetHostingDialog()->GetCloseButton(); },
    };

    for (const auto& closer : closers)
    {
        // Queued again in each pass, since the closer before it emptied the queue.
        queueProduct();
        dialog->Show (&main);
        // Changes the working copy only. The record must still have CreateShortcut on after the
        // close, which shows that the edit was dropped.
        click (options().GetShortcutToggle());

        click (closer (*dialog));

        EXPECT_EQ (manager->GetInstallQueueSize(), 0);
        EXPECT_FALSE (isShown());
        EXPECT_EQ (driverRuns, 0);
        EXPECT_FALSE (manager->GetSettingsCopy().ShowedFirstInstallOptionsDialog);
        EXPECT_TRUE (manager->GetSettingsCopy().CreateShortcut);
    }
}

TEST_F (FirstInstallTest, AContinueOnceDoesNotTurnALaterCancelIntoAStart)
{
    queueProduct();
    dialog->Show (&main);
    click (dialog->GetContinueButton());
    EXPECT_EQ (driverRuns, 1);

    // Shown again (the record was reset meanwhile): this Cancel must drop the work.
    manager->SetSettings (DMSettings());
    dialog->Show (&main);
    click (dialog->GetCancelButton());

    // Still 1: the earlier Continue must not be remembered by the dialog, or closing it here would
    // start the work a second time.
    EXPECT_EQ (driverRuns, 1);
    EXPECT_EQ (manager->GetInstallQueueSize(), 0);
}
