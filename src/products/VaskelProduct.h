#pragma once

#include "catalog/Catalog.h"
#include "catalog/ProductCatalog.h"
#include "catalog/ProductRecord.h"
#include "catalog/ProductSortOrders.h"
#include "platform/ChildRun.h"
#include "products/ProductOwner.h"
#include "products/ProductStage.h"
#include "services/DMSettings.h"
#include "services/ExitGate.h"
#include "services/SystemHelpers.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class ZTInternet;

namespace olvane::products
{
class InstallSearch;
}

/** One product of the user's library as this computer knows it: the catalog records it is bound
    to (its own, the one the user bought, its Windows installer, its plug-ins), what is installed
    and where, and the stage of the work that runs on it. Every change is announced as a string
    event; per-product events end in ProductID.

    Threads and locks:
    - The stage lock (this object's CriticalSection base, recursive) guards `stage`, `scanned`,
      `scannedGeneration`, `scanUnderWay`, `stageWaitingForScan`, `actionBegun` and
      `detectionPending`.
      SetNewStage holds it while logging, assigning, rebinding after a scan and posting
      "CP_StageChanged". The veil of a product awaiting its detection goes up and down unlogged:
      a start of thousands of products would otherwise write two lines for each through the
      log file's lock, on the start's own path and the scanner's, while the window waits.
    - The data lock guards every record, array and path below. The message thread changes them
      by binding, the "Product Scanner" thread by binding and detection (an owned product is
      detected there only, or on its install thread); the owner's "Download
      Checks" thread records what it found in the cache (HasAllFiles, PlanDownloads: the
      downloaded flags and paths, the installer's file and record); the "install_thread" reads
      them. Every reader takes a copy under the lock, every writer changes them under it, so no
      reader ever sees a record or an array half changed. No file is touched and no other object
      is called while the data lock is held, except the logger and the registry list: a start's
      load takes the data lock inside its hold of the catalog's lock (Load), so the catalogs are
      asked and written with the data lock let go.
    - Lock order: the stage lock, then the data lock, then the registry list's lock; a catalog's
      lock comes before the data lock, never after it. Nothing asks for the stage while holding
      the data lock.
    - The registry list is shared with the products manager and read one entry at a time under
      its own lock.
    - The "install_thread" alone owns the installer's or uninstaller's child process. StopAction
      (message thread) asks that thread to exit and waits for it; the thread then stops the
      installer itself (terminate, kill after the grace period) and ends without an outcome event.
      The destructor (and the owner's, for every product it holds) ends that thread through
      EndInstallThread, which waits for it however long it takes and never kills it. The owner's
      end does not wait for a thread that has not begun its action (EndOrLeaveInstallThread): the
      product is kept alive, without its store client, until that thread has ended.
    - A plug-in file's copy runs on a thread of its own that the install thread waits for only
      while it is not asked to end: a quit leaves a copy the disk holds to end on its own. That
      thread holds only its paths, its descriptors and the state it shares with the install
      thread (an atomic phase, and a lock that guards the outcome and is never held across a
      call on a file); a copy given up deletes its own part (a name no other copy uses) and never
      renames it into place.
    - The install thread's first step is the look whether the product is in use (its installed
      files, which a hung folder may hold): a click only starts the thread. A stop or a Cancel
      that comes while that look waits is not waited for; the thread finds it when the look ends
      (under the stage lock, where it marks the action begun) and ends without a word.
    - The install thread is started on the message thread under the stage lock
      (StartActionThread); the finish of an install the last run left, by the end of the
      product's detection, in the hold in which it answers (StartFinishOnceDetected), on the
      thread that detected. Every run of it that began sets the product's last stage (normal) as
      its last step, after its database write and deletes, so a product reads as normal only once
      its work is done; a start that meets the thread on its way out after that step follows on
      the message thread once the thread is gone (RetryActionStart, a timer there, never a wait).
    - What the message thread asks of the installed files (HasUpdate, StandaloneExeExists) is
      answered from what detection last found there (filesThere), never from the disk. Until
      detection has answered (detectionPending), IsInstalled and HasUpdate answer
      Detected::pending, and what the window shows comes from the product database's entry
      (keptInstall, under the data lock; GetShownInstall).
    - A scan takes the product's stage under one hold of the stage lock (the scanner's only when
      it reads normal, ScanIfNormal), and a click takes it under one hold too (TakeForAction): a
      click that comes while a scan runs is queued, and its install or uninstall starts when the
      scan ends (the scan's end posts the start to the message thread), never beside it.
    - At the end of an install the "install_thread" has the owner write the product database
      (ProductOwner::SaveProducts), holding none of this product's locks; the owner it read stays
      valid, since the owner ends the thread before it goes.

    Products are reference counted: the manager's lists and the product tiles hold them through
    VaskelProduct::Ptr. The owner pointer is cleared by the owner before it goes.
*/
/** An answer about the installed files that detection may not have given yet: a product awaiting
    its detection (VaskelProduct::AwaitDetection) answers pending, never a "no" that the detection
    may overturn. There is no conversion to bool: every caller says what pending means for it. */
