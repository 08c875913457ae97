// Uninstalls of products laid out by hand in a temporary system root, without a store.
#include "ProductFixture.h"
#include "UninstallList.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace olvane::test;
namespace platform = olvane::platform;

namespace
{
/** Holds an exclusive lock on a file, as a running program holds its own file. */
struct FileLock
{
    // flock works on a read-only descriptor, so the program file is never opened for writing.
    explicit FileLock (const juce::File& file) : fd (::open (file.getFullPathName().toRawUTF8(), O_RDONLY))
    {
        // LOCK_NB makes a lock held elsewhere fail at once instead of blocking the test. A flock
        // belongs to this one open of the file, so a second open conflicts with it even within the
        // same process, which lets the test play the running program.
        locked = fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) == 0;
    }

    // Closing the descriptor drops the lock. A negative fd means the open failed and there is
    // nothing to close.
    ~FileLock() { if (fd >= 0) ::close (fd); }

    int fd;
    bool locked = false;
};

struct UninstallTest : ProductTest
{
    // This body runs before the base class is torn down, so the install threads end while the
    // fixture still exists.
    ~UninstallTest() override
    {
        for (auto& p : products)
            p->EndInstallThread();
    }

    /** Starts a requested uninstall and waits for its last event. */
    juce::String uninstall (VaskelProduct& product)
    {
        ResetInstalledExeFolders();
        // Tests must have their files on disk by now, as the product looks at its installation
        // here, just before the uninstall is requested.
        product.CheckInstallation();
        product.StartUninstall();
        auto id = product.GetProductID();
        // Either event ends the wait. The counts add up over a test, so a loop that uninstalls the
        // same product again must clear events between passes, or a count left from the last pass
        // would end the wait at once.
        EventRecorder::pumpUntil ([&] { return events.count ("Uninstalled_" + id) + events.count ("Uninstall_Failed_" + id) > 0; }, 20000);
        // The product id is left off the result. "nothing" means the wait ran out, so a hang shows
        // up as a failed comparison.
        return events.count ("Uninstalled_" + id) > 0 ? "Uninstalled_" : events.count ("Uninstall_Failed_" + id) > 0 ? "Uninstall_Failed_" : "nothing";
    }

    // Puts a file where the product itself looks for the data of its first plugin record, so a
    // test can see whether an uninstall removed it. The folder is made first because writing the
    // text does not create it.
    juce::File pluginData (VaskelProduct& product)
    {
        auto file = VaskelProduct::GetPluginDataFile (product.GetPluginRecord (0));
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("data");
        return file;
    }
};
} // namespace

TEST_F (UninstallTest, AnUninstallerWithoutItsListIsNotStarted)
{
    auto product = glasswing();
    installFile ("Program Files/Vaskel Audio/Glasswing/Glasswing Reverb.exe", "2.1.0");
    installFile ("Program Files/Vaskel Audio/Glasswing/uninstall.exe", "");
    auto data = pluginData (*product);

    EXPECT_EQ (uninstall (*product), "Uninstall_Failed_");
    EXPECT_EQ (product->GetErrorMessage(), "VaskelProduct::UninstallThreadRun - uninstall.xml does not exist.");
    // This failure comes after the uninstall was announced; a product in use fails before that and
    // sends no such event.
    EXPECT_EQ (events.count ("Uninstalling_5001"), 1);
    EXPECT_TRUE (programFiles().getChildFile ("Vaskel Audio/Glasswing/Glasswing Reverb.exe").existsAsFile());
    EXPECT_TRUE (data.existsAsFile());
    EXPECT_EQ (product->GetStage(), CP_NORMAL);
}

TEST_F (UninstallTest, AManualDeletionThatLeavesAVST3BundleFailsAndKeepsThePluginData)
{
    auto product = glasswing();
    auto bundleBinary = installFile ("Program Files/Common Files/VST3/Vaskel Audio/Glasswing Reverb.vst3/Contents/x86_64-win/Glasswing Reverb.vst3", "2.1.0");
    auto data = pluginData (*product);
    product->CheckInstallation();
    // Without this, the failure below could come from a product that was never detected rather
    // than from the bundle left behind.
    ASSERT_TRUE (product->GetInstalledPaths().vst3.isNotEmpty());

    EXPECT_EQ (uninstall (*product), "Uninstall_Failed_");
    EXPECT_TRUE (product->GetErrorMessage().startsWith ("Failed to uninstall Glasswing installedVersionFileToCheck : "));
    EXPECT_TRUE (product->GetErrorMessage().endsWith (" still exists!"));
    EXPECT_TRUE (bundleBinary.existsAsFile());
    EXPECT_TRUE (data.existsAsFile());
    EXPECT_FALSE (product->GetInstalledPaths().vst3.isEmpty()) << "what is left is still seen";
}

