// The custom-folder protocol that the first-install dialog and the preferences share.
#include "SettingsDialogFixture.h"
#include "dialogs/product/DMPrefsDialog.h"
#include "dialogs/product/FirstTimeInstallDlg.h"

using namespace olvane::test;

namespace
{
    // Shows the first-install dialog with both custom folders ticked and no folder chosen for
    // either, the state from which the tests below start.
    struct CustomFolderTest : SettingsDialogTest
    {
        CustomFolderTest()
        {
            dialog = std::make_unique<FirstTimeInstallDlg> (*manager);
            dialog->Show (&main);
            // An unticked folder has its editor and choose button disabled, so both toggles are
            // clicked before a test types or chooses. The clicks toggle: one more on the same box
            // unticks it.
            click (options().GetCustomVST2Toggle());
            click (options().GetCustomExeToggle());
        }

        // The dialog was built on the manager of the base fixture, so it is destroyed before the
        // base destructor runs.
        ~CustomFolderTest() override { dialog.reset(); }

        InstallOptionsControls& options()       { return dialog->GetOptions(); }
        // The dialog's own record, not the manager's. It comes back as a reference, so each call
        // after a step reads the current state.
        const DMSettings& copy() const          { return dialog->GetWorkingCopy(); }
        SafeMsgDialog& questions()              { return dialog->GetMessageDialog(); }

        // Only builds a path under the system root. Nothing is created, so a test that needs the
        // folder to exist calls createDirectory itself.
        juce::File folder (const juce::String& name) const   { return root.systemRoot().getChildFile (name); }

        std::unique_ptr<FirstTimeInstallDlg> dialog;
    };
} // namespace

TEST_F (CustomFolderTest, AMissingAbsoluteFolderIsOfferedAndYesCreatesIt)
{
    // Two parent levels are missing as well: the assertion on "Plugins/Deep" makes sure that Yes
    // has to create the whole chain and not just "VST2".
    const auto missing = folder ("Plugins/Deep/VST2");
    ASSERT_FALSE (missing.getParentDirectory().exists());

    typeAndLeave (options().GetVST2FolderEditor(), missing.getFullPathName());

    ASSERT_TRUE (questions().IsShowing());
    EXPECT_EQ (questions().GetFrame()->GetTitle(), "Create Folder?");
    EXPECT_EQ (questions().GetFrame()->GetDialogId(), "create_folder");
    EXPECT_EQ (questions().GetMessageLabel().getText(),
               "The folder '" + missing.getFullPathName() + "' does not exist.  Would you like to create it?");
    EXPECT_TRUE (copy().CustomVST2Folder.isEmpty()) << "nothing changes before the answer";

    answer (questions(), SafeMsgDialog::yesResult);

    // Yes does three things together: it creates the folder, stores its path in the working copy
    // and leaves the path in the editor.
    EXPECT_TRUE (missing.isDirectory());
    EXPECT_EQ (copy().CustomVST2Folder, missing.getFullPathName());
    EXPECT_TRUE (copy().UseCustomVST2Folder);
    EXPECT_EQ (options().GetVST2FolderEditor().getText(), missing.getFullPathName());
}

TEST_F (CustomFolderTest, NoKeepsTheStoredFolderOrUnticksWhenThereIsNone)
{
    // The application folder, with nothing stored: No unticks it.
    typeAndLeave (options().GetExeFolderEditor(), folder ("Apps").getFullPathName());
    ASSERT_TRUE (questions().IsShowing());
    EXPECT_EQ (questions().GetFrame()->GetDialogId(), "create_folder_exe");
    answer (questions(), SafeMsgDialog::noResult);

    // No must leave the disk alone. With no earlier folder to fall back on, the toggle, the flag
    // and the editor are all cleared, so the choice never stays ticked for a refused folder.
    EXPECT_FALSE (folder ("Apps").exists());
    EXPECT_FALSE (copy().UseCustomEXEFolder);
    EXPECT_FALSE (options().GetCustomExeToggle().getToggleState());
    EXPECT_TRUE (options().GetExeFolderEditor().getText().isEmpty());

    // The VST2 folder with an existing one stored: No puts it back and keeps the choice.
    const auto stored = folder ("Stored");
    // The folder has to exist before its path is typed, otherwise the create question would come
    // up here too and nothing would be stored yet.
    ASSERT_TRUE (stored.createDirectory());
    typeAndLeave (options().GetVST2FolderEditor(), stored.getFullPathName());
    EXPECT_FALSE (questions().IsShowing()) << "an existing folder is taken without asking";
    EXPECT_EQ (copy().CustomVST2Folder, stored.getFullPathName());

    // "Elsewhere" was never created, so this raises the question again, now with "Stored" in the
    // working copy to return to.
    typeAndLeave (options().GetVST2FolderEditor(), folder ("Elsewhere").getFullPathName());
    answer (questions(), SafeMsgDialog::noResult);

    EXPECT_EQ (copy().CustomVST2Folder, stored.getFullPathName());
    EXPECT_TRUE (copy().UseCustomVST2Folder);
    EXPECT_EQ (options().GetVST2FolderEditor().getText(), stored.getFullPathName());
}

