#pragma once

#include "dialogs/SafeMsgDialog.h"
#include "services/DMSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The install options that the first-install dialog and the preferences edit alike: the five
    format toggles (AU shown but never available), the desktop-shortcut toggle, and the custom VST2
    and application folders with their choose buttons.

    The controls are children of the owning dialog and edit the dialog's working copy of the
    settings record; the owner places them through a Layout. At least one format stays chosen: with
    none, VST3 is ticked again.

    The folder protocol: a folder editor that loses the focus with an absolute path to a missing
    folder asks "Create Folder?" through the owner's message dialog ("create_folder" for VST2,
    "create_folder_exe" for the application folder); the owner hands the answer to
    DialogResult. An existing folder is taken; anything else puts the stored folder back.

    Message thread only.
*/
class InstallOptionsControls : private juce::Button::Listener,
                               private juce::TextEditor::Listener
{
public:
    /** Where the controls go in the owner. */
    struct Layout
    {
        juce::Rectangle<int> vst2Folder, customVST2Folder, chooseVST2Folder,
                             exeFolder, customExeFolder, chooseExeFolder,
                             application, vst, vst3, au, aax, shortcut;
    };

    /** Asks the user for a folder: the title and the folder to start in; returns the chosen path,
        or empty when the chooser was cancelled. */
    using FolderChooser = std::function<juce::String (const juce::String& title, const juce::File& startFolder)>;

    InstallOptionsControls (juce::Component& owner, DMSettings& workingCopy, SafeMsgDialog& questions, const Layout&);
    ~InstallOptionsControls() override;

    /** Puts the working copy into the controls, ticking VST3 when no format is chosen. */
    void UpdateControls();

    /** The answer to a create-folder question; false for a question that is not one of ours. */
    bool DialogResult (const juce::String& dialogId, int result);

    /** Runs the folder chooser: the chosen path when it names an existing folder, else empty. */
    juce::String BrowseForFolder (const juce::String& title, const juce::File& startFolder);

    /** Replaces the native folder chooser, which would block a run without a desktop. */
    void SetFolderChooser (FolderChooser chooser)       { folderChooser = std::move (chooser); }

    /** A custom-folder flag with an empty folder means the standard folder: stored off. */
    static void ClearEmptyCustomFolders (DMSettings& settings);

    juce::TextEditor& GetVST2FolderEditor() noexcept        { return *vst2Folder; }
    juce::TextEditor& GetExeFolderEditor() noexcept         { return *exeFolder; }
    juce::ToggleButton& GetCustomVST2Toggle() noexcept      { return *customVST2Folder; }
    juce::ToggleButton& GetCustomExeToggle() noexcept       { return *customExeFolder; }
    juce::TextButton& GetChooseVST2Button() noexcept        { return *chooseVST2Folder; }
    juce::TextButton& GetChooseExeButton() noexcept         { return *chooseExeFolder; }
    juce::ToggleButton& GetApplicationToggle() noexcept     { return *application; }
    juce::ToggleButton& GetVSTToggle() noexcept             { return *vst; }
    juce::ToggleButton& GetVST3Toggle() noexcept            { return *vst3; }
    juce::ToggleButton& GetAUToggle() noexcept              { return *au; }
    juce::ToggleButton& GetAAXToggle() noexcept             { return *aax; }
    juce::ToggleButton& GetShortcutToggle() noexcept        { return *shortcut; }

private:
    /** One custom folder: its editor, the settings fields it stands for and its question. */
    struct Folder
    {
        juce::TextEditor& editor;
        bool& useCustom;
        juce::String& path;
        juce::String questionId, chooserTitle;
    };

    Folder folderFor (const juce::TextEditor&);
    Folder folderFor (const juce::String& questionId);
    void buttonClicked (juce::Button*) override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void toggleCustomFolder (Folder);
    void chooseFolder (Folder);
    static juce::File fileFromText (const juce::String& text);

    juce::Component& owner;
    DMSettings& settings;
    SafeMsgDialog& questions;
    FolderChooser folderChooser;

    std::unique_ptr<juce::TextEditor> vst2Folder;
    std::unique_ptr<juce::ToggleButton> customVST2Folder;
    std::unique_ptr<juce::TextButton> chooseVST2Folder;
    std::unique_ptr<juce::TextEditor> exeFolder;
    std::unique_ptr<juce::ToggleButton> customExeFolder;
    std::unique_ptr<juce::TextButton> chooseExeFolder;
    std::unique_ptr<juce::ToggleButton> application, vst, vst3, au, aax, shortcut;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallOptionsControls)
};
