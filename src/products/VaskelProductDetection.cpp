#include "products/VaskelProduct.h"

#include "platform/FileVersion.h"
#include "platform/SystemRoot.h"
#include "products/DottedVersion.h"
#include "products/InstallSearch.h"
#include "products/SafePathComponent.h"

#include <vector>

using olvane::products::ChildInside;
using olvane::products::InstallSearch;

namespace
{
const juce::String makerFolder ("Vaskel Audio");
const juce::String modularName ("Drovix Modular");

// The one product whose registry key may carry its maker's name instead of the plug-in's.
const juce::String hollivantProductID ("3894"), hollivantFolder ("Hollivant Signal Processors");

bool pathExists (const juce::String& path)
{
    return path.isNotEmpty() && juce::File (path).exists();
}

/** The file whose version counts: the application, else the first plug-in format found. */
template <typename Paths>
juce::String firstInstalledFile (const Paths& paths)
{
    for (auto* path : { &paths.exe, &paths.vst2, &paths.vst3, &paths.aax })
        if (pathExists (*path))
            return *path;

    return {};
}

/** Runs a locator of the search and writes the found path into the text it keeps. */
bool find (olvane::products::InstallSearch& search,
           bool (olvane::products::InstallSearch::*locator) (const juce::String&, juce::File&, const juce::String&),
           const juce::String& name, juce::String& path, const juce::String& subFolder)
{
    juce::File found;

    if (! (search.*locator) (name, found, subFolder))
        return false;

    path = found.getFullPathName();
    return true;
}

/** The version text of a file's record, cut before a third dot (major.minor.build). */
juce::String versionTextOf (const juce::String& path)
{
    if (path.isEmpty())
        return {};

    auto version = olvane::platform::readFileVersion (juce::File (path));
    int dots = 0;

    for (int i = 0; i < version.length(); ++i)
        if (version[i] == '.' && ++dots == 3)
            return version.substring (0, i);

    return version;
}
} // namespace

//==============================================================================
void VaskelProduct::StoreInstalledPaths (const InstalledPaths& paths)
{
    // The version file is read before the lock: readers of the paths never wait on the disk.
    auto version = versionTextOf (paths.versionFile);

    const juce::ScopedLock sl (dataLock);
    installedExe = paths.exe;
    installedVST2 = paths.vst2;
    installedVST3 = paths.vst3;
    installedAAX = paths.aax;
    lastUpdated = paths.lastUpdated;
    installedVersionFileToCheck = paths.versionFile;
    installedVersionText = version;
}

void VaskelProduct::NoteVersionFile (InstalledPaths& paths, const juce::File& versionFile)
{
    auto latest = paths.lastUpdated;

    for (auto* path : { &paths.exe, &paths.vst2, &paths.vst3, &paths.aax })
        if (pathExists (*path))
            latest = juce::jmax (latest, juce::File (*path).getLastModificationTime());

    paths.lastUpdated = latest;
    paths.versionFile = versionFile.getFullPathName();
}

void VaskelProduct::CheckInstallation()
{
    InstallSearch search;
    CheckInstallation (search);
}

void VaskelProduct::CheckInstallation (InstallSearch& search)
{
    // The registry's install entries are read by the first detection that needs them, on its
    // own thread: the registry lies below the system root, which may be a slow share.
    // The read holds only what it shares with the owner: the owner may go while it waits.
    std::function<void()> readRegistry;

    {
        const std::scoped_lock sl (ownerLock);

        if (auto* productOwner = owner.load())
            readRegistry = productOwner->RegistryRead();
    }

    if (readRegistry)
        readRegistry();

    CheckInstalledFiles (search);
    NoteFilesThere();
}

