// The preset manager's context menus, the questions they ask and the answers to them, and the
// file and archive entries the window root reaches through the preset service.
#include "framework/presets/PresetManager.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTCore.h"
#include "framework/presets/PresetDB.h"
#include "framework/presets/PresetFiles.h"
#include "platform/UserFiles.h"
#include "services/ZTPrefs.h"

namespace presetmanagermenus
{
/** Holds the manager's menu flag from before a menu is built until its action is done. */
struct MenuShowing
{
    // The destructor clears the flag on every way out of the scope, but it does not bring back an
    // earlier value, so of two overlapping holders the first to end would clear it for both.
    explicit MenuShowing (bool& f) : flag (f)    { flag = true; }
    ~MenuShowing()                               { flag = false; }
    bool& flag;
};

bool isPseudoCategory (const juce::String& name)
{
    // An exact, case-sensitive match. A true answer disables deletion in the category menu, stops
    // DeleteCategory and adds "Show In Original Category" to the preset menu.
    return name == PresetManager::allPresetsName || name == PresetManager::recentName
        || name == PresetManager::favoritesName;
}

bool hasItems (const juce::PopupMenu& menu)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            return true;

    return false;
}

// Deeper than any preset this framework writes, as the loader's own bound.
constexpr int treeDepth = 64;
} // namespace presetmanagermenus

//==============================================================================
int PresetManager::runMenu (const juce::PopupMenu& menu, juce::Point<int> screenPosition)
{
    // An empty menu answers 0, which matches no case in the callers' switches, so they do nothing.
    if (! presetmanagermenus::hasItems (menu))
        return 0;

    const juce::Rectangle<int> area (screenPosition.x, screenPosition.y, 0, 0);

    if (auto* gui = windowRoot())
        return gui->GetMenuRunner().Show (menu, area);

    ModalMenuRunner runner;
    return runner.Show (menu, area);
}

void PresetManager::askQuestion (const juce::String& dialogId, int icon, const juce::String& title,
                                 const juce::String& message, juce::var value)
{
    // The id chooses the branch in DialogResult and the value is what that branch works on: a
    // category name for "del_category", a preset id for "del_preset", a collection name or nothing
    // for "restore_factory". A new id needs its own branch there, or the answer has no effect.
    messageDialog.AskYesNo (dialogId, icon, title, message, {}, {}, std::move (value));
}

void PresetManager::rebuildKeepingPosition()
{
    dropList.bKeepScrollPosition = true;
    RebuildLists (GetCurrentCollectionName());
}

void PresetManager::ShowCategoryMenu (juce::Point<int> screenPosition, const juce::String& category)
{
    presetmanagermenus::MenuShowing showing (bMenuShowing);

    juce::PopupMenu menu;
    // Item ids must match the cases below; gaps, as between 1 and 3, have no effect. For one of
    // the three fixed lists the delete entry stays visible but disabled.
    menu.addItem (1, juce::translate ("Delete Category"), ! presetmanagermenus::isPseudoCategory (category));
    menu.addSeparator();
    menu.addItem (3, juce::translate ("Restore All Factory Presets"));

    switch (runMenu (menu, screenPosition))
    {
        case 1:
            askQuestion ("del_category", SafeMsgDialog::warningIcon, "Delete \"" + category + "\" category?",
                         "The \"" + category + "\" category will be deleted, including all presets.  This cannot be "
                         "undone unless the presets are factory presets!  Are you sure you want to delete this "
                         "category and its containing presets?",
                         category);
            break;

        case 3:
            askQuestion ("restore_factory", SafeMsgDialog::questionIcon, "Restore factory presets?",
                         "All factory presets will be restored. Are you sure you want to proceed?", {});
            break;

        default: break;
    }
}

