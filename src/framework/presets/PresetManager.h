#pragma once

#include "dialogs/SafeDialogListener.h"
#include "dialogs/SafeMsgDialog.h"
#include "framework/component/PresetService.h"
#include "framework/presets/PresetCategory.h"
#include "framework/presets/PresetDiskCalls.h"
#include "framework/presets/PresetDiskWorker.h"
#include "framework/presets/PresetDropList.h"
#include "framework/presets/PresetWriteOrder.h"
#include "framework/presets/SavePresetWindow.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CableMgr;
class ControlMappingManager;
class GuiManager;
class MPEMappingManager;
class PresetDB;
class ZTCore;

/** The preset service of one plugin instance: the lists the preset browser shows (built from the
    process's shared PresetDB), the current preset, the search text and type filter, and the
    preset files themselves (saving, loading, stepping through a category).

    All managers of a process share one database: the first one makes it, each one counts as a
    user of it, and the last one to go saves it and deletes it.

    Events: it listens to the database ("pdb_update_everything", "pdb_update_recent") and to its
    drop list ("preset-drop-showing", "preset-drop-hiding", passed on); it sends change messages
    when the current preset or the lists change, "preset_loaded" on its action broadcaster, and on
    the store client's broadcaster "saved_preset" after a save whose file was written, or
    "preset_not_saved" after one that failed.

    Threads: message thread only, except that IsLoading (set from the start of a load's read
    until the preset was applied) and IsRestoringLastSession read atomic flags any thread may
    read, and that every look at the disk of a save or a load (whether the
    file exists, has a factory original, may be written in place; the preset's bytes; the folder
    creation and the write) runs on a disk thread. The loads and saves the user starts (the
    browser, the save dialog, Save, a chosen file, the last session's preset) do not wait for it:
    they start the call (PresetDiskCalls) and finish on the message thread when it answered,
    however slowly (past the disk timeout the status strip says the folder is slow and the click
    waits), or was refused; so do a dropped file or the command line's (ReplaceWithPresetFileThen), the factory
    original checks of a drop and of the preset menu, and the service's SavePreset (a module's
    save) while the message thread serves the window. The calls that still answer at once
    (SavePreset on a PresetInfo, RunOnDisk, the service's
    SavePreset at quit or off the message thread) wait for it at most the disk timeout; the
    window uses none of them. A folder in which such
    a call was given up on refuses the next calls that reach it at once until that call ended
    (PresetStalledFolders); other folders answer. A load refused there, or in a folder where a
    few calls have not answered (PresetDiskCalls), says "Preset Not Loaded" and leaves the
    current preset as it was. The disk job gets only copies and shared pointers
    (the bytes, the paths, the hook, its PresetWriteOrder ticket and its outcome), never the
    manager, so an abandoned one runs on alone; its ticket keeps it from creating the folder or
    replacing the file once abandoned. What the user saw of each file (seenFiles, guarded by its
    own mutex) is shared with those jobs and the database's editor thread: a save, a delete or a
    restore reads it under the preset folder's lock and goes over only what the user saw.
    The database's messages are delivered on the message thread.

    A manager that ends while saves have not answered (a quit while a folder hangs) keeps each
    one's record and sound in "Unsaved Presets" of the product folder, within a short bound, and
    says so in the log; the next process's first manager writes them to their files on the disk
    thread (beside another's change found there) and lists them. */