TEST_F (CustomFolderTest, ARelativeOrEmptyTextPutsTheStoredFolderBack)
{
    // A valid folder is stored first, so that putting it back can be told apart from merely
    // clearing the editor.
    const auto stored = folder ("Stored");
    ASSERT_TRUE (stored.createDirectory());
    typeAndLeave (options().GetVST2FolderEditor(), stored.getFullPathName());

    // Neither text leads to a question. The second pass also relies on the first having restored
    // the path, since both compare with the same stored folder.
    for (auto text : { "no/such/relative/folder", "" })
    {
        typeAndLeave (options().GetVST2FolderEditor(), text);

        EXPECT_FALSE (questions().IsShowing()) << text;
        EXPECT_EQ (options().GetVST2FolderEditor().getText(), stored.getFullPathName()) << text;
        EXPECT_EQ (copy().CustomVST2Folder, stored.getFullPathName()) << text;
    }
}

TEST_F (CustomFolderTest, TheChooserTakesOnlyExistingFoldersAndACancelEmptiesTheFolder)
{
    const auto chosen = folder ("Chosen");
    ASSERT_TRUE (chosen.createDirectory());
    juce::StringArray titles;
    // The chooser below captures this by reference, so assigning a new value changes what the next
    // click on a choose button receives.
    juce::String answerToGive = chosen.getFullPathName();

    // Stands in for the folder chooser, so no real one opens and the test decides the answer. It
    // also notes the title of each request.
    options().SetFolderChooser ([&] (const juce::String& title, const juce::File&)
    {
        titles.add (title);
        return answerToGive;
    });

    click (options().GetChooseVST2Button());
    EXPECT_EQ (copy().CustomVST2Folder, chosen.getFullPathName());

    // "Gone" is not on disk. A chosen path that doesn't exist is dropped, and the application
    // folder stays empty as it was.
    answerToGive = folder ("Gone").getFullPathName();
    click (options().GetChooseExeButton());
    EXPECT_TRUE (copy().CustomEXEFolder.isEmpty());

    answerToGive = {};   // cancelled
    click (options().GetChooseVST2Button());
    EXPECT_TRUE (copy().CustomVST2Folder.isEmpty());
    EXPECT_TRUE (options().GetVST2FolderEditor().getText().isEmpty());
    EXPECT_TRUE (copy().UseCustomVST2Folder) << "the choice stays until the dialog commits";

    // One title per click, in order: the refused and the cancelled choice also went through the
    // chooser exactly once.
    EXPECT_EQ (titles, juce::StringArray ({ "Choose VST2 Folder...", "Choose Application Folder...", "Choose VST2 Folder..." }));
}

TEST_F (CustomFolderTest, UntickingACustomFolderForgetsIt)
{
    const auto chosen = folder ("Chosen");
    ASSERT_TRUE (chosen.createDirectory());
    typeAndLeave (options().GetExeFolderEditor(), chosen.getFullPathName());
    ASSERT_EQ (copy().CustomEXEFolder, chosen.getFullPathName());
    // Checked while ticked, so that the disabled state expected below is a change made by the
    // untick.
    EXPECT_TRUE (options().GetExeFolderEditor().isEnabled());

    // The constructor ticked this toggle, so one click unticks it. The path must go as well as the
    // flag, and both the editor and the choose button are disabled.
    click (options().GetCustomExeToggle());

    EXPECT_FALSE (copy().UseCustomEXEFolder);
    EXPECT_TRUE (copy().CustomEXEFolder.isEmpty());
    EXPECT_FALSE (options().GetExeFolderEditor().isEnabled());
    EXPECT_FALSE (options().GetChooseExeButton().isEnabled());
}
