// How installs end when the installer, the download or the machine misbehaves.
#include "InstallFixture.h"

#include <atomic>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace olvane::test;
namespace platform = olvane::platform;

namespace
{
// Counts the "started" entries under "installer" in the installer log. Installers run as child
// processes, so the log is how a test sees whether one ran: 0 means the attempt ended before any
// launch, 1 means a single run with no retry.
int installerStarts()
{
    return olvane::installer::InstallerLog::find ("installer", "started").size();
}
} // namespace

struct VerdictCase
{
    const char* what;
    int exitCode;
    bool keepOldVersion;
    bool installed;
    // Compared whole with the product's error message; a successful install must leave it empty.
    const char* message;
};

struct InstallVerdict : InstallTest, ::testing::WithParamInterface<VerdictCase> {};

TEST_P (InstallVerdict, ComesFromTheInstalledVersionNotTheExitCode)
{
    auto& c = GetParam();
    auto manifest = glasswingManifest();
    // The manifest has to be final before startStore, which packs it into the installer file that
    // the store serves. A later change would not reach the installer.
    manifest.test.exitCode = c.exitCode;
    manifest.test.keepOldVersion = c.keepOldVersion;
    startStore (manifest);
    chooseOptions();
    auto* glasswing = product ("5001");
    ASSERT_NE (glasswing, nullptr);

    // True only says that the attempt ended, since installAndWait accepts an install, a failed
    // install or a failed download. The event counts that follow tell which end it was.
    ASSERT_TRUE (installAndWait (glasswing));
    EXPECT_EQ (managerEvents.count ("Installed_5001"), c.installed ? 1 : 0);
    EXPECT_EQ (managerEvents.count ("Install_Failed_5001"), c.installed ? 0 : 1);
    EXPECT_EQ (glasswing->GetErrorMessage(), c.message);
    EXPECT_EQ (glasswing->GetStage(), CP_NORMAL);
    // One start in every row: a failed verdict does not make the manager run the installer again
    // by itself.
    EXPECT_EQ (installerStarts(), 1);

    // A failed attempt keeps the installer for the next one, under its download name.
    auto installer = glasswing->GetInstallerRecord();
    auto cached = catalog().GetUnfinishedDownloadFile (installer, false);
    EXPECT_EQ (cached.existsAsFile(), ! c.installed);
    // Holds for both outcomes. In the failed rows the cached file must exist while its ".exe"
    // sibling must not, so the kept download carries some other extension.
    EXPECT_FALSE (cached.withFileExtension (".exe").exists());

    if (! c.installed)
        EXPECT_EQ (cached.getSize(), installer.download_size);

    EXPECT_EQ (manager->GetFailedProducts().contains (glasswing), ! c.installed);
}

// The first and last rows show that the exit code does not decide: code 0 with the old version
// kept is a failure, and code 5 with the new version in place is an install. "Version = " is
// followed by nothing because no earlier copy was put on the machine. The names double as test
// names, which GoogleTest limits to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Installers, InstallVerdict, ::testing::Values (
    VerdictCase { "Exit0OldVersion", 0, true, false,
                  "After installation, Glasswing Reverb version has not been updated.  Version =  and expected version is 2.1.0 . Installer exit code = 0" },
    VerdictCase { "Exit5OldVersion", 5, true, false,
                  "After installation, Glasswing Reverb version has not been updated.  Version =  and expected version is 2.1.0 . Installer exit code = 5"
                  ". Installer exit code = 5" },
    VerdictCase { "Exit5NewVersion", 5, false, true, "" }),
    [] (const auto& info) { return std::string (info.param.what); });