void PresetManager::ShowPresetMenu (juce::Point<int> screenPosition, const PresetInfo& preset)
{
    presetmanagermenus::MenuShowing showing (bMenuShowing);

    juce::PopupMenu menu;
    menu.addItem (1, "Show File");

    if (presetmanagermenus::isPseudoCategory (GetCurrentCategoryName (false)))
        menu.addItem (2, juce::translate ("Show In Original Category"));

    menu.addItem (3, "Favorite", true, IsFavorite (preset.presetID));
    menu.addSeparator();
    menu.addItem (5, "Delete");
    menu.addSeparator();
    menu.addItem (7, "Restore Factory Preset", preset.isEditedFactoryPreset);
    menu.addItem (8, "Restore All Factory Presets From Collection '" + preset.collection + "'");
    menu.addItem (9, "Restore All From Factory");

    auto* database = PresetDB::GetShared();

    switch (runMenu (menu, screenPosition))
    {
        case 1:
        {
            // Revealing looks at the file and its folder: a disk thread's job.
            const auto file = olvane::presets::FileFromPath (preset.location);
            // The job holds its own copy of the file, as it may run after the preset reference is
            // gone.
            StartOnDisk ([file] (const DiskHook& reach) { reach (file); file.revealToUser(); }, [] (bool, bool) {}, file);
            break;
        }

        case 2:
        {
            SelectCategory (preset.category);
            const int row = FindPresetIndexByName (preset.name);
            selectListedRow (row);
            break;
        }

        case 3:
            dropList.bKeepScrollPosition = true;
            SetFavorite (preset.presetID, ! IsFavorite (preset.presetID));
            break;

        case 5:
        {
            // Asked of the disk thread; the question comes once it answered. A folder that does
            // not answer leaves the plainer wording.
            const auto ask = [this, preset] (bool factory)
            {
                // The lambda holds a copy of the preset because it may run after the menu function
                // has returned. Only the preset id goes on with the question; the deletion looks
                // the record up afresh.
                const auto message = factory
                    ? "The \"" + preset.displayName + "\" preset will be deleted.  Since this is a factory preset, you "
                      "can restore it in the future by right clicking and choosing 'Restore All Factory Presets From "
                      "Collection " + preset.collection + "'.  Are you sure you want to proceed?"
                    : "The \"" + preset.displayName + "\" preset will be deleted and cannot be undone. Are you sure you "
                      "want to delete it?";
                askQuestion ("del_preset", SafeMsgDialog::questionIcon, "Delete \"" + preset.displayName + "\" ?",
                             message, preset.presetID);
            };

            if (database == nullptr)
            {
                ask (false);
                break;
            }

            // Shared by the job and its completion, and alive until both are done with it. It
            // starts false, so a job that ends without a match leads to the plain wording.
            auto hasOriginal = std::make_shared<bool> (false);

            StartOnDisk ([hasOriginal, location = preset.location, factory = PresetDB::FactoryFolder()] (const DiskHook& reach)
                         {
                             const auto file = olvane::presets::FileFromPath (location);
                             // Both folders are passed to the hook before the two checks that look
                             // into them. Three parent steps turn /a/b/c/p into /a.
                             reach (file.getParentDirectory().getParentDirectory().getParentDirectory());
                             reach (factory);
                             *hasOriginal = PresetDB::IsFactoryPresetLocation (location)
                                            || PresetDB::HasFactoryCounterpart (factory, location);
                         },
                         [ask, hasOriginal] (bool finished, bool) { ask (finished && *hasOriginal); },
                         olvane::presets::FileFromPath (preset.location));
            break;
        }

        case 7:
            if (database != nullptr)
            {
                dropList.bKeepScrollPosition = true;
                // The ticket is made here, at the click, not when the edit runs, and the job
                // carries a copy of the record because the caller's reference may not last that
                // long. This restore asks no question first, unlike entries 8 and 9.
                database->StartEdit ([record = preset, turn = std::make_shared<PresetWriteOrder::Ticket> (seenFiles)] (PresetDB& db) mutable
                                     {
                                         db.RestoreFactoryPreset (record, turn);
                                         tellIfOthersChangeKept (*turn);
                                     });
            }
            break;

        case 8:
            askQuestion ("restore_factory", SafeMsgDialog::questionIcon, "Restore \"" + preset.collection + "\" presets?",
                         "\"" + preset.collection + "\" factory presets will be restored. Are you sure you want to proceed?",
                         preset.collection);
            break;

        case 9:
            askQuestion ("restore_factory", SafeMsgDialog::questionIcon, "Restore all factory presets?",
                         "All presets will be factory restored. Are you sure you want to proceed?", {});
            break;

        default: break;
    }
}