TEST_F (UninstallTest, AnApplicationInASharedFolderTakesOnlyItsOwnFiles)
{
    // In both folders the program lies right beside another maker's folder, so deleting its parent
    // would take the neighbour too.
    for (auto folder : { "Program Files", "Program Files/Vaskel Audio" })
    {
        SCOPED_TRACE (folder);
        auto product = glasswing();
        auto exe = installFile (juce::String (folder) + "/Glasswing Reverb.exe", "2.1.0");
        auto neighbour = installFile (juce::String (folder) + "/Other Maker/keep.exe", "");
        auto data = pluginData (*product);

        EXPECT_EQ (uninstall (*product), "Uninstalled_");
        EXPECT_EQ (product->GetInstalledVersionText(), "") << "an uninstalled product is seen as such at once";
        EXPECT_EQ (product->IsInstalled(), Detected::no);
        EXPECT_FALSE (exe.exists());
        EXPECT_TRUE (neighbour.existsAsFile());
        EXPECT_FALSE (data.exists());
        // The log still holds the first pass's line, but that cannot satisfy the second pass: a
        // path ending in "Program Files" does not contain "Program Files/Vaskel Audio".
        EXPECT_TRUE (log.containsSubstring ("not deleting the shared folder " + exe.getParentDirectory().getFullPathName()));
        events.clear();
    }
}

TEST_F (UninstallTest, AProductInUseIsNotTouched)
{
    auto product = glasswing();
    auto exe = installFile ("Program Files/Vaskel Audio/Glasswing/Glasswing Reverb.exe", "2.1.0");
    FileLock lock (exe);
    // If the lock was not taken, nothing would be in use and the rest would prove nothing.
    ASSERT_TRUE (lock.locked);

    EXPECT_EQ (uninstall (*product), "Uninstall_Failed_");
    EXPECT_EQ (events.count ("Uninstalling_5001"), 0);
    EXPECT_EQ (product->GetErrorMessage(), "Product was in use. Ensure it is not being used before uninstalling! Try again after it has been closed.");
    EXPECT_TRUE (exe.existsAsFile());
}

TEST_F (UninstallTest, AnUninstallerThatWillNotStartSilentlyIsStartedOnceMoreWithoutS)
{
    struct Case
    {
        // With 1, the second call starts the real uninstaller; with 0, both calls are refused.
        int startsAccepted;     // of the launcher's calls, from the second on
        const char* outcome;
    };

    for (auto c : { Case { 1, "Uninstalled_" }, Case { 0, "Uninstall_Failed_" } })
    {
        SCOPED_TRACE (c.outcome);
        auto product = glasswing();
        auto exe = installFile ("Program Files/Vaskel Audio/Glasswing/Glasswing Reverb.exe", "2.1.0");
        auto uninstaller = exe.getSiblingFile ("uninstall.exe");
        ASSERT_TRUE (juce::File (OLVANE_UNINSTALLER_PATH).copyFileTo (uninstaller));
        uninstaller.setExecutePermission (true);

        olvane::installer::UninstallList list;
        list.addFile (exe, true);
        // The list sits in an "Uninstall" folder next to the uninstaller, and its path is what the
        // /U: argument must carry.
        auto listFile = exe.getSiblingFile ("Uninstall").getChildFile ("uninstall.xml");
        ASSERT_TRUE (list.write (listFile));

        // Only the program that runs the uninstaller can refuse it; the launcher plays that part.
        juce::StringArray launches;
        product->SetProcessLauncher ([&launches, c] (olvane::platform::ChildRun& child, const juce::StringArray& commandLine)
        {
            launches.add (commandLine.joinIntoString ("|"));
            // The first call is refused in both cases, as 1 > 1 is false. On the second, 2 <= 1 +
            // 1 lets the child start, while 2 <= 1 + 0 does not. The child is started last in the
            // condition, so a refused call starts nothing.
            return launches.size() > 1 && launches.size() <= 1 + c.startsAccepted && child.start (commandLine);
        });

        EXPECT_EQ (uninstall (*product), c.outcome);
        auto plain = uninstaller.getFullPathName() + "|/U:" + listFile.getFullPathName();
        // Comparing the whole array fixes the order, silent first and then without /S, and also
        // rules out a third attempt.
        EXPECT_EQ (launches, juce::StringArray (plain + "|/S", plain));
        EXPECT_EQ (exe.exists(), c.startsAccepted == 0);

        if (c.startsAccepted == 0)
            EXPECT_EQ (product->GetErrorMessage(), "Failed to start uninstall process for Glasswing");

        // The launcher refers to launches, which is destroyed before product at the end of the
        // pass, so it is taken away first.
        product->SetProcessLauncher ({});
        // The refused case leaves its files behind, and the next pass must not find any from this
        // one.
        uninstaller.getParentDirectory().deleteRecursively();
        events.clear();
    }
}

