#include "products/VaskelProduct.h"

#include "products/InstallSearch.h"

#include "platform/AtomicFile.h"
#include "platform/ProgramCopy.h"
#include "platform/Registry.h"
#include "platform/SystemRoot.h"
#include "platform/UserIdentity.h"
#include "products/SafePathComponent.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace
{
using olvane::products::ChildInside;

const juce::String makerFolderName ("Vaskel Audio");

juce::File programFiles()
{
    return olvane::platform::getSpecialFolder (olvane::platform::SpecialFolder::programFiles);
}

juce::String trueOrFalse (bool flag)
{
    return flag ? "true" : "false";
}

/** Product key and install folder name the maker's installers use for a product. */
std::pair<juce::String, juce::String> installerKeyAndFolder (const juce::String& productID, const juce::String& firstPluginName)
{
    if (productID == "3894")  return { "HolliVant", "Hollivant Signal Processors" };
    if (productID == "154")   return { "Drovix Modular", "Drovix Modular" };
    if (productID == "3381")  return { "Tamberlin", "Tamberlin Tape Echo" };
    if (productID == "6001")  return { "Gorrimax", firstPluginName };
    return { firstPluginName, firstPluginName };
}

juce::File applicationFolder (const DMSettings& settings)
{
    if (settings.UseCustomEXEFolder && settings.CustomEXEFolder.isNotEmpty())
        return juce::File (settings.CustomEXEFolder);

    return programFiles().getChildFile (makerFolderName);
}
} // namespace

//==============================================================================
DMSettings VaskelProduct::GetActionSettings() const
{
    const juce::ScopedLock sl (dataLock);
    return actionSettings;
}

void VaskelProduct::SetActionSettings (const DMSettings& settings)
{
    const juce::ScopedLock sl (dataLock);
    actionSettings = settings;
}

void VaskelProduct::SetProcessLauncher (ProcessLauncher launcher)
{
    const juce::ScopedLock sl (dataLock);
    processLauncher = std::move (launcher);
}

bool VaskelProduct::StartChild (olvane::platform::ChildRun& child, const juce::StringArray& commandLine)
{
    ProcessLauncher launcher;

    {
        const juce::ScopedLock sl (dataLock);
        launcher = processLauncher;
    }

    if (launcher)
        return launcher (child, commandLine);

    return child.start (commandLine);
}

bool VaskelProduct::WaitForChild (olvane::platform::ChildRun& child)
{
    while (child.isRunning())
    {
        if (threadShouldExit())
            return false;

        wait (100);
    }

    return true;
}

void VaskelProduct::StopInstallThread()
{
    if (! isThreadRunning())
        return;

    // The thread stops the installer itself (terminate, then kill after the grace period); the
    // margin covers the rest of its way out, which touches only local files.
    signalThreadShouldExit();
    notify();

    // Not begun yet (its look at the installed files may wait as long as their folder does): no
    // installer to stop, and the thread meets the request when the look ends and ends unseen.
    {
        const juce::ScopedLock sl (*this);

        if (! actionBegun)
            return;
    }

    if (! waitForThreadToExit (installerStopGraceMs.load() + 30000))
        log ("VaskelProduct::StopAction - the install thread of " + CurrentName() + " has not ended yet");
}

void VaskelProduct::EndInstallThread()
{
    if (! isThreadRunning())
        return;

    signalThreadShouldExit();
    notify();

    // Past the installer's grace period the thread has only its way out left: a wait longer than
    // that by this margin is worth a line in the log, and goes on.
    constexpr int lateMarginMs = 2000;

    if (! waitForThreadToExit (installerStopGraceMs.load() + lateMarginMs))
    {
        log ("VaskelProduct::EndInstallThread - still waiting for the install thread of " + CurrentName());
        waitForThreadToExit (-1);
    }
}

namespace
{
/** The products an owner's end left with their install threads in the look at the installed
    files. Never destroyed: the program may end before those threads do. */
struct LeftProducts
{
    std::mutex lock;
    std::vector<VaskelProduct::Ptr> products;       // lock
};

LeftProducts& leftProducts()
{
    static auto* left = new LeftProducts();
    return *left;
}
} // namespace

void VaskelProduct::EndOrLeaveInstallThread()
{
    if (! isThreadRunning())
        return;

    signalThreadShouldExit();
    notify();

    {
        // In the same hold in which the thread, past its look, would mark its action begun: not
        // begun now, it sees the request there and ends without starting anything.
        const juce::ScopedLock sl (*this);

        if (! actionBegun)
        {
            log ("VaskelProduct::EndOrLeaveInstallThread - the install thread of " + CurrentName()
                 + " is left to end on its own: its look at the installed files has not answered");

            // What the thread touches from now on is the product alone: the store client goes
            // with its owner.
            GiveBackStoreClient();

            leftByOwner = true;
            const std::scoped_lock ll (leftProducts().lock);
            leftProducts().products.emplace_back (this);
            return;
        }
    }

    EndInstallThread();
}

void VaskelProduct::LetGoOfLeftProducts()
{
    std::vector<Ptr> ended;
    bool ending = false;

    {
        auto& left = leftProducts();
        const std::scoped_lock sl (left.lock);

        for (auto it = left.products.begin(); it != left.products.end();)
        {
            if (! (*it)->isThreadRunning())
            {
                ended.push_back (std::move (*it));
                it = left.products.erase (it);
            }
            else
            {
                ending = ending || (*it)->leftRunEnded.load();
                ++it;
            }
        }
    }

    // A thread whose run has returned is gone within moments.
    if (ending)
        juce::Timer::callAfterDelay (20, [] { LetGoOfLeftProducts(); });
}

