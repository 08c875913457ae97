#include "products/VaskelProduct.h"

#include "platform/FileVersion.h"
#include "platform/SystemRoot.h"
#include "products/DottedVersion.h"
#include "products/SafePathComponent.h"

using olvane::products::ChildInside;

namespace
{
const juce::String makerFolder ("Vaskel Audio");
const juce::String modularName ("Drovix Modular");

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

/** Runs a locator of SystemHelpers and writes the found path into the text it keeps. */
bool find (bool (*locator) (juce::String, juce::File&, juce::String), const juce::String& name,
           juce::String& path, const juce::String& subFolder)
{
    juce::File found;

    if (! locator (name, found, subFolder))
        return false;

    path = found.getFullPathName();
    return true;
}

juce::File programFilesMakerFolder()
{
    return olvane::platform::getSpecialFolder (olvane::platform::SpecialFolder::programFiles).getChildFile (makerFolder);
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
    juce::String P, id, productName;
    juce::Array<ProductRecord> plugins;
    InstalledPaths paths;

    {
        const juce::ScopedLock sl (dataLock);
        P = PluginFilenameWithoutExtension;
        id = ProductID;
        productName = productRecord.name;
        plugins = pluginRecords;
        paths = { installedExe, installedVST2, installedVST3, installedAAX, {}, lastUpdated };
    }

    if (id == modularProductID)
    {
        CheckModularInstallation();
        return;
    }

    // P names installed files; binding accepts only names that are one path component.
    if (! olvane::products::IsSafePathComponent (P))
        return;

    // Detection never clears a path found before: each step only replaces what it finds.
    juce::String installPath, vst2Path, matchedName;
    bool matched = false;

    for (auto& plugin : plugins)
    {
        auto withoutBlanks = plugin.name.removeCharacters (" ");

        for (int i = 0;; ++i)
        {
            if (i >= registryInstallInfos->size())
                break;

            auto info = (*registryInstallInfos)[i];   // one entry, copied under the list's lock

            if (info.folderName == plugin.name || info.folderName == withoutBlanks
                || (info.folderName == "Hollivant Signal Processors" && id == "3894"))
            {
                installPath = info.applicationInstallPath;
                vst2Path = info.vst2Path;
                matchedName = plugin.name;
                matched = true;
                break;
            }
        }

        if (matched)
            break;
    }

    if (! matched)
    {
        bool found = false;
        auto makerFolderOfProgramFiles = programFilesMakerFolder();
        auto appFolder = ChildInside (makerFolderOfProgramFiles, productName);

        if (appFolder == juce::File() || ! appFolder.isDirectory())
            appFolder = ChildInside (makerFolderOfProgramFiles, P);

        if (appFolder.isDirectory())
        {
            paths.exe = appFolder.getChildFile (P + ".exe").getFullPathName();

            if (pathExists (paths.exe))
            {
                installPath = appFolder.getFullPathName();
                found = true;
            }
        }

        if (! pathExists (paths.exe))
            find (FindInstalledExe, P + ".exe", paths.exe, {});

        if (pathExists (paths.exe))
        {
            found = true;
            log ("VaskelProduct::CheckInstallation() - exeFolder found at : " + paths.exe);
        }

        found = find (FindInstalledVST3, P + ".vst3", paths.vst3, makerFolder) || found;

        if (find (FindInstalledVST2, P + ".dll", paths.vst2, makerFolder))
        {
            found = true;
            vst2Path = juce::File (paths.vst2).getParentDirectory().getFullPathName();
        }

        found = find (FindInstalledAAX, P + ".aaxplugin", paths.aax, makerFolder) || found;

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
        find (FindInstalledVST2, P + ".dll", paths.vst2, makerFolder);

    if (! pathExists (paths.vst3))
        find (FindInstalledVST3, P + ".vst3", paths.vst3, makerFolder);

    if (paths.aax.isEmpty())
        find (FindInstalledAAX, P + ".aaxplugin", paths.aax, makerFolder);

    const auto versionFile = firstInstalledFile (paths);

    if (versionFile.isNotEmpty())
        NoteVersionFile (paths, juce::File (versionFile));
    else
        log ("VaskelProduct::CheckInstallation - Found info in registry but " + matchedName + " not found (or installed).");

    StoreInstalledPaths (paths);
}

void VaskelProduct::CheckModularInstallation()
{
    InstalledPaths paths;

    {
        const juce::ScopedLock sl (dataLock);
        paths = { installedExe, installedVST2, installedVST3, installedAAX, {}, lastUpdated };
    }

    juce::String installPath, vst2Path;

    for (int i = 0; i < registryInstallInfos->size(); ++i)
    {
        auto info = (*registryInstallInfos)[i];

        if (info.folderName == modularName)
        {
            installPath = info.applicationInstallPath;
            vst2Path = info.vst2Path;
            break;
        }
    }

    if (installPath.isNotEmpty())
    {
        paths.exe = juce::File (installPath).getChildFile (modularName + ".exe").getFullPathName();

        if (pathExists (paths.exe))
            paths.versionFile = paths.exe;
    }

    if (! pathExists (paths.exe))
        find (FindInstalledExe, modularName + ".exe", paths.exe, modularName);

    if (vst2Path.isNotEmpty())
    {
        paths.vst2 = juce::File (vst2Path).getChildFile (modularName + ".dll").getFullPathName();

        if (pathExists (paths.vst2))
            paths.versionFile = paths.vst2;
    }

    if (paths.vst2.isEmpty())
        find (FindInstalledVST2, modularName + ".dll", paths.vst2, {});

    find (FindInstalledVST3, modularName + ".vst3", paths.vst3, modularName);

    if (paths.aax.isEmpty())
        find (FindInstalledAAX, modularName + ".aaxplugin", paths.aax, makerFolder);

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
    auto name = GetName();
    log ("VaskelProduct::Scan() - enter for " + name);

    int remembered;

    {
        const juce::ScopedLock sl (*this);
        remembered = stage;
    }

    SetNewStage (CP_SCANNING);
    sendActionMessage ("CP_Scanning_" + GetProductID());

    if (HasFoundPlugin())
    {
        OpenPluginCatalogs();

        if (! threadShouldExit())
            BindCatalogItems();
    }

    CheckInstallation();
    SpreadRelatedItems (GetProductRecord());
    LogProductInfo();

    {
        const juce::ScopedLock sl (*this);
        scanned = true;

        // A stage another thread set meanwhile (an install that started, say) is kept.
        if (stage == CP_SCANNING)
            SetNewStage (remembered);
    }

    sendActionMessage ("CP_ScanDone_" + GetProductID());
    log ("VaskelProduct::Scan() - exit for " + name);
}

bool VaskelProduct::HasUpdate()
{
    if (! IsOwned())
        return false;

    if (GetStage() == CP_SCANNING)
        return hasUpdateCache.load();

    auto answer = AppNeedsUpdate() || PluginNeedsUpdate();
    hasUpdateCache = answer;
    return answer;
}

bool VaskelProduct::AppNeedsUpdate() const
{
    juce::String installed, server, versionFile;

    {
        const juce::ScopedLock sl (dataLock);
        installed = installedVersionText;
        server = installerRecord.release_build;
        versionFile = installedVersionFileToCheck;
    }

    if (installed.isEmpty() || server.isEmpty())
        return ! pathExists (versionFile);

    return olvane::products::CompareDottedVersions (installed, server) < 0;
}

bool VaskelProduct::PluginNeedsUpdate() const
{
    juce::Array<ProductRecord> plugins;
    juce::StringArray files;
    juce::String id, name;

    {
        const juce::ScopedLock sl (dataLock);
        plugins = pluginRecords;
        files = PluginFiles;
        id = ProductID;
        name = productRecord.name;
    }

    if (id == modularProductID || plugins.isEmpty())
        return false;

    for (int i = 0; i < plugins.size(); ++i)
    {
        auto& item = plugins.getReference (i);

        if (item.name.isEmpty())
            return true;

        if (item.compatibleBuild == 0)
            log ("Warning! " + name + " plugin has a server version of 0 - probably because it was just added to the "
                 "user library and is awaiting a user library update. Logging just the same.");

        if (item.revisionNumber < item.compatibleBuild)
            return true;

        auto file = files[i];

        if (file.isEmpty() || ! juce::File (file).existsAsFile())
            return true;
    }

    return false;
}

juce::String VaskelProduct::GetInstalledVersionText() const
{
    const juce::ScopedLock sl (dataLock);
    return installedVersionText;
}

bool VaskelProduct::IsInstalled() const
{
    return GetInstalledVersionText().isNotEmpty();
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
    const juce::ScopedLock sl (dataLock);

    if (juce::isPositiveAndBelow (index, PluginFiles.size()))
        PluginFiles.set (index, path);
}