void VaskelProduct::NoteFilesThere()
{
    juce::StringArray named;
    juce::Array<ProductRecord> items;

    {
        const juce::ScopedLock sl (dataLock);
        named = PluginFiles;
        items = pluginRecords;
    }

    // The data file of each plug-in item, for the log of the scan (LogProductInfo asks no disk).
    for (auto& item : items)
        if (auto dataFile = GetPluginDataFile (item); dataFile != juce::File())
            named.add (dataFile.getFullPathName());

    // The plug-in files count only as files (PluginNeedsUpdate's question), the application, the
    // plug-in formats and the version file as anything there.
    const auto numPluginFiles = named.size();

    {
        const juce::ScopedLock sl (dataLock);
        named.addArray ({ installedExe, installedVST2, installedVST3, installedAAX, installedVersionFileToCheck });
    }

    juce::StringArray there;

    for (int i = 0; i < named.size(); ++i)
        if (auto& path = named.getReference (i); path.isNotEmpty() && juce::File::isAbsolutePath (path))
            if (i < numPluginFiles ? juce::File (path).existsAsFile() : juce::File (path).exists())
                there.addIfNotAlreadyThere (path);

    // The standalone program of each plug-in, in the application's folder.
    juce::StringArray standalones;
    juce::String exe, id;
    juce::Array<ProductRecord> plugins;

    {
        const juce::ScopedLock sl (dataLock);
        exe = installedExe;
        id = ProductID;
        plugins = pluginRecords;
    }

    if (id != modularProductID && exe.isNotEmpty() && juce::File::isAbsolutePath (exe))
        if (const auto folder = juce::File (exe).getParentDirectory(); folder.isDirectory())
            for (auto& plugin : plugins)
                if (plugin.name.isNotEmpty())
                    if (auto file = olvane::products::ChildInside (folder, plugin.name + ".exe"); file.existsAsFile())
                        standalones.add (file.getFullPathName());

    const juce::ScopedLock sl (dataLock);
    filesThere.swapWith (there);
    standalonesThere.swapWith (standalones);
}