void VaskelProduct::WaitUntilLeftThreadsEnded()
{
    std::vector<Ptr> left;

    {
        const std::scoped_lock sl (leftProducts().lock);
        left = leftProducts().products;
    }

    for (auto& product : left)
        product->waitForThreadToExit (-1);

    left.clear();
    LetGoOfLeftProducts();
}

void VaskelProduct::StopAction()
{
    StopInstallThread();
    CancelDownloads();
}

//==============================================================================
bool VaskelProduct::IsInUse() const
{
    juce::StringArray paths, pluginFiles;
    juce::String P;

    {
        const juce::ScopedLock sl (dataLock);
        paths = { installedExe, installedVST2, installedVST3, installedAAX };
        pluginFiles = PluginFiles;
        P = PluginFilenameWithoutExtension;
    }

    for (auto& path : paths)
        if (path.isNotEmpty() && IsFileInUse (path))
            return true;

    for (auto& path : paths)
    {
        if (path.isEmpty() || ! juce::File (path).exists())
            continue;

        juce::File file (path);
        auto folder = file.getParentDirectory();
        auto extension = file.getFileExtension();
        juce::StringArray siblings;

        if (pluginFiles.size() < 2)
            siblings = { P + " FX" + extension, P + " Multi Out" + extension };
        else
            for (auto& entry : pluginFiles)
                siblings.add (juce::File (entry).getFileNameWithoutExtension() + extension);

        for (auto& name : siblings)
            if (auto sibling = ChildInside (folder, name); sibling != juce::File() && IsFileInUse (sibling.getFullPathName()))
                return true;
    }

    return false;
}

void VaskelProduct::StartInstall()
{
    if (auto* productOwner = owner.load())
        SetActionSettings (productOwner->GetSettingsCopy());

    // As for an uninstall: the in-use look is the install thread's first step (run). And as for an
    // uninstall: a thread that cannot start says so and frees the slot.
    if (! StartActionThread (CP_WAITING_TO_INSTALL))
    {
        SetErrorMessage ("The installation of " + CurrentName() + " could not start: the product is still busy. Try again when it is done.");
        log ("VaskelProduct::StartInstall - " + GetErrorMessage());
        send ("Install_Failed_");
    }
}

bool VaskelProduct::TakeForAction (int waitingStage, int& found)
{
    const juce::ScopedLock sl (*this);
    found = stage;

    // A scan is no work of the user's: the action waits for its end (StartActionThread).
    if (stage != CP_NORMAL && stage != CP_SCANNING)
        return false;

    SetNewStage (waitingStage);
    return true;
}

bool VaskelProduct::StartActionThread (int waitingStage)
{
    // Under the stage lock, so that the stage and the thread's start are seen together; the new
    // thread's first look at the stage waits for it.
    const juce::ScopedLock sl (*this);

    // Detection runs on the product (a scan took it as the click came): the action never runs
    // beside it, and the scan's end starts it.
    if (scanUnderWay)
    {
        SetNewStage (waitingStage);
        stageWaitingForScan = waitingStage;
        return true;
    }

    if (! isThreadRunning())
    {
        SetNewStage (waitingStage);

        if (startThread())
            return true;

        SetNewStage (CP_NORMAL);
        return false;
    }

    // The thread has set its last stage and is on its way out (the queue takes a product only
    // once it reads normal): the start follows as soon as it is gone, without waiting for it here.
    if (stage == CP_NORMAL || stage == waitingStage)
    {
        SetNewStage (waitingStage);
        Ptr self (this);
        juce::Timer::callAfterDelay (actionStartRetryMs, [self, waitingStage] { self->RetryActionStart (waitingStage); });
        return true;
    }

    // Busy with its own work (a finish at start): its stage stays until the thread ends it.
    return false;
}

void VaskelProduct::RetryActionStart (int waitingStage)
{
    {
        const juce::ScopedLock sl (*this);

        // Taken off the queue meanwhile (a stop), or its owner went: nothing to start.
        if (stage != waitingStage || (! listensToStore && owner.load() == nullptr))
            return;

        // A scan took the product meanwhile: its end starts the action.
        if (scanUnderWay)
        {
            stageWaitingForScan = waitingStage;
            return;
        }

        if (isThreadRunning())
        {
            Ptr self (this);
            juce::Timer::callAfterDelay (actionStartRetryMs, [self, waitingStage] { self->RetryActionStart (waitingStage); });
            return;
        }

        if (startThread())
            return;
    }

    const bool uninstall = waitingStage == CP_WAITING_TO_UNINSTALL;
    SetErrorMessage ("The " + juce::String (uninstall ? "uninstall" : "installation") + " of " + CurrentName() + " could not start.");
    log ("VaskelProduct::RetryActionStart - " + GetErrorMessage());
    SetNewStage (CP_NORMAL);
    send (uninstall ? "Uninstall_Failed_" : "Install_Failed_");
}

void VaskelProduct::StartInterruptedInstallFinish()
{
    // Asked of every product a start loads: most have no finish.
    if (! finishPending.load())
        return;

    const juce::ScopedLock sl (*this);

    // Awaiting its detection, the product has its finish started by the detection's end.
    if (! detectionPending)
        StartFinishOnceDetected();
}

void VaskelProduct::StartFinishOnceDetected()
{
    if (! finishPending.load())
        return;

    // In the hold in which the detection answered: no click takes the product between the answer
    // and the finish. A click that took it while the detection ran finds it busy, as a click
    // during the finish does.
    if (stage != CP_SCANNING && stage != CP_NORMAL && stage != CP_INSTALLING)
    {
        const bool uninstall = stage == CP_WAITING_TO_UNINSTALL;
        stageWaitingForScan = CP_NORMAL;
        SetErrorMessage ("The " + juce::String (uninstall ? "uninstall" : "installation") + " of " + CurrentName()
                         + " could not start: the product is still busy. Try again when it is done.");
        send (uninstall ? "Uninstall_Failed_" : "Install_Failed_");
    }

    SetNewStage (CP_INSTALLING);

    if (startThread())
        return;

    // No thread to be had: the mark stays in the database, and the next start finishes it.
    finishPending = false;
    SetNewStage (CP_NORMAL);
}

