// The window root's preset and file actions: a blank preset, preset files and collection
// archives from outside, program changes, the dirty flag and the answers of the window's dialogs.
#include "framework/component/GuiManager.h"

#include "framework/component/ControlMappingService.h"
#include "framework/component/ModuleLink.h"
#include "framework/component/PluginShell.h"
#include "framework/component/PresetService.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTCore.h"
#include "catalog/Catalog.h"
#include "dialogs/SafeMsgDialog.h"
#include "services/ZTPrefs.h"
#include "store/ZTInternet.h"

namespace guimanagerpresetactions
{
ZTPrefsOptions* options()
{
    return ZTPrefs::GetUserCount() > 0 ? ZTPrefs::GetInterfaceOptions() : nullptr;
}

/** An extension with its dot, as juce::File gives it, whether it was registered with one or not. */
juce::String withDot (const juce::String& extension)
{
    return extension.startsWithChar ('.') ? extension : "." + extension;
}

bool isModuleExtension (const juce::StringArray& registered, const juce::String& extension)
{
    if (extension.isEmpty())
        return false;

    for (const auto& e : registered)
        if (withDot (e).equalsIgnoreCase (extension))
            return true;

    return false;
}

/** The module reads the text as zero-terminated UTF-8 during the call only. */
void sendText (ModuleLink& module, int event, double value, const juce::String& text)
{
    juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    module.SendEvent (event, value, bytes.getData());
}

/** A dropped preset file replaces the sound once read and checked off the message thread; a
    file from outside the library is then offered a place in it. */
void replaceWithDroppedFile (GuiManager& gui, const juce::String& path, bool forgetChanges,
                             std::function<void()> orElse = {})
{
    auto* presets = gui.GetPresetService();

    if (presets == nullptr)
        return;

    // Read and checked off the message thread; the sound is replaced once the file is known to
    // hold a preset. A damaged file leaves the sound, and with it the dirty flag, as it was.
    presets->ReplaceWithPresetFileThen (path, [safe = juce::Component::SafePointer<GuiManager> (&gui), path, forgetChanges,
                                               orElse = std::move (orElse)] (bool loaded)
    {
        if (safe == nullptr || safe->GetPresetService() == nullptr)
            return;

        if (! loaded)
        {
            if (orElse != nullptr)
                orElse();

            return;
        }

        if (forgetChanges)
            safe->ForgetChanges();

        const auto folders = safe->GetPresetService()->GetPresetFolders();
        const auto userFolder = folders[0], factoryFolder = folders[1];

        // A preset from elsewhere is offered a place in the library.
        if (userFolder.isNotEmpty() && factoryFolder.isNotEmpty()
            && ! path.containsIgnoreCase (userFolder) && ! path.containsIgnoreCase (factoryFolder))
            safe->GetPresetService()->ShowSaveDialog();
    });
}

/** A dropped preset file: with asking on, a changed sound, or one that is the edited copy of a
    factory preset (the disk's to say), is asked about first; otherwise the file replaces it once
    read. orElse runs when the file was read and not loaded (a damaged one). */
void loadDroppedPresetFile (GuiManager& gui, const juce::String& path, bool asking,
                            std::function<void (const juce::String&)> ask, std::function<void()> orElse)
{
    auto* presets = gui.GetPresetService();

    if (presets == nullptr)
        return;

    if (! asking)
    {
        replaceWithDroppedFile (gui, path, false, std::move (orElse));
        return;
    }

    if (gui.IsDirty())
    {
        ask (path);
        return;
    }

    presets->HasFactoryOriginalThen ([safe = juce::Component::SafePointer<GuiManager> (&gui), path, ask = std::move (ask),
                                      orElse = std::move (orElse)] (bool hasOriginal) mutable
    {
        if (safe == nullptr || safe->GetPresetService() == nullptr)
            return;

        if (hasOriginal)
            ask (path);
        else
            replaceWithDroppedFile (*safe, path, false, std::move (orElse));
    });
}

} // namespace guimanagerpresetactions

//==============================================================================
void GuiManager::ForgetChanges()
{
    ignoreNextUndoChange = false;
    clearDirtyFlag();
}

void GuiManager::clearDirtyFlag()
{
    if (std::exchange (dirty, false))
        RefreshToolbar();
}

