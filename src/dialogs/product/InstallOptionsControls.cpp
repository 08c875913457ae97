/*
 * Keeps a set of install option controls and a settings working copy in step, for whichever dialog
 * owns both. Clicks and finished text edits change the settings first, and UpdateControls then
 * redraws the controls from them, so the settings are the one source of truth. The VST2 and
 * application folders share their code through folderFor, which bundles the editor, flag, path and
 * texts of one of them. A typed folder that does not exist takes a detour: textEditorFocusLost
 * asks whether to create it, and the owner must pass the answer to DialogResult.
 */
#include "dialogs/product/InstallOptionsControls.h"

#include "platform/SystemRoot.h"

namespace
{
    std::unique_ptr<juce::TextEditor> makeFolderEditor (const juce::String& name, juce::Rectangle<int> bounds)
    {
        auto editor = std::make_unique<juce::TextEditor> (name);
        editor->setMultiLine (false);
        editor->setReturnKeyStartsNewLine (false);
        editor->setReadOnly (false);
        editor->setScrollbarsShown (true);
        editor->setCaretVisible (true);
        editor->setPopupMenuEnabled (true);
        editor->setBounds (bounds);
        return editor;
    }

    std::unique_ptr<juce::ToggleButton> makeToggle (const juce::String& name, const juce::String& text,
                                                    juce::Rectangle<int> bounds)
    {
        auto toggle = std::make_unique<juce::ToggleButton> (name);
        toggle->setButtonText (juce::translate (text));
        toggle->setBounds (bounds);
        return toggle;
    }

    // Both choose buttons get the same component name, so they can be told apart by pointer but
    // not by name.
    std::unique_ptr<juce::TextButton> makeChooseButton (juce::Rectangle<int> bounds)
    {
        auto button = std::make_unique<juce::TextButton> ("chooseButton");
        button->setButtonText (juce::translate ("..."));
        button->setBounds (bounds);
        return button;
    }
} // namespace

InstallOptionsControls::InstallOptionsControls (juce::Component& ownerToUse, DMSettings& workingCopy,
                                                SafeMsgDialog& questionsToUse, const Layout& layout)
    : owner (ownerToUse), settings (workingCopy), questions (questionsToUse)
{
    // The controls are owned here but become children of the owner component, which has to outlive
    // this object.
    vst2Folder = makeFolderEditor ("vst2Folder", layout.vst2Folder);
    customVST2Folder = makeToggle ("bCustomVST2Folder", "Custom VST2 Folder (Windows Only)", layout.customVST2Folder);
    chooseVST2Folder = makeChooseButton (layout.chooseVST2Folder);
    exeFolder = makeFolderEditor ("exeFolder", layout.exeFolder);
    customExeFolder = makeToggle ("bCustomExeFolder", "Custom Application Folder", layout.customExeFolder);
    chooseExeFolder = makeChooseButton (layout.chooseExeFolder);
    application = makeToggle ("bInstallApplication", "Application", layout.application);
    vst = makeToggle ("bInstallVST", "VST", layout.vst);
    vst3 = makeToggle ("bInstallVST3", "VST3", layout.vst3);
    au = makeToggle ("bInstallAU", "AU (Mac Only)", layout.au);
    aax = makeToggle ("bInstallAAX", "AAX", layout.aax);
    shortcut = makeToggle ("bCreateShortCuts", "Create Application Shortcuts on the Desktop (Windows Only)", layout.shortcut);

    for (auto* editor : { vst2Folder.get(), exeFolder.get() })
    {
        editor->addListener (this);
        owner.addAndMakeVisible (editor);
    }

    // The casts give the list a single element type, since it mixes toggle buttons with text
    // buttons.
    for (juce::Button* button : { (juce::Button*) customVST2Folder.get(), (juce::Button*) chooseVST2Folder.get(),
                                  (juce::Button*) customExeFolder.get(), (juce::Button*) chooseExeFolder.get(),
                                  (juce::Button*) application.get(), (juce::Button*) vst.get(), (juce::Button*) vst3.get(),
                                  (juce::Button*) au.get(), (juce::Button*) aax.get(), (juce::Button*) shortcut.get() })
    {
        button->addListener (this);
        owner.addAndMakeVisible (button);
    }

    // Audio Units do not exist on this system: the option is shown, never offered.
    au->setEnabled (false);

    // Blocks in browseForDirectory until the user is done and reports a cancel as an empty string.
    folderChooser = [this] (const juce::String& title, const juce::File& startFolder)
    {
        juce::FileChooser chooser (title, startFolder, {}, true, false, &owner);
        return chooser.browseForDirectory() ? chooser.getResult().getFullPathName() : juce::String();
    };
}