//==============================================================================
void PresetManager::tellIfOthersChangeKept (const PresetWriteOrder::Ticket& turn)
{
    // Not a failure: another's change found in a file stays, and the user hears why it is there.
    if (turn.LeftOthersChange())
    {
        // The edit jobs call this from the database's editor thread and capture no manager, so it
        // and what it calls must stay usable without an object.
        juce::Logger::writeToLog ("PresetManager - a preset file changed by someone else since it was seen is left as it is");
        tellStrip (othersChangeKeptMessage);
    }
}

void PresetManager::DeleteCategory (const juce::String& name)
{
    auto* database = PresetDB::GetShared();

    // The menu already disables deletion for the fixed lists, but this method can be called
    // without the menu, so it tests again. A refused request returns silently with nothing queued.
    if (database == nullptr || presetmanagermenus::isPseudoCategory (name) || FindCategoryIndex (name, false, true) < 0)
        return;

    // Read now and carried by value: the edit runs later, when the user may have moved to another
    // collection.
    const auto chosen = GetCurrentCollectionName();

    // The files go on the database's editor thread, in the turn taken now: a save clicked later
    // stands over the deletion whenever the edit runs. The lists follow its update.
    database->StartEdit ([name, chosen, turn = std::make_shared<PresetWriteOrder::Ticket> (seenFiles)] (PresetDB& db)
    {
        const int single = chosen != allCollectionsName ? db.GetCollectionIndex (chosen) : -1;

        for (int c = 0; c < db.GetNumCollections(); ++c)
        {
            // With one collection chosen, say index 2 of 4, the loop passes over 0, 1 and 3. When
            // all are shown, single is -1 and no index is passed over.
            if (single >= 0 && c != single)
                continue;

            // The index is looked up per collection, since the same name can sit at a different
            // place in each, and a collection without the category is left alone.
            const int category = db.GetCategoryIndex (c, name, false);

            if (category >= 0)
                db.DeleteCategory (c, category, turn);
        }

        tellIfOthersChangeKept (*turn);
    });
}

bool PresetManager::DeletePresetByID (const juce::String& presetID)
{
    auto* database = PresetDB::GetShared();
    PresetInfo record;

    // The caller's thread must not be held up, hence the lookup that never waits. If it does not
    // find the preset, false comes back and nothing is queued; true means the deletion was queued,
    // not that it has happened.
    if (database == nullptr || presetID.isEmpty() || ! database->FindPresetByID (presetID, record, PresetDB::Wait::never))
        return false;

    // Looked up again and deleted on the database's editor thread; the lists follow its update.
    database->StartEdit ([presetID, turn = std::make_shared<PresetWriteOrder::Ticket> (seenFiles)] (PresetDB& db)
    {
        PresetInfo found;

        // The record found earlier may be out of date by now, so only the id was carried over; a
        // preset gone in the meantime is skipped.
        if (db.FindPresetByID (presetID, found))
            db.DeletePreset (found, true, turn);

        tellIfOthersChangeKept (*turn);
    });

    return true;
}

//==============================================================================
bool PresetManager::CanCloseDialog (const juce::String& dialogId)
{
    // Closing the load question counts as cancel, so the list selection goes back to the current
    // preset. The 0 is a filler: the cancel branch does not read the value.
    if (dialogId == "load")
        return DialogResult ("load", SafeMsgDialog::cancelResult, 0);

    return true;
}