void GuiManager::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &undoManager)
        return;

    // A cleared history is a new or loaded sound, not a change of it. The message of a blank
    // preset's cleared history is swallowed only while nothing was done since: a change made
    // before it was delivered comes in the same message, and counts.
    ignoreNextUndoChange = false;

    if (! undoManager.canUndo() && ! undoManager.canRedo())
        return;

    const bool wasDirty = dirty;
    MarkDirty();

    // Undo and redo change what the toolbar offers even while the flag stays set.
    if (wasDirty)
        RefreshToolbar();
}

bool GuiManager::askingToSave() const
{
    auto* o = guimanagerpresetactions::options();
    return o != nullptr && o->askToSave && shell != nullptr && shell->GetWindowMessageDialog() != nullptr;
}

void GuiManager::askToSave (const juce::String& dialogId, const juce::var& value)
{
    shell->GetWindowMessageDialog()->AskYesNoCancel (dialogId, TRANS ("Save Your Changes?"),
                                                     TRANS ("Would you like to save your changes before proceeding?"),
                                                     {}, {}, {}, value);
}

void GuiManager::showWarning (const juce::String& dialogId, const juce::String& title, const juce::String& text)
{
    ShowMessageDialog (dialogId, title, text, SafeMsgDialog::warningIcon, false, {}, false, {});
}

void GuiManager::ShowRefreshMessage (const juce::String& title, const juce::String& text)
{
    ShowMessageDialog ("refresh", title, text, SafeMsgDialog::informationIcon, false, {}, false, "OK");
}

//==============================================================================
void GuiManager::NewPreset (bool force)
{
    if (dirty && ! force && askingToSave())
    {
        askToSave ("newDoc", {});
        return;
    }

    if (presets != nullptr)
        presets->StartNewPreset();

    ignoreNextUndoChange = true;
    clearDirtyFlag();
}

bool GuiManager::OnLoadFile (const juce::String& path)
{
    juce::Logger::writeToLog ("GuiManager::OnLoadFile -> " + path);

    if (presets == nullptr)
        return false;

    const auto extension = presets->GetPresetExtensionWithDot();

    if (extension.isEmpty() || juce::File::createFileWithoutCheckingPath (path).getFileExtension() != extension)
        return false;

    guimanagerpresetactions::loadDroppedPresetFile (*this, path, askingToSave(),
                           [this] (const juce::String& file) { askToSave ("droppedPresetFile", file); }, {});
    return true;
}

void GuiManager::openCommandLinePreset()
{
    juce::StringArray arguments;

    if (commandLineSource)
        arguments = commandLineSource();
    else if (auto* app = juce::JUCEApplicationBase::getInstance())
        arguments = app->getCommandLineParameterArray();

    if (arguments.isEmpty() || presets == nullptr)
        return;

    // A relative path is not taken: a command line handed over by a second copy was typed in
    // another folder. Anything else that names no file (an option such as "-user") is no preset:
    // the disk thread finds no file to read, and nothing changes.
    const auto path = arguments[0].removeCharacters ("\"");

    if (! juce::File::isAbsolutePath (path))
        return;

    // Checked before the sound is replaced: a damaged file keeps the sound the user has.
    presets->ReplaceWithPresetFileThen (path, [safe = juce::Component::SafePointer<GuiManager> (this), path] (bool loaded)
    {
        if (safe == nullptr || safe->presets == nullptr || ! loaded)
            return;

        // A preset from outside the user's library is offered a place in it.
        const auto userFolder = safe->presets->GetPresetFolders()[0];

        if (userFolder.isNotEmpty() && ! path.contains (userFolder))
            safe->presets->ShowSaveDialog();
    });
}