InstallOptionsControls::~InstallOptionsControls()
{
    // Done before the editors are destroyed, so that a loss of focus during teardown cannot reach
    // textEditorFocusLost, which uses the other controls as well.
    for (auto* editor : { vst2Folder.get(), exeFolder.get() })
        editor->removeListener (this);
}

//==============================================================================
void InstallOptionsControls::UpdateControls()
{
    // The values are set without notification, so refreshing the controls does not come back as a
    // user edit.
    customVST2Folder->setToggleState (settings.UseCustomVST2Folder, juce::dontSendNotification);
    customExeFolder->setToggleState (settings.UseCustomEXEFolder, juce::dontSendNotification);
    vst2Folder->setText (settings.CustomVST2Folder, false);
    exeFolder->setText (settings.CustomEXEFolder, false);

    // At least one format stays selected, and this may change the settings, not just the display.
    // If only AAX is on and gets unticked, all five flags are false and VST3 comes on; unticking
    // VST3 as the last one brings it straight back. The shortcut option does not count as a
    // format.
    if (! (settings.InstallVST2 || settings.InstallVST3 || settings.InstallAU || settings.InstallAAX || settings.InstallApp))
        settings.InstallVST3 = true;

    au->setToggleState (settings.InstallAU, juce::dontSendNotification);
    vst3->setToggleState (settings.InstallVST3, juce::dontSendNotification);
    aax->setToggleState (settings.InstallAAX, juce::dontSendNotification);
    vst->setToggleState (settings.InstallVST2, juce::dontSendNotification);
    application->setToggleState (settings.InstallApp, juce::dontSendNotification);
    shortcut->setToggleState (settings.CreateShortcut, juce::dontSendNotification);

    vst2Folder->setEnabled (settings.UseCustomVST2Folder);
    chooseVST2Folder->setEnabled (settings.UseCustomVST2Folder);
    exeFolder->setEnabled (settings.UseCustomEXEFolder);
    chooseExeFolder->setEnabled (settings.UseCustomEXEFolder);
}

// Meant for the moment of committing: while the dialog is open, a ticked option with an empty
// folder is a normal state, because ticking comes before choosing.
void InstallOptionsControls::ClearEmptyCustomFolders (DMSettings& s)
{
    if (s.CustomVST2Folder.isEmpty())
        s.UseCustomVST2Folder = false;

    if (s.CustomEXEFolder.isEmpty())
        s.UseCustomEXEFolder = false;
}

//==============================================================================
InstallOptionsControls::Folder InstallOptionsControls::folderFor (const juce::TextEditor& editor)
{
    // Callers write useCustom and path through the returned Folder and then let UpdateControls
    // read the settings, so both members must refer to the working copy and not hold values of
    // their own.
    if (&editor == vst2Folder.get())
        return { *vst2Folder, settings.UseCustomVST2Folder, settings.CustomVST2Folder, "create_folder", "Choose VST2 Folder..." };

    return { *exeFolder, settings.UseCustomEXEFolder, settings.CustomEXEFolder, "create_folder_exe", "Choose Application Folder..." };
}

// Any id other than "create_folder" gives the application folder, so DialogResult rejects foreign
// ids before calling this.
InstallOptionsControls::Folder InstallOptionsControls::folderFor (const juce::String& questionId)
{
    return folderFor (questionId == "create_folder" ? *vst2Folder : *exeFolder);
}

void InstallOptionsControls::buttonClicked (juce::Button* button)
{
    const auto invert = [this] (bool& flag)
    {
        flag = ! flag;
        UpdateControls();
    };

    // The formats go through invert because a change to one can switch VST3 on. The shortcut flag
    // affects no other control, so it is flipped without a refresh.
    if (button == customVST2Folder.get())        toggleCustomFolder (folderFor (*vst2Folder));
    else if (button == customExeFolder.get())    toggleCustomFolder (folderFor (*exeFolder));
    else if (button == chooseVST2Folder.get())   chooseFolder (folderFor (*vst2Folder));
    else if (button == chooseExeFolder.get())    chooseFolder (folderFor (*exeFolder));
    else if (button == application.get())        invert (settings.InstallApp);
    else if (button == vst.get())                invert (settings.InstallVST2);
    else if (button == vst3.get())               invert (settings.InstallVST3);
    else if (button == au.get())                 invert (settings.InstallAU);
    else if (button == aax.get())                invert (settings.InstallAAX);
    else if (button == shortcut.get())           settings.CreateShortcut = ! settings.CreateShortcut;
}