void VaskelProduct::FinishInterruptedInstallThreadRun()
{
    auto name = CurrentName();

    // Whether the installer went on to its end the product's detection has found: it started
    // this thread once it had answered. The finish asks the installed files nothing before its
    // copies, so a quit leaves a look the disk holds (the scanner's) rather than waiting for it.
    if (AppNeedsUpdate())
    {
        // The installer did not get to its end: the product offers its update, as it should. Its
        // partial downloads go as a start's tidy would delete them.
        log ("VaskelProduct::FinishInterruptedInstall - the install of " + name + " ended before its installer finished");
        DeletePartialPluginDownloads();
        installUnderWay = false;
        SetNewStage (CP_NORMAL);
        return;
    }

    log ("VaskelProduct::FinishInterruptedInstallThreadRun - " + name);
    send ("Installing_");

    // The start left this product's downloads to this thread: the parts go, the whole downloads
    // the finish installs from stay.
    DeletePartialPluginDownloads();

    juce::Array<ProductRecord> installedFrom;
    bool copyFailed = false;
    const auto finished = FinishInterruptedInstall (installedFrom, copyFailed);

    // Ended before its copies were done (the program closes): the mark stays in the database, and
    // the next start finishes the install from the downloads, which stay for it.
    if (threadShouldExit())
    {
        log ("VaskelProduct::FinishInterruptedInstallThreadRun - " + name + " is left to the next start");
        SetNewStage (CP_NORMAL);
        return;
    }

    auto* productOwner = owner.load();

    // A copy that failed (a full disk, a folder it may not write) keeps the mark and the
    // downloads: the next start tries again, and an Install click takes the whole downloads.
    if (copyFailed)
    {
        if (productOwner != nullptr && ! productOwner->SaveProducts())
            log ("VaskelProduct::FinishInterruptedInstallThreadRun - the product database could not be written");

        log ("VaskelProduct::FinishInterruptedInstallThreadRun - " + name + " could not be finished: " + GetErrorMessage());
        SetNewStage (CP_NORMAL);
        send ("Install_Failed_");
        return;
    }

    installUnderWay = false;

    // The downloads go only once the database no longer sends the next start to them.
    const bool saved = productOwner == nullptr || productOwner->SaveProducts();

    if (! saved)
        log ("VaskelProduct::FinishInterruptedInstallThreadRun - the product database could not be written");

    if (saved)
        for (auto& item : installedFrom)
            DeleteCachedDownload (item);

    // Normal only once the write and the deletes are done: an uninstall or install clicked
    // meanwhile would find the thread still busy.
    SetNewStage (CP_NORMAL);

    if (finished)
        send ("Installed_");
}

void VaskelProduct::run()
{
    // Whatever the way out, the next run begins unbegun.
    struct EndOfRun
    {
        VaskelProduct& product;

        ~EndOfRun()
        {
            {
                const juce::ScopedLock sl (product);
                product.actionBegun = false;
            }

            // Left by its owner's end: the message thread lets go of the product once this
            // thread is gone (touching nothing of this product once it is posted).
            if (product.leftByOwner.load())
            {
                product.leftRunEnded = true;
                olvane::services::ExitGate::callAsync ([] { LetGoOfLeftProducts(); });
            }
        }
    } endOfRun { *this };

    if (finishPending.exchange (false))
    {
        {
            // Asked to end before it began (its owner went): the next start finishes the install.
            const juce::ScopedLock sl (*this);

            if (threadShouldExit())
            {
                log ("VaskelProduct::run - the finish of " + CurrentName() + " is left to the next start");
                SetNewStage (CP_NORMAL);
                return;
            }

            actionBegun = true;
        }

        return FinishInterruptedInstallThreadRun();
    }

    const auto current = GetStage();

    if (current != CP_WAITING_TO_INSTALL && current != CP_WAITING_TO_UNINSTALL)
        return;

    // The first step, here rather than where the click came: the look at the installed files may
    // wait as long as their folder does.
    const bool uninstall = current == CP_WAITING_TO_UNINSTALL;
    const bool inUse = IsInUse();

    {
        const juce::ScopedLock sl (*this);

        // Cancelled while the look waited (a stop, or the tile's Cancel that set the product back
        // and freed its slot): nothing runs, and nothing is told. The stage is the canceller's,
        // or already a later click's, which a scan that took the product meanwhile may hold: that
        // click's action is the scan's end's to start (stageWaitingForScan), never this thread's
        // beside the scan.
        if (threadShouldExit() || stage != current || scanUnderWay)
        {
            log ("VaskelProduct::run - the " + juce::String (uninstall ? "uninstall" : "installation") + " of " + CurrentName()
                 + " was cancelled before it began");
            return;
        }

        // In the same hold: a stop from now on waits for the installer's end, and a Cancel meets
        // a running uninstall.
        actionBegun = true;

        if (uninstall && ! inUse)
            SetNewStage (CP_UNINSTALLING);
    }

    if (inUse)
    {
        SetErrorMessage (uninstall ? "Product was in use. Ensure it is not being used before uninstalling! Try again after it has been closed."
                                   : "Product was in use. Ensure it is not being used before installing! Try again after it has been closed.");
        SetNewStage (CP_NORMAL);
        send (uninstall ? "Uninstall_Failed_" : "Install_Failed_");
        return;
    }

    if (! uninstall)
    {
        if (NeedsToUninstallFirst())
        {
            auto file = InstallerCacheFile();

            {
                const juce::ScopedLock sl (dataLock);
                installerFile = file.getFullPathName();
            }

            if (file.existsAsFile())
                UninstallThreadRun (true, false);
            else
                log ("Oops - we needed to uninstall first but the installer was missing. Skipping uninstall - this is only a problem if "
                     "the user changed install options between installations.  They might end up with a plugin format that is not compatible.");
        }

        InstallThreadRun();
    }
    else
    {
        UninstallThreadRun (false, true);
    }
}