void VaskelProduct::CheckInstalledFiles (InstallSearch& search)
{
    juce::String P, id, productName;
    juce::StringArray pluginNames;
    InstalledPaths paths;

    {
        const juce::ScopedLock sl (dataLock);
        P = PluginFilenameWithoutExtension;
        id = ProductID;
        productName = productRecord.name;

        // The names alone: a copy of the records would cost more than the rest of the look-up.
        for (auto& plugin : pluginRecords)
            pluginNames.add (plugin.name);

        paths = { installedExe, installedVST2, installedVST3, installedAAX, {}, lastUpdated };
    }

    if (id == modularProductID)
    {
        CheckModularInstallation (search);
        return;
    }

    DetectInstalledPluginFiles();

    // P names installed files; binding accepts only names that are one path component.
    if (! olvane::products::IsSafePathComponent (P))
        return;

    // Detection never clears a path found before: each step only replaces what it finds.
    juce::String installPath, vst2Path, matchedName;
    bool matched = false;

    for (auto& pluginName : pluginNames)
    {
        auto withoutBlanks = pluginName.removeCharacters (" ");
        auto* info = id == hollivantProductID
                         ? search.FindRegistryEntry (*registryInstallInfos, { &pluginName, &withoutBlanks, &hollivantFolder })
                         : search.FindRegistryEntry (*registryInstallInfos, { &pluginName, &withoutBlanks });

        if (info != nullptr)
        {
            installPath = info->applicationInstallPath;
            vst2Path = info->vst2Path;
            matchedName = pluginName;
            matched = true;
            break;
        }
    }

    if (! matched)
    {
        bool found = false;
        auto& makerFolderOfProgramFiles = search.GetMakerProgramFolder();
        juce::File appFolder;

        // Nothing below a missing maker folder is a directory.
        if (search.IsDirectory (makerFolderOfProgramFiles))
        {
            appFolder = ChildInside (makerFolderOfProgramFiles, productName);

            if (appFolder == juce::File() || ! appFolder.isDirectory())
                appFolder = ChildInside (makerFolderOfProgramFiles, P);
        }

        if (appFolder != juce::File() && appFolder.isDirectory())
        {
            paths.exe = appFolder.getChildFile (P + ".exe").getFullPathName();

            if (pathExists (paths.exe))
            {
                installPath = appFolder.getFullPathName();
                found = true;
            }
        }

        if (! pathExists (paths.exe))
            find (search, &InstallSearch::FindExe, P + ".exe", paths.exe, {});

        if (pathExists (paths.exe))
        {
            found = true;
            log ("VaskelProduct::CheckInstallation() - exeFolder found at : " + paths.exe);
        }

        found = find (search, &InstallSearch::FindVST3, P + ".vst3", paths.vst3, makerFolder) || found;

        if (find (search, &InstallSearch::FindVST2, P + ".dll", paths.vst2, makerFolder))
        {
            found = true;
            vst2Path = juce::File (paths.vst2).getParentDirectory().getFullPathName();
        }

        found = find (search, &InstallSearch::FindAAX, P + ".aaxplugin", paths.aax, makerFolder) || found;

        if (! found)
        {
            const juce::ScopedLock sl (dataLock);
            installedExe = paths.exe;   // the default search may have named the candidate
            installedVersionFileToCheck = {};
            installedVersionText = {};
            return;
        }
    }

    if (installPath.isNotEmpty() && juce::File (installPath).isDirectory())
        paths.exe = juce::File (installPath).getChildFile (P + ".exe").getFullPathName();

    if (vst2Path.isNotEmpty() && juce::File (vst2Path).isDirectory())
        paths.vst2 = juce::File (vst2Path).getChildFile (P + ".dll").getFullPathName();

    if (! pathExists (paths.vst2))
        find (search, &InstallSearch::FindVST2, P + ".dll", paths.vst2, makerFolder);

    if (! pathExists (paths.vst3))
        find (search, &InstallSearch::FindVST3, P + ".vst3", paths.vst3, makerFolder);

    if (paths.aax.isEmpty())
        find (search, &InstallSearch::FindAAX, P + ".aaxplugin", paths.aax, makerFolder);

    const auto versionFile = firstInstalledFile (paths);

    if (versionFile.isNotEmpty())
        NoteVersionFile (paths, juce::File (versionFile));
    else
        log ("VaskelProduct::CheckInstallation - Found info in registry but " + matchedName + " not found (or installed).");

    StoreInstalledPaths (paths);
}

/*  The plug-in data files an install put in place, where the product database does not name
    them: a program ended before it could write the database (a crash, a kill) left the files on
    disk all the same, and without their paths the update test would offer them again for good.
    Only items the catalog holds a build on this computer for are looked for, so a product that
    was never installed costs no look at the disk. */
void VaskelProduct::DetectInstalledPluginFiles()
{
    std::vector<std::pair<int, ProductRecord>> unnamed;

    {
        const juce::ScopedLock sl (dataLock);

        for (int i = 0; i < juce::jmin (pluginRecords.size(), PluginFiles.size()); ++i)
            if (pluginRecords.getReference (i).revisionNumber > 0 && PluginFiles[i].isEmpty())
                unnamed.emplace_back (i, pluginRecords.getReference (i));
    }

    for (auto& [index, item] : unnamed)
    {
        auto file = GetPluginDataFile (item);

        if (file == juce::File() || ! file.existsAsFile())
            continue;

        const juce::ScopedLock sl (dataLock);

        if (index < PluginFiles.size() && PluginFiles[index].isEmpty())
            PluginFiles.set (index, file.getFullPathName());
    }
}

