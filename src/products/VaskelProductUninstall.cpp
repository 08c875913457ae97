#include "products/VaskelProduct.h"

#include "products/InstallSearch.h"

#include "platform/ProgramCopy.h"
#include "platform/SystemRoot.h"
#include "platform/UserIdentity.h"
#include "products/SafePathComponent.h"

namespace
{
using olvane::platform::getSpecialFolder;
using olvane::platform::SpecialFolder;

juce::File makerProgramFolder()
{
    return getSpecialFolder (SpecialFolder::programFiles).getChildFile ("Vaskel Audio");
}

bool exists (const juce::String& path)
{
    return path.isNotEmpty() && juce::File (path).exists();
}

bool isInside (const juce::String& path, const juce::String& folder)
{
    return juce::File (path).isAChildOf (juce::File (folder));
}
} // namespace

//==============================================================================
bool VaskelProduct::NeedsToUninstallFirst() const
{
    auto settings = GetActionSettings();
    auto paths = GetInstalledPaths();

    auto because = [] (const juce::String& why) { log ("NeedsToUninstallFirst : " + why); return true; };

    if (! settings.InstallApp && exists (paths.exe))
        return because ("At least due to exe existing and bInstallApp being false.");

    if (! settings.InstallAAX && exists (paths.aax))
        return because ("At least due to aax existing and bInstallAAX being false.");

    if (! settings.InstallVST2 && exists (paths.vst2))
        return because ("At least due to vst existing and bInstallVST2 being false.");

    if (! settings.InstallVST3 && exists (paths.vst3))
        return because ("At least due to vst3 existing and bInstallVST3 being false.");

    if (settings.UseCustomVST2Folder && settings.CustomVST2Folder.isNotEmpty() && exists (paths.vst2)
        && ! isInside (paths.vst2, settings.CustomVST2Folder))
        return because ("installedVST2 '" + paths.vst2 + "' is not in the new customVST2 folder '" + settings.CustomVST2Folder);

    if (settings.UseCustomEXEFolder && settings.CustomEXEFolder.isNotEmpty() && exists (paths.exe)
        && ! isInside (paths.exe, settings.CustomEXEFolder))
        return because ("installedExe is in '" + paths.exe + "' and is not in the custom application folder '" + settings.CustomEXEFolder + "'");

    return false;
}

void VaskelProduct::StartUninstall()
{
    if (auto* productOwner = owner.load())
        SetActionSettings (productOwner->GetSettingsCopy());

    // Whether the product is in use is looked at by the install thread (run), never here: a click
    // comes on the message thread, and a hung plug-in or program folder would hold the window.
    // The product's thread is busy with work of its own (the queue takes a product only once it
    // reads normal, so only a start past the queue meets that): the uninstall says so and frees
    // its slot rather than wait for a start that never comes.
    if (! StartActionThread (CP_WAITING_TO_UNINSTALL))
    {
        SetErrorMessage ("The uninstall of " + CurrentName() + " could not start: the product is still busy. Try again when it is done.");
        log ("VaskelProduct::StartUninstall - " + GetErrorMessage());
        send ("Uninstall_Failed_");
    }
}

/** The application's folder goes with everything in it only when it is a folder of its own: strictly
    inside a folder that holds applications and not itself one of the shared folders or above one.
    An application installed straight into a shared folder would otherwise take that folder with it. */
bool VaskelProduct::DeleteInstalledFolder (const juce::File& folder, const DMSettings& settings) const
{
    if (folder == juce::File() || ! folder.isDirectory())
        return true;

    juce::Array<juce::File> containers { getSpecialFolder (SpecialFolder::programFiles), makerProgramFolder() };

    if (settings.CustomEXEFolder.isNotEmpty() && juce::File::isAbsolutePath (settings.CustomEXEFolder))
        containers.add (juce::File (settings.CustomEXEFolder));

    juce::Array<juce::File> shared (containers);
    shared.add (getSpecialFolder (SpecialFolder::commonFiles));
    shared.add (getSpecialFolder (SpecialFolder::desktop));
    shared.add (GetAppDataBaseFolder());
    shared.add (olvane::platform::getSystemRoot());
    shared.add (juce::File ("/"));
    shared.add (juce::File::getSpecialLocation (juce::File::userHomeDirectory));

    if (settings.CustomVST2Folder.isNotEmpty() && juce::File::isAbsolutePath (settings.CustomVST2Folder))
        shared.add (juce::File (settings.CustomVST2Folder));

    bool ownFolder = std::any_of (containers.begin(), containers.end(), [&] (auto& c) { return folder.isAChildOf (c); })
                  && std::none_of (shared.begin(), shared.end(), [&] (auto& s) { return s == folder || s.isAChildOf (folder); });

    if (! ownFolder)
    {
        log ("VaskelProduct::UninstallThreadRun - not deleting the shared folder " + folder.getFullPathName()
             + ", only the product's own files");
        return false;
    }

    return folder.deleteRecursively();
}