TEST_F (InstallTest, AnInstallerOfTheWrongSizeFailsTheDownloadNamingBothSizes)
{
    startStore();
    chooseOptions();
    ProductRecord installer;
    // FindProduct fills the record and returns a negative number when the id is unknown, so a
    // missing 3101 stops the test before its size is used.
    ASSERT_GE (catalog().FindProduct ("3101", installer), 0);
    auto realSize = installer.download_size;
    // Only the catalog's figure changes; the store still serves the real file. With a real size of
    // 1000 bytes the record would say 1007, and the message must read "Expected 1007 and we got
    // 1000". This comes after startStore, which brings in the catalog, and before the attempt that
    // compares the sizes.
    installer.download_size += 7;
    catalog().AddOrUpdateProduct (installer);

    auto* glasswing = product ("5001");
    ASSERT_TRUE (installAndWait (glasswing));
    // The mismatch ends the attempt as a failed download, not a failed install, which fits the
    // zero installer starts checked below.
    EXPECT_EQ (managerEvents.count ("CP_DownloadedFail_5001"), 1);
    EXPECT_EQ (glasswing->GetErrorMessage(), "Failed to download installer file. Cancelling all downloads for this product. Expected "
                                                 + juce::String (realSize + 7) + " and we got " + juce::String (realSize));
    EXPECT_EQ (installerStarts(), 0);
    EXPECT_EQ (glasswing->GetStage(), CP_NORMAL);
    EXPECT_TRUE (manager->GetFailedProducts().contains (glasswing));
}

TEST_F (InstallTest, ADownloadThatFoundTheDiskFullSaysSoAndWhere)
{
    // Every file of the attempt goes to the small disk: the catalog fetches no plug-in by itself
    // before it is mounted (one it saved there, announced once the attempt runs, would read as
    // gone from under the mount).
    leaveDownloadsToTheProducts();
    // The sign-in and catalog steps finish while the folder is still on the ordinary disk, so just
    // the product's own downloads meet the small one.
    startStore();
    chooseOptions();
    auto* glasswing = product ("5001");
    ASSERT_NE (glasswing, nullptr);

    // The downloads folder on a disk of 1 MB: the installer (10 MB) fills it and its next write
    // fails for lack of space.
    ASSERT_TRUE (downloads().createDirectory());
    // The folder has to exist first, as a mount needs a directory to cover. Anything already in it
    // is hidden until the unmount.
    SmallDisk disk (downloads(), "1m");

    if (! disk.mounted)
        GTEST_SKIP() << "mounting a small tmpfs needs root";

    ASSERT_TRUE (installAndWait (glasswing));
    EXPECT_EQ (managerEvents.count ("CP_DownloadedFail_5001"), 1);
    const auto message = glasswing->GetErrorMessage();
    // Checked in pieces, so the test leaves open which file's download is named. The full disk's
    // folder must appear between the fixed beginning and end.
    EXPECT_TRUE (message.startsWith ("Failed to download ")) << message;
    EXPECT_TRUE (message.contains (". The disk is full: " + downloads().getFullPathName())) << message;
    EXPECT_TRUE (message.endsWith (". Cancelling all downloads for this product.")) << message;
    EXPECT_EQ (installerStarts(), 0);

    // On a disk with room, a download the store refuses is not blamed on the disk. The first
    // attempt's downloads are over before the small disk goes.
    server.forceStatus ("GET", "/api/products/3101/*/download", 500);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! client->IsDownloading(); }, patience));
    // MNT_DETACH takes the mount out of the tree at once even if some file on it is still open, so
    // the next attempt writes to the disk underneath.
    ASSERT_TRUE (disk.mounted && ::umount2 (downloads().getFullPathName().toRawUTF8(), MNT_DETACH) == 0);
    // Keeps the destructor of the small disk from unmounting the folder a second time.
    disk.mounted = false;
    // installAndWait returns as soon as any end event for the product has been counted. Without
    // this, the first attempt's CP_DownloadedFail_5001 would end the second wait before anything
    // had happened.
    managerEvents.clear();
    ASSERT_TRUE (installAndWait (glasswing));
    EXPECT_EQ (glasswing->GetErrorMessage(), "Failed to download installer file. Cancelling all downloads for this product.");
}