//==============================================================================
void VaskelProduct::InstallThreadRun()
{
    auto name = CurrentName();
    auto settings = GetActionSettings();

    log ("VaskelProduct::InstallThreadRun - " + name);
    SetNewStage (CP_INSTALLING);
    send ("Installing_");

    // The next start reads what this install changed from the product database: it is written
    // before the outcome is told, so that a program ended right after (a crash, a kill) does not
    // forget the plug-in files it put in place.
    auto keepOutcome = [this]
    {
        if (auto* productOwner = owner.load())
            if (! productOwner->SaveProducts())
                log ("VaskelProduct::InstallThreadRun - the product database could not be written");
    };

    // A failed install may have removed the old formats first, or the installer may have left a
    // part behind: the product shows what is there now, not what detection last saw.
    auto fail = [this, keepOutcome]
    {
        olvane::products::InstallSearch::FilesChanged();
        CheckInstallation();
        installUnderWay = false;
        keepOutcome();
        SetNewStage (CP_NORMAL);
        send ("Install_Failed_");
    };

    // A cancelled install sends no outcome: the manager freed its slot when it stopped it, and a
    // late "Install_Failed_" would clear the slot of whatever install runs by then.
    auto cancelled = [this, name]
    {
        SetErrorMessage ("The installation of " + name + " was cancelled.");
        log ("VaskelProduct::InstallThreadRun - install of " + name + " cancelled");
        installUnderWay = false;
        SetNewStage (CP_NORMAL);
    };

    if (threadShouldExit())
        return cancelled();

    // What the install changes reaches the store client's catalog through the catalogs of the
    // plug-ins, and is written with them at the end: a product installed before a scan opened
    // them (a click right after the library arrived) would otherwise keep it in memory only.
    OpenPluginCatalogs();

    // An installer goes on by itself when the program is ended meanwhile (a kill, a crash): the
    // next start finishes what follows it, and needs to know that an install was under way and
    // the records of what it installs (the builds, the sizes of the downloads it left).
    installUnderWay = true;
    WriteCatalogs();
    keepOutcome();

    if (AppNeedsUpdate())
    {
        if (! RunInstaller())
            return threadShouldExit() ? cancelled() : fail();

        StoreInPluginCatalogs (GetInstallerRecord(), false);
    }

    auto id = GetProductID();
    auto plugins = GetPluginRecords();
    juce::StringArray downloaded;

    {
        const juce::ScopedLock sl (dataLock);
        downloaded = downloadedPluginFiles;
    }

    auto desktop = olvane::platform::getSpecialFolder (olvane::platform::SpecialFolder::desktop);

    for (int i = 0; i < plugins.size(); ++i)
    {
        auto item = plugins[i];

        if (id != modularProductID && downloaded[i].isNotEmpty() && juce::File (downloaded[i]).existsAsFile())
        {
            if (! InstallPluginFile (item, juce::File (downloaded[i])))
                return threadShouldExit() ? cancelled() : fail();

            TakeInstalledPluginFile (i, item);
        }

        if (! settings.CreateShortcut && settings.InstallApp)
            if (auto shortcut = ChildInside (desktop, item.name + ".lnk"); shortcut.existsAsFile())
                shortcut.deleteFile();
    }

    if (id != modularProductID)
        for (auto& item : plugins)
            DeleteCachedDownload (item);

    auto own = GetProductRecord();
    auto purchase = GetPurchaseRecord();
    StoreInPluginCatalogs (own, true);

    if (purchase.productID.isNotEmpty() && purchase.productID != id)
        StoreInPluginCatalogs (purchase, true);

    WriteCatalogs();
    installUnderWay = false;
    keepOutcome();

    log ("Product update complete: " + name);
    LogProductInfo();
    log ("VaskelProduct::InstallThreadRun - exit for " + name);

    // The product reads as normal only with all its work done: an uninstall clicked then finds
    // the thread free.
    SetNewStage (CP_NORMAL);
    send ("Installed_");
}

void VaskelProduct::TakeInstalledPluginFile (int index, ProductRecord item)
{
    auto installed = GetPluginDataFile (item);
    item.bOwnedByUser = true;
    item.filePath = installed.getFullPathName();
    item.revisionNumber = item.compatibleBuild;

    {
        const juce::ScopedLock sl (dataLock);

        if (index < pluginRecords.size())
            pluginRecords.set (index, item);
        else
            pluginRecords.add (item);

        while (PluginFiles.size() <= index)
            PluginFiles.add ({});

        PluginFiles.set (index, installed.getFullPathName());
    }

    NoteFilesThere();
    StoreInPluginCatalogs (item, false);
}