void VaskelProduct::CheckModularInstallation (InstallSearch& search)
{
    InstalledPaths paths;

    {
        const juce::ScopedLock sl (dataLock);
        paths = { installedExe, installedVST2, installedVST3, installedAAX, {}, lastUpdated };
    }

    juce::String installPath, vst2Path;

    if (auto* info = search.FindRegistryEntry (*registryInstallInfos, { &modularName }))
    {
        installPath = info->applicationInstallPath;
        vst2Path = info->vst2Path;
    }

    if (installPath.isNotEmpty())
    {
        paths.exe = juce::File (installPath).getChildFile (modularName + ".exe").getFullPathName();

        if (pathExists (paths.exe))
            paths.versionFile = paths.exe;
    }

    if (! pathExists (paths.exe))
        find (search, &InstallSearch::FindExe, modularName + ".exe", paths.exe, modularName);

    if (vst2Path.isNotEmpty())
    {
        paths.vst2 = juce::File (vst2Path).getChildFile (modularName + ".dll").getFullPathName();

        if (pathExists (paths.vst2))
            paths.versionFile = paths.vst2;
    }

    if (paths.vst2.isEmpty())
        find (search, &InstallSearch::FindVST2, modularName + ".dll", paths.vst2, {});

    find (search, &InstallSearch::FindVST3, modularName + ".vst3", paths.vst3, modularName);

    if (paths.aax.isEmpty())
        find (search, &InstallSearch::FindAAX, modularName + ".aaxplugin", paths.aax, makerFolder);

    const auto versionFile = firstInstalledFile (paths);

    if (versionFile.isNotEmpty())
        NoteVersionFile (paths, juce::File (versionFile));
    else
        log ("VaskelProduct::InitializeOnWindows - Found info in registry but Drovix Modular not found (or installed).");

    StoreInstalledPaths (paths);
}

//==============================================================================
void VaskelProduct::Scan()
{
    InstallSearch search;
    Scan (search);
}

void VaskelProduct::Scan (InstallSearch& search)
{
    RunScan (search, false);
}

bool VaskelProduct::ScanIfNormal (InstallSearch& search)
{
    return RunScan (search, true);
}

void VaskelProduct::AwaitDetection()
{
    const juce::ScopedLock sl (*this);

    if (stage != CP_NORMAL)
        return;

    // Read as a scan under way: the tile says so, and a click waits for the detection's end.
    detectionPending = true;
    scanUnderWay = true;
    ChangeStage (CP_SCANNING, false);
}

bool VaskelProduct::IsDetectionPending() const
{
    const juce::ScopedLock sl (*this);
    return detectionPending;
}

bool VaskelProduct::DetectIfPending (InstallSearch& search)
{
    return RunScan (search, true, true);
}