TEST_F (InstallTest, ADownloadCutByTheNetworkIsNotCalledAFullDisk)
{
    leaveDownloadsToTheProducts();
    startStore();
    chooseOptions();
    auto* glasswing = product ("5001");
    ASSERT_NE (glasswing, nullptr);
    auto installer = glasswing->GetInstallerRecord();
    // The installer is the test installer program, whose size depends on the build.
    const auto size = installer.download_size;
    // The two bounds, 1 MiB and 16 MiB, keep the arithmetic for the 16 MiB disk meaningful: the
    // filler's size stays positive, and the fractions of the installer stay large.
    ASSERT_GT (size, 1 << 20);
    ASSERT_LT (size, 16 << 20);

    // Less is free than the whole installer (three quarters of it), but more than the connection
    // brings before it ends (a fifth of it, for each download the product makes): the part stays
    // for the resume, and no write ever lacked room.
    ASSERT_TRUE (downloads().createDirectory());
    SmallDisk disk (downloads(), "16m");

    if (! disk.mounted)
        GTEST_SKIP() << "mounting a small tmpfs needs root";

    // Leaves about three quarters of the installer's size free. For a 10 MiB installer the filler
    // is 16 - 7.5 = 8.5 MiB, leaving 7.5 MiB: less than the 10 MiB needed in all, more than the 4
    // MiB that two cut downloads of 2 MiB bring.
    juce::MemoryBlock filler ((size_t) ((16 << 20) - size * 3 / 4), true);
    ASSERT_TRUE (downloads().getChildFile ("filler").replaceWithData (filler.getData(), filler.getSize()));
    // Both premises are measured on the mounted disk rather than taken from the sum, because the
    // file system decides what is really free.
    ASSERT_LT (downloads().getBytesFreeOnVolume(), size);
    ASSERT_GT (downloads().getBytesFreeOnVolume(), size * 2 / 5);
    server.cutDownloadsAfter (size / 5);

    ASSERT_TRUE (installAndWait (glasswing));
    EXPECT_EQ (managerEvents.count ("CP_DownloadedFail_5001"), 1);
    // The exact text leaves no room for the disk phrase. Comparing free space with the installer's
    // size would blame the disk here; only a write that lacked room may do so.
    EXPECT_EQ (glasswing->GetErrorMessage(), "Failed to download installer file. Cancelling all downloads for this product.");
    EXPECT_EQ (installerStarts(), 0);
}