class PresetManager : public juce::ChangeBroadcaster,
                      public juce::ActionListener,
                      public SafeDialogListener,
                      public juce::AsyncUpdater,
                      public juce::ActionBroadcaster,
                      public PresetService
{
public:
    /** The window root makes one right after itself: `PresetManager (&core, &guiManager)`. The
        window root is only the parent of the manager's questions. */
    PresetManager (ZTCore* core, GuiManager* windowRoot);
    ~PresetManager() override;

    static constexpr const char* allPresetsName = "<All Presets>";

    /** The status strip's messages of a save that went beside another's change (followed by the
        name it took), and of a delete or restore that left another's change in its file. */
    static constexpr const char* savedBesideMessage = "preset_saved_beside:";
    static constexpr const char* othersChangeKeptMessage = "preset_others_change_kept";

    /** What the user was shown of a preset file (the Save dialog asked about it): bytes of that
        digest, or none when no file was there. Their save of it goes over only that. */
    void SawPresetFile (const juce::String& path, std::optional<juce::uint64> digest);
    static constexpr const char* recentName = "<Recent>";
    static constexpr const char* favoritesName = "<Favorites>";
    static constexpr const char* allCollectionsName = "<All Collections>";
    static constexpr const char* userPresetsName = "User Presets";

    /** The shared database; null only before the first manager and after the last. */
    static PresetDB* GetSharedDB();

    //==============================================================================
    void actionListenerCallback (const juce::String& message) override;

    int GetCurrentPresetIndex() const noexcept override          { return currentPresetIndex; }
    int GetCurrentCategoryIndex() const noexcept                 { return currentCategoryIndex; }
    juce::String GetCurrentPresetDisplayName() const             { return currentPreset.displayName; }
    juce::String GetCurrentCollectionName() const                { return dropList.GetCurrentCollection(); }
    juce::StringArray GetCategoryNames() const                   { return categoryNames; }
    const juce::StringArray& GetCategoryNamesRef() const noexcept { return categoryNames; }
    const juce::Array<PresetCategory>& GetCategories() const noexcept { return categories; }
    juce::String GetSearchText() const                           { return searchText; }

    //==============================================================================
    // The preset file and saving

    /** Fills tree with the preset's properties and the instance's "pd", "mpe", "cables" (only
        with a cable manager) and "mappings"; global mappings too when asked. Always true. */
    bool SavePresetToValueTree (juce::ValueTree& tree, PresetInfo& info, bool clearDirty, bool includeGlobalMappings) override;

    /** The preset as a "main" tree in JUCE's binary form; false when the stream failed. */
    bool WritePresetToStream (juce::OutputStream& stream, PresetInfo& info);

    /** Writes info's file (a factory preset goes to its user copy) all at once: a failed write
        keeps the old file and its database entry and answers false. With updateDatabase the
        database, the recent presets, the current preset and the lists follow. Sends
        "saved_preset" when the file was written, "preset_not_saved" when not.
        The folder creation and the write run on a disk thread: one that does not end within the
        disk timeout is abandoned (false), and never lands afterwards. While an abandoned write
        has not ended, its folder is taken as stalled: a later save there fails at once. */
    bool SavePreset (PresetInfo& info, bool updateDatabase, bool selectSaved);

    using DiskHook = std::function<void (const juce::File&)>;

    /** Runs a disk job of a save or a load on the disk thread, within the disk timeout. The job
        calls reach with each file or folder before it touches it, and owns what it uses (values
        and shared pointers). False when it did not end in time, or was refused at once because
        it reached a folder where a call given up on has not ended (then refused is set, when
        given). Message thread. */
    bool RunOnDisk (std::function<void (const DiskHook& reach)> job, bool* refused = nullptr);

    /** Starts a disk job without waiting for it: then runs on the message thread once it ended
        (finished), was replaced, or was refused at once (refused: its folder does not answer).
        It is never given up for the time it takes: once the disk timeout passed without an
        answer, the window's status strip says that the preset folder is slow and the click waits.
        Jobs of one file (place; none: a job of its own) run in the order started, beside the
        other files' (PresetDiskCalls); a write never waits behind a read. A replacing job (a
        load's read) takes the place of the replacing ones before it, which stop at their next
        step and answer as not finished. Nothing runs once the manager is gone. Message thread. */
    void StartOnDisk (std::function<void (const DiskHook& reach)> job, std::function<void (bool finished, bool refused)> then,
                      const juce::File& place = {}, bool replacing = false);

    /** Whether a call started by StartOnDisk has not answered yet. */
    bool IsWaitingForDisk() const noexcept                        { return diskCalls != nullptr && diskCalls->IsBusy(); }

    /** Whether a load's read is under way (the browser marks the row it loads). */
    bool IsReadingPreset() const noexcept                         { return bReading.load(); }

    /** What a save writes, taken the moment the user or a module asks for it: the instance's
        sound as a preset file's bytes, and how many times another preset had been made current
        by then (a save that answers after a later change leaves the current preset alone). */
    struct TakenSound
    {
        juce::MemoryBlock bytes;
        int presetChanges = 0;
        juce::uint64 order = 0;      // the process's count of sounds taken by then: the order of the clicks

        // The save's turn among this manager's writes, taken with the sound: a delete or a
        // restore clicked after it comes later, whatever the disk lets happen first.
        std::shared_ptr<PresetWriteOrder::Ticket> turn;
    };

    /** Takes the sound now, under info's name, type and keywords. Message thread. */
    TakenSound TakeSound (PresetInfo info);

    /** What a save started by StartSave learnt: whether its file was written, the record as
        saved (its file, id and category as the database lists it), and overtaken: for a save
        written, whether another preset was made current after the save was asked for (then the
        save did not touch the current preset, and its caller must not either); for one not
        written, whether a change of the file clicked later stands in it (nothing failed, and the
        status strip says so). Message thread. */
    using SaveDone = std::function<void (bool saved, const PresetInfo& info, bool overtaken)>;

    /** Saves as SavePreset does, without waiting for the disk: the sound is the one taken now
        (or the one given, taken at the user's click); the database, the lists and the current
        preset follow once the write answered, then done runs. A save that lands after the user
        preset folder changed is not recorded in the new folder's lists. The file is replaced only
        while it holds what this manager's user last saw of it (SeenFiles), or is gone: when
        another user, instance or copy changed it meanwhile, theirs stays and the preset is saved
        beside it under the next free "Name (n)", which info in done names ("Saved As" tells it).
        This manager's own saves, deletes and restores of a file keep the order of their clicks:
        a save whose file already holds what a later one left writes nothing, is told so ("A
        Later Change Stands", neither failed nor saved), and done hears saved false. Answers the
        save's id, for CancelSave. */
    int StartSave (PresetInfo info, bool updateDatabase, bool selectSaved, SaveDone done);
    int StartSave (PresetInfo info, TakenSound sound, bool updateDatabase, bool selectSaved, SaveDone done);

    /** Drops the outcome of that save only (the other saves under way go on): its done never
        runs and nothing is said; a write that has not begun never does. One that already
        replaces its file ends, and the database lists what it wrote. */
    void CancelSave (int saveId);

    /** Whether a save started by StartSave has not answered yet. */
    bool IsSaving() const noexcept                                { return ! savesUnderWay.empty(); }

    /** How long a save's or a load's disk call may take before it is abandoned (5 s unless set). */
    void SetDiskTimeout (int milliseconds) noexcept               { diskTimeoutMs = milliseconds; }

    /** What a save's or a load's disk call does first with each file or folder it touches (a
        written file once the bytes are in the temporary, before it replaces the file). Nothing unless
        set; tests put in one that stalls, as a stalled network mount does. It runs on the disk
        thread and may outlive the manager: it must own what it uses. */
    void SetDiskHook (DiskHook hook)                              { diskHook = std::move (hook); }

    /** The user path of a preset; with preferFactory, the factory file when only that exists. */
    juce::String GetUserPresetFile (const juce::String& collection, const juce::String& category,
                                    const juce::String& name, bool preferFactory);

    /** Asks the disk thread whether the current preset's user copy has a factory original;
        answer runs on the message thread (false when its folder does not answer), never
        once the manager is gone. */
    void CurrentPresetHasFactoryOriginal (std::function<void (bool has)> answer);

    //==============================================================================
    // Loading

    /** Applies a preset tree; true when it held "pd" (the module's state was applied). */
    bool LoadPreset (const juce::ValueTree& tree, bool deferFinish) override;

    /** Refused while loading. The stream's bytes are checked before a tree is read from them. */
    bool LoadPresetFromStream (juce::InputStream& stream, bool deferFinish);

    /** How a load started by LoadPresetFile ended: whether it was applied, and whether the disk
        answered in time at all. Message thread. */
    using LoadDone = std::function<void (bool loaded, bool answered)>;

    /** Loads a file and makes it the current preset: starts reading it without waiting, and
        applies it once read. Nothing changes for a file that does not open or holds no
        well-formed preset, nor for one whose folder does not answer (that is said). False when no load could start (one is
        being applied); done runs only for a started one. A later load supersedes it: done then
        hears (false, true) while the later one is still loading. */
    bool LoadPresetFile (const juce::String& path, bool deferFinish, LoadDone done);

    /** Asks "Save Changes?" first when the sound changed and the user wants to be asked; starts
        reading the listed preset otherwise (true), and applies it once read. A listed preset whose
        file is gone says so and leaves the lists. */
    bool LoadPresetAtIndex (int index);

    /** A blank preset: the module's own state, no MPE, no preset mappings, no cables, 120 BPM. */
    void ResetToNewPreset();

    void handleAsyncUpdate() override;

    //==============================================================================
    // Lists, search and selection

    void RebuildLists (const juce::String& collectionName);
    void UpdateRecentCategory();
    void UpdateFavoritesCategory();
    int FindCategoryIndex (const juce::String& name, bool addIfMissing, bool addToNames);
    void SetSearchText (const juce::String& text);
    bool MatchesSearch (const PresetInfo& info) const;
    void SetPresetTypeFilter (int type);
    void SetCurrentCollection (const juce::String& name);
    juce::StringArray GetCollectionNames() const;
    int GetCategoryPresetCount (const juce::String& category) const;

    int FindPresetIndexByID (const juce::String& presetID) const;
    int FindPresetIndexByDisplayName (const juce::String& displayName) const;
    int FindPresetIndexByLocation (const juce::String& location) const;
    int FindPresetIndexByName (const juce::String& name) const;
    void GetPresetInfoAt (int index, PresetInfo& out) const;
    /** The listed record at index without a copy (an empty one out of range), for painting. */
    const PresetInfo& GetPresetRefAt (int index) const;
    juce::String GetPresetNameAt (int index) const;
    juce::String GetPresetDisplayNameAt (int index) const;
    int GetNumPresetsInCategory() const override;
    juce::String GetCurrentCategoryName (bool fromCurrentPreset) const;

    bool SelectCategory (const juce::String& name);
    void SelectCategoryAt (int index);
    void SelectPresetByName (const juce::String& name);
    bool SetCurrentPreset (const PresetInfo& info) override;
    bool ShowPresetDropList (juce::Component* parent, juce::Point<int> position);
    void HidePresetTypeControls();

    bool IsFavorite (const juce::String& presetID) override;
    void SetFavorite (const PresetInfo& info, bool favorite);
    void AddRecentPreset (const juce::String& presetID, bool broadcast);
    void RequestRescan();

    //==============================================================================
    // Context menus and questions

    /** The browser's right click on a category: "Delete Category" and "Restore All Factory
        Presets", shown through the window root's menu runner at that screen position. */
    void ShowCategoryMenu (juce::Point<int> screenPosition, const juce::String& category);

    /** The browser's right click on a preset: show, favour, delete and restore it. */
    void ShowPresetMenu (juce::Point<int> screenPosition, const PresetInfo& preset);

    /** Deletes the category of that name from the collection chosen in the search header, or
        from every collection. The pseudo-categories and unlisted names are left alone. */
    void DeleteCategory (const juce::String& name);

    /** Starts the deletion of the preset of that id on the database's editor thread (an update
        is broadcast once it ended); false, starting nothing, when the id is not in memory. */
    bool DeletePresetByID (const juce::String& presetID);

    /** The close box of the "load" question answers Cancel. */
    bool CanCloseDialog (const juce::String& dialogId) override;

    /** "load", "del_category", "del_preset" and "restore_factory"; always true. */
    bool DialogResult (const juce::String& dialogId, int result, juce::var value) override;

    /** A preset file (dropped, or named on the command line) that is read on the disk thread and
        checked before the current sound is replaced: a file that does not hold a well-formed
        preset leaves the sound untouched, one whose folder did not answer says "Preset Not
        Loaded". done runs on the message thread with whether the file was applied. */
    void ReplaceWithPresetFileThen (const juce::String& path, std::function<void (bool loaded)> done) override;

    //==============================================================================
    // PresetService
    PresetInfo GetCurrentPreset() override                       { return currentPreset; }
    bool IsLoading() override                                    { return bLoading.load() || bReading.load(); }
    bool IsRestoringLastSession() override                       { return bLoadingHostState.load(); }
    void SetFavorite (const juce::String& presetID, bool favourite) override;
    void LoadPresetFile (const juce::File& file) override        { LoadPresetFile (file.getFullPathName(), true, {}); }
    void LoadPresetFileThen (const juce::File& file, std::function<void (bool loaded, bool answered)> done) override
    {
        LoadPresetFile (file.getFullPathName(), true, std::move (done));
    }
    void LoadAdjacentPreset (int step) override;
    /** The service's save (a module's, the last session's). On the message thread, until the
        application was told to quit, it starts the save as StartSave does and answers true at
        once: the status strip says whether the file was written. Otherwise it saves as the
        overload above does, waiting at most the disk timeout. */
    bool SavePreset (const PresetInfo& preset, bool updateDatabase, bool selectSaved) override;
    juce::File GetUserPresetFile (const juce::String& collection, const juce::String& category,
                                  const juce::String& name) override;
    void ShowSaveDialog() override                               { saveWindow.ShowSaveDialog ({}); }
    void SaveCurrentPreset() override;
    bool IsDropListShowing() override                            { return dropList.IsShowing(); }
    void ShowDropList (juce::Point<int> bottomLeftOfDisplay) override;
    void HideDropList (bool clearSearch) override                { dropList.HideDropList (clearSearch); }
    juce::Component* GetDropListComponent() override             { return &dropList.presetList; }
    juce::ChangeBroadcaster* GetChangeBroadcaster() override     { return this; }
    juce::ActionBroadcaster* GetActionBroadcaster() override     { return this; }
    void LoadProgram (int index) override                        { LoadPresetAtIndex (index); }
    void SetLoadingHostState (bool loading) override             { bLoadingHostState = loading; }
    PresetInfo GetPresetInCategory (int index) override          { PresetInfo info; GetPresetInfoAt (index, info); return info; }
    void StartNewPreset() override                               { ResetToNewPreset(); }
    void HasFactoryOriginalThen (std::function<void (bool has)> answer) override
    {
        CurrentPresetHasFactoryOriginal (std::move (answer));
    }
    juce::String GetPresetExtensionWithDot() override;
    juce::StringArray GetPresetFolders() override;
    void CheckPresetZipThen (const juce::String& zipPath, std::function<void (const ZipCheck&)> then) override;

    /** The import runs on the database's editor thread; once it answers, its collection is shown,
        unless the user chose another collection or preset folder since asking. */
    void ImportPresetZipThen (std::shared_ptr<const juce::MemoryBlock> archive, const juce::String& collectionName,
                              std::function<void (const ZipImport&)> then) override;
    bool IsImporting() const override                            { return zipWorkUnderWay > 0; }

    /** The largest archive a drop reads into memory for its check and import. */
    static constexpr juce::int64 maxPresetZipBytes = (juce::int64) 256 << 20;

    /** What the save window reads of the manager. */
    juce::String GetLastKeywords() const                         { return lastKeywords; }
    juce::String GetLastCategory() const                         { return lastCategory; }
    void SetCurrentPresetAfterSave (const PresetInfo& info);

    //==============================================================================
    /** Raised by the processor and the window root while they apply a saved state; read by the
        module container, never changed here. */
    std::atomic<bool> bLoadingHostState { false };

    /** The preset row to load once the changed preset has been saved. */
    int pendingLoadIndex = -1;
    bool bMenuShowing = false;

    PresetDropList& GetDropList() noexcept                       { return dropList; }
    SavePresetWindow& GetSaveWindow() noexcept                   { return saveWindow; }
    SafeMsgDialog& GetMessageDialog() noexcept                   { return messageDialog; }

private:
    const juce::Array<PresetInfo>& selectedPresets() const;
    void refindCurrentPreset();
    void selectListedRow (int row);
    void finishLoadOnWindowRoot();
    GuiManager* windowRoot() const;
    CableMgr* cableManager() const;
    ControlMappingManager* controlMapping() const;
    MPEMappingManager* mpeMapping() const;
    /** A preset as the lists keep it between rebuilds, with its three searched texts lower-cased. */
    struct StoredPreset
    {
        PresetInfo info;
        std::string texts[3];   // category, keywords, display name
    };

    /** The presets of one category name, as indices into storedPresets sorted by display name. */
    struct StoredCategory
    {
        juce::String name;
        std::vector<int> members;
    };

    static StoredPreset makeStored (PresetInfo info);
    void storePresets (const juce::String& collectionName);
    void storePseudoCategory (bool favourites);
    bool storedMatches (const StoredPreset& stored) const;
    bool storedMatchesWords (const StoredPreset& stored) const;
    void rebuildFromStore();
    void rebuildForFilter();
    void fillPseudoCategory (const juce::String& name, bool favourites);
    void askQuestion (const juce::String& dialogId, int icon, const juce::String& title,
                      const juce::String& message, juce::var value);
    void rebuildKeepingPosition();
    int runMenu (const juce::PopupMenu& menu, juce::Point<int> screenPosition);

    ZTCore* core = nullptr;
    std::atomic<bool> bLoading { false };
    std::atomic<bool> bReading { false };   // written on the message thread: the latest load's read is under way
    int loadGeneration = 0;                 // the latest load started; an older one's answer is dropped
    juce::Array<PresetCategory> categories;
    int presetTypeFilter = 0;
    int currentCategoryIndex = 0;
    int currentPresetIndex = -1;
    PresetInfo currentPreset;
    juce::String lastKeywords, lastCategory;
    int lastPresetType = 0;
    juce::String collection { userPresetsName };
    PresetDropList dropList;
    SavePresetWindow saveWindow;
    juce::StringArray categoryNames;
    SafeMsgDialog messageDialog;
    juce::String searchText;
    juce::StringArray searchWords;
    std::vector<std::string> loweredSearchWords;

    // What the lists are built from, read from the database by RebuildLists (for `collection`)
    // and filtered again, without a file look-up, on every keystroke and type filter change.
    std::vector<StoredPreset> storedPresets, storedRecents, storedFavourites;
    std::vector<StoredCategory> storedCategories;
    std::vector<int> storedAllSorted;
    bool storeFilled = false;
    juce::HashMap<juce::String, int> categoryCounts;
    bool bLoadFinishPending = false;

    // Listed presets whose files a load found gone: kept off the lists until the database's next
    // look at the folders drops them, or a save writes the file again.
    juce::StringArray goneLocations;

    // The saves' and loads' disk thread (made at the first call) and what bounds it; message thread.
    std::unique_ptr<PresetDiskWorker> saveDiskWorker;
    PresetStalledFolders stalledFolders;   // where such a call was given up on
    int diskTimeoutMs = 5000;
    DiskHook diskHook;

    // The calls that do not wait (made at the first), and the saves among them under way.
    std::unique_ptr<PresetDiskCalls> diskCalls;

    // Archives' checks and imports that have not answered; message thread. An import's answer
    // comes through the database, and finds this manager by the token, gone with it.
    int zipWorkUnderWay = 0;
    std::shared_ptr<PresetManager*> importAnswerToken = std::make_shared<PresetManager*> (this);
    struct SaveUnderWay;
    std::vector<std::shared_ptr<SaveUnderWay>> savesUnderWay;

    int lastSaveId = 0;
    int presetChanges = 0;   // how many times another preset was made current (TakenSound)

    // What this manager's user last saw of each preset file (loaded, saved, deleted or was asked
    // about): what their writes may go over. Shared with the disk threads of their writes.
    const std::shared_ptr<PresetWriteOrder::SeenFiles> seenFiles = std::make_shared<PresetWriteOrder::SeenFiles>();

    // Ctrl+S saves still asking whether their file may be written: kept at the end like the others.
    struct SaveAsking
    {
        PresetInfo info;
        TakenSound sound;
    };
    std::vector<std::shared_ptr<SaveAsking>> savesAsking;

    /** At the end: keeps the saves that have not answered, the Save dialog's one still asking
        where it goes included, where the next start finds them, in the order of their clicks. */
    void keepUnfinishedSaves();

    /** Once the process's first manager knows the user preset folder it starts with: writes the
        saves an earlier end kept, in the order of their clicks within each end, each one
        once (the kept folder is locked for the pass), in one turn taken before its checks, so a
        save the user clicks meanwhile stands. Each is decided and written under its preset
        folder's lock: a file that holds something other than the record's base (another's
        change) stays, and the preset is written beside it under a free name; a file deleted
        since, its preset folder there, is written again. One whose preset folder is away
        (IsPresetFolderThere) waits for it, told, and never holds back one whose folder is there;
        nothing is made where that folder should be; while one waits, each scan pass that ends
        lands again what is back. One that can never be written (its file lies outside the preset
        folders) is told and dropped. */
    void landKeptSaves();
    void landKeptSavesAfterScan();
    bool landsKeptSaves = false;     // message thread: the process's first manager
    bool landingKeptSaves = false;   // message thread: a landing has not answered
    juce::uint32 scansLandedFor = 0;   // message thread: PresetDB::GetScansDone at the last landing

    void startWrite (std::shared_ptr<SaveUnderWay> save);
    void finishSave (PresetInfo& info, bool updateDatabase, bool selectSaved,
                     const juce::String& rememberedCollection, const juce::String& rememberedCategory,
                     bool overtaken = false);
    bool recordSaved (PresetInfo& info);
    /** laterClickStands: nothing was written because a later click of this manager's stands in
        the file; told as such, not as a failure. beside: written beside another's change, under
        the name info now holds. keptForFolder: its preset folder was away, and the save is kept
        until the folder is back; told so. */
    void endSave (const std::shared_ptr<SaveUnderWay>& save, bool saved, bool laterClickStands = false, bool beside = false,
                  bool keptForFolder = false);

    /** Saves the bytes to the file as StartSave does, on the disk thread, waiting for it; false
        when that failed or did not end in time, or (inLibrary: a preset of the library) its
        preset folder is away. beside: the file it went to instead, when another change stood in
        it. */
    bool writeOnDisk (const juce::File& file, juce::MemoryBlock bytes, bool inLibrary, juce::File& beside);

    /** A preset file read on the disk thread (with fallBackToFactory, its factory original when
        it is gone), and whether it is a user copy of a factory preset. answered: whether the disk
        answered in time. */
    struct ReadPreset
    {
        juce::String path;
        juce::MemoryBlock data;
        bool read = false, answered = false, editedFactory = false;
        bool missing = false;   // the disk answered that no file is there
        bool superseded = false;   // a later load started before this one answered: dropped
    };
    /** The disk job of a read, filling read. */
    std::function<void (const DiskHook&)> readJob (std::shared_ptr<ReadPreset> read, bool fallBackToFactory) const;

    /** Starts a read without waiting; then gets what it read, unless a later load started
        meanwhile. */
    void startRead (const juce::String& path, bool fallBackToFactory, std::function<void (const ReadPreset&)> then);

    /** Says that a listed preset's file is gone, and takes it off the lists. */
    void showPresetGone (const PresetInfo& info);

    /** Writes the current preset as the one the standalone opens next time. */
    void rememberForNextStart();

    /** Applies a preset file's bytes read by startRead and makes it the current preset. */
    bool loadReadPreset (const ReadPreset& preset, bool deferFinish);

    /** Says that a load was refused: its folder does not answer. */
    void showLoadGivenUp (const juce::String& path);

    /** Tells the window's status strip whether a save wrote its file. */
    static void reportSave (bool saved);

    /** Tells the window's status strip that a click waits for a slow preset folder. */
    static void reportSlow (const juce::File& place);
    /** Hands a message to the window's status strip; any thread. */
    static void tellStrip (const juce::String& message);

    /** An edit's thread, once it ended: tells the strip when it left another's change in a file. */
    static void tellIfOthersChangeKept (const PresetWriteOrder::Ticket& turn);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