bool VaskelProduct::RunScan (InstallSearch& search, bool onlyWhenNormal, bool onlyDetection)
{
    int remembered;

    // A rescan asked for while this one runs may concern what it has already read.
    const auto generation = CurrentRescanGeneration();

    {
        // The look and the take in one hold: a click that queued the product a moment ago is
        // seen here, and one that comes now sees the scan.
        const juce::ScopedLock sl (*this);

        // A product awaiting its detection reads as scanning, or as waiting for it when a click
        // came meanwhile: either way the detection is this thread's to run.
        if (onlyDetection ? ! detectionPending : (onlyWhenNormal && stage != CP_NORMAL && ! detectionPending))
            return false;

        // A product awaiting its detection that reads scanning when the detection ends reads
        // normal then: its veil, or a click's stage set back meanwhile (a Cancel), never the stage
        // of a click that was taken off the queue.
        remembered = detectionPending ? CP_NORMAL : stage;

        scanUnderWay = true;

        if (! detectionPending || stage == CP_NORMAL)
            SetNewStage (CP_SCANNING);
    }

    // A pass's owner may leave it to end on its own while it is in its disk stretch (the disk may
    // hold it there); it then touches nothing more than the product: no catalog, no owner, no
    // message.
    auto endLeft = [this]
    {
        const juce::ScopedLock sl (*this);
        scanUnderWay = false;
        stageWaitingForScan = CP_NORMAL;
        return false;
    };

    if (onlyDetection)
    {
        // What the loaded product keeps of its plug-in files, as a start has always logged it.
        juce::StringArray kept;
        search.EnterDiskStretch();

        for (auto& file : GetPluginFiles())
            if (file.isNotEmpty())
                kept.add ("VaskelProduct:Load - Plugin File: " + file + " exists=" + (juce::File (file).existsAsFile() ? "1" : "0"));

        CheckInstallation (search);

        if (search.LeaveDiskStretch())
            return endLeft();

        for (auto& line : kept)
            log (line);

        NoteUpdateAnswer();
        const juce::ScopedLock sl (*this);
        detectionPending = false;
        scanUnderWay = false;
        StartFinishOnceDetected();

        // The veil lifts as it went up, unlogged.
        if (stage == CP_SCANNING)
            ChangeStage (remembered, false);

        if (const auto waiting = std::exchange (stageWaitingForScan, CP_NORMAL); waiting != CP_NORMAL && stage == waiting)
        {
            Ptr self (this);
            olvane::services::ExitGate::callAsync ([self, waiting] { self->RetryActionStart (waiting); });
        }

        sendActionMessage ("CP_DetectDone_" + GetProductID());
        return true;
    }

    auto name = GetName();
    log ("VaskelProduct::Scan() - enter for " + name);
    sendActionMessage ("CP_Scanning_" + GetProductID());

    if (HasFoundPlugin())
    {
        OpenPluginCatalogs (&search);

        if (search.WasLeft())
            return endLeft();

        // Binding without its own detection: the one below follows at once.
        if (! threadShouldExit())
        {
            BindToCatalog (false);
            NoteEventIDs();
        }
    }

    search.EnterDiskStretch();
    CheckInstallation (search);

    if (search.LeaveDiskStretch())
        return endLeft();

    SpreadRelatedItems (GetProductRecord());
    LogProductInfo();
    NoteUpdateAnswer();

    {
        const juce::ScopedLock sl (*this);
        scanned = true;
        scannedGeneration = generation;
        scanUnderWay = false;
        detectionPending = false;
        StartFinishOnceDetected();

        // A stage another thread set meanwhile (an install that started, say) is kept; it left
        // the scan before the scan's records were in, so the product is bound to them now.
        if (stage == CP_SCANNING)
            SetNewStage (remembered);
        else
            UpdateCatItems();

        // A click queued an install or uninstall during the scan: it starts now, on the message
        // thread, unless it was taken off the queue meanwhile.
        if (const auto waiting = std::exchange (stageWaitingForScan, CP_NORMAL); waiting != CP_NORMAL && stage == waiting)
        {
            Ptr self (this);
            olvane::services::ExitGate::callAsync ([self, waiting] { self->RetryActionStart (waiting); });
        }
    }

    log ("VaskelProduct::Scan() - exit for " + name);
    sendActionMessage ("CP_ScanDone_" + GetProductID());
    return true;
}

void VaskelProduct::NoteUpdateAnswer()
{
    hasUpdateCache = IsOwned() && (AppNeedsUpdate() || PluginNeedsUpdate());
}

Detected VaskelProduct::HasUpdate() const
{
    if (! IsOwned())
        return Detected::no;

    {
        const juce::ScopedLock sl (*this);

        // Not answered yet: not known.
        if (detectionPending)
            return Detected::pending;

        // A scan rewrites what the test reads: the answer its detection before it left stands.
        if (stage == CP_SCANNING)
            return DetectedFrom (hasUpdateCache.load());
    }

    auto answer = AppNeedsUpdate() || PluginNeedsUpdate();
    hasUpdateCache = answer;
    return DetectedFrom (answer);
}

VaskelProduct::ShownInstall VaskelProduct::GetShownInstall() const
{
    {
        const juce::ScopedLock sl (*this);

        if (detectionPending)
        {
            const juce::ScopedLock dl (dataLock);
            return keptInstall;
        }
    }

    ShownInstall shown;
    shown.known = true;
    shown.hasUpdate = HasUpdate() == Detected::yes;

    const juce::ScopedLock dl (dataLock);
    shown.versionText = installedVersionText;
    shown.installed = installedVersionText.isNotEmpty();
    shown.lastUpdated = lastUpdated.toMilliseconds();
    return shown;
}