TEST_F (InstallTest, AnInstalledFileInUseStartsNoInstaller)
{
    startStore();
    chooseOptions();
    auto exe = installFile ("Program Files/Vaskel Audio/Glasswing Reverb/Glasswing Reverb.exe", "2.0.0");
    ResetInstalledExeFolders();
    auto* glasswing = product ("5001");
    glasswing->CheckInstallation();
    // Proves that the product found this very file. Otherwise the lock below could sit on a file
    // that the install never looks at.
    ASSERT_EQ (glasswing->GetInstalledPaths().exe, exe.getFullPathName());

    // A flock lock belongs to the open file, not to the process, so it also conflicts with another
    // open made by this same process. It lasts until the descriptor is closed, hence the close
    // only after the attempt has ended. LOCK_NB turns an unexpected holder into a failed assertion
    // instead of a hang.
    auto fd = ::open (exe.getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_EQ (::flock (fd, LOCK_EX | LOCK_NB), 0);

    ASSERT_TRUE (installAndWait (glasswing));
    ::close (fd);
    // The refusal counts as a failed install, not a failed download, and the old file must keep
    // its version 2.0.0.
    EXPECT_EQ (managerEvents.count ("Install_Failed_5001"), 1);
    EXPECT_EQ (glasswing->GetErrorMessage(), "Product was in use. Ensure it is not being used before installing! Try again after it has been closed.");
    EXPECT_EQ (installerStarts(), 0);
    EXPECT_EQ (platform::readFileVersion (exe), "2.0.0");
}

TEST_F (InstallTest, AnAttemptThatCanRequestNothingEndsAndFreesTheDownloadSlot)
{
    // Signed out, the store client takes no download.
    auto record = addProduct ("7001", "Quarry Chorus");
    auto* quarry = create (record);
    auto* second = create (addProduct ("7002", "Shale Phaser"));
    chooseOptions();

    // Both products are queued before the work starts, so the second can only get its turn if the
    // first gives up the download slot.
    manager->AddProductToInstall (quarry, -1);
    manager->AddProductToInstall (second, -1);
    manager->ShowFirstInstallOptionsIfNeeded();

    // Waiting for the second product is the point: an attempt that ended without freeing the slot
    // would leave 7002 without its event.
    ASSERT_TRUE (managerEvents.waitFor ("CP_DownloadedFail_7002", patience));
    EXPECT_EQ (managerEvents.count ("CP_DownloadedFail_7001"), 1);
    EXPECT_EQ (quarry->GetErrorMessage(), "Nothing could be requested for download for Quarry Chorus.");
    EXPECT_EQ (manager->GetCurrentDownload(), nullptr);
    EXPECT_FALSE (manager->IsBusy());
    // Progress counts finished attempts, not successes: with nothing left to do it reads 100
    // although both failed.
    EXPECT_EQ (manager->GetOverallProgress(), 100.0);
}

TEST_F (InstallTest, APrepareErrorEndsTheAttemptAsAFailedDownloadAndTheNextAttemptInstalls)
{
    leaveDownloadsToTheProducts();
    startStore();
    chooseOptions();
    // The last argument limits the rule to one reply, and the wildcard lets it hit whichever
    // product is prepared first. With the catalog's own fetching turned off, that one refusal
    // falls on the product's attempt.
    server.forceStatus ("GET", "/api/products/*/prepare", 500, 1);
    auto* glasswing = product ("5001");
    ASSERT_NE (glasswing, nullptr);

    ASSERT_TRUE (installAndWait (glasswing));
    EXPECT_EQ (managerEvents.count ("CP_DownloadedFail_5001"), 1);
    EXPECT_TRUE (glasswing->GetErrorMessage().startsWith ("Failed to download ")) << glasswing->GetErrorMessage();
    EXPECT_EQ (glasswing->GetStage(), CP_NORMAL);
    EXPECT_TRUE (manager->GetFailedProducts().contains (glasswing));
    // Pumped rather than checked at once, because the failure event may arrive before the manager
    // has gone idle.
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return ! manager->IsBusy(); }, patience));
    EXPECT_EQ (manager->GetOverallProgress(), 100.0);
    EXPECT_EQ (installerStarts(), 0);

    // The rule is used up: the next attempt goes through.
    managerEvents.clear();
    ASSERT_TRUE (installAndWait (glasswing));
    EXPECT_EQ (managerEvents.count ("Installed_5001"), 1) << glasswing->GetErrorMessage();
}

TEST_F (InstallTest, InstallAllOnAStoreThatRefusesEveryPrepareEndsEveryAttempt)
{
    leaveDownloadsToTheProducts();
    startStore();
    chooseOptions();
    // No count is given, so the refusal stays in force for every product's prepare, unlike the
    // single-use rule in the test above.
    server.forceStatus ("GET", "/api/products/*/prepare", 404);
    const juce::StringArray ids { "5001", "5002", "5003" };

    for (auto& id : ids)
        ASSERT_NE (product (id), nullptr) << id;

    manager->SetView (1);
    manager->BuildCurrentView();
    manager->AddOwnedProductsToInstall();
    // At least, not exactly: other owned products may be queued along with these three.
    ASSERT_GE (manager->GetInstallQueue().size(), ids.size());
    // A copy taken before the work starts. The manager empties its own queue as attempts end, and
    // the wait below needs the full list.
    auto queued = manager->GetInstallQueue();
    manager->ShowFirstInstallOptionsIfNeeded();

    ASSERT_TRUE (EventRecorder::pumpUntil ([&]
    {
        // Any of the three end events will do for a queued product. Only the three named ids are
        // then required to have failed in the download, once each.
        for (auto* p : queued)
            if (managerEvents.count ("CP_DownloadedFail_" + p->GetProductID()) + managerEvents.count ("Installed_" + p->GetProductID())
                + managerEvents.count ("Install_Failed_" + p->GetProductID()) == 0)
                return false;

        return true;
    }, patience));

    for (auto& id : ids)
        EXPECT_EQ (managerEvents.count ("CP_DownloadedFail_" + id), 1) << id;

    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return ! manager->IsBusy(); }, patience));
    EXPECT_EQ (manager->GetOverallProgress(), 100.0);
    EXPECT_EQ (manager->GetInstallQueueSize(), 0);
    EXPECT_FALSE (client->IsDownloading());
    // Shows that the failures came from the store's refusals: at least one prepare really reached
    // it, so the attempts did not end for want of anything to request.
    EXPECT_GE (server.requestsTo ("GET", "/api/products/1001/prepare").size(), 1u);
}