bool VaskelProduct::FinishInterruptedInstall (juce::Array<ProductRecord>& installedFrom, bool& copyFailed)
{
    auto name = CurrentName();
    OpenPluginCatalogs();

    auto plugins = GetPluginRecords();
    auto files = GetPluginFiles();
    bool finished = false;

    if (GetProductID() != modularProductID)
    {
        for (int i = 0; i < plugins.size(); ++i)
        {
            // Asked to end between two files: what was put in place is recorded below, the rest
            // is left to the next start.
            if (threadShouldExit())
                break;

            auto& item = plugins.getReference (i);

            // Put in place already (by a run that ended after the copy, before its mark went):
            // what it was copied from goes with the mark.
            if (item.revisionNumber >= item.compatibleBuild && files[i].isNotEmpty() && juce::File (files[i]).existsAsFile())
            {
                if (catalog != nullptr && catalog->GetUnfinishedDownloadFile (item, false).existsAsFile())
                    installedFrom.add (item);

                continue;
            }

            auto whole = WholePluginDownload (item);

            if (whole == juce::File())
            {
                log ("VaskelProduct::FinishInterruptedInstall - no whole download of " + item.name + " is left");
                continue;
            }

            if (! InstallPluginFile (item, whole))
            {
                copyFailed = copyFailed || ! threadShouldExit();
                continue;
            }

            TakeInstalledPluginFile (i, item);
            installedFrom.add (item);
            finished = true;
        }
    }

    // The installer is of no more use once its version is installed; a run without administrator
    // rights had renamed it to start it. A finish asked to end leaves it to the next start's.
    if (threadShouldExit())
    {
        if (finished)
            WriteCatalogs();

        return finished;
    }

    if (auto cached = InstallerCacheFile(); cached != juce::File())
    {
        if (auto renamed = cached.withFileExtension (".exe"); renamed.existsAsFile() && ! renamed.isSymbolicLink())
            renamed.deleteFile();

        DeleteCachedDownload (GetInstallerRecord());
    }

    if (finished)
    {
        WriteCatalogs();
        log ("VaskelProduct::FinishInterruptedInstall - finished the install of " + name + " that its installer completed after the program ended");
    }

    return finished;
}

namespace
{
/** Copies a file a chunk at a time into a file beside the target, renamed over it when whole:
    a copy of gigabytes stops within one chunk when the waiter gives it up, leaving the target as
    it was and nothing of the copy. A failed copy keeps the system's error (errno) of the step
    that failed, such as ENOSPC for a full disk.

    The copy runs on a thread of its own, which its waiter (an install thread) does not wait for
    once it is asked to end: a call the disk holds (a hung share) would otherwise hold the
    program's quit. That thread holds only its own paths (standard strings), its descriptors and
    the state it shares with the waiter, and makes plain system calls, so it may end after the
    product, the store client and even the library's statics are gone. A copy given up never
    lands: the rename happens only when the copy claims it first (committing), and a waiter that
    gives up first leaves the copy to delete its part. */
enum class CopyEnd { copied, failed, stopped };

struct CopyOutcome
{
    CopyEnd end = CopyEnd::failed;
    int error = 0;
};

struct SharedCopy
{
    enum Phase { copying, committing, givenUp };