void GuiManager::restoreLastSession()
{
    auto* options = ZTPrefs::GetInterfaceOptions();
    const auto path = options->lastPresetLoadedForStandalone;

    if (path.isEmpty())
        return;

    // The command line's preset file, served just before, is still being applied: the file the
    // user opened wins, and the last session stays remembered for the next start.
    if (presets != nullptr && presets->IsLoading())
        return;

    const juce::File file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();

    // Gone or damaged: forgotten, and the window starts clean.
    const auto forget = [this, options]
    {
        options->lastPresetLoadedForStandalone.clear();
        presetClean = false;
        ignoreNextUndoChange = false;
        clearDirtyFlag();
    };

    if (presets == nullptr || file == juce::File())
    {
        forget();
        return;
    }

    // Whether the file is there, and what it holds, is the disk's to say on the preset service's
    // disk thread: the window paints and answers meanwhile, and the preset comes once read. The
    // module hears that the state it is given is the last session's.
    presets->SetLoadingHostState (true);
    juce::Component::SafePointer<GuiManager> self (this);
    lastSessionUnanswered = true;

    presets->LoadPresetFileThen (file, [self, file, forget] (bool loaded, bool answered)
    {
        if (self == nullptr)
            return;

        auto& gui = *self;

        if (gui.presets != nullptr)
            gui.presets->SetLoadingHostState (false);

        gui.lastSessionUnanswered = ! answered;

        // A folder that did not answer keeps the last session remembered for the next start:
        // nothing was learnt about the file.
        if (! answered)
        {
            juce::Logger::writeToLog ("GuiManager - the last session's preset was given up: its folder does not answer");
            return;
        }

        // The user chose another preset before the disk answered: that one wins.
        if (! loaded && gui.presets != nullptr && gui.presets->IsLoading())
            return;

        // Only a load that took the file names it as the current preset.
        if (! loaded || gui.presets == nullptr || gui.presets->GetCurrentPreset().location != file.getFullPathName())
        {
            juce::Logger::writeToLog ("GuiManager - the last session's preset is gone or damaged; it is forgotten");
            forget();
            return;
        }

        juce::Logger::writeToLog ("GuiManager - the last session's preset was restored: " + file.getFullPathName());
        auto* options = ZTPrefs::GetInterfaceOptions();
        const bool sessionSound = file == ZTInternet::getInstance()->GetCatalog().GetCacheFolder().getChildFile ("LastSession.preset");

        // The last session's own modified sound comes back modified.
        if (sessionSound)
        {
            // The load finishes later and would take the sound for clean.
            gui.ignoreNextUndoChange = false;
            gui.keepDirtyOnPresetChange = gui.presets->IsLoading();
            gui.presetClean = false;
            gui.dirty = true;
        }

        // A preset file names itself: the loaded file's own record is the current preset (the
        // record kept beside the path may be older, after a kill). The cache's file of a changed
        // sound shows the preset it came from, named by the record written with it at the quit;
        // a record that was never saved leaves the loaded file's own.
        if (sessionSound && (options->lastPreset.location.isNotEmpty() || options->lastPreset.name.isNotEmpty()))
            gui.presets->SetCurrentPreset (options->lastPreset);

        gui.RefreshToolbar();
    });
}

void GuiManager::HandleProgramChange (int program, bool deferred)
{
    auto* o = guimanagerpresetactions::options();

    if ((o != nullptr && ! o->programChangesChangePresets) || presets == nullptr)
        return;

    const int count = presets->GetNumPresetsInCategory();

    if (count <= 0)
        return;

    if (deferred)
    {
        RequestProgramChange (program);
        triggerAsyncUpdate();
        return;
    }

    pendingProgramIndex = program;
    const int index = program % count;

    if (dirty && askingToSave())
    {
        askToSave ("programChangeSwitchDirty", index);
        return;
    }

    if (index >= 0 && index < count)
        presets->LoadProgram (index);
}

//==============================================================================
bool GuiManager::isInterestedInFileDrag (const juce::StringArray& files)
{
    const auto presetExtension = presets != nullptr ? presets->GetPresetExtensionWithDot() : juce::String();

    for (const auto& path : files)
    {
        const auto extension = juce::File::createFileWithoutCheckingPath (path).getFileExtension();

        if ((presetExtension.isNotEmpty() && extension == presetExtension) || extension == ".zip"
            || guimanagerpresetactions::isModuleExtension (moduleFileExtensions, extension))
            return true;
    }

    return false;
}