void VaskelProduct::UninstallThreadRun (bool reinstall, bool removeDownloads)
{
    auto name = CurrentName();
    auto settings = GetActionSettings();

    log ("VaskelProduct::UninstallThreadRun - " + name);
    SetNewStage (CP_UNINSTALLING);
    log ("Uninstall for " + name + " started.");

    if (! reinstall)
        send ("Uninstalling_");

    auto fail = [&] (const juce::String& message)
    {
        SetErrorMessage (message);
        log (message);

        // The uninstaller may have removed part of the product before it failed.
        olvane::products::InstallSearch::FilesChanged();
        CheckInstallation();

        // Before a reinstall the install follows on this thread: the product does not read as
        // normal in between.
        if (! reinstall)
        {
            SetNewStage (CP_NORMAL);
            send ("Uninstall_Failed_");
        }
    };

    auto paths = GetInstalledPaths();
    auto exeFolder = paths.exe.isNotEmpty() ? juce::File (paths.exe).getParentDirectory() : juce::File();
    auto uninstaller = exeFolder != juce::File() ? exeFolder.getChildFile ("uninstall.exe") : juce::File();

    if (! uninstaller.existsAsFile())
    {
        auto productFolder = olvane::products::ChildInside (makerProgramFolder(), GetProductRecord().name);
        uninstaller = productFolder.isDirectory() ? productFolder.getChildFile ("uninstall.exe") : juce::File();
    }

    if (! uninstaller.existsAsFile())
    {
        log ("VaskelProduct::UninstallThreadRun - uninstall.exe does not exist. Therefore, manual deletion");

        if (paths.exe.isNotEmpty())
            juce::File (paths.exe).deleteFile();

        if (exists (paths.aax))
        {
            auto bundle = juce::File (paths.aax).getParentDirectory().getParentDirectory().getParentDirectory();

            // Only a bundle the path names as such goes whole.
            if (bundle.getFileExtension().equalsIgnoreCase (".aaxplugin"))
                bundle.deleteRecursively();
        }

        for (auto& single : { paths.vst2, paths.vst3 })
        {
            juce::File file (single);

            if (file.existsAsFile() || (file.isDirectory() && file.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles) == 0))
                file.deleteFile();
        }
    }
    else
    {
        auto description = uninstaller.getParentDirectory().getChildFile ("Uninstall").getChildFile ("uninstall.xml");

        if (! description.existsAsFile())
            return fail ("VaskelProduct::UninstallThreadRun - uninstall.xml does not exist.");

        // Run as root, an uninstaller (or its list) that another program of the user could swap
        // would run that program's choice with root's rights.
        if (olvane::platform::isRunningAsAdministrator()
            && ! (olvane::platform::onlyRootCanChange (uninstaller) && olvane::platform::onlyRootCanChange (description)))
        {
            log ("VaskelProduct::UninstallThreadRun - not running " + uninstaller.getFullPathName()
                 + " with administrator rights: it or its list lies where others than root can change it");
            return fail ("Failed to start uninstall process for " + name);
        }

        log ("Uninstalling via " + uninstaller.getFullPathName());
        juce::StringArray commandLine { uninstaller.getFullPathName(), "/U:" + description.getFullPathName(), "/S" };
        olvane::platform::ChildRun child;
        bool started = StartChild (child, commandLine);

        if (! started)
        {
            commandLine.removeString ("/S");
            started = StartChild (child, commandLine);
        }

        if (! started)
            return fail ("Failed to start uninstall process for " + name);

        // Asked to stop, the wait ends but the uninstaller is left to finish: stopping it half-way
        // would leave a broken product.
        if (! WaitForChild (child))
            child.release();
    }

    // Whatever removed the files, the product counts as gone only when its version file is.
    if (exists (paths.versionFile))
        return fail ("Failed to uninstall " + name + " installedVersionFileToCheck : " + paths.versionFile + " still exists!");

    DeleteInstalledFolder (exeFolder, settings);
    log ("Uninstall for " + name + " successful.");

    auto installer = GetInstallerRecord();
    installer.revisionNumber = 0;
    {
        const juce::ScopedLock sl (dataLock);
        installerRecord.revisionNumber = 0;
    }
    StoreInPluginCatalogs (installer, false);

    auto plugins = GetPluginRecords();

    for (int i = 0; i < plugins.size(); ++i)
    {
        auto item = plugins[i];
        auto dataFile = GetPluginDataFile (item);

        if (dataFile != juce::File())
        {
            auto pluginFolder = dataFile.getParentDirectory();

            if (pluginFolder.isDirectory())
                log ((pluginFolder.deleteRecursively() ? "Uninstalled folder: " : "Warning: failed to uninstall folder: ")
                     + pluginFolder.getFullPathName());
        }

        item.revisionNumber = 0;

        if (catalog != nullptr)
            catalog->AddOrUpdateProduct (item);

        StoreInPluginCatalogs (item, false);

        {
            const juce::ScopedLock sl (dataLock);

            if (i < pluginRecords.size())
                pluginRecords.set (i, item);
            else
                pluginRecords.add (item);
        }

        if (removeDownloads)
            DeleteCachedDownload (item);

        if (dataFile != juce::File())
        {
            auto ownFolder = dataFile.getParentDirectory().getParentDirectory();
            auto settingsFile = ownFolder.getChildFile ("Settings").getChildFile (ownFolder.getFileName() + ".settings");

            if (settingsFile.existsAsFile())
                settingsFile.deleteFile();
        }
    }

    // Detection caches what it found: without a fresh look the product would still show the
    // version it had and count as installed and updatable.
    olvane::products::InstallSearch::FilesChanged();
    CheckInstallation();
    log ("VaskelProduct::UninstallThreadRun - exit for " + name);

    if (! reinstall)
    {
        SetNewStage (CP_NORMAL);
        send ("Uninstalled_");
    }
}