bool VaskelProduct::AppNeedsUpdate() const
{
    juce::String installed, server;
    bool versionFileThere = false;

    {
        const juce::ScopedLock sl (dataLock);
        installed = installedVersionText;
        server = installerRecord.release_build;
        versionFileThere = installedVersionFileToCheck.isNotEmpty() && filesThere.contains (installedVersionFileToCheck);
    }

    if (installed.isEmpty() || server.isEmpty())
        return ! versionFileThere;

    return olvane::products::CompareDottedVersions (installed, server) < 0;
}

bool VaskelProduct::PluginNeedsUpdate() const
{
    // Only what the test reads is copied: the sort of a view asks this of every product.
    struct PluginBuild { bool named; int revisionNumber, compatibleBuild; };
    std::vector<PluginBuild> plugins;
    juce::StringArray files, there;
    juce::String id, name;

    {
        const juce::ScopedLock sl (dataLock);
        plugins.reserve ((size_t) pluginRecords.size());

        for (auto& item : pluginRecords)
            plugins.push_back ({ item.name.isNotEmpty(), item.revisionNumber, item.compatibleBuild });

        files = PluginFiles;
        there = filesThere;
        id = ProductID;
        name = productRecord.name;
    }

    if (id == modularProductID || plugins.empty())
        return false;

    for (size_t i = 0; i < plugins.size(); ++i)
    {
        auto& item = plugins[i];

        if (! item.named)
            return true;

        if (item.compatibleBuild == 0)
            log ("Warning! " + name + " plugin has a server version of 0 - probably because it was just added to the "
                 "user library and is awaiting a user library update. Logging just the same.");

        if (item.revisionNumber < item.compatibleBuild)
            return true;

        auto file = files[(int) i];

        if (file.isEmpty() || ! there.contains (file))
            return true;
    }

    return false;
}

juce::String VaskelProduct::GetInstalledVersionText() const
{
    const juce::ScopedLock sl (dataLock);
    return installedVersionText;
}

Detected VaskelProduct::IsInstalled() const
{
    // Asked of every product at each refresh of the list's controls: no copy of the text.
    const juce::ScopedLock sl (*this);

    if (detectionPending)
        return Detected::pending;

    const juce::ScopedLock dl (dataLock);
    return DetectedFrom (installedVersionText.isNotEmpty());
}

juce::String VaskelProduct::GetServerBuildText() const
{
    const juce::ScopedLock sl (dataLock);
    return pluginRecords.isEmpty() ? juce::String() : juce::String (pluginRecords.getReference (0).compatibleBuild);
}

juce::String VaskelProduct::GetLocalBuildText() const
{
    const juce::ScopedLock sl (dataLock);
    return pluginRecords.isEmpty() ? juce::String() : juce::String (pluginRecords.getReference (0).revisionNumber);
}

VaskelProduct::InstalledPaths VaskelProduct::GetInstalledPaths() const
{
    const juce::ScopedLock sl (dataLock);
    return { installedExe, installedVST2, installedVST3, installedAAX, installedVersionFileToCheck, lastUpdated };
}

juce::Time VaskelProduct::GetLastUpdated() const
{
    const juce::ScopedLock sl (dataLock);
    return lastUpdated;
}

juce::StringArray VaskelProduct::GetPluginFiles() const
{
    const juce::ScopedLock sl (dataLock);
    return PluginFiles;
}

void VaskelProduct::SetPluginFile (int index, const juce::String& path)
{
    {
        const juce::ScopedLock sl (dataLock);

        if (juce::isPositiveAndBelow (index, PluginFiles.size()))
            PluginFiles.set (index, path);
    }

    NoteFilesThere();
}