void GuiManager::filesDropped (const juce::StringArray& files, int, int)
{
    juce::Logger::writeToLog (juce::String (files.size()) + " file(s) dropped.");
    const auto presetExtension = presets != nullptr ? presets->GetPresetExtensionWithDot() : juce::String();

    for (int i = 0; i < files.size(); ++i)
    {
        const auto& path = files[i];
        juce::Logger::writeToLog ("Dropped file #" + juce::String (i + 1) + ": " + path);
        const auto extension = juce::File::createFileWithoutCheckingPath (path).getFileExtension();

        if (presetExtension.isNotEmpty() && extension.equalsIgnoreCase (presetExtension))
        {
            // Handed on as OnLoadFile takes it; a file found damaged once read goes on to the
            // rest of the drop.
            if (presets != nullptr && juce::File::createFileWithoutCheckingPath (path).getFileExtension() == presetExtension)
            {
                juce::StringArray rest;

                for (int j = i + 1; j < files.size(); ++j)
                    rest.add (files[j]);

                juce::Logger::writeToLog ("GuiManager::OnLoadFile -> " + path);
                guimanagerpresetactions::loadDroppedPresetFile (*this, path, askingToSave(),
                    [this] (const juce::String& file) { askToSave ("droppedPresetFile", file); },
                    [safe = juce::Component::SafePointer<GuiManager> (this), rest]
                    {
                        if (safe != nullptr && ! rest.isEmpty())
                            safe->filesDropped (rest, 0, 0);
                    });
                return;
            }
        }
        else if (extension.equalsIgnoreCase (".zip") && presets != nullptr)
        {
            juce::StringArray rest;

            for (int j = i + 1; j < files.size(); ++j)
                rest.add (files[j]);

            // Read and checked off the message thread: the archive may sit on a folder that does
            // not answer. What is imported is the bytes checked here, whatever the file holds later.
            presets->CheckPresetZipThen (path, [safe = juce::Component::SafePointer<GuiManager> (this), path, rest]
                                               (const PresetService::ZipCheck& check)
            {
                if (safe == nullptr)
                    return;

                // A refused archive is told, and the rest of the drop goes on.
                if (! check.accepted)
                {
                    safe->showZipRefused (path, check.error);
                }
                else
                {
                    // Asked about now, or once the archives before it were answered and imported.
                    safe->droppedZipsWaiting.push_back ({ path, check.collectionName, check.presetCount, check.archive });

                    if (! safe->zipTurnTaken)
                        safe->askAboutNextDroppedZip();
                }

                if (! rest.isEmpty())
                    safe->filesDropped (rest, 0, 0);
            });
            return;
        }

        if (guimanagerpresetactions::isModuleExtension (moduleFileExtensions, extension))
        {
            if (auto* m = core.GetModule())
            {
                guimanagerpresetactions::sendText (*m, moduleFileEvent, 0.0, path);
                return;
            }
        }
    }
}

void GuiManager::showZipRefused (const juce::String& path, const juce::String& error)
{
    // Each refused archive of a drop is named, and one refused while the last one's warning
    // still shows is added to it rather than taking its place.
    auto text = juce::File::createFileWithoutCheckingPath (path).getFileName() + ": " + error;
    auto* dialog = shell != nullptr ? shell->GetWindowMessageDialog() : nullptr;

    if (dialog != nullptr && dialog->IsShowing() && dialog->GetFrame() != nullptr
        && dialog->GetFrame()->GetDialogId() == "wrongZipFile")
        text = dialog->GetMessageLabel().getText() + "\n\n" + text;

    showWarning ("wrongZipFile", TRANS ("Unable to import presets!"), text);
}

void GuiManager::askAboutNextDroppedZip()
{
    zipTurnTaken = ! droppedZipsWaiting.empty();

    if (! zipTurnTaken)
        return;

    const auto zip = std::move (droppedZipsWaiting.front());
    droppedZipsWaiting.pop_front();
    droppedZipPath = zip.path;
    droppedZipArchive = zip.archive;
    const auto title = juce::String ("Import Preset Collection?");
    const auto text = "Import this collection of " + juce::String (zip.presetCount) + " presets?";

    if (auto* input = shell != nullptr ? shell->GetWindowTextInputDialog() : nullptr)
        input->AskForText ("importPresetName", SafeMsgDialog::questionIcon, title, text, zip.name, zip.name, "Import");
    else
        ShowTextInputDialog ("importPresetName", SafeMsgDialog::questionIcon, title, text, zip.name, zip.name);
}

//==============================================================================
void GuiManager::DialogAnswered (const juce::String& dialogId, bool affirmative, const juce::String& valueText)
{
    DialogResult (dialogId, affirmative ? SafeMsgDialog::yesResult : SafeMsgDialog::noResult, valueText);
}

void GuiManager::TextEntered (const juce::String& dialogId, bool confirmed, const juce::String& text)
{
    DialogResult (dialogId, confirmed ? SafeMsgDialog::okResult : SafeMsgDialog::cancelResult, {}, text);
}