bool PresetManager::DialogResult (const juce::String& dialogId, int result, juce::var value)
{
    const bool yes = result == SafeMsgDialog::yesResult;

    if (dialogId == "load")
    {
        if (yes)
        {
            pendingLoadIndex = (int) value;
            saveWindow.ShowSaveDialog ({});
        }
        else if (result == SafeMsgDialog::noResult)
        {
            if (auto* gui = windowRoot())
                gui->ForgetChanges();

            LoadPresetAtIndex ((int) value);
        }
        else
        {
            // The row picked in the list was not loaded, so the selection is put back, found by
            // the current preset's id.
            currentPresetIndex = FindPresetIndexByID (currentPreset.presetID);
            selectListedRow (currentPresetIndex);
            RequestRescan();
        }
    }
    else if (dialogId == "del_category" && yes)
    {
        dropList.bKeepScrollPosition = true;
        DeleteCategory (value.toString());
    }
    else if (dialogId == "del_preset" && yes)
    {
        dropList.bKeepScrollPosition = true;

        // Looked up and deleted on the database's editor thread, in the turn taken now: a save
        // clicked later stands over it whenever the edit runs. The lists follow its update.
        if (auto* database = PresetDB::GetShared(); database != nullptr && value.toString().isNotEmpty())
        {
            database->StartEdit ([id = value.toString(), turn = std::make_shared<PresetWriteOrder::Ticket> (seenFiles)] (PresetDB& db)
            {
                PresetInfo record;

                if (db.FindPresetByID (id, record))
                    db.DeletePreset (record, true, turn);

                tellIfOthersChangeKept (*turn);
            });
        }
        else
        {
            RebuildLists (GetCurrentCollectionName());
        }
    }
    else if (dialogId == "restore_factory" && yes)
    {
        dropList.bKeepScrollPosition = true;

        if (auto* database = PresetDB::GetShared())
        {
            // A void value becomes an empty name, and an empty name restores everything; "Bass"
            // would restore only the collection of that name.
            const auto name = value.isVoid() ? juce::String() : value.toString();

            database->StartEdit ([name, turn = std::make_shared<PresetWriteOrder::Ticket> (seenFiles)] (PresetDB& db)
            {
                if (name.isNotEmpty())
                    db.RestoreCollectionFromFactory (name, true, turn);
                else
                    db.RestoreAllFromFactory (turn);

                tellIfOthersChangeKept (*turn);
            });
        }
    }

    return true;
}

//==============================================================================
void PresetManager::ReplaceWithPresetFileThen (const juce::String& path, std::function<void (bool loaded)> done)
{
    const auto finish = [done] (bool loaded)
    {
        if (done != nullptr)
            done (loaded);
    };

    // The sound is replaced only once the file is known to hold a preset: a damaged file must not
    // cost the user an unsaved sound.
    if (bLoading)
    {
        // This refusal is immediate: the callback runs before the function returns, so callers
        // must be ready for that.
        finish (false);
        return;
    }

    startRead (path, false, [this, path, finish] (const ReadPreset& read)
    {
        // Tested before the unanswered case, so a superseded read ends without a message.
        if (read.superseded)
        {
            finish (false);
            return;
        }

        if (! read.answered)
        {
            showLoadGivenUp (path);
            finish (false);
            return;
        }

        // bLoading is tested a second time because another load may have begun while the file was
        // being read.
        if (! read.read || bLoading)
        {
            finish (false);
            return;
        }

        const auto tree = olvane::presets::ReadValueTreeData (read.data.getData(), read.data.getSize(), presetmanagermenus::treeDepth);

        // The tree serves only as this check: loadReadPreset gets the raw read, not the tree. Data
        // that gives no valid tree or lacks a "pd" child is refused here.
        if (! tree.isValid() || ! tree.getChildWithName ("pd").isValid())
        {
            finish (false);
            return;
        }

        // The reset gives up the current sound, so the refusals above have to come before it.
        ResetToNewPreset();
        finish (loadReadPreset (read, true));
    });
}

juce::String PresetManager::GetPresetExtensionWithDot()
{
    auto* database = PresetDB::GetShared();
    // The preference holds the extension without its dot: "xyz" gives ".xyz". Without a database
    // the answer is empty, even though the preference could be read.
    return database != nullptr ? "." + ZTPrefs::getInstance()->presetFileExtension : juce::String();
}

juce::StringArray PresetManager::GetPresetFolders()
{
    auto* database = PresetDB::GetShared();

    if (database == nullptr)
        return {};

    // The user folder comes first and the factory folder second; without a database the list is
    // empty, so callers must check the size before indexing.
    return { database->GetUserPresetFolder(), PresetDB::GetFactoryPresetFolder() };
}

