/*
 * Builds the page's controls once, in the constructor; RefreshControls then fills them from the
 * preferences and the preset database. Clicks arrive in buttonClicked and typed folder names in
 * labelTextChanged. Browse, Set Default and an acceptable typed path all meet in useFolder, which
 * hands the path to the database and lets the answer decide what the label shows. Label and toggle
 * updates made by the code pass dontSendNotification, so they do not come back as if the user had
 * made them.
 */
#include "framework/plugin/GeneralPrefs.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTCore.h"
#include "framework/plugin/ZTSoundManager.h"
#include "framework/presets/PresetDB.h"
#include "platform/DesktopOpener.h"
#include "services/ZTPrefs.h"
#include "store/ZTInternet.h"

namespace generalprefs
{
template <typename Control>
Control& place (juce::Component& page, std::unique_ptr<Control>& control, std::unique_ptr<Control> made,
                juce::Rectangle<int> bounds, juce::Button::Listener* listener)
{
    // The page's member takes ownership first; addAndMakeVisible keeps just a pointer to the
    // control.
    control = std::move (made);
    page.addAndMakeVisible (*control);
    control->setBounds (bounds);

    // Decided at compile time: the listener is a button listener, so for a control that is no
    // button this call would not compile.
    if constexpr (std::is_base_of_v<juce::Button, Control>)
        control->addListener (listener);

    return *control;
}

// The name becomes the component's name and the text its caption. Without a text the name serves
// as both, as for "Show Log Folder".
template <typename Button>
std::unique_ptr<Button> button (const juce::String& name, const juce::String& text = {})
{
    auto made = std::make_unique<Button> (text.isEmpty() ? name : text);
    made->setName (name);
    return made;
}

/** Whether a folder is the factory preset folder or lies inside it (letter case ignored, as the
    preset database compares). */
bool isInFactoryFolder (const juce::File& folder)
{
    const auto factory = juce::File (PresetDB::GetFactoryPresetFolder());
    const auto wanted = folder.getFullPathName();
    const auto factoryPath = factory.getFullPathName();
    // The separator keeps siblings apart: with the factory folder at /Lib/Factory,
    // /Lib/Factory/Bass lies inside it, while /Lib/Factory2 shares the prefix and does not.
    return wanted.equalsIgnoreCase (factoryPath)
        || wanted.startsWithIgnoreCase (factoryPath + juce::File::getSeparatorString());
}
} // namespace generalprefs

GeneralPrefs::GeneralPrefs (ZTCore& instanceCore, const PrefsSeams& panelSeams)
    : core (instanceCore), seams (panelSeams)
{
    using namespace generalprefs;

    presetGroup = std::make_unique<juce::GroupComponent> ("Preset Group", "Preset Folder:");
    presetGroup->setTextLabelPosition (juce::Justification::centredLeft);
    addAndMakeVisible (*presetGroup);
    presetGroup->setBounds (16, 120, 432, 120);

    place (*this, addUndo, button<juce::ToggleButton> ("Add Undo On Mouse Edits Of Controls", "Add Undo For Control Changes With the Mouse"),
           { 16, 8, 400, 24 }, this);
    place (*this, clearCache, button<juce::TextButton> ("Clear Cache", "Clear Cache Files"), { 23, 263, 136, 24 }, this);
    place (*this, logFile, button<juce::ToggleButton> ("Log File", "Create A Log File For Usage"), { 16, 41, 216, 24 }, this);
    place (*this, showLogFolder, button<juce::TextButton> ("Show Log Folder"), { 239, 41, 120, 24 }, this);

    presetFolder = std::make_unique<juce::Label> ("Preset Folder Edit", currentFolder());
    StyleLabel (*presetFolder, juce::Justification::centredLeft);
    // A single or double click opens the editor. The last false means that losing focus keeps the
    // typed text, so clicking elsewhere commits it through labelTextChanged.
    presetFolder->setEditable (true, true, false);
    presetFolder->setColour (juce::Label::outlineColourId, juce::Colour (0xFF948A8A));
    presetFolder->setColour (juce::TextEditor::textColourId, juce::Colour (0xFFFFFFFF));
    presetFolder->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    presetFolder->addListener (this);
    addAndMakeVisible (*presetFolder);
    presetFolder->setBounds (32, 144, 400, 24);

    place (*this, chooseFolder, button<juce::TextButton> ("Choose Folder", "Browse..."), { 40, 192, 136, 24 }, this);
    place (*this, setDefaultFolder, button<juce::TextButton> ("Set Default Preset Folder", "Set Default"), { 184, 192, 136, 24 }, this);
    place (*this, loadLastPreset, button<juce::ToggleButton> ("Load Last Preset", "Load Last Preset On Startup (Standalone Only)"),
           { 16, 74, 400, 24 }, this);

    setSize (pageWidth, pageHeight);
    // Must stay behind the creation of the controls, since it dereferences them without a null
    // check.
    RefreshControls();
}