enum class Detected
{
    pending,
    no,
    yes
};

inline Detected DetectedFrom (bool answer)     { return answer ? Detected::yes : Detected::no; }

class VaskelProduct : public juce::ActionBroadcaster,
                      public juce::ActionListener,
                      public juce::Thread,
                      public juce::ReferenceCountedObject,
                      public juce::CriticalSection
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VaskelProduct>;
    using RegistryInfos = std::shared_ptr<RegistryInstallInfoList>;

    /** catalog: the store client's catalog. storeClient may be null (no cart, no download
        progress); when given, the product keeps it alive while the product lives. A product
        without an owner listens to the store client and its catalog itself; an owned product
        gets their events from the owner, which hands each one only to the products it concerns
        (ProductOwner::RouteProductEvents), so one event stays one message however many products
        there are. */
    VaskelProduct (Catalog* catalog, RegistryInfos registryInstallInfos, ProductOwner* owner, ZTInternet* storeClient);
    ~VaskelProduct() override;

    //==============================================================================
    // Stages
    void SetNewStage (int newStage);
    int GetStage() const;
    bool IsInstalling() const;

    /** Reads and clears the flag set at the end of each scan. A scan that began before the
        owner's latest request for a rescan (ProductOwner::GetRescanGeneration) does not count. */
    bool TakeScanned();
    bool IsScanned() const;

    //==============================================================================
    // Queries
    juce::String GetName() const;
    juce::String GetProductID() const;
    bool IsOwned() const;

    /** With refresh the product is bound to the catalog again, and detected unless detect is
        false (an owner that has the detection run off the message thread, AwaitDetection). */
    bool IsBound (bool refresh, bool detect = true);
    bool IsNoPluginProduct() const;
    bool HasFoundPlugin() const;

    ProductRecord GetProductRecord() const;

    /** What the library views select by, read under one hold of the product's lock without
        copying the record: a view is rebuilt over every product. bound is what IsBound (false)
        answers; installed what IsInstalled answers, for the counts of the work a click would
        queue, and shownInstalled what the list shows (GetShownInstall), for what a view holds. */
    struct ViewKeys
    {
        juce::String productID;
        bool bundle = false, owned = false, bound = false;
        Detected installed = Detected::pending;
        bool shownInstalled = false;
        bool instrument = false, effect = false;    // of the category "Instruments" or "Effects"
    };

    ViewKeys GetViewKeys() const;

    /** On sale and not owned: what the side navigation's sales alert asks of every product. */
    bool IsOnSaleUnowned() const;

    /** A record holding only what the sort orders compare: the name, the price, the publication
        date and whether the user owns it. A view's sort takes one of every product. */
    ProductSortKeys GetSortKeys() const;
    ProductRecord GetPurchaseRecord() const;
    ProductRecord GetInstallerRecord() const;
    ProductRecord GetPluginRecord (int index) const;
    juce::Array<ProductRecord> GetPluginRecords() const;
    int GetNumPluginRecords() const;
    juce::String GetPluginFilenameWithoutExtension() const;

    juce::String GetServerVersionText() const;
    bool IsInCart() const;
    void AddToCart();
    void RemoveFromCart();
    bool GetProductImage (juce::Image& image);

    double GetDownloadProgress() const;

    /** Progress in percent over records: each record's size weighted by its own percentage. */
    static double CombineDownloadProgress (const juce::Array<ProductRecord>& records,
                                           const std::function<int (const juce::String&)>& percentOf);

    /** The standalone programs detection found (the application's folder's program of each
        plug-in, or the modular product's application): a Run click's menu, from memory. */
    juce::StringArray GetStandaloneExecutables() const;
    int GetStandaloneExecutableCount() const;
    /** Whether the application detection found is there, as detection last saw it: asked at every
        refresh of a tile, it never looks at the disk. */
    bool StandaloneExeExists() const;
    /** Starts the index-th of GetStandaloneExecutables on a thread of its own, since the program's
        folder may be a share that hangs: false at once for an index out of range; otherwise
        started, when given, is called on the message thread with whether the program started
        (an executable regular file that the system started). */
    bool RunStandalone (int index, std::function<void (bool started)> started = nullptr) const;

    juce::String GetErrorMessage() const;
    void SetErrorMessage (const juce::String& message);

    //==============================================================================
    // Catalog binding
    bool BindCatalogItems (bool detect = true);
    bool SetRecord (const ProductRecord& libraryRecord, bool detect = true);
    void SetLibraryRecord (const ProductRecord& libraryRecord);
    void SetPurchaseRecord (const ProductRecord& record);
    void UpdateCatItems();
    void RefreshPluginServerBuilds();
    void StoreInPluginCatalogs (const ProductRecord& record, bool skipCatalog);
    void SpreadRelatedItems (const ProductRecord& record);
    /** Opens the plug-ins' own catalogs once and merges what they know into the store's catalog.
        With a pass's search, whether each record's file is on disk is asked in the pass's disk
        stretch first; a pass left there merges nothing. */
    void OpenPluginCatalogs (olvane::products::InstallSearch* search = nullptr);
    void MergePluginCatalog (Catalog& pluginCatalog);
    void WriteCatalogs();
    int GetNumPluginCatalogs() const;

    /** The folder name of a plug-in's own data below the user data folder; empty when the
        server's name for it cannot safely be one folder name. */
    static juce::String GetPluginFolderName (const ProductRecord& pluginRecord);

    /** The plug-in's data file ("plugindatafile" in its "Plugin" folder); no file for a plug-in
        whose folder name is refused. */
    static juce::File GetPluginDataFile (const ProductRecord& pluginRecord);

    int IndexOfPluginItem (const juce::String& productID) const;

    //==============================================================================
    // Installation detection and the update test
    void CheckInstallation();

    /** The same, with a search that a pass over many products shares (see InstallSearch). */
    void CheckInstallation (olvane::products::InstallSearch& search);

    void Scan();
    void Scan (olvane::products::InstallSearch& search);

    /** The scanner's scan: only of a product that reads normal when the scan takes it, checked
        and taken under one hold of the stage lock, so that a click queuing the product meanwhile
        is never overwritten. False, with nothing done, for a product that is busy. */
    bool ScanIfNormal (olvane::products::InstallSearch& search);

    /** Says that what is installed is not known yet: the owner has the detection run on its
        scanner's thread (DetectIfPending, or a scan, which detects too). Meanwhile a product that
        reads normal reads as scanning (a stage set back to normal meanwhile, by a Cancel or a
        purchase, reads scanning too: nothing on its tile may be clicked before the answer), and
        a click on it waits for the detection's end as it waits for a scan's. A product with an
        install to finish awaits it too: the detection's end starts the finish. Any thread; the
        product's owner alone calls it. */
    void AwaitDetection();
    bool IsDetectionPending() const;

    /** The detection AwaitDetection asked for, on the calling thread (the owner's scanner); ends
        with "CP_DetectDone_" + ProductID. False, with nothing done, when none is pending. */
    bool DetectIfPending (olvane::products::InstallSearch& search);

    /** Whether the installed files need an update: pending until detection has answered, then
        what detection last saw (the version file and the plug-in files it found there; during a
        later scan, what the scan before it found). Never looks at the disk. No for a product the
        user does not own. */
    Detected HasUpdate() const;
    bool AppNeedsUpdate() const;
    bool PluginNeedsUpdate() const;
    juce::String GetInstalledVersionText() const;

    /** Whether detection found the product installed; pending until it has answered. */
    Detected IsInstalled() const;

    /** What the window shows of the installed files and sorts by: what detection answered, or,
        until it has, what the product database kept of the last answer (lastKnown), or nothing
        known at all (known false: a product the database knew nothing of). Never the basis of an
        action: a click asks IsInstalled and HasUpdate, which say that detection has not answered. */
    struct ShownInstall
    {
        bool known = false;         // detection answered, or the database kept an answer
        bool lastKnown = false;     // the answer is the database's, from an earlier run
        bool installed = false, hasUpdate = false;
        juce::String versionText;
        juce::int64 lastUpdated = 0;    // milliseconds since 1970, 0 when not known
    };

    ShownInstall GetShownInstall() const;
    juce::String GetServerBuildText() const;
    juce::String GetLocalBuildText() const;

    struct InstalledPaths
    {
        juce::String exe, vst2, vst3, aax, versionFile;
        juce::Time lastUpdated;
    };

    InstalledPaths GetInstalledPaths() const;

    /** The latest modification time of the installed files that detection has seen. */
    juce::Time GetLastUpdated() const;
    juce::StringArray GetPluginFiles() const;
    void SetPluginFile (int index, const juce::String& path);

    void LogProductInfo();

    //==============================================================================
    // The product's entry of the product database
    bool Save (juce::ValueTree& entry) const;

    /** Fills a fresh product from its entry; false when the product is to be dropped (its items
        are not in the catalog, it is hidden, or its installer is unknown). Partial downloads of
        its plug-ins are deleted (by the finish's thread when an install is to be finished); a
        caller that knows the downloads folder is missing says so with downloadsFolderExists,
        which spares a look for each plug-in. Looks at the disk: not for the message thread. */
    bool Load (const juce::ValueTree& entry);
    bool Load (const juce::ValueTree& entry, olvane::products::InstallSearch& search, bool downloadsFolderExists = true);

    /** A load in three steps, so that a start-up can load many products side by side. Load takes
        the records from records instead of the catalog and touches memory only: it may run under
        one hold of the catalog lock (see Catalog::ReadWhileLocked). DetectLoaded then does what
        asks the disk: it logs whether the stored plug-in files exist and detects the installation
        (nothing for a product that Load left unbound) and gathers the IDs of the store events
        that concern the product, for FinishLoading to hand on. Both may run on any thread while
        no other thread uses this product, and call neither the catalog nor the owner. */
    bool Load (const juce::ValueTree& entry, const RecordFinder& records);
    void DetectLoaded (olvane::products::InstallSearch& search);

    /** What DetectLoaded gathers without the disk: the IDs of the store events that concern the
        product, for an owner that detects the product later (AwaitDetection). Same rules. */
    void GatherLoadedEventIDs();

    /** The plug-in downloads (their IDs and builds, which name their files) that an entry marking
        an install under way says the install puts in place; none for an entry without the mark.
        For a start that drops the entry's product, which deletes them. Memory only. */
    static juce::Array<ProductRecord> MarkedDownloads (const juce::ValueTree& entry);

    /** The downloads of an entry whose product a start drops, which nothing will install: for a
        product the store hides, its own plug-ins and Windows installer (at the catalog's builds
        and at any build its mark names); for another the catalog holds, what its mark names among
        its own items; for one gone from the catalog, what its mark names, less any item the
        catalog holds as other than a plug-in. Memory only; the caller leaves out what a kept
        product installs. */
    static juce::Array<ProductRecord> LeftDownloads (const juce::ValueTree& entry, const RecordFinder& records);

    /** Deletes a download of the cache (DeleteCachedDownload) unless the item's downloads folder
        is a symbolic link, which the delete would follow into the folder it names. */
    static void DeleteDownloadOf (Catalog& catalog, const ProductRecord& item);

    /** For an owner that routes the events of many loaded products at once, after DetectLoaded
        and under the same rules: the product counts the IDs it gathered as handed to its owner,
        and returns them for the caller to hand on. FinishLoading then routes nothing. */
    [[nodiscard]] juce::StringArray TakeEventIDsForOwner();

    /** The rest of a load, on the owner's thread: tells the owner which store events concern the
        product and readies the finish of an install that the program did not live to finish (the
        product reads as it did until its detection has answered, and as installing from then
        until the install thread has done it, which first deletes the partial downloads of the
        product's plug-ins). Touches no file: the message thread runs it before the window's first
        paint. True when an install is to be finished; the partial downloads of a product without
        a finish are the caller's to have deleted, off the message thread
        (DeletePartialPluginDownloads). */
    bool FinishLoading();

    /** A download to delete, in plain paths, for a thread that touches nothing but the disk
        (TidyDownload): the file, the resume record beside it and the product's downloads folder,
        which goes when that leaves it empty. keepWhole >= 0 keeps a file of exactly that size
        (a whole plug-in download, which is installed from rather than fetched again). */
    struct DownloadToTidy
    {
        std::string folder, file, resume;
        long long keepWhole = -1;
    };

    /** A download to tidy by its item's ID and build, before its paths are made: a caller naming
        thousands of them (the start's tidy, on the message thread) leaves making the paths to
        the thread that tidies (DownloadToTidyIn). */
    struct DownloadName
    {
        std::string productID;
        int build = 0;
        long long keepWhole = -1;
    };

    /** The name of an item's download; nothing for an ID that names no folder. */
    static std::optional<DownloadName> DownloadNameOf (const ProductRecord& item, long long keepWhole);

    /** The paths of a named download in the catalog's downloads folder, as the catalog names its
        files (Catalog::GetUnfinishedDownloadFile). Plain strings: any thread, no disk. */
    static DownloadToTidy DownloadToTidyIn (const std::string& downloadsFolder, const DownloadName& name);

    /** The download of an item to tidy; nothing for an ID that names no folder. No disk. */
    static std::optional<DownloadToTidy> DownloadToTidyOf (const Catalog& catalog, const ProductRecord& item, long long keepWhole);

    /** The partial downloads of the product's plug-ins as DeletePartialPluginDownloads deletes
        them, leaving out those the store client fetches. Any thread; touches no file. */
    std::vector<DownloadToTidy> PartialDownloadsToTidy() const;

    /** The same downloads by name only: cheap enough for every product at the start. */
    std::vector<DownloadName> PartialDownloadNames() const;

    /** Deletes one download in plain system calls on standard strings: it may run on a thread
        still held by the disk when the program ends. A downloads folder that is a symbolic link
        is not entered (false), nor is a whole download kept by keepWhole deleted. */
    static bool TidyDownload (const DownloadToTidy& download);

    /** Deletes the partial downloads of the product's plug-ins: plug-in files are never resumed.
        A whole one, which a program ended before its install leaves, stays for that install, and
        a file the store client is fetching is left alone. Looks at the downloads folder: any
        thread but the message thread. */
    void DeletePartialPluginDownloads();

    /** Starts the finish FinishLoading readied, once the owner listens to the product: the whole
        plug-in downloads are copied into place on the install thread (a 2 GB file takes seconds,
        which the window's start must not wait for), "Installed_" follows when it put them in place,
        "Install_Failed_" when a copy failed (the mark and the downloads then stay for the next
        start or an Install click), "CP_StageChanged" in every case. The database entry keeps its
        mark of an install under way until the copies are done, so that a program ended meanwhile
        leaves the finish to the next start. Nothing when none was readied, nor for a product
        awaiting its detection, whose end starts the finish (StartFinishOnceDetected): whether the
        installer went on to its end is what the detection finds. Owner's thread. */
    void StartInterruptedInstallFinish();

    //==============================================================================
    // Downloads of the product's files. The downloads folder may be slow (a home share): what is
    // there is looked at off the message thread (PlanDownloads, HasAllFiles), and the message
    // thread then asks the store client for the rest (DownloadFiles), touching no file.

    /** What an attempt to download the product's files found in the cache. */
    struct DownloadPlan
    {
        bool allThere = false;          ///< every file is downloaded: nothing to fetch, install
        bool installerWanted = false;   ///< the installer is to be fetched
        ProductRecord installer;        ///< the installer's record (its API level goes with plug-ins)
        juce::Array<ProductRecord> pluginDownloads;     ///< the plug-in items to fetch
        bool nothingLeft = false;       ///< nothing to fetch, and every file is there
    };

    /** What a look at the disk found at some paths: the size of each regular file there (links
        followed, as juce::File::existsAsFile does). A path not looked at reads as no file. */
    struct FileFacts
    {
        std::unordered_map<std::string, long long> files;

        bool isFile (const juce::File& file) const;
        long long sizeOf (const juce::File& file) const;     ///< -1 for no file
    };

    /** Every path PlanDownloads and HasAllFiles look at, as the product's records name them now.
        Touches no file (the message thread asks it). */
    std::vector<std::string> DownloadLookPaths() const;

    /** Looks at the paths in plain system calls on standard strings: a look the disk holds may
        end after the product, its owner and the library's statics are gone. */
    static FileFacts LookAt (const std::vector<std::string>& paths);

    /** Looks at the cache for the files the product still needs: whole plug-in downloads of the
        right build are taken as downloaded (and recorded), the rest is in the plan. The variant
        with facts touches no file: the owner's download checks look at DownloadLookPaths off the
        message thread and hand what they found to the message thread, which plans from it. The
        other looks at the disk itself. */
    DownloadPlan PlanDownloads (const FileFacts& facts);
    DownloadPlan PlanDownloads()                        { return PlanDownloads (LookAt (DownloadLookPaths())); }

    /** Starts an attempt to fetch what the plan found missing ("CP_Waiting_To_Download_", then the
        store's events); an attempt with nothing to ask for ends at once, downloaded or failed.
        Message thread; touches no file. */
    void DownloadFiles (const DownloadPlan& plan);

    /** Whether every file an install needs is downloaded (recordPaths: and notes where), from
        what a look found (facts), or looking at the disk itself. */
    bool HasAllFiles (bool recordPaths, const FileFacts& facts);
    bool HasAllFiles (bool recordPaths)                 { return HasAllFiles (recordPaths, LookAt (DownloadLookPaths())); }
    bool HasActiveDownloads() const;
    void CancelDownloads();

    /** Cancels the downloads and stops a running install: its installer is asked to stop, killed
        after the grace period, and the install thread is waited for, so that no installer of this
        product runs any more when this returns. A thread still in its in-use look is not waited
        for: it starts nothing once it sees the stop. Message thread. */
    void StopAction();

    /** Asks the install thread to end and waits for it however long that takes: the thread stops
        its installer itself (terminate, kill after the grace period), and is never killed, since
        a killed thread leaves whatever it was using in use. A wait that goes on past the
        installer's grace period and a little more is logged once. Any thread but the install
        thread; used where the product or its owner goes. */
    void EndInstallThread();

    /** For an owner that goes (a quit): a thread that has not begun its action (its look at the
        installed files, which a hung folder may hold for as long as it hangs) is not waited for.
        It starts nothing once it sees the request, and the product is left alive until it has
        ended: it gives back its hold on the store client now, and goes on the message thread
        once its thread has ended (LetGoOfLeftProducts). A thread under way with its action is
        ended as EndInstallThread ends it. Message thread; DetachFromOwner first. */
    void EndOrLeaveInstallThread();

    /** Lets go of the products left by EndOrLeaveInstallThread whose threads have ended since.
        Message thread. */
    static void LetGoOfLeftProducts();

    /** Waits until the threads of every left product have ended, and lets go of the products
        (tests). Message thread. */
    static void WaitUntilLeftThreadsEnded();

    //==============================================================================
    // Install and uninstall: started on the message thread, run on "install_thread"
    void StartInstall();
    void StartUninstall();

    /** A click's take of the product for an install or uninstall: from normal, or from a scan
        under way (the action then starts when the scan ends), the product goes to waitingStage.
        False when it is busy otherwise; found gets the stage it had. Message thread. */
    bool TakeForAction (int waitingStage, int& found);
    bool IsInUse() const;
    bool NeedsToUninstallFirst() const;
    void InstallThreadRun();
    void UninstallThreadRun (bool reinstall, bool removeDownloads);
    bool RunInstaller();
    bool InstallPluginFile (const ProductRecord& record, const juce::File& downloadedFile);

    /** For a product whose database entry says that an install was under way when the program
        ended (a kill, a crash): when the installer went on to its end by itself (the installed
        version is the server's), the rest of the install follows now, from the whole plug-in
        downloads it left in the cache: their data files are put in place and their builds
        recorded, so that the product reads as installed instead of offering the same update
        again. False when nothing was finished (the installer did not finish, or no whole download
        is left: the product then offers its update as before, or the thread was asked to end
        between two files). installedFrom gets the records whose whole downloads were put in
        place; they are deleted once the database says so. copyFailed says that a copy failed
        (a full disk, a folder it may not write; the error message says which). The install
        thread, started by StartFinishOnceDetected. */
    bool FinishInterruptedInstall (juce::Array<ProductRecord>& installedFrom, bool& copyFailed);
    void SetCustomExeLocationByEditingRegistry (const juce::File& applicationFolder);
    /** Writes "setupvars.ini" into folder, by default the folder of the downloaded installer. */
    void CreateInstallerHelperFile (juce::String& path, bool& ok, const juce::File& folder = {});

    /** The install options the running install or uninstall uses: copied from the owner when it
        starts, so the dialogs may edit the owner's record meanwhile. */
    DMSettings GetActionSettings() const;
    void SetActionSettings (const DMSettings& settings);

    /** "setupvars.ini" as the maker's installers read it. */
    static juce::String MakeInstallerOptionsText (const DMSettings& settings);

    /** Starts a child process with the given command line; tests replace it to make a start fail. */
    using ProcessLauncher = std::function<bool (olvane::platform::ChildRun&, const juce::StringArray&)>;
    void SetProcessLauncher (ProcessLauncher launcher);

    /** Waits until every plug-in file copy that a stopped install left to end on its own (the
        disk held it when the program closed) has ended (tests). */
    static void WaitUntilLeftCopiesEnded();

    /** How long a cancelled installer may take to stop before it is killed. */
    void SetInstallerStopGrace (int milliseconds)   { installerStopGraceMs = milliseconds; }

    //==============================================================================
    /** The owner is going: the product stops asking it for anything. Waits until a call into the
        owner under way on another thread (a scan's, ownerLock) has returned; none of them waits
        for the disk. */
    void DetachFromOwner();

    /** Gives back the product's hold on the store client before the product goes: a scan its
        owner left to the disk keeps the product alive and touches nothing of the store again.
        Idempotent; the owner's thread. */
    void GiveBackStoreClient();

    /** Download events of the store client and its catalog. */
    void actionListenerCallback (const juce::String& message) override;

    /** The install and uninstall bodies (the install driver) run here. */
    void run() override;

    /** The modular product, whose own record stands as its only plug-in item. */
    static inline const juce::String modularProductID { "154" };

    /** Every message of a product passes the exit's gate (services::ExitGate): a thread left
        to end on its own posts nothing once the program's exit has begun. Hides
        ActionBroadcaster's, so that no message of a product goes round the gate. */
    void sendActionMessage (const juce::String& message) const;