TEST_F (UninstallTest, RunAsRootAnUninstallerOthersCouldSwapIsRefused)
{
    if (! platform::isRunningAsAdministrator())
        GTEST_SKIP() << "only a run with administrator rights checks who may change the uninstaller";

    struct Case
    {
        const char* what;
        std::function<void (const juce::File& uninstaller, const juce::File& list)> change;
    };

    auto mode = [] (const juce::File& f, mode_t m) { ::chmod (f.getFullPathName().toRawUTF8(), m); };
    // lchown changes the entry itself rather than the target of a link. Giving a file away needs
    // the administrator rights checked above.
    auto giveAway = [] (const juce::File& f) { ::lchown (f.getFullPathName().toRawUTF8(), 65534, 65534); };

    // Each case spoils one thing in an otherwise valid layout, so a refusal can be traced to it.
    // From Glasswing/uninstall.exe, the second case changes "Vaskel Audio", two levels up.
    const Case cases[] = {
        { "its folder writable by everyone", [&] (auto& u, auto&) { mode (u.getParentDirectory(), 0777); } },
        { "a folder above it writable by its group", [&] (auto& u, auto&) { mode (u.getParentDirectory().getParentDirectory(), 0775); } },
        { "the uninstaller owned by another user", [&] (auto& u, auto&) { giveAway (u); } },
        { "its list owned by another user", [&] (auto&, auto& l) { giveAway (l); } },
        { "the list's folder owned by another user", [&] (auto&, auto& l) { giveAway (l.getParentDirectory()); } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto product = glasswing();
        auto exe = installFile ("Program Files/Vaskel Audio/Glasswing/Glasswing Reverb.exe", "2.1.0");
        auto uninstaller = exe.getSiblingFile ("uninstall.exe");
        ASSERT_TRUE (juce::File (OLVANE_UNINSTALLER_PATH).copyFileTo (uninstaller));
        uninstaller.setExecutePermission (true);
        olvane::installer::UninstallList list;
        list.addFile (exe, true);
        auto listFile = exe.getSiblingFile ("Uninstall").getChildFile ("uninstall.xml");
        ASSERT_TRUE (list.write (listFile));
        // The change comes last, after the files are written, so that laying them out cannot undo
        // it.
        c.change (uninstaller, listFile);

        int launches = 0;
        // Counting calls shows that the refusal happens before the launcher is reached.
        product->SetProcessLauncher ([&launches] (platform::ChildRun&, const juce::StringArray&) { ++launches; return false; });

        EXPECT_EQ (uninstall (*product), "Uninstall_Failed_");
        EXPECT_EQ (launches, 0);
        // A launcher that refuses gives this same message, so the launch count and the log line
        // below tell the two apart.
        EXPECT_EQ (product->GetErrorMessage(), "Failed to start uninstall process for Glasswing");
        EXPECT_TRUE (log.containsSubstring ("not running " + uninstaller.getFullPathName() + " with administrator rights"));
        EXPECT_TRUE (exe.existsAsFile());

        mode (programFiles(), 0755);
        programFiles().getChildFile ("Vaskel Audio").deleteRecursively();
        events.clear();
        // The uninstaller's path is the same in each pass, so an old log line would satisfy the
        // next pass's check.
        log.clear();
    }
}