bool GuiManager::DialogResult (const juce::String& dialogId, int button, const juce::var& value,
                               const juce::String& typedText)
{
    const bool yes = button == SafeMsgDialog::yesResult;
    const bool no = button == SafeMsgDialog::noResult;
    const bool ok = button == SafeMsgDialog::okResult;

    if (dialogId == "refresh")
    {
        if (ZTInternet::getReferenceCount() > 0)
            ZTInternet::getInstance()->RequestUserProducts (juce::Component::SafePointer<juce::Component> (this));
    }
    else if (dialogId == "newDoc")
    {
        if (yes && presets != nullptr)
        {
            presets->ShowSaveDialog();
        }
        else if (no)
        {
            if (presets != nullptr)
                presets->StartNewPreset();

            ignoreNextUndoChange = true;
            clearDirtyFlag();
        }
    }
    else if (dialogId == "quitSave")
    {
        if (yes && presets != nullptr)
            presets->ShowSaveDialog();
        else if (no && ZTComponent::IsStandalone())
            RequestQuit();
    }
    else if (dialogId == "droppedPresetFile")
    {
        if (yes && presets != nullptr)
        {
            presets->ShowSaveDialog();
        }
        else if (no && presets != nullptr)
        {
            guimanagerpresetactions::replaceWithDroppedFile (*this, value.toString(), true);
        }
    }
    else if (dialogId == "mpeWarning")
    {
        auto* dialog = shell != nullptr ? shell->GetWindowMessageDialog() : nullptr;

        if (auto* o = guimanagerpresetactions::options(); o != nullptr && dialog != nullptr)
            o->displayMPEWarning = ! dialog->GetToggleState();
    }
    else if (dialogId == "programChangeSwitchDirty")
    {
        if (yes && presets != nullptr)
        {
            presets->ShowSaveDialog();
        }
        else if (no && presets != nullptr)
        {
            presets->StartNewPreset();
            ForgetChanges();
            presets->LoadProgram ((int) value);
        }
    }
    else if (dialogId == "unlearnall")
    {
        if (yes)
        {
            if (auto* mapping = core.GetControlMapping())
            {
                // Every removal of the unlearning is undone together, as one step.
                undoManager.beginNewTransaction (TRANS ("Unlearn MIDI"));
                mapping->UnlearnAll();
            }
        }
    }
    else if (dialogId == "askToUpdate")
    {
        auto* store = ZTInternet::getReferenceCount() > 0 ? ZTInternet::getInstance() : nullptr;

        if (yes)
        {
            if (shell != nullptr)
                shell->OpenNewerFrameworkDownloadPage();

            if (store != nullptr)
                store->GetCatalog().DownloadNeededProducts (false);
        }

        // Whatever the answer, these builds are not asked about again.
        if (auto* o = guimanagerpresetactions::options(); o != nullptr && store != nullptr)
        {
            ProductRecord plugin, installer;
            o->lastPluginBuildNumWeAskedAbout = store->GetCatalog().GetPluginItem (plugin).compatibleBuild;
            o->lastInstallerBuildWeAskedAbout = store->GetCatalog().GetSoftwareItem (installer).revisionNumberOnServer;
        }
    }
    else if (dialogId == "importPresetName")
    {
        // The archive checked at the drop, taken now: a later drop does not change this import.
        auto archive = std::exchange (droppedZipArchive, {});

        if (ok && presets != nullptr)
        {
            // A name made only of characters no folder name can hold is no name: the import
            // refuses it and the user learns why.
            const auto name = juce::File::createLegalFileName (typedText);

            presets->ImportPresetZipThen (std::move (archive), name, [safe = juce::Component::SafePointer<GuiManager> (this), name]
                                                                    (const PresetService::ZipImport& import)
            {
                if (safe == nullptr)
                    return;

                if (! import.imported)
                    safe->showWarning ("errorImporting", TRANS ("Presets Were Not Imported From Zip File!"),
                                       TRANS ("There was a problem importing the presets from the zip file. Ensure they are in "
                                              "the correct folder structure!"));
                else if (import.folderLeft)
                    safe->ShowMessageDialog ("importedElsewhere", TRANS ("Presets Imported Into The Previous Preset Folder"),
                                             "The preset folder was changed while \"" + name + "\" was being imported. Its presets were "
                                             "put in " + import.folder + ", in the preset folder in use when the import was started. "
                                             "Choose that preset folder again to use them.",
                                             SafeMsgDialog::informationIcon, false, {}, false, "OK");

                safe->askAboutNextDroppedZip();
            });
        }
        else
        {
            askAboutNextDroppedZip();
        }
    }
    else if (dialogId == "ModuleQuestion")
    {
        if (auto* m = core.GetModule())
            guimanagerpresetactions::sendText (*m, moduleQuestionEvent, yes || ok ? 1.0 : 0.0, value.toString());
    }
    else if (dialogId == "ModuleText")
    {
        if (ok)
            if (auto* m = core.GetModule())
                guimanagerpresetactions::sendText (*m, moduleTextEvent, 0.0, typedText);
    }

    return true;
}