void InstallOptionsControls::toggleCustomFolder (Folder folder)
{
    // Switching off also forgets the path, so switching on again starts with an empty, enabled
    // editor.
    folder.useCustom = ! folder.useCustom;

    if (! folder.useCustom)
        folder.path.clear();

    UpdateControls();
}

void InstallOptionsControls::chooseFolder (Folder folder)
{
    // A cancelled chooser empties the folder too: the flag stays, and an empty folder is stored
    // as "no custom folder" when the dialog commits.
    const auto chosen = BrowseForFolder (folder.chooserTitle,
                                         olvane::platform::getSpecialFolder (olvane::platform::SpecialFolder::programFiles));
    folder.editor.setText (chosen, false);
    folder.path = chosen;
    UpdateControls();
}

juce::String InstallOptionsControls::BrowseForFolder (const juce::String& title, const juce::File& startFolder)
{
    // The titles in folderFor are plain English and are translated here, once.
    const auto chosen = folderChooser != nullptr ? folderChooser (juce::translate (title), startFolder) : juce::String();

    // The absolute path test comes before the File is built, as juce::File expects a full path. A
    // cancel, a relative path and a path that is not an existing folder all end as an empty
    // string.
    if (chosen.isEmpty() || ! juce::File::isAbsolutePath (chosen))
        return {};

    const juce::File folder (chosen);
    return folder.isDirectory() ? folder.getFullPathName() : juce::String();
}

juce::File InstallOptionsControls::fileFromText (const juce::String& text)
{
    // getChildFile keeps an absolute path as it is and resolves a relative one against the
    // working folder.
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

void InstallOptionsControls::textEditorFocusLost (juce::TextEditor& editor)
{
    auto folder = folderFor (editor);
    const auto text = editor.getText().trim();

    // A relative name counts if it exists below the working folder, and it is stored as a full
    // path so that it keeps its meaning when the working folder changes.
    if (text.isNotEmpty() && fileFromText (text).isDirectory())
    {
        folder.path = fileFromText (text).getFullPathName();
        UpdateControls();
        return;
    }

    if (text.isNotEmpty() && juce::File::isAbsolutePath (text))
    {
        // The settings stay untouched until the answer arrives. For a missing "D:\Plugins" typed
        // as the VST2 folder, the question goes out as "create_folder", and that id is how
        // DialogResult finds the editor again.
        questions.AskYesNo (folder.questionId, SafeMsgDialog::questionIcon, juce::translate ("Create Folder?"),
                            juce::translate ("The folder '") + editor.getText()
                                + juce::translate ("' does not exist.  Would you like to create it?"),
                            juce::translate ("Yes"), juce::translate ("No"));
        return;
    }

    // Empty text, or a relative name that is not an existing folder, does not reach the settings:
    // UpdateControls puts the stored path back in the editor.
    editor.clear();
    UpdateControls();
}

bool InstallOptionsControls::DialogResult (const juce::String& dialogId, int result)
{
    if (dialogId != "create_folder" && dialogId != "create_folder_exe")
        return false;

    auto folder = folderFor (dialogId);

    if (result == SafeMsgDialog::yesResult)
    {
        // The question carries only an id, so the path is read from the editor again. Empty text
        // becomes an empty File, which the checks below keep from being created or stored.
        const auto text = folder.editor.getText().trim();
        const auto target = text.isNotEmpty() ? fileFromText (text) : juce::File();

        if (target != juce::File() && ! target.exists())
        {
            if (const auto made = target.createDirectory(); made.failed())
                juce::Logger::writeToLog ("Could not create the folder " + target.getFullPathName() + ": " + made.getErrorMessage());
        }

        // Tests the disk, not the result of createDirectory, so a folder that has appeared in the
        // meantime is accepted too. If creation failed, or the name belongs to an ordinary file,
        // the custom folder is switched off.
        if (target != juce::File() && target.isDirectory())
            folder.path = target.getFullPathName();
        else
            folder.useCustom = false;

        UpdateControls();
        return true;
    }

    // Any answer but yes drops the typed text and returns to the stored path. If that path is
    // empty or no longer exists, the option is switched off as well.
    folder.editor.setText (folder.path, false);

    if (folder.path.isEmpty() || ! fileFromText (folder.path).exists())
    {
        folder.useCustom = false;
        UpdateControls();
    }

    return true;
}