private:
    /** Through the exit's gate, as every line of a product's threads. */
    static void log (const juce::String& text);
    juce::String CurrentName() const;

    /** SetNewStage, logged or not. */
    void ChangeStage (int newStage, bool logged);
    bool BindToCatalog (bool detect);
    bool BindToCatalog (bool detect, const RecordFinder& records);
    void RefreshCatItems();
    void NoteEventIDs();
    juce::StringArray CollectEventIDs() const;
    void RouteEventIDs (const juce::StringArray& ids);

    /** Records a plug-in data file an install put in place: the item's build is now the server's. */
    void TakeInstalledPluginFile (int index, ProductRecord item);

    /** Deletes a downloaded file of the cache together with the resume record the store client
        keeps beside it (an orphaned record would outlive its file, and its folder with it). */
    void DeleteCachedDownload (const ProductRecord& item) const;

    /** The cached download of a plug-in item when it is whole (the size the catalog gives for its
        build, which names the file) and the store client is not writing it: such a file is not
        fetched again. None otherwise. */
    juce::File WholePluginDownload (const ProductRecord& item) const;
    juce::File WholePluginDownload (const ProductRecord& item, const FileFacts& facts) const;
    void CheckModularInstallation (olvane::products::InstallSearch& search);
    void DetectInstalledPluginFiles();
    void NoteVersionFile (InstalledPaths& paths, const juce::File& versionFile);
    void StoreInstalledPaths (const InstalledPaths& paths);
    void SpreadRelatedItems (const ProductRecord& record, juce::StringArray& path);
    bool WaitForChild (olvane::platform::ChildRun& child);
    bool StartChild (olvane::platform::ChildRun& child, const juce::StringArray& commandLine);
    bool RunInstallerChild (const juce::StringArray& commandLine, std::optional<olvane::platform::ChildRun::End>& end);
    void StopInstallThread();

    /** Sets the stage an install or uninstall waits in and starts the install thread for it.
        A thread that has set its last stage and is only on its way out is not waited for: the
        start follows on the message thread once it is gone (RetryActionStart), and a scan under
        way is not waited for either: its end starts the action. False when the
        thread is busy with work of its own (a finish at start), which keeps its stage, or when
        no thread could be had (the stage reads normal again): nothing started. Message thread. */
    bool StartActionThread (int waitingStage);
    void RetryActionStart (int waitingStage);
    bool RunScan (olvane::products::InstallSearch& search, bool onlyWhenNormal, bool onlyDetection = false);
    void CheckInstalledFiles (olvane::products::InstallSearch& search);

    /** Looks at the files detection named (the application, the version file, the plug-in files)
        and keeps which are there (filesThere), for the questions the message thread asks. Not
        for the message thread. */
    void NoteFilesThere();
    static constexpr int actionStartRetryMs = 2;
    void FailDownload (const juce::String& message);
    void FinishDownload();
    void send (const juce::String& eventPrefix);
    juce::File InstallerCacheFile() const;
    bool InstallerIsReady (const juce::File& file) const;
    bool InstallerIsReady (const juce::File& file, const FileFacts& facts) const;
    bool DeleteInstalledFolder (const juce::File& folder, const DMSettings& settings) const;

    Catalog* const catalog;
    const RegistryInfos registryInstallInfos;
    ZTInternet* const storeClient;
    std::atomic<bool> holdsStoreClient { false };   // the reference on storeClient is this product's
    std::atomic<bool> leftByOwner { false };        // EndOrLeaveInstallThread left the thread to end on its own
    std::atomic<bool> leftRunEnded { false };       // and its run has returned since
    std::atomic<ProductOwner*> owner;
    // Held across a scan's calls into the owner (CurrentRescanGeneration, RouteEventIDs, the
    // registry read's hand-over), so that DetachFromOwner returns only once none runs.
    mutable std::recursive_mutex ownerLock;
    const bool listensToStore;      // no owner routes the store's events to it

    // Guarded by the stage lock (the CriticalSection base).
    int stage = CP_NORMAL;
    bool scanned = false;
    bool scanUnderWay = false;
    int stageWaitingForScan = CP_NORMAL;    // an action queued during the scan (its waiting stage)
    bool actionBegun = false;               // the install thread is past its in-use look (run)
    bool detectionPending = false;          // what is installed is not known yet (AwaitDetection)
    juce::uint64 scannedGeneration = 0;     // the owner's rescan generation when that scan began
    juce::uint64 CurrentRescanGeneration() const;

    mutable std::atomic<bool> hasUpdateCache { false };     // the update test's last answer; set at each detection's end too

    /** Sets hasUpdateCache from what detection has just found; before its stage is let go. */
    void NoteUpdateAnswer();
    std::atomic<bool> downloadsCancelled { false }, downloadFailed { false };
    std::atomic<bool> downloadAttemptRunning { false };     // from DownloadFiles to the attempt's end
    std::atomic<int> installerStopGraceMs { 3000 };

    // Set by the install thread from its start to its outcome, and written into the database entry,
    // so that the next start knows of an install the program did not live to finish.
    std::atomic<bool> installUnderWay { false };

    // Guarded by dataLock.
    mutable juce::CriticalSection dataLock;
    ProductRecord productRecord, purchaseRecord, installerRecord;
    juce::OwnedArray<ProductCatalog> pluginCatalogs;
    bool bound = false;
    bool noPluginProduct = false;
    bool FoundPlugin = false;
    juce::Array<ProductRecord> downloadingRecords;
    juce::String errorMessage;
    juce::String ProductID;
    juce::Array<ProductRecord> pluginRecords;
    juce::Array<bool> pluginFileDownloaded;
    juce::String PluginFilenameWithoutExtension;
    juce::String installedExe, installedVST2, installedVST3, installedAAX;
    juce::Time lastUpdated;
    juce::String installedVersionFileToCheck;
    juce::String installedVersionText;      // read from the version file at each detection
    juce::StringArray filesThere;           // of the paths above and PluginFiles, those found there (NoteFilesThere)
    juce::StringArray standalonesThere;     // the standalone programs found in the application's folder (NoteFilesThere)
    juce::String installerFile;
    juce::StringArray PluginFiles, downloadedPluginFiles;
    DMSettings actionSettings;
    ProcessLauncher processLauncher;
    juce::StringArray routedEventIDs;       // the ids last handed to the owner

    // Gathered by DetectLoaded on a loading thread and taken by TakeEventIDsForOwner on that
    // thread or by FinishLoading on the owner's thread, after that thread was joined; no other
    // thread touches it.
    juce::StringArray eventIDsAtLoad;

    // Read from the database entry by Load and taken by FinishLoading, under the same rule.
    bool interruptedInstall = false;

    // What the product database kept of the last run's answer of detection (Load), shown and
    // written again until this run's detection answers. Guarded by dataLock.
    ShownInstall keptInstall;

    // Set by FinishLoading on the owner's thread and taken by the install thread that
    // StartFinishOnceDetected starts; the install thread's start orders the two.
    std::atomic<bool> finishPending { false };
    void FinishInterruptedInstallThreadRun();

    /** Once the product's detection has answered, the finish FinishLoading readied takes the
        product (installing) and its thread starts; a click that took the product while the
        detection ran is told that it is busy. Nothing when no finish is pending. Under the stage
        lock, in the hold in which the detection answered. */
    void StartFinishOnceDetected();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VaskelProduct)
};
