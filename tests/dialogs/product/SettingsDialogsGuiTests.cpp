// The settings dialogs over a real window: the products manager shows the first-install options
// over the desktop's first window, and a folder editor loses the keyboard focus as a window
// delivers it. Needs a display with a window manager (the "gui" tests); without one they skip.
#include "SettingsDialogFixture.h"
#include "WindowManagerCheck.h"
#include "dialogs/product/DMPrefsDialog.h"
#include "dialogs/product/FirstTimeInstallDlg.h"

using namespace olvane::test;

namespace
{
    struct SettingsDialogsInAWindow : SettingsDialogTest
    {
        // A skip returns from SetUp before the host gets a window, and the test body is not run.
        // TearDown still is, but removeFromDesktop does nothing for a component that is not on the
        // desktop.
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

        // Keeps asking until the window has become active, because grabFocus only requests it and
        // the editor cannot hold the keyboard focus before that. False means the wait ended
        // without it.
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

        void saveWindowShot (const juce::String& name)
        {
            const auto shot = host.createComponentSnapshot (host.getLocalBounds());
            EXPECT_TRUE (savePng (shot, juce::File (OLVANE_TEST_OUTPUT_DIR).getChildFile ("screenshots/" + name)));
        }
    };
} // namespace

TEST_F (SettingsDialogsInAWindow, TheManagerAsksOverTheMainWindowAndContinueStartsTheWork)
{
    FirstTimeInstallDlg dialog (*manager);
    // The manager holds this pointer while the dialog is a local, so it is cleared again at the
    // end of the test.
    manager->SetFirstInstallOptionsHost (&dialog);
    queueProduct();

    manager->ShowFirstInstallOptionsIfNeeded();

    ASSERT_NE (dialog.GetHostingDialog(), nullptr);
    EXPECT_TRUE (dialog.GetHostingDialog()->IsContentAttached());
    EXPECT_EQ (dialog.GetHostingDialog()->GetHost(), &host);
    // The queued product waits: showing the options has started no driver run, and the click on
    // Continue below brings the count to 1.
    EXPECT_EQ (driverRuns, 0);
    EventRecorder::pump (100);
    saveWindowShot ("first-install-options-real.png");

    click (dialog.GetContinueButton());

    EXPECT_EQ (driverRuns, 1);
    EXPECT_TRUE (manager->GetSettingsCopy().ShowedFirstInstallOptionsDialog);
    manager->SetFirstInstallOptionsHost (nullptr);
}

TEST_F (SettingsDialogsInAWindow, LeavingAFolderEditorAsksToCreateTheFolder)
{
    DMPrefsDialog dialog (*manager, *client);
    dialog.Show (&main);
    click (dialog.GetOptions().GetCustomExeToggle());
    EventRecorder::pump (100);
    saveWindowShot ("preferences-real.png");

    auto& editor = dialog.GetOptions().GetExeFolderEditor();
    const auto missing = root.systemRoot().getChildFile ("My Apps");
    ASSERT_TRUE (focus (editor)) << "the window never got the keyboard focus";
    editor.setText (missing.getFullPathName(), true);
    // Moving the real focus makes the window deliver the loss to the editor, whereas the fixture's
    // typeAndLeave calls focusLost by hand.
    ASSERT_TRUE (focus (dialog.GetCloseButton()));

    // The result of the wait is not looked at; the assertion after it stops the test, since answer
    // needs a dialog that is showing.
    EventRecorder::pumpUntil ([&] { return dialog.GetMessageDialog().IsShowing(); }, 2000);
    ASSERT_TRUE (dialog.GetMessageDialog().IsShowing());
    answer (dialog.GetMessageDialog(), SafeMsgDialog::yesResult);

    EXPECT_TRUE (missing.isDirectory());
    click (dialog.GetCloseButton());
    EXPECT_EQ (manager->GetSettingsCopy().CustomEXEFolder, missing.getFullPathName());
    EXPECT_TRUE (manager->GetSettingsCopy().UseCustomEXEFolder);
}