void PresetManager::CheckPresetZipThen (const juce::String& zipPath, std::function<void (const ZipCheck&)> then)
{
    auto* database = PresetDB::GetShared();

    if (database == nullptr)
    {
        PresetService::CheckPresetZipThen (zipPath, std::move (then));
        return;
    }

    // The archive is read whole, within a bound, and checked on the disk thread: the import
    // takes these bytes, never the file again.
    const auto file = olvane::presets::FileFromPath (zipPath);
    auto check = std::make_shared<ZipCheck>();

    StartOnDisk ([check, file, user = juce::File (database->GetUserPresetFolder()),
                  extension = ZTPrefs::getInstance()->presetFileExtension] (const DiskHook& reach)
    {
        if (file == juce::File())
            return;

        reach (file);
        auto read = olvane::platform::readUserFile (file, maxPresetZipBytes);

        if (read.status == olvane::platform::UserFileStatus::tooLarge)
        {
            // Shifting by 20 bits turns bytes into whole megabytes: 52428800 >> 20 is 50.
            check->error = "The zip file is larger than " + juce::String (maxPresetZipBytes >> 20) + " MB and cannot be imported.";
            return;
        }

        const auto contents = PresetDB::ReadZipContents (read.bytes, file.getFileName(), user, extension);
        // Contents that are accepted are not enough: the read itself must have ended as loaded
        // too.
        check->accepted = contents.accepted && read.status == olvane::platform::UserFileStatus::loaded;
        check->error = contents.error;
        check->presetCount = contents.presetCount;
        check->collectionName = contents.collectionName;

        // The bytes move into the shared block only now, after ReadZipContents has used them. A
        // refused archive is not kept.
        if (check->accepted)
            check->archive = std::make_shared<const juce::MemoryBlock> (std::move (read.bytes));
    },
    [this, check, then = std::move (then)] (bool finished, bool)
    {
        --zipWorkUnderWay;
        sendChangeMessage();

        // A job refused never filled its record: only an ended one is read.
        ZipCheck answer;

        if (finished)
            answer = *check;
        else
            answer.error = "The zip file's folder does not answer. Try again once the disk is back.";

        if (then != nullptr)
            then (answer);
    }, file);

    // The count goes up once here and down once in the completion. If either is dropped, it no
    // longer returns to zero when the work ends.
    ++zipWorkUnderWay;
    sendChangeMessage();
}

void PresetManager::ImportPresetZipThen (std::shared_ptr<const juce::MemoryBlock> archive, const juce::String& collectionName,
                                         std::function<void (const ZipImport&)> then)
{
    auto* database = PresetDB::GetShared();

    if (database == nullptr || archive == nullptr || collectionName.isEmpty())
    {
        PresetService::ImportPresetZipThen (std::move (archive), collectionName, std::move (then));
        return;
    }

    // Raised before the import starts, so an early answer cannot take the count below zero.
    ++zipWorkUnderWay;
    sendChangeMessage();

    database->StartImport (std::move (archive), collectionName, false,
                           [token = std::weak_ptr<PresetManager*> (importAnswerToken), collectionName,
                            shownWhenAsked = GetCurrentCollectionName(), then = std::move (then)] (const PresetDB::ImportAnswer& answer)
    {
        // The import may outlast the manager. Once the token is gone the answer is dropped, and
        // the caller's function is not called.
        const auto alive = token.lock();

        if (alive == nullptr)
            return;

        auto& manager = **alive;
        --manager.zipWorkUnderWay;

        // The user's choice of a collection or a folder made meanwhile stands.
        if (answer.imported && ! answer.folderLeft && manager.GetCurrentCollectionName() == shownWhenAsked)
            manager.SetCurrentCollection (collectionName);

        manager.sendChangeMessage();

        if (then != nullptr)
            then ({ answer.imported, answer.folder.getFullPathName(), answer.folderLeft });
    });
}

void PresetManager::SetCurrentPresetAfterSave (const PresetInfo& info)
{
    currentPreset = info;
    ++presetChanges;
    // The saved record becomes the current one first, and its row is then found by id, since a
    // save can change where the preset stands in the lists.
    currentPresetIndex = FindPresetIndexByID (info.presetID);
    sendChangeMessage();
}