GeneralPrefs::~GeneralPrefs()
{
    presetFolder->removeListener (this);
}

void GeneralPrefs::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

bool GeneralPrefs::isStandalone() const
{
    // A seam that is set answers instead of the real check.
    return seams.isStandalone != nullptr ? seams.isStandalone() : ZTComponent::IsStandalone();
}

juce::String GeneralPrefs::currentFolder()
{
    // Without a preset database (a window without presets) the default folder is what would be used.
    auto* db = PresetDB::GetShared();
    // A missing database and an empty stored folder end the same way, with the default folder.
    const auto folder = db != nullptr ? db->GetUserPresetFolder() : juce::String();
    return folder.isNotEmpty() ? folder : PresetDB::GetDefaultUserPresetFolder();
}

//==============================================================================
void GeneralPrefs::RefreshControls()
{
    const auto* options = ZTPrefs::GetInterfaceOptions();

    logFile->setToggleState (options->loggingOn, juce::dontSendNotification);
    // The button follows the logging option, here and again when the log toggle is clicked.
    showLogFolder->setEnabled (options->loggingOn);
    presetFolder->setText (currentFolder(), juce::dontSendNotification);
    loadLastPreset->setToggleState (options->loadLastPresetStandalone, juce::dontSendNotification);
    addUndo->setToggleState (options->addUndoForControls, juce::dontSendNotification);

    // Hidden rather than left out, so the code above can set its state in a plug-in too.
    if (! isStandalone())
        loadLastPreset->setVisible (false);
}

// The sender is recognised by its pointer. A toggle button has already flipped when it reports the
// click, so getToggleState gives the new value.
void GeneralPrefs::buttonClicked (juce::Button* button)
{
    auto* options = ZTPrefs::GetInterfaceOptions();

    if (button == addUndo.get())
        options->addUndoForControls = button->getToggleState();
    else if (button == logFile.get())
    {
        ZTPrefs::getInstance()->SetLogging (button->getToggleState(), true);
        // Reads the option back after SetLogging instead of using the button's state, so the
        // folder button follows what the preferences hold.
        showLogFolder->setEnabled (options->loggingOn);
    }
    else if (button == showLogFolder.get())
    {
        // The local logFile hides the toggle button of that name. A default-constructed file means
        // there is no log to reveal, and the click does nothing.
        if (const auto logFile = ZTPrefs::getInstance()->GetLogFile(); logFile != juce::File())
            olvane::platform::revealFile (logFile);
    }
    else if (button == loadLastPreset.get())
        options->loadLastPresetStandalone = button->getToggleState();
    else if (button == clearCache.get())
        clearCaches();
    else if (button == chooseFolder.get())
    {
        const auto path = ChoosePresetFolder();

        // An empty path means the chooser was cancelled: the folder in use and the label stay as
        // they are.
        if (path.isNotEmpty())
            useFolder (path, false);
    }
    else if (button == setDefaultFolder.get())
    {
        useFolder (PresetDB::GetDefaultUserPresetFolder(), false);
    }
}