//==============================================================================
namespace
{
// Drives a product directly, without the manager or a store, so a test can alter the downloaded
// installer between the end of its download and its start.
struct InstallerRecheck : ProductTest
{
    InstallerRecheck()
    {
        catalog.SetCacheFolder (root.root().getChildFile ("Cache"));
    }

    // Ends the install threads while the fixture's members still exist, since a running thread may
    // still use them.
    ~InstallerRecheck() override
    {
        for (auto& p : products)
            p->EndInstallThread();
    }

    /** Glasswing, its installer downloaded whole and waiting for its install; cachedInstaller,
        when given, gets the downloaded installer's file. */
    VaskelProduct::Ptr glasswingReadyToInstall (juce::File* cachedInstaller = nullptr)
    {
        auto installer = makeRecord ("3101", "software", "Glasswing Installer (Windows)");
        installer.release_build = "2.1.0";
        auto cached = catalog.GetUnfinishedDownloadFile (installer, true);

        if (cachedInstaller != nullptr)
            *cachedInstaller = cached;

        cached.replaceWithText ("#!/bin/sh\nexit 0\n");
        // The recorded size is read back from the file just written, so the download counts as
        // whole until a test changes it.
        installer.download_size = cached.getSize();
        add (installer);
        add (makeRecord ("1001", "plugins", "Glasswing Reverb"));
        auto product = makeProduct (makeRecord ("5001", "bundles", "Glasswing", { "3101", "1001" }));
        // Takes the verdict on completeness now, before StartInstall, so a later change to the
        // file can be noticed only by the last check.
        product->HasAllFiles (true);
        product->SetNewStage (CP_WAITING_TO_INSTALL);
        return product;
    }
};

// A way of altering the installer and whether it may still be launched afterwards. The second file
// passed to change is a path outside the downloads folder.
struct RecheckCase
{
    const char* what;
    std::function<void (const juce::File& cached, const juce::File& elsewhere)> change;
    bool starts;
};
} // namespace

TEST_F (InstallerRecheck, TheInstallerIsCheckedOnceMoreJustBeforeItStarts)
{
    const RecheckCase cases[] = {
        { "untouched", [] (auto&, auto&) {}, true },
        { "grown by a byte", [] (auto& cached, auto&) { cached.appendText ("x"); }, false },
        { "deleted", [] (auto& cached, auto&) { cached.deleteFile(); }, false },
        { "a link to a whole copy outside the downloads", [] (auto& cached, auto& elsewhere)
          {
              // The copy has the right size and content, so a size check that follows the link
              // would accept it. The row requires a refusal because the file lies elsewhere.
              // createSymbolicLink is called on the target, and its argument is where the link
              // appears.
              cached.copyFileTo (elsewhere);
              cached.deleteFile();
              elsewhere.createSymbolicLink (cached, true);
          }, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Judged complete when its download ended, and changed before its turn came.
        juce::File cached;
        auto product = glasswingReadyToInstall (&cached);
        c.change (cached, root.root().getChildFile ("elsewhere.exe"));

        juce::StringArray launched;
        // Records the program it was asked to run and reports failure, so nothing really starts.
        // Every row therefore ends in Install_Failed_5001, and the launch count and the message
        // separate a refused file from a failed launch.
        product->SetProcessLauncher ([&launched] (olvane::platform::ChildRun&, const juce::StringArray& commandLine)
        {
            launched.add (commandLine[0]);
            return false;
        });

        product->StartInstall();
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return events.count ("Install_Failed_5001") > 0; }, InstallTest::patience));
        // Sent in the refused rows too: the last check comes after the install has been announced.
        EXPECT_EQ (events.count ("Installing_5001"), 1);
        EXPECT_EQ (launched.size(), c.starts ? 1 : 0);
        EXPECT_EQ (product->GetErrorMessage(), c.starts ? "Failed to start installer process for Glasswing"
                                                        : "Installer file is missing or incomplete.");
        EXPECT_EQ (product->GetStage(), CP_NORMAL);

        // The thread has to end before the list its launcher refers to goes out of scope. The
        // files and events are then cleared because the next row reuses the same paths, and a
        // leftover failure event would end its wait at once.
        product->EndInstallThread();
        cached.getParentDirectory().deleteRecursively();
        root.root().getChildFile ("elsewhere.exe").deleteFile();
        events.clear();
    }
}