    std::atomic<int> phase { copying };
    std::mutex lock;
    std::condition_variable done;
    bool ended = false;         // lock
    CopyOutcome outcome;        // lock
};

// The copies whose threads have not ended yet (a plain atomic: it outlives every other static).
std::atomic<int> copiesRunning { 0 };

// Numbers the parts of this process's copies (a plain atomic, as above).
std::atomic<unsigned> partsMade { 0 };

/** The start of every part name of a copy to target; the process's id and a number follow. */
std::string partPrefix (const std::string& target)
{
    return target + ".copying-";
}

/** Whether a name beside the plug-in file named targetName is a part of a copy to it:
    "<target>.copying-<pid>-<number>", or "<target>.copying" as copies of earlier builds named it. */
bool isPartName (const std::string& name, const std::string& targetName)
{
    const auto prefix = partPrefix (targetName);

    if (name == prefix.substr (0, prefix.size() - 1))
        return true;

    if (name.compare (0, prefix.size(), prefix) != 0)
        return false;

    const auto rest = name.substr (prefix.size());
    const auto dash = rest.find ('-');

    return dash != std::string::npos && dash > 0 && dash + 1 < rest.size() && rest.find ('-', dash + 1) == std::string::npos
           && rest.find_first_not_of ("0123456789-") == std::string::npos;
}

/** Deletes the parts beside the target that no copy writes any more. A copy holds an exclusive
    lock (flock) on its part from its making until it is renamed or deleted, so a part whose lock
    can be had was left by a copy that ended without tidying (its program was killed), whichever
    process made it, one that had this process's id included, and a part of the earlier name is
    no copy's. A part that a copy holds stays, and so does everything that is not a part. */
void deleteLeftParts (const std::string& target)
{
    const auto slash = target.find_last_of ('/');

    if (slash == std::string::npos)
        return;

    const auto folder = slash > 0 ? target.substr (0, slash) : std::string ("/");
    const auto targetName = target.substr (slash + 1);
    auto* dir = ::opendir (folder.c_str());

    if (dir == nullptr)
        return;

    while (auto* entry = ::readdir (dir))
    {
        const std::string name (entry->d_name);

        if (! isPartName (name, targetName))
            continue;

        // Deleted under its lock, and only while the name is still the file locked: a part made
        // since under a freed name is another copy's.
        const auto path = folder + "/" + name;
        const int fd = ::open (path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

        if (fd < 0)
            continue;

        struct stat locked {}, named {};

        if (::flock (fd, LOCK_EX | LOCK_NB) == 0 && ::fstat (fd, &locked) == 0 && S_ISREG (locked.st_mode)
            && ::lstat (path.c_str(), &named) == 0 && named.st_dev == locked.st_dev && named.st_ino == locked.st_ino)
            ::unlink (path.c_str());

        ::close (fd);
    }

    ::closedir (dir);
}

/** Makes a part of the copy's own beside the target: a name no other copy uses, created here
    (never through a link planted there, never over another's file), and locked for as long as
    partLock stays open (see deleteLeftParts), which the copy closes once its part is renamed or
    deleted. -1 with errno on failure. On a file system without locks the part goes unlocked, and
    a tidy there deletes no part at all. */
int makePart (const std::string& target, std::string& part, int& partLock)
{
    int error = EEXIST;

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        part = partPrefix (target) + std::to_string ((long) ::getpid()) + "-" + std::to_string (partsMade.fetch_add (1) + 1);
        const int fd = ::open (part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);

        if (fd < 0)
        {
            error = errno;

            if (error != EEXIST)
                break;

            continue;
        }

        // Another copy's tidy may have opened the new file before its lock was taken here: that
        // tidy deletes it, and this copy makes another.
        const bool locked = ::flock (fd, LOCK_EX | LOCK_NB) == 0;
        const bool lockHeldElsewhere = ! locked && errno == EWOULDBLOCK;
        struct stat info {};

        if (lockHeldElsewhere || ::fstat (fd, &info) != 0 || info.st_nlink == 0)
        {
            ::close (fd);
            continue;
        }

        // The lock belongs to the open file, which this second descriptor keeps after the copy
        // closes the first to see its last error.
        partLock = ::dup (fd);

        if (partLock < 0)
        {
            error = errno;
            ::close (fd);
            ::unlink (part.c_str());
            break;
        }

        return fd;
    }

    part.clear();
    errno = error;
    return -1;
}

bool makeFolders (const std::string& folder)
{
    struct stat info {};

    if (folder.empty() || ::stat (folder.c_str(), &info) == 0)
        return folder.empty() || S_ISDIR (info.st_mode);

    auto slash = folder.find_last_of ('/');

    if (slash != std::string::npos && slash > 0 && ! makeFolders (folder.substr (0, slash)))
        return false;

    return ::mkdir (folder.c_str(), 0755) == 0 || errno == EEXIST;
}

CopyOutcome copyFileInChunks (const std::string& source, const std::string& target, const SharedCopy& shared)
{
    constexpr size_t chunkBytes = 1 << 20;
    CopyOutcome outcome;
    outcome.end = CopyEnd::copied;

    auto failWith = [&outcome] (int error)
    {
        outcome.end = CopyEnd::failed;
        outcome.error = error != 0 ? error : EIO;
    };

    auto givenUp = [&shared] { return shared.phase.load() == SharedCopy::givenUp; };

    if (auto slash = target.find_last_of ('/'); slash != std::string::npos && slash > 0)
        makeFolders (target.substr (0, slash));

    const int in = ::open (source.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat sourceInfo {};

    if (in < 0 || ::fstat (in, &sourceInfo) != 0)
        failWith (EIO);

    // The part is this copy's alone: a copy given up that ends later (its disk held) deletes
    // only the part it made, never one of a later copy to the same target.
    int out = -1, partLock = -1;
    std::string part;

    if (outcome.end == CopyEnd::copied && givenUp())
        outcome.end = CopyEnd::stopped;

    if (outcome.end == CopyEnd::copied)
    {
        deleteLeftParts (target);
        out = makePart (target, part, partLock);

        if (out < 0)
            failWith (errno);
    }

    if (outcome.end == CopyEnd::copied)
    {
        std::unique_ptr<char[]> buffer (new char[chunkBytes]);
        off_t written = 0;

        while (outcome.end == CopyEnd::copied)
        {
            if (givenUp())
            {
                outcome.end = CopyEnd::stopped;
                break;
            }

            auto numRead = ::read (in, buffer.get(), chunkBytes);

            if (numRead < 0 && errno == EINTR)
                continue;

            if (numRead < 0)
            {
                failWith (EIO);
                break;
            }

            if (numRead == 0)
                break;

            for (auto* bytes = buffer.get(); numRead > 0;)
            {
                auto done = ::write (out, bytes, (size_t) numRead);

                if (done < 0 && errno == EINTR)
                    continue;

                if (done <= 0)
                {
                    failWith (done < 0 ? errno : EIO);
                    break;
                }

                bytes += done;
                numRead -= done;
                written += done;
            }
        }

        if (outcome.end == CopyEnd::copied && written != sourceInfo.st_size)
            failWith (EIO);
    }

    if (in >= 0)
        ::close (in);

    // Some file systems tell a full disk only at the close.
    if (out >= 0 && ::close (out) != 0 && outcome.end == CopyEnd::copied)
        failWith (errno);

    // Renamed over the old file, never after deleting it: whenever the program ends, one whole
    // file or the other is in place. Only a copy that its waiter still wants is renamed.
    if (outcome.end == CopyEnd::copied)
    {
        auto expected = (int) SharedCopy::copying;

        if (! const_cast<SharedCopy&> (shared).phase.compare_exchange_strong (expected, SharedCopy::committing))
            outcome.end = CopyEnd::stopped;
        else if (::rename (part.c_str(), target.c_str()) != 0)
            failWith (errno);
    }

    if (outcome.end != CopyEnd::copied && ! part.empty())
        ::unlink (part.c_str());

    // The part has its final name or none: its lock goes last, so that no tidy takes it for left.
    if (partLock >= 0)
        ::close (partLock);

    return outcome;
}

/** Gives the copy up the moment its waiting thread is asked to end (on the asking thread). */
struct CopyGiver : juce::Thread::Listener
{
    explicit CopyGiver (std::shared_ptr<SharedCopy> copy) : shared (std::move (copy)) {}

    void exitSignalSent() override
    {
        // Given up before its rename, it never lands, and its part goes with its thread. When the
        // rename is under way already, the file it puts in place is whole: the next start, which
        // finishes what this one leaves, copies it again.
        auto expected = (int) SharedCopy::copying;
        shared->phase.compare_exchange_strong (expected, SharedCopy::givenUp);

        {
            const std::scoped_lock sl (shared->lock);
            askedToEnd = true;
        }

        shared->done.notify_all();
    }

    std::shared_ptr<SharedCopy> shared;
    bool askedToEnd = false;    // shared->lock
};

/** Runs the copy on its own thread and waits for its end, or until the waiting thread is asked
    to end: the copy is then given up and left to end on its own (see SharedCopy). */
CopyOutcome copyInChunks (const juce::File& source, const juce::File& target, juce::Thread& waiter)
{
    auto shared = std::make_shared<SharedCopy>();
    CopyGiver giver (shared);
    waiter.addListener (&giver);

    if (waiter.threadShouldExit())
        giver.exitSignalSent();

    copiesRunning.fetch_add (1);

    auto copy = [shared, from = source.getFullPathName().toStdString(), to = target.getFullPathName().toStdString()]
    {
        auto outcome = copyFileInChunks (from, to, *shared);

        {
            const std::scoped_lock sl (shared->lock);
            shared->outcome = outcome;
            shared->ended = true;
        }

        shared->done.notify_all();

        if (copiesRunning.fetch_sub (1) == 1)
            copiesRunning.notify_all();
    };

    try
    {
        std::thread (copy).detach();
    }
    catch (const std::system_error&)
    {
        copy();     // no thread to be had: the copy runs here
    }

    CopyOutcome outcome { CopyEnd::stopped, 0 };

    {
        std::unique_lock sl (shared->lock);
        shared->done.wait (sl, [&] { return shared->ended || giver.askedToEnd; });

        if (shared->ended)
            outcome = shared->outcome;
    }

    waiter.removeListener (&giver);
    return outcome;
}

} // namespace

void VaskelProduct::WaitUntilLeftCopiesEnded()
{
    for (auto running = copiesRunning.load(); running > 0; running = copiesRunning.load())
        copiesRunning.wait (running);
}

namespace
{
/** What the copy's error means to the user: a full disk named with its folder and sizes. */
juce::String describeCopyError (int error, const juce::File& target, juce::int64 size)
{
    if (error != ENOSPC)
        return ": " + juce::String (std::strerror (error)) + ".";

    auto folder = target.getParentDirectory();

    while (! folder.isDirectory() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();

    return ". The disk is full: " + folder.getFullPathName() + " has "
         + juce::File::descriptionOfSizeInBytes (folder.getBytesFreeOnVolume()) + " free and the plug-in file needs "
         + juce::File::descriptionOfSizeInBytes (size) + ".";
}
} // namespace

bool VaskelProduct::InstallPluginFile (const ProductRecord& record, const juce::File& downloadedFile)
{
    auto target = GetPluginDataFile (record);
    juce::String why (".");

    if (target != juce::File())
    {
        // A copy stops within a chunk when the thread is asked to end (the program closes): the
        // file is left where it was, for the next start.
        auto outcome = copyInChunks (downloadedFile, target, *this);

        if (outcome.end == CopyEnd::copied)
        {
            log ("Success: Copied plugin file to " + target.getFullPathName());
            return true;
        }

        if (outcome.end == CopyEnd::stopped)
        {
            log ("VaskelProduct::InstallPluginFile - the copy to " + target.getFullPathName() + " stopped: the program closes");
            return false;
        }

        why = describeCopyError (outcome.error, target, downloadedFile.getSize());
    }

    auto message = "Could not move plugin file to " + target.getFullPathName() + why;
    SetErrorMessage (message);
    log (message);
    return false;
}

//==============================================================================
juce::String VaskelProduct::MakeInstallerOptionsText (const DMSettings& settings)
{
    juce::String vst2Folder = settings.CustomVST2Folder;

    if (vst2Folder.isEmpty())
    {
        auto registered = olvane::platform::Registry::getValueText ("HKEY_LOCAL_MACHINE\\SOFTWARE\\VST\\VSTPluginsPath");
        auto base = registered.isNotEmpty() ? olvane::platform::joinWindowsPath (olvane::platform::getSystemRoot(), registered)
                                            : programFiles().getChildFile ("VST");

        if (juce::File::isAbsolutePath (registered))
            base = juce::File (registered);

        vst2Folder = base.getChildFile (makerFolderName).getFullPathName();
    }

    const juce::String eol ("\r\n");

    return "[SetupValues]" + eol
         + "%VST2Folder%= " + vst2Folder + eol
         + "%bInstallStandalone%=" + trueOrFalse (settings.InstallApp) + eol
         + "%bInstallAAX%=" + trueOrFalse (settings.InstallAAX) + eol
         + "%bInstallVST2%=" + trueOrFalse (settings.InstallVST2) + eol
         + "%bInstallVST3%=" + trueOrFalse (settings.InstallVST3) + eol
         + "%bCreateShortcut%=" + trueOrFalse (settings.CreateShortcut) + eol;
}

void VaskelProduct::CreateInstallerHelperFile (juce::String& path, bool& ok, const juce::File& folder)
{
    juce::String installer;

    {
        const juce::ScopedLock sl (dataLock);
        installer = installerFile;
    }

    auto file = (folder != juce::File() ? folder : juce::File (installer).getParentDirectory()).getChildFile ("setupvars.ini");
    ok = installer.isNotEmpty() && olvane::platform::writeFileAtomically (file, MakeInstallerOptionsText (GetActionSettings()));
    path = ok ? file.getFullPathName() : juce::String();

    if (! ok)
        log ("VaskelProduct::CreateInstallerHelperFile failed to create setupvars.ini file.");
}

void VaskelProduct::SetCustomExeLocationByEditingRegistry (const juce::File& folder)
{
    auto plugins = GetPluginRecords();
    auto [productKey, installFolder] = installerKeyAndFolder (GetProductID(), plugins.isEmpty() ? juce::String() : plugins[0].name);

    // Both names become path components: of the registry key and of the install folder.
    auto installPath = ChildInside (folder, installFolder);
    bool written = false;

    // The user's own key always exists in a real registry; a fresh system root may lack it.
    if (installPath != juce::File() && olvane::products::IsSafePathComponent (productKey))
        if (auto userKey = olvane::platform::Registry::createKey (olvane::platform::Registry::Hive::users, GetCurrentUserSidString()))
            if (auto productKeyOpened = userKey->createSubKey ("SOFTWARE\\" + makerFolderName + "\\" + productKey))
                written = productKeyOpened->setString ("ApplicationInstallPath", installPath.getFullPathName());

    if (! written)
    {
        log ("VaskelProduct::SetCustomExeLocationByEditingRegistry failed to set registry value.");
        return;
    }

    installPath.createDirectory();
    log ("VaskelProduct::SetCustomExeLocationByEditingRegistry registry key");
}

bool VaskelProduct::RunInstallerChild (const juce::StringArray& commandLine, std::optional<olvane::platform::ChildRun::End>& end)
{
    olvane::platform::ChildRun child;
    bool started = StartChild (child, commandLine);
    wait (500);

    if (! started)
        return false;

    if (WaitForChild (child))
    {
        end = child.getEnd();
        return true;
    }

    // Asked to stop: the installer must not go on behind a cancelled install.
    auto onItsOwn = child.stop (installerStopGraceMs.load());
    auto how = child.getEnd().has_value() ? child.getEnd()->describe() : juce::String ("unknown end");
    log ("VaskelProduct::RunInstaller - install of " + CurrentName() + " cancelled: the installer "
         + (onItsOwn ? "stopped when asked" : "was killed after the grace period") + " (" + how + ")");
    end.reset();
    return true;
}

bool VaskelProduct::RunInstaller()
{
    using olvane::platform::ProgramCopy;

    auto name = CurrentName();
    auto settings = GetActionSettings();
    juce::File installer;

    {
        const juce::ScopedLock sl (dataLock);
        installer = juce::File (installerFile);
    }

    auto cacheFile = InstallerCacheFile();
    auto downloads = cacheFile.getParentDirectory().getParentDirectory();
    auto exe = installer.withFileExtension (".exe");
    auto expectedSize = GetInstallerRecord().download_size;

    // What runs must be the whole download, lying in the cache itself (not reached through a link):
    // it was checked when its download ended, and anything may have happened to it since.
    auto isWholeDownload = [&] (const juce::File& file)
    {
        return cacheFile != juce::File() && file.existsAsFile() && ! file.isSymbolicLink() && file.isAChildOf (downloads)
            && file.getSize() == expectedSize;
    };

    auto missing = [this]
    {
        SetErrorMessage ("Installer file is missing or incomplete.");
        log (GetErrorMessage());
        return false;
    };

    if (! isWholeDownload (installer))
        return missing();

    // With administrator rights, a program in the user's cache could be swapped by any program of
    // the user between the checks and the start, and then run as root: a copy in a folder of
    // root's own is checked and run instead, with its options file beside it.
    const bool elevated = olvane::platform::isRunningAsAdministrator();
    std::unique_ptr<ProgramCopy> copy;
    juce::File toRun;

    if (elevated)
    {
        juce::String problem;
        copy = ProgramCopy::make (installer, exe.getFileName(), expectedSize, problem);

        if (copy == nullptr)
        {
            log ("VaskelProduct::RunInstaller - no private copy of the installer: " + problem);
            return missing();
        }

        toRun = copy->getFile();
    }
    else
    {
        if (! installer.moveFileTo (exe))
        {
            SetErrorMessage ("Installer failed to rename installer file to run it.");
            return false;
        }

        exe.setExecutePermission (true);
        toRun = exe;
    }

    SetCustomExeLocationByEditingRegistry (applicationFolder (settings));

    juce::String optionsPath;
    bool optionsWritten = false;
    CreateInstallerHelperFile (optionsPath, optionsWritten, toRun.getParentDirectory());

    juce::StringArray commandLine { toRun.getFullPathName(), optionsWritten ? "/S:" + optionsPath : juce::String ("/S") };
    bool answer = false;
    std::optional<olvane::platform::ChildRun::End> end;

    // And once more under the name it starts with, just before it starts (the private copy was
    // checked where it lies, and nobody else can change it).
    if (! elevated && ! isWholeDownload (exe))
    {
        missing();
    }
    else if (! RunInstallerChild (commandLine, end))
    {
        SetErrorMessage ("Failed to start installer process for " + name);
        log (GetErrorMessage());
    }
    else if (end.has_value())
    {
        auto fresh = ReadMakerRegistryInstallPaths();
        {
            const juce::ScopedLock sl (registryInstallInfos->getLock());
            registryInstallInfos->swapWith (fresh);
        }

        olvane::products::InstallSearch::FilesChanged();
        CheckInstallation();

        auto installed = GetInstalledVersionText();
        auto server = GetServerVersionText();

        if (end->signalled)
        {
            // Whatever it left behind, an installer that was killed did not finish its work.
            auto message = "Installer for " + name + " was ended by signal " + juce::String (end->code)
                         + ". Version = " + installed + " and expected version is " + server;
            log (message);
            SetErrorMessage (message);
        }
        else if (! AppNeedsUpdate())
        {
            log ("Success: After installation for " + name + ", version was " + installed + " and expected version is " + server);
            answer = true;
        }
        else
        {
            auto exitCode = end->code;
            auto message = "After installation, " + name + " version has not been updated.  Version = " + installed
                         + " and expected version is " + server + " . Installer exit code = " + juce::String (exitCode);
            log ("installedVersionFileToCheck = " + GetInstalledPaths().versionFile);
            log (message);
            log ("Installer exit code= " + juce::String (exitCode));

            if (exitCode != 0)
                message << ". Installer exit code = " << exitCode;

            SetErrorMessage (message);
        }
    }

    if (! elevated && exe.existsAsFile())
        exe.moveFileTo (installer);

    copy.reset();

    if (answer)
    {
        log ("Deleting installer file: " + installer.getFullPathName());

        DeleteCachedDownload (GetInstallerRecord());
    }

    return answer;
}