void GeneralPrefs::useFolder (const juce::String& path, bool create)
{
    auto* db = PresetDB::GetShared();

    if (db == nullptr)
    {
        // With no database to ask, the label goes back to the current folder before the message
        // appears; this also replaces a text the user has just typed.
        presetFolder->setText (currentFolder(), juce::dontSendNotification);
        showInvalidFolder();
        return;
    }

    // The folder is looked at off the message thread; the page says so until it answered. A
    // folder chosen after this one drops this answer.
    presetFolder->setText (path + checkingSuffix, juce::dontSendNotification);

    // The answer may come after the page was closed, so the callback holds a SafePointer, which
    // turns null when the page is deleted, and not a bare `this`.
    db->StartUserPresetFolder (path, create, [page = juce::Component::SafePointer<GeneralPrefs> (this)] (bool accepted)
    {
        if (page == nullptr)
            return;

        // Asks for the folder in use instead of showing `path`: after a refusal the label returns
        // to the earlier folder, with the checking suffix gone in both cases.
        page->presetFolder->setText (currentFolder(), juce::dontSendNotification);

        if (! accepted)
            page->showInvalidFolder();
    });
}

void GeneralPrefs::clearCaches()
{
    ZTPrefs::getInstance()->DeleteLogFiles();
    ZTInternet::getInstance()->ResetAndRestart (true);

    // A sound manager of another type, or none, fails the cast and the thumbnail step is skipped.
    if (auto* sounds = dynamic_cast<ZTSoundManager*> (core.GetSoundManager()))
        sounds->ClearThumbnailCache();

    if (auto* gui = core.GetGuiManager())
        gui->ShowMessageDialog ("delCacheFiles", "Cleared Cache!", "Your cached files have been cleared.", 3, false, {}, false, {});
}

juce::String GeneralPrefs::ChoosePresetFolder()
{
    auto* gui = core.GetGuiManager();
    const auto start = juce::File (currentFolder());
    const juce::String title ("Choose Preset Folder...");

    // The flag is set and cleared around the chooser through the same pointer. A return added
    // between the two calls would leave it set.
    if (gui != nullptr)
        gui->SetFileDialogOpen (true);

    // Stays empty when the chooser is cancelled, which becomes the empty string at the end.
    std::optional<juce::File> chosen;

    if (seams.chooseFolder != nullptr)
        chosen = seams.chooseFolder (title, start);
    else
    {
        juce::FileChooser chooser (title, start, {});

        if (chooser.browseForDirectory())
            chosen = chooser.getResult();
    }

    if (gui != nullptr)
        gui->SetFileDialogOpen (false);

    // Whether it is a folder is asked of the disk with the switch, off the message thread.
    return chosen.has_value() && *chosen != juce::File() ? chosen->getFullPathName() : juce::String();
}

//==============================================================================
void GeneralPrefs::labelTextChanged (juce::Label* label)
{
    // Trimmed, so blanks around a pasted path do not become part of the folder's name.
    if (label == presetFolder.get())
        useTypedFolder (label->getText().trim());
}

void GeneralPrefs::useTypedFolder (const juce::String& text)
{
    // A relative text would resolve against whatever the current folder happens to be, and a
    // folder inside the factory presets would be refused anyway: neither may create anything.
    if (juce::File::isAbsolutePath (text) && ! generalprefs::isInFactoryFolder (juce::File (text)))
    {
        // A typed folder may not exist yet, so this route passes true for create; the two buttons
        // pass false.
        useFolder (text, true);
        return;
    }

    // The label still holds the refused text, for instance "Presets/Mine" or nothing at all, and
    // is put back before the message.
    presetFolder->setText (currentFolder(), juce::dontSendNotification);
    showInvalidFolder();
}

void GeneralPrefs::editorShown (juce::Label*, juce::TextEditor& editor)
{
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xFFFFFFFF));
}

// Just shows the message. The reverting it speaks of is the caller's work: each one resets the
// label first. Without a GUI manager nothing is shown.
void GeneralPrefs::showInvalidFolder()
{
    if (auto* gui = core.GetGuiManager())
        gui->ShowMessageDialog ("invalid_folder", "Unable To Set Folder!",
                                "Selected folder was not allowed. Reverting to previous folder.", 3, false, {}, false, {});
}
