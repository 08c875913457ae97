#pragma once

#include "framework/presets/PresetCollection.h"
#include "framework/presets/PresetDiskWorker.h"
#include "framework/presets/PresetWriteOrder.h"
#include "framework/presets/RecentPreset.h"
#include "platform/SerialWorker.h"
#include "services/PresetInfo.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace olvane::catalog { class ZipUnpacker; }
class PresetDiskWorker;
class PresetDiskCalls;

/** The catalogue of every preset file on disk, one per process, shared by every preset manager.

    Each collection is a three-level tree (collection, category, preset). The scanner thread,
    "Preset Scanner", brings the trees in line with the factory and the user preset folders; the
    database keeps them between runs in one ".presetdb" file per collection, and the favourites
    and recent presets in "Favorites-And-Recents.xml" in the user preset folder. Changes are
    announced with "pdb_update_everything" and "pdb_update_recent", delivered on the message
    thread.

    Threads and locks:
    - `lock` guards `collections` (the records and every tree in them), `favoritePresets`,
      `recentPresets`, `userPresetFolder` and `foldersToScan`. Every look-up, every change and
      the snapshot that Save writes take it; it is re-entrant, so an operation may call another.
      It is never held while a file is read or written: the scanner reads a preset file off the
      lock and then applies the node in one locked step, and Save writes the bytes it took under
      the lock. Events are sent after it is released.
    - `scanStateLock` guards `scannerBusy`, `rescanRequested` and `scannerStarted`, which decide
      whether a request starts the thread or asks the running one for another pass.
    - No lock is held over a disk call. Two Saves (scanner, saver and message thread) may write
      at once: each snapshot takes its turn under `lock`, and a write whose file already took a
      later turn is dropped (PresetWriteOrder), so an earlier snapshot never lands over a later
      one. Save must not be called with `lock` held (its disk calls are waited for).
    - A load given up on (the listing of the user preset folder, a collection file, the
      favourites file) leaves files the database never read: `collectionFilesUnlisted`,
      `unreadCollectionFiles` and `favouritesUnread` (under `lock`) keep every write and deletion
      of the database off them, so a read given up on is never the basis of a write. A missing
      file may still be written. The scanner reads them again at the end of each run; a read that
      answers merges what it read with what the user changed meanwhile and lifts the bar in the
      same locked step. A switch of the user preset folder is a start: in one locked step the
      folder changes, the trees and lists are emptied and every file of the new folder is barred
      (`folderGeneration` counts the switches, so a read or a save begun before one is dropped).
    - Other copies of this code (another process, another library copy in this process) write
      the same folder from their own memory: every write of a collection or the favourites file
      takes the folder's file lock (FolderWriteLock) on its disk thread, reads the file, and
      merges when another copy wrote it since this database last read or wrote it
      (`favouritesOnDisk`, `collectionsOnDisk`), so no copy's changes replace another's. The
      lock is taken before the write's turn (PresetWriteOrder::ReplaceInTurnLocked), in tries
      bounded by lockWaitMs; a write whose lock stays elsewhere writes nothing, ends its disk
      call in time (the folder is not stalled: other calls there go on) and is tried again on
      the "Preset Saver" thread with the lists and trees as they are then, until the lock is
      taken or the database ends.
    - A new recent preset and a favourite are saved on the "Preset Saver" thread, so neither a
      load nor a click waits for the disk or another copy's lock; `pendingSaveLock` guards what
      is queued for it (the kinds of file to save, and the favourites snapshots of a click,
      `pendingFavouriteWrites`, each bound for the folder it was taken in) and the worker that
      runs it, made at the first such save (a database that never saves starts no thread). The destructor marks
      the database ending (`ending`), which bounds the disk calls of a save still queued, waits
      for the saves, then ends the worker, never killing its thread. Lists and collection files
      it could not write by then (another copy kept the lock, the folder was held) are kept
      beside the preferences (keepUnwrittenLists); the next start's scanner merges them into the
      folder's files and its trees (landKeptLists).
    - `favouritesOnDisk` (under `lock`) is what the favourites file held when it was last read
      or written: a reload keeps the file's lists plus the user's changes since (the lists in
      memory against it), so a favourite set during a scan pass is never lost.
    - StartWithUserFolder leaves the stored folder's check and first read to the scanner thread
      (`storedFolderPending`, under `lock`), whose disk calls wait for a slow or hung folder until
      it answers or the database ends; until then every file of it is barred as after a switch,
      and the message thread never waits for it.
    - The window's edits (StartEdit) run on the "Preset Editor" thread, one at a time; they take
      `lock` as any edit does, and race the scanner and the message thread's look-ups as the
      edits always did.
    - The window's look-ups (Wait::never) and its favourite clicks answer from memory: a record
      is completed by the file checks that answered before (`checkedOnDisk`), and the checks not
      yet asked run on `checkCalls`, one lane per folder (a check of a factory file never waits
      behind a call held in the user folder). Their answers come back on the message thread;
      they are dropped when the files changed since they were asked (`checksStale`, raised
      before every "pdb_update_everything" of a change), and "pdb_update_everything" is sent
      when they change a record already given. `checkedOnDisk`, `checksUnderWay`, `checksSeen`
      and `checkCalls` belong to the message thread.
    - A folder chosen in the preferences (StartUserPresetFolder) is looked at through
      `checkCalls`, in the lane of its own place; the switch itself is made on the message
      thread once it answered, unless another folder was asked for since (`folderRequests`,
      message thread), and the new folder is read on the "Preset Editor" thread.
    - The message thread calls everything else (construction, Load, AddUser, the folder setting,
      the favourites and recents, the edits, deletions and restores);
      the scanner thread runs run() and what it calls. The extension and the excluded folder names
      are fixed at construction.
    - The edits read and change the trees under `lock` but check and delete files and send
      events after releasing it; a tree may change in between, so they find their nodes again by
      reference. Their disk steps get copies (paths) and hand back answers the edit applies on
      its own thread once the step returned. An edit whose disk step is abandoned reports
      failure and changes in the trees only what the disk already did (the node of a file it
      deleted); a deletion given up on never begins afterwards (PresetWriteOrder), so the files
      and the trees stay in step.
      The restores first ask a running scanner to stop and wait up to 10 s for it; one that
      does not stop in time goes on beside them, both changing the trees only under `lock`.
    - Every disk call of the database (listing, look-up, read, write, deletion, folder creation)
      runs through onDisk on a disk thread (PresetDiskWorker), never on the calling thread: the
      scanner's on its own, any other thread's on one lent from `idleDiskWorkers`. The scanner's
      call is abandoned when it goes on past the grace period after a stop request; any other
      thread's after the disk timeout, or after the grace period once the database is ending;
      while such a call has not ended, the other threads' calls that reach its folder (the user
      or the factory preset folder, or the path it named outside them) give up at once, and
      calls elsewhere go on (stalledFolders).
      So a stalled folder (a network mount) holds neither the scanner, nor the message thread's
      save at close, nor the destructor. A call that is abandoned gives the fallback (no list,
      no file, the stored location, a refused edit) and its job goes on alone, touching only what
      it owns; a job that writes or deletes after it was abandoned is refused (PresetWriteOrder).
      A new disk call goes through onDisk. Outside it stays the archive an import reads (the
      caller's stream or dropped file). IsFactoryPresetLocation, HasFactoryCounterpart,
      GetFactoryCounterpartPath and IsSavablePresetPath touch the disk on the calling thread:
      only disk jobs call them (the preset manager's and the save window's run on the manager's
      disk thread, within its bound).
    - A write that its Save abandoned never replaces its file afterwards, and one that was
      already replacing it cannot be overtaken by a later write of that file, from this database
      or another one of the process (PresetWriteOrder).
    - The scanner is never killed: the destructor asks it to stop and waits for it, and it looks
      for the request before every folder and file; its disk calls are bounded as said above, so
      the pass ends and the database closes.
    - The window's zip import (StartImport) runs on the "Preset Editor" thread with the bytes the
      drop's check read (ReadZipContents, on a disk thread), so the message thread waits neither
      for the archive, the disk nor the scanner; its answer is posted to the message thread, and
      the import stops between entries once the database is ending. A download's pack runs
      there too: the download thread hands it to the message thread, which only starts the
      edit, and waits for its end with the archive (ImportOnEditorThread). An import
      stops a running scanner and waits for it before it changes a folder;
      one that does not stop in time makes the import give up untouched. It reads the archive
      itself and hands each disk step copies of the bytes; a step given up on ends the import,
      and no later step of it begins (one ticket of PresetWriteOrder for the whole import).
      A user import takes the user preset folder and its generation when it is asked for, and
      unpacks there; it lists its collection, in the same locked step as it compares the
      generation, only when the user did not switch folders meanwhile.
    - The shared instance and its user count belong to the message thread. The destructor
      withdraws the catalog's import hook first; a hand-over still on its way finds no database.
*/
class PresetDB : public juce::Thread,
                 public juce::ActionBroadcaster
{
public:
    /** How a look-up completes a record's file checks: forDisk waits for them (a disk thread's
        look-up; bounded), never answers at once from memory (the window's, message thread): the
        checks answered before are used, the others are started and, once they answer and change
        a record, "pdb_update_everything" is sent. */
    enum class Wait { forDisk, never };

    /** Takes the preset file extension from the preferences; reads no file, starts no thread. */
    PresetDB();

    /** Asks the scanner to stop and waits for its pass and the queued saves to end; a disk call
        that does not end within the grace period is abandoned, so the wait is bounded. */
    ~PresetDB() override;

    /** The one database of the process, or null. */
    static std::atomic<PresetDB*> instance;
    static PresetDB* GetInstance() noexcept   { return instance.load(); }

    //==============================================================================
    /** The database the preset managers share, or null; message thread. */
    static PresetDB* GetShared() noexcept;

    /** The shared database, made when there is none (no file read, no thread started). */
    static PresetDB& GetOrCreateShared();

    /** Counts one more preset manager; a second or later one is told of the current state when
        no scan is running (a running scan announces its end anyway). */
    void AddUser();

    /** Counts one preset manager less. The last one saves everything; when this is the shared
        database it is then deleted and the shared pointer cleared, so `this` may be gone on
        return, and that save's disk calls are bounded as the destructor's are. */
    void RemoveUser();

    /** Reads every "*.presetdb" of the user preset folder, then the favourites and recents, and
        makes sure the collection "User Presets" exists. */
    void Load();

    /** Writes every changed collection file and/or the favourites-and-recents file, each replaced
        as a whole; one that another copy of the database wrote since this one read or wrote it
        gets this one's changes merged into it instead, and the trees and lists take the other
        copy's changes. A failed write keeps the old file and is logged. A write that does not end
        within its bound (see the class notes) is abandoned: it never replaces its file afterwards. */
    void Save (bool saveCollections, bool saveRecentsAndFavs);

    /** Refills the favourites and recents from "Favorites-And-Recents.xml", keeping the entries
        still found in the database, merged with the changes made in memory since the file was
        last read or written (every change when it never was). A read that does not answer
        changes nothing. */
    void LoadFavoritesAndRecents();

    /** Waits until the saves handed to the saving thread (a recent preset's) are written. */
    void WaitForPendingSaves();

    /** Load, then start the scanner. */
    void LoadAndStartScanner();

    /** The start of the first instance: takes the stored folder (refused as SetUserPresetFolder
        refuses one, then the default) as the user preset folder without a look at the disk, and
        starts the scanner, which first checks that it is a folder (else the default folder is
        used), reads it as Load does, then scans. The caller never waits for the disk: a folder
        that does not answer holds only the scanner, which takes it up once it answers; until
        then every file of it is barred from writes, so a quit meanwhile writes nothing over it. */
    void StartWithUserFolder (const juce::String& path);

    /** Message thread: runs then once the user preset folder the database starts with is set
        (StartWithUserFolder or LoadAndStartScanner began), at once when it is already; owner
        is the key to drop it by (ForgetStartFolderWaiter), which its owner does when it ends. */
    void WhenStartFolderSet (const void* owner, std::function<void()> then);
    void ForgetStartFolderWaiter (const void* owner);

    /** Asks the running scanner for one more pass, or starts it when it ran before. */
    void RequestRescan();

    /** Whether a scan pass is running or about to. */
    bool IsScanning() const;

    /** Whether the user preset folder was away (IsPresetFolderThere: a share not mounted, its
        mount point empty) at the last look of a read or a scan. While it is away nothing of it is
        read (its presets are not taken for deleted) and nothing is made or written in it. */
    bool IsUserFolderAway() const;

    /** How many scan passes of both preset roots have ended: what waits for a folder that was
        away looks again after each. */
    juce::uint32 GetScansDone() const;

    //==============================================================================
    /** Sets and stores the user preset folder (see the .cpp for the rules); false when refused.
        Once the database was loaded, another folder than the one in use is a new start: the
        trees and lists are those of the new folder's files, read before anything is written
        there, and the scanner looks again. */
    bool SetUserPresetFolder (const juce::String& path);

    /** SetUserPresetFolder without the caller waiting (the preferences page): the path is
        refused at once by its name alone, else looked at (made first when create) on a disk
        thread; once that answered, the switch is made on the message thread and
        then answers true, or false when refused or the disk did not answer in time. A request
        made after this one drops its answer: it neither switches nor answers. The new folder
        is read on the editor thread; the lists follow its update. Message thread. */
    void StartUserPresetFolder (const juce::String& path, bool create, std::function<void (bool accepted)> then);

    /** The user preset folder, ending in a separator. */
    juce::String GetUserPresetFolder() const;

    /** "Presets" in the product folder at user level, ending in a separator. */
    static juce::String GetDefaultUserPresetFolder();

    /** "Factory Presets" in the product folder (at machine level when the shared data lives
        there), ending in a separator. */
    static juce::String GetFactoryPresetFolder();

    /** "Unsaved Presets" in the product folder, beside the preferences: what an end could not
        write to a preset folder (a save, the favourites and recents) waits there for the next
        start. None while no preferences are held. */
    static juce::File GetUnsavedChangesFolder();

    /** Whether something exists at that path below the factory preset folder. Touches the disk
        on the calling thread: for a disk job; any other caller asks HasFactoryFile. */
    static bool FactoryFileExists (const juce::String& relativePath);

    /** The same below the given factory folder: a disk job captures the folder as a value and
        never reads the preferences, which the last instance may have released meanwhile. */
    static bool FactoryFileExists (const juce::File& factoryFolder, const juce::String& relativePath);

    /** GetFactoryPresetFolder as a folder, for a disk job to capture. */
    static juce::File FactoryFolder();

    /** FactoryFileExists through the bounded disk call; false when the disk did not answer. */
    bool HasFactoryFile (const juce::String& relativePath, Wait wait = Wait::forDisk) const;

    /** Whether file checks started by a look-up that did not wait, or a folder's look started by
        StartUserPresetFolder, have not answered. Message thread. */
    bool IsChecking() const noexcept;

    //==============================================================================
    /** The preset at those indices as a record; false, leaving out alone, when there is none.
        A location whose file is gone falls back to the user copy, then the factory counterpart. */
    bool GetPresetInfo (int collection, int category, int preset, PresetInfo& out, Wait wait = Wait::forDisk) const;

    /** Appends every preset of a category as a record, read in one locked step. For lists: the
        locations are taken as stored (a moved file is not looked for, as GetPresetInfo does),
        and only a collection with a factory folder has its presets checked for factory
        counterparts, so a user collection costs no file look-up. */
    void GetCategoryPresets (int collection, int category, juce::Array<PresetInfo>& out, Wait wait = Wait::forDisk) const;

    bool FindPresetByID (const juce::String& id, PresetInfo& out, Wait wait = Wait::forDisk) const;
    int GetPresetIndexByID (int collection, int category, const juce::String& id) const;
    int GetPresetIndexByName (int collection, int category, const juce::String& name) const;
    int GetNumPresets (int collection, int category) const;
    int GetNumPresetsInCollection (int collection) const;

    //==============================================================================
    bool IsFavorite (const juce::String& presetID) const;
    int GetNumFavorites() const;

    /** The favourite's current record, looked up again by its id; false, leaving out alone, for
        an index outside the list or an id no longer in the database. */
    bool GetFavorite (int index, PresetInfo& out, Wait wait = Wait::forDisk) const;

    /** Marks or unmarks a preset of the database; the list stays in natural name order, is saved
        on the saving thread (the caller never waits for the file, its folder's lock nor a file
        check: the list changes at once, from the records in memory) and "pdb_update_everything"
        sent. An id not in the database changes nothing. */
    void SetFavorite (const juce::String& presetID, bool favorite);

    int GetNumRecents() const;
    bool GetRecent (int index, PresetInfo& out, Wait wait = Wait::forDisk) const;

    /** Records a preset as just used. An id already listed moves to the front with the new time
        and nothing is saved or sent; a new one goes first, the list keeps the 20 newest, both
        kinds of file are saved on the saving thread (a collection file only when it changed)
        and, when notify, "pdb_update_recent" is sent. */
    void AddRecent (const juce::String& presetID, bool notify);

    /** The clock that stamps recent presets, in milliseconds since 1970 (message thread). */
    void SetClock (std::function<juce::int64()> newClock);

    //==============================================================================
    /** Records a preset whose file was just written: its node is found by file name, then by
        name, else appended (collection and category made when missing). Fills the record's two
        flags. False, changing nothing, when the file's details could not be read in time (the
        scanner lists the file later). */
    bool AddOrUpdatePreset (PresetInfo& record);

    /** Records a preset whose file the caller's disk thread has just written, as
        AddOrUpdatePreset does, without a disk call, so the message thread never waits: the write
        made the folders, the caller's look found record.isEditedFactoryPreset (kept as given),
        and the file's date is taken as now, which no write that ended before is newer than. */
    bool RecordWrittenPreset (PresetInfo& record);

    /** Deletes the preset that collection, category and presetID name; the record is refreshed
        first. Factory files stay: a factory preset's node is flagged "bFakeDeleted" instead, after
        an edited copy is deleted. False when there is no such preset, or when the disk did not
        answer in time: the trees change only when the file was deleted by then. turn: the
        deletion's place among the file's writes, taken when the user asked (none: a new one);
        a file written in a later turn stays, and so does its node, as does one holding another's
        change since its user saw it (deleteOnDisk). */
    bool DeletePreset (PresetInfo& record, bool sendUpdate, std::shared_ptr<PresetWriteOrder::Ticket> turn = nullptr);

    /** Deletes a category's user files and nodes; factory presets stay flagged "bFakeDeleted".
        False, sending nothing, for indices outside the trees; false too when the disk did not
        answer in time, the nodes of the files deleted until then being changed as they would be. */
    bool DeleteCategory (int collection, int category, std::shared_ptr<PresetWriteOrder::Ticket> turn = nullptr);

    /** Removes the nodes of factory presets (and the categories left empty) before a factory
        collection is imported again; no file is touched. False, changing nothing, when the disk
        did not answer in time. */
    bool RemoveFactoryPresetsFromCollection (const juce::String& name);

    /** Points an edited factory preset back at its factory file and deletes the user copy. A
        record whose location is itself a factory file is refused. False when refused or when the
        disk did not answer in time (record and trees then stay as they were). */
    bool RestoreFactoryPreset (PresetInfo& record, std::shared_ptr<PresetWriteOrder::Ticket> turn = nullptr);

    /** Clears every "bFakeDeleted" and deletes every edited copy of a collection; its user
        presets stay. With manageScanner the scanner is stopped first and asked for a pass after.
        False when the disk did not answer in time: only the presets whose copies were deleted by
        then are restored. turn: as for DeletePreset; a copy written in a later turn stays edited. */
    bool RestoreCollectionFromFactory (const juce::String& name, bool manageScanner,
                                       std::shared_ptr<PresetWriteOrder::Ticket> turn = nullptr);

    /** Restores every collection, then asks the scanner for a pass. */
    void RestoreAllFromFactory (std::shared_ptr<PresetWriteOrder::Ticket> turn = nullptr);

    /** Runs an edit the window asked for (a deletion, a restore) on the "Preset Editor" thread,
        in the order asked, so the message thread waits neither for its disk calls nor for a
        scanner it stops; "pdb_update_everything" is sent once it ended. An edit not begun when
        the database ends is dropped, and logged. The edit gets this database for its run only.
        Message thread. */
    void StartEdit (std::function<void (PresetDB&)> edit);

    /** Whether an edit started by StartEdit has not ended. */
    bool IsEditing() const noexcept   { return editsUnderWay.load() > 0; }

    //==============================================================================
    int GetNumCollections() const;
    juce::String GetCollectionName (int index) const;
    int GetCollectionIndex (const juce::String& name) const;

    /** The collection with that name, made (with its user folder) when missing; -1 for a name
        that gives no folder name of its own ("", ".", ".."). */
    int AddCollection (const juce::String& name);

    /** The collection whose folder name is the legal file name of name, made when missing; -1
        for a name that gives no folder name of its own. */
    int FindOrAddCollectionFolder (const juce::String& name);

    /** Removes the record and its ".presetdb" file; the folders and presets stay. A file the
        disk does not delete in time keeps its record. */
    void RemoveCollection (const juce::String& name);

    /** A copy of the record whose tree is a deep copy, safe to read without the lock; the
        default record for an index outside the list. */
    PresetCollection GetCollectionSnapshot (int index) const;

    int GetNumCategories (int collection) const;
    juce::String GetCategoryName (int collection, int category) const;
    int GetCategoryIndex (int collection, const juce::String& categoryName, bool createIfMissing);
    juce::String GetCategoryUserFolder (int collection, int category) const;

    //==============================================================================
    static bool IsFactoryPresetLocation (const juce::String& path);
    static bool HasFactoryCounterpart (const juce::String& path);
    static juce::String GetFactoryCounterpartPath (const juce::String& path);

    /** The same below the given factory folder, for disk jobs (see FactoryFileExists). */
    static bool HasFactoryCounterpart (const juce::File& factoryFolder, const juce::String& path);
    static juce::String GetFactoryCounterpartPath (const juce::File& factoryFolder, const juce::String& path);
    juce::String GetUserPathForPreset (const juce::String& path) const;
    bool IsUserPresetLocation (const juce::String& path) const;

    /** Whether a preset may be written in place at that path: a preset file (this extension) in
        a category folder of a collection folder of the user or the factory preset folder, with
        nothing but a regular file there now. A location from a host's state, a preset record or
        a drop is no more than a claim; saving anywhere else goes through the save window. */
    bool IsSavablePresetPath (const juce::String& path) const;

    /** The same for the given folders and extension (as juce::File::hasFileExtension takes it), for
        disk jobs. */
    static bool IsSavablePresetPath (const juce::String& path, const juce::File& userFolder, const juce::File& factoryFolder,
                                     const juce::String& extension);

    /** Whether the zip's first preset entry sits in a collection folder (three components). */
    bool ZipHasCollectionFolder (const olvane::catalog::ZipUnpacker& zip) const;

    //==============================================================================
    /** What an archive holds for an import: ValidatePresetZip's answer and GetZipCollectionName's. */
    struct ZipContents
    {
        bool accepted = false;
        juce::String error, collectionName;
        int presetCount = 0;
    };

    /** ValidatePresetZip and GetZipCollectionName for an archive's bytes, read by the caller from
        a file named zipFileName; no disk call, so a disk thread reads the file and checks it in
        one job. Any thread. */
    static ZipContents ReadZipContents (const juce::MemoryBlock& archive, const juce::String& zipFileName,
                                        const juce::File& userFolder, const juce::String& extensionName);

    /** Checks a dropped archive: its first preset entry (a name holding the preset extension)
        must sit in a category folder, or in a category folder inside a collection folder. The
        count covers every preset entry; error tells why an archive is refused. The names are
        read as the import reads them: an archive ZipUnpacker refuses holds no presets. Reads
        the file on the calling thread: for disk threads and tests. */
    bool ValidatePresetZip (const juce::String& zipPath, juce::String& error, int& presetCount) const;

    /** The collection name an archive proposes: the zip's own name for categories at the top,
        the top folder's for a collection folder; empty when no preset entry fits either. */
    juce::String GetZipCollectionName (const juce::String& zipPath) const;

    /** Unpacks a collection archive with the scanner paused, then has it read the collection.
        A user import takes only preset files (a collection folder level is dropped); a factory
        import replaces the collection's factory folder with everything in the archive.
        Refused, with nothing written: an archive ZipUnpacker refuses, a name that gives no
        folder name, a scanner that does not stop in time. False too when an entry fails to
        unpack or a user import finds no preset, or when the database ends first. Waits for the
        scanner and the disk: the editor thread runs it (StartImport, ImportOnEditorThread). */
    bool ImportCollection (juce::InputStream& archive, const juce::String& name, bool isFactory);
    bool ImportCollection (const juce::File& zipFile, const juce::String& name, bool isFactory);

    /** How an import ended. A user import goes to the user preset folder in use when it was
        asked for; when the user switched folders before it ended, its presets stay there, the
        folder now in use is left untouched and nothing is listed (folderLeft). */
    struct ImportAnswer
    {
        bool imported = false;
        juce::File folder;         // the collection's folder the presets went to, or were bound for
        bool folderLeft = false;   // that folder lies in a user preset folder the user left meanwhile
    };

    /** ImportCollection of an archive's bytes on the "Preset Editor" thread (StartEdit), into the
        user preset folder in use now: the caller waits for nothing. then runs on the message
        thread with the outcome, even when the database has gone by then (it must not touch it
        but through GetShared); never when the import was dropped, not begun, at the database's
        end. Message thread. */
    void StartImport (std::shared_ptr<const juce::MemoryBlock> archive, const juce::String& name, bool isFactory,
                      std::function<void (const ImportAnswer&)> then);

    /** How long an import or a restore waits for a running scan pass to stop (10 s unless set). */
    void SetScannerStopTimeout (int milliseconds) noexcept   { scannerStopTimeoutMs = milliseconds; }

    //==============================================================================
    /** The scanner thread's body: passes while asked for, then what a load could not read is read
        again, the collection files are saved and the favourites and recents reloaded (each read
        merged with what changed in memory meanwhile). */
    void run() override;

    void ScanPresets();
    void ScanCollectionFolder (const juce::File& folder, PresetCollection& collection, bool isFactory);
    void RemoveMissingUserPresets (juce::ValueTree& collectionTree);

    /** The file's "presetName", or its name without extension when it has none. */
    static juce::String ReadPresetDisplayName (const juce::File& file);

    /** Collection folders queued for a partial pass (the zip import fills it). */
    void QueueFolderToScan (const juce::String& fullPath);

    /** How the scanner reads a file's bytes (a preset, the favourites file); ReadWholeFile
        unless set. Tests put in one that stalls, as a stalled network mount would. It runs on
        the scanner's disk thread and may outlive the database: it must own what it uses. */
    using FileReader = std::function<bool (const juce::File&, juce::MemoryBlock&)>;
    void SetFileReader (FileReader reader);

    /** How long a disk call of the scanner may go on once it was asked to stop before it is
        abandoned (150 ms unless set; takes effect for the next run of the scanner), and one of
        another thread once the database is ending. */
    void SetScannerGracePeriod (int milliseconds) noexcept   { scannerGraceMs = milliseconds; }

    /** How long a disk call made on another thread than the scanner (a save, the load, a look-up)
        may take before it is abandoned (5 s unless set). */
    void SetDiskTimeout (int milliseconds) noexcept   { diskTimeoutMs = milliseconds; }

    /** What a disk call does first, on the disk thread, with each file or folder it is about to
        touch; for a write, before it changes anything on disk.
        Nothing unless set. Tests put in one that stalls on a chosen file, as a stalled network
        mount does. It may outlive the database: it must own what it uses. */
    using DiskHook = std::function<void (const juce::File&)>;
    void SetDiskHook (DiskHook hook);

private:
    struct NodeView;
    enum class ScanAction { keep, replace, add };

    bool startScannerIfStarted();
    void stopScannerAndWait();
    bool stopRunningScanner();
    /** The user preset folder and its generation, taken together when an import is asked for. */
    struct UserFolderTaken
    {
        juce::String folder;
        juce::uint32 generation = 0;
    };

    UserFolderTaken takeUserFolder() const;
    bool importCollection (juce::InputStream& archive, const juce::String& name, bool isFactory, const UserFolderTaken& userFolder,
                           ImportAnswer& answer);
    bool importUserPresets (olvane::catalog::ZipUnpacker& zip, const juce::String& name, const juce::String& folderName,
                            bool hasCollectionFolder, const juce::Array<std::pair<int, juce::String>>& presets,
                            const UserFolderTaken& userFolder, ImportAnswer& answer);
    bool importFactoryCollection (olvane::catalog::ZipUnpacker& zip, const juce::String& name, const juce::String& folderName);
    int zipEntryDepth (const juce::String& entryName) const;
    static int zipEntryDepthBelow (const juce::File& userFolder, const juce::String& entryName);
    static ZipContents zipContents (const juce::StringArray& entryNames, const juce::String& zipFileName,
                                    const juce::File& userFolder, const juce::String& extensionName);

    /** One disk step of an import: a bounded disk call that runs step (values and shared pointers
        only) once the import's ticket lets it touch gate; empty when the call was abandoned or
        the ticket refused, which abandons the ticket: no later step of the import begins. */
    std::optional<bool> importStepOnDisk (const std::shared_ptr<PresetWriteOrder::Ticket>& ticket, const juce::File& gate,
                                          std::function<bool()> step);

    /** Unpacks one file entry to target: the archive is read on the calling thread, and its
        bytes go to the disk in pieces, each an import step. The size read back catches a short
        write. */
    juce::Result unpackEntryOnDisk (olvane::catalog::ZipUnpacker& zip, int index, const juce::File& target,
                                    const std::shared_ptr<PresetWriteOrder::Ticket>& ticket);
    /** The catalog's hand-over of a downloaded pack (any thread but the message thread, which
        imports at once): the message thread starts the import as an edit, and the caller waits
        for its end, or gives up (false) while it has not begun. */
    static bool ImportOnEditorThread (juce::InputStream& archive, const juce::String& name, bool isFactory);
    bool takeRescanRequest();

    /** The scanner's first step after StartWithUserFolder: the folder check and the read. */
    void takeUpStoredFolder();
    /** Runs a job on a disk thread (see the class notes); false when it was abandoned. The job
        gets the disk hook, never null, to call with each file before it touches it. A job must
        capture only values and shared pointers, never the database. */
    bool onDisk (std::function<void (const DiskHook& reach)> job) const;
    /** answered, when given: whether the disk answered in time (an empty list may be no answer). */
    juce::Array<juce::File> listOnDisk (const juce::File& folder, int whatToLookFor, const juce::String& pattern,
                                        bool* answered = nullptr);

    /** answered, when given: whether the read gave the bytes or found no file, in time; a read
        that failed or was given up is no answer, and nothing may be written over that file. */
    bool readOnDisk (const juce::File& file, juce::MemoryBlock& data, bool* answered = nullptr);

    /** Deletes a folder and what it holds, in turn with the writes, as deleteOnDisk does. */
    bool deleteFolderOnDisk (const juce::File& folder);

    /** Whether the database may write over or delete the collection file at path: false for
        one its load did not read (or could not list). */
    bool mayReplace (const juce::String& path) const;

    /** Deletes the files at those paths that exist (an empty path is passed over), each in turn
        with the writes of the same file (PresetWriteOrder); false when the call was abandoned.
        gone tells which files this call deleted, also then: once abandoned, no further deletion
        begins, and only one that was under way then may still end later (it is logged).
        turn: the deletion's place among the writes (none: a new one); a turn of a user's
        (carrying what they saw, PresetWriteOrder::SeenFiles) deletes a file only under its preset
        folder's lock and while it holds what they saw. kept, when given, tells which files stay
        because a later write of theirs stood there, or another's change (the turn notes that). */
    bool deleteOnDisk (const juce::StringArray& paths, std::vector<bool>& gone,
                       std::shared_ptr<PresetWriteOrder::Ticket> turn = nullptr, std::vector<bool>* kept = nullptr);
    void removeStaleImportFolders();

    /** The edits' shape: gather copies of what they change under the lock (false: nothing to
        do), touch the disk off it through bounded disk calls that get only those copies, so a
        slow disk never stalls a reader nor the caller, then change the trees under the lock
        again. touchDisk returns false when a disk call was abandoned; apply then changes only
        what the files already changed (a deleted file's node), never what was not done on disk.
        A node may have been replaced meanwhile: apply finds its nodes by reference and leaves a
        detached one alone. Returns whether collect found something and the disk answered. */
    template <typename Collect, typename TouchDisk, typename Apply>
    bool editOffLock (Collect&& collect, TouchDisk&& touchDisk, Apply&& apply)
    {
        {
            const juce::ScopedLock sl (lock);

            if (! collect())
                return false;
        }

        const bool answered = touchDisk();

        const juce::ScopedLock sl (lock);
        apply();
        return answered;
    }

    /** makeFolder: the collection's user folder is made (a bounded disk call) when the record is. */
    int addCollection (const juce::String& name, bool keyedByFolder, bool makeFolder);

    /** The node of a written preset, found by file name, then by name, else appended; date is
        its stored file date. No disk call. */
    bool recordNode (PresetInfo& record, const juce::String& date);
    juce::ValueTree categoryNode (int collection, int category) const;
    bool readNode (int collection, int category, int preset, NodeView& view) const;
    PresetInfo resolve (const NodeView& view) const;
    std::vector<PresetInfo> resolveAll (std::vector<NodeView> views, bool* answered = nullptr, Wait wait = Wait::forDisk) const;

    /** A file check's answer: the location it found and its flag (an edited factory preset, a
        factory file that exists). */
    struct CheckedOnDisk { juce::String location; bool flag = false; };
    struct PendingCheck
    {
        juce::String key;
        juce::File place;   // picks the lane
        CheckedOnDisk guess;   // what the record says until it answered
        std::function<CheckedOnDisk (const DiskHook&)> run;   // values only
    };

    /** Message thread: the answer known for check's key, or its guess, starting the check when
        it is neither known nor under way (collected in toStart). */
    CheckedOnDisk knownCheck (PendingCheck check, std::vector<PendingCheck>& toStart) const;
    void startChecks (std::vector<PendingCheck> checks) const;

    /** Tells the checks' answers that the files changed, then sends "pdb_update_everything". */
    void announceChanges();

    /** SetUserPresetFolder's parts: the bounded disk look (none: no answer in time), and the
        switch to its answer (no disk call; readNow: the new folder is read here, else on the
        editor thread). */
    std::optional<bool> lookAtUserFolder (const juce::String& path);
    bool switchUserFolder (const juce::String& path, bool isFolder, bool readNow);
    static PresetInfo storedRecord (const NodeView& view);
    static void checkOnDisk (const DiskHook& reach, const juce::File& factory, const NodeView& view,
                             const juce::String& extension, PresetInfo& info);

    /** The records of the presets with those ids, in their order, found in one walk of the trees
        and checked in one disk call; found tells which ids are in the database. */
    std::vector<PresetInfo> findPresetsByID (const juce::StringArray& ids, std::vector<bool>& found, bool* answered = nullptr,
                                             Wait wait = Wait::forDisk) const;
    ScanAction decide (const juce::ValueTree& node, juce::int64 fileTime, bool isFactory) const;
    void scanCategory (const juce::File& categoryFolder, const juce::ValueTree& collectionTree, bool isFactory);
    void scanRoot (const juce::File& root, bool isFactory, juce::StringArray& seenNames);
    bool resolveStoredEntry (const juce::String& collection, const juce::String& category,
                             const juce::String& name, PresetInfo& out, Wait wait = Wait::forDisk);
    /** What the favourites file held when last read or written: the ids its entries have in this
        database and the ids they are stored under, per list, and the digest of its bytes. */
    struct ListsOnDisk
    {
        juce::StringArray favourites, recents, storedFavourites, storedRecents;
        juce::uint64 digest = 0;
        bool known = false;
    };

    /** The favourites file's bytes for the lists, and the ids written. */
    juce::MemoryBlock favouritesFileBytes (const juce::Array<PresetInfo>& favourites, const juce::Array<RecentPreset>& recents,
                                           juce::StringArray& storedFavourites, juce::StringArray& storedRecents,
                                           Wait wait = Wait::forDisk);
    /** One snapshot of the lists as the favourites file's bytes, with what its write needs: the
        write's ticket, the folder (and its generation) the lists belong to, the file as this
        database last knew it (base) and what the write stores (written). The saving thread
        alone changes one once it was handed over. */
    struct FavouritesWrite
    {
        std::shared_ptr<PresetWriteOrder::Ticket> ticket;
        juce::uint32 generation = 0;
        juce::File folder;
        std::shared_ptr<const ListsOnDisk> base;
        std::shared_ptr<const juce::MemoryBlock> ours;
        ListsOnDisk written;
    };

    /** The lists' snapshot for the favourites file, made on the calling thread (its look-ups
        are bounded disk calls); none when the file was never read. */
    std::shared_ptr<FavouritesWrite> prepareFavouritesWrite (Wait wait = Wait::forDisk);

    /** Writes a snapshot, merged with what another copy wrote there since. True when another
        copy held the folder's lock until the write's deadline: nothing was written, and the
        write is to be tried again. */
    bool writeFavourites (const FavouritesWrite& write);

    /** Whether a write that found the folder's lock held elsewhere is tried again: always
        while the database runs; once it is ending, for up to half the disk timeout (half a
        second at most) from the first such question (each try bounded as every disk call at
        the end), so a close waits a little for another copy's write, never for a copy that
        keeps the lock: what it still keeps out is kept for the next start. */
    bool mayRetryLockedWrite();

    /** prepareFavouritesWrite, then writeFavourites. */
    bool saveFavouritesFile();

    /** The end's last step: lists that differ from the favourites file as last read or written
        (a write another copy's lock or a held folder kept out, or a file never read) are kept in
        the unsaved changes folder, with what the file held then, within a short bound of their
        own; the log says which. */
    void keepUnwrittenLists();

    /** Scanner thread, before it reads the favourites file: merges the lists an earlier end kept
        for this folder into its file, under the folder's lock and in turn, as another copy's
        write would be (what was added and removed on either side since stays so). Kept lists of
        another folder wait for it; damaged ones are dropped; lists the lock kept out are tried
        again at the next read. Collection files an end kept are merged the same way and brought into
        the trees. Logged; true when a tree changed. */
    bool landKeptLists();

    /** Under lock: the collection files of the folder in use whose last write was kept out and
        whose trees differ from the files as last read or written, each as a kept record's part
        (its bytes and that base). */
    juce::Array<juce::ValueTree> unwrittenCollectionParts() const;

    /** A kept collection part, checked as a collection file where it is read: false when damaged. */
    static bool readKeptCollection (const juce::ValueTree& part, juce::String& fileName, PresetCollection& ours, juce::ValueTree& base);

    /** A kept collection merged with the file's bytes now (empty: none), as another copy's write. */
    static juce::MemoryBlock mergeKeptCollection (const PresetCollection& ours, const juce::ValueTree& base, const juce::MemoryBlock& disk);

    /** A collection file the landing wrote, brought into the trees; true when a tree took it. */
    bool takeLandedCollection (const juce::String& path, const juce::MemoryBlock& bytes, juce::uint32 generation);

    /** Hands a snapshot to the saving thread: the caller waits for neither the file nor its
        folder's lock, and a switch of folders meanwhile leaves it bound for its own folder. */
    void saveFavouritesSoon (std::shared_ptr<FavouritesWrite> write);

    /** How long a write waits for the folder's lock (FolderWriteLock): half the disk call's
        bound, so a lock held elsewhere ends the call in time and marks no folder stalled. */
    int lockWaitMs() const;

    /** Reads the file's lists (missing: no bytes) and merges them in, in one locked step, with the
        changes made in memory since base (favouritesOnDisk unless given); dropped when the folder
        was switched since generation, and a read (no base) is dropped when this database began
        a write of the file after the read began (writesBeforeRead against favouritesWrites): its
        bytes may be older than favouritesOnDisk, which would bring back what the user removed
        meanwhile, or those of the write before the lists know them as written, which would take
        a change made since for another copy's. (readFavouritesFile reads nothing while a write
        is under way.) True when the lists changed. */
    bool mergeFavouritesFile (const juce::MemoryBlock* bytes, juce::uint32 generation, const ListsOnDisk* base,
                              juce::uint32 writesBeforeRead = 0);

    /** LoadFavoritesAndRecents; true when the lists changed. */
    bool readFavouritesFile();

    /** Reads the collection files of the user preset folder: every one when none was read, else
        only those a load could not read; each is merged into the trees in the same locked step
        that lifts its bar. True when a file was read into the trees. */
    bool readCollectionFiles (bool onlyUnread);
    void readUserFolder();

    /** Looks whether the user preset folder of that generation is there (the default folder is
        made with its mark when missing), and keeps the answer; one that came back is read again
        as never read. False when it is away or did not answer. Not on the message thread. */
    bool lookWhetherUserFolderThere (const juce::File& folder, juce::uint32 generation);
    void saveSoon (bool saveCollections, bool saveRecentsAndFavs);

    //==============================================================================
    mutable juce::CriticalSection lock;
    juce::Array<RecentPreset> recentPresets;
    juce::Array<PresetInfo> favoritePresets;
    juce::StringArray excludedFolderNames;
    juce::Array<PresetCollection> collections;
    juce::String userPresetFolder;
    juce::StringArray foldersToScan;

    mutable std::mutex scanStateLock;
    bool scannerBusy = false;
    bool rescanRequested = false;
    bool scannerStarted = false;

    // Saves the message thread does not wait for, one at a time on the "Preset Saver" thread.
    std::unique_ptr<olvane::platform::SerialWorker> saver;   // made at the first save (pendingSaveLock)
    std::mutex pendingSaveLock;
    std::condition_variable pendingSaveDone;
    bool pendingCollections = false, pendingFavourites = false, saveJobQueued = false;   // pendingSaveLock
    std::vector<std::shared_ptr<FavouritesWrite>> pendingFavouriteWrites;                 // pendingSaveLock

    // What a load given up on left unread (lock): see the class notes.
    bool collectionFilesUnlisted = false, favouritesUnread = false;
    bool userFolderAway = false;   // lock: see IsUserFolderAway
    juce::uint32 scansDone = 0;    // lock: see GetScansDone
    juce::StringArray unreadCollectionFiles;

    // See the class notes (lock).
    ListsOnDisk favouritesOnDisk;
    juce::uint32 favouritesWrites = 0;          // this database's writes of the favourites file, counted as they begin
    std::map<juce::uint32, int> favouritesWritesUnderWay;   // of them, those that have not ended, by folder generation
    juce::int64 endingRetriesUntilMs = 0;       // pendingSaveLock: see mayRetryLockedWrite
    juce::uint32 folderGeneration = 0;
    bool loadedOnce = false;   // a load began: a switch of folders from then on is a new start
    bool startFolderSet = false;   // message thread: StartWithUserFolder or LoadAndStartScanner began
    std::vector<std::pair<const void*, std::function<void()>>> startFolderWaiters;   // message thread
    void startFolderIsSet();
    bool storedFolderPending = false;   // lock: StartWithUserFolder's folder awaits the scanner's check and read
    bool keptListsLanded = false;       // lock: none of the kept lists waits for the folder of keptListsGeneration
    juce::uint32 keptListsGeneration = 0;

    // Each collection file's tree as last read or written, by path (lock): a save that finds the
    // file changed by another copy merges its own changes since into what it finds.
    struct CollectionOnDisk { juce::ValueTree tree; juce::uint64 digest = 0; };
    std::map<juce::String, CollectionOnDisk> collectionsOnDisk;
    juce::StringArray collectionsLockedOut;   // lock: paths whose last write another copy's lock or a held folder kept out

    // The scanner thread's own.
    mutable std::unique_ptr<PresetDiskWorker> diskWorker;
    bool staleImportsRemoved = false;
    FileReader fileReader;   // guarded by lock
    DiskHook diskHook;       // guarded by lock

    // The disk threads lent to the other threads' calls, each back once its call ended in time.
    mutable std::mutex diskWorkersLock;
    mutable std::vector<std::unique_ptr<PresetDiskWorker>> idleDiskWorkers;   // diskWorkersLock
    mutable PresetStalledFolders stalledFolders;   // the folders where such a call was given up on

    // The window's file checks (see the class notes): message thread, but checksStale.
    mutable std::unique_ptr<PresetDiskCalls> checkCalls;   // made at the first; ended first by the destructor
    mutable std::map<juce::String, CheckedOnDisk> checkedOnDisk;
    mutable std::map<juce::String, juce::uint32> checksUnderWay;   // by the checksSeen they were asked at
    mutable juce::uint32 checksSeen = 0;
    std::atomic<juce::uint32> checksStale { 0 };
    juce::uint32 folderRequests = 0;   // message thread: StartUserPresetFolder's, counted

    // The window's edits, one at a time on the "Preset Editor" thread (made at the first; ended
    // by the destructor once `ending` bounds their disk calls).
    std::unique_ptr<olvane::platform::SerialWorker> editor;   // message thread
    std::atomic<int> editsUnderWay { 0 };

    std::atomic<bool> ending { false };   // set first by the destructor
    std::atomic<int> diskTimeoutMs { 5000 };

    int userCount = 0;   // message thread
    std::atomic<int> scannerStopTimeoutMs { 10000 };
    std::atomic<int> scannerGraceMs { 150 };
    static PresetDB* sharedPresetDB;   // message thread
    std::function<juce::int64()> clock;   // message thread
    const juce::String presetExtensionName;
    const juce::String presetFileExtension;
    const juce::File unsavedChangesFolder;   // fixed at construction: the end needs no preferences

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetDB)
};