TEST_F (InstallerRecheck, AFailedInstallThatRemovedTheOldVersionFirstLeavesTheProductUninstalled)
{
    auto installer = makeRecord ("3101", "software", "Glasswing Installer (Windows)");
    installer.release_build = "2.1.0";
    auto cached = catalog.GetUnfinishedDownloadFile (installer, true);
    cached.replaceWithText ("#!/bin/sh\nexit 0\n");
    installer.download_size = cached.getSize();
    add (installer);
    add (makeRecord ("1001", "plugins", "Glasswing Reverb"));
    auto product = makeProduct (makeRecord ("5001", "bundles", "Glasswing", { "3101", "1001" }));

    // The application was installed, and the options now leave it out: the install removes it
    // first, then its installer cannot start.
    auto exe = installFile ("Program Files/Vaskel Audio/Glasswing/Glasswing Reverb.exe", "2.0.0");
    product->CheckInstallation();
    // Fixes the starting point: the product knows of version 2.0.0, so the empty version at the
    // end is a real change.
    ASSERT_EQ (product->GetInstalledVersionText(), "2.0.0");
    DMSettings settings;
    settings.InstallApp = false;
    product->SetActionSettings (settings);
    // Failing the launch leaves the removal as the only lasting effect of the attempt.
    product->SetProcessLauncher ([] (olvane::platform::ChildRun&, const juce::StringArray&) { return false; });
    product->HasAllFiles (true);     // the installer is judged complete
    product->SetNewStage (CP_WAITING_TO_INSTALL);

    product->StartInstall();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return events.count ("Install_Failed_5001") > 0; }, InstallTest::patience));
    EXPECT_FALSE (exe.exists());
    // The product must look at the machine again after the failure. Keeping the earlier answer
    // would still show 2.0.0 for a file that is gone.
    EXPECT_EQ (product->GetInstalledVersionText(), "");
    EXPECT_EQ (product->IsInstalled(), Detected::no);
}

TEST_F (InstallerRecheck, ReleasingTheProductWaitsForAnInstallThreadThatOutlastsTheGracePeriod)
{
    auto product = glasswingReadyToInstall();
    product->SetInstallerStopGrace (0);

    // The install thread is held in the installer's start until the wait for it has been logged,
    // well past the grace period: a thread that is late is waited for, never killed.
    std::atomic<bool> entered { false }, left { false };
    product->SetProcessLauncher ([this, &entered, &left] (olvane::platform::ChildRun&, const juce::StringArray&)
    {
        entered = true;

        // Bounded at 6000 waits of 10 ms, about a minute, so a log line that never comes cannot
        // hang the test.
        for (int i = 0; i < 6000 && ! log.containsSubstring ("still waiting for the install thread of Glasswing"); ++i)
            juce::Thread::sleep (10);

        left = true;
        return false;
    });

    product->StartInstall();
    // The release must find the thread already inside the launcher; otherwise the destructor could
    // end it before there was anything to wait for.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return entered.load(); }));

    // The fixture's list holds a reference of its own, so it has to be emptied too before the
    // product can be destroyed.
    products.clear();
    product = nullptr;     // the last reference: the destructor ends the install thread
    // Set only by the launcher after its loop, so finding it true right after the release means
    // the destructor waited for the thread.
    EXPECT_TRUE (left);
}
