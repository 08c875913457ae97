/*
 * Checks how the program finds, prepares and starts its own update. Most tests drive the manager
 * directly: CheckForOlvaneUpdate compares versions and judges the downloaded file, a ready message
 * follows, and RunOlvaneInstaller checks the file again before it starts it and asks the program
 * to quit. The last test takes the same road with a store server, a host process and an installer
 * that outlives it.
 */
#include "InstallerLog.h"
#include "ManagerFixture.h"

#include <unistd.h>

using namespace olvane::test;

namespace
{
struct SelfUpdate : ManagerTest
{
    // Version and size belong to the installer, 6649, and not to the returned item, which only
    // names it as a related product. The manager therefore has to find the installer in the
    // catalog.
    ProductRecord ownItem (const juce::String& serverVersion, juce::int64 size = 1000)
    {
        auto installer = makeRecord ("6649", "software", "Olvane Installer (Windows)");
        installer.release_build = serverVersion;
        installer.download_size = size;
        add (installer);
        auto own = makeRecord ("6647", "software", "Olvane", { "6648", "6649" });
        // makeRecord marks only bundles as owned, and this item is of type software.
        own.bOwnedByUser = true;
        add (own);
        return own;
    }

    juce::File installerFile()
    {
        ProductRecord installer;
        catalog().FindProduct ("6649", installer);
        return catalog().GetUnfinishedDownloadFile (installer, true);
    }

    /** A complete installer: a script that notes its arguments, of exactly the size the item says. */
    juce::File completeInstaller()
    {
        auto file = installerFile();
        file.replaceWithText ("#!/bin/sh\nprintf 'ran %s\\n' \"$#\" > \"$0.ran\"\nexit 0\n", false, false, "\n");
        // The size is taken after the script is written, so the item and the file agree to the
        // byte.
        ownItem ("1.0.25", file.getSize());
        return file;
    }
};
} // namespace

TEST_F (SelfUpdate, OnlyANewerServerBuildIsAnUpdate)
{
    const std::pair<const char*, bool> cases[] = {
        { "1.0.25", true }, { "1.1.0", true }, { "2.0", true }, { "1.0.24", false }, { "1.0.23", false },
        { "0.9.30", false }, { "1.0", false }, { "1.0.24.1", false },
    };

    for (auto [version, newer] : cases)
    {
        manager->CheckForOlvaneUpdate (ownItem (version));
        EXPECT_EQ (manager->GetHasUpdateForOlvane(), newer) << version;
    }

    // This item does not list 6649, so there is no installer to compare and the manager says so in
    // the log.
    manager->CheckForOlvaneUpdate (makeRecord ("6647", "software", "Olvane", { "6648" }));
    EXPECT_TRUE (log.contains ("Should not happen.  Could not find download manager installer in bundle!"));
}

TEST_F (SelfUpdate, ACompleteInstallerIsReadyAtOnceAPartialOneAfterItsDownload)
{
    completeInstaller();
    // The real size is passed again because ownItem would otherwise put its default of 1000 into
    // the catalog, and the file would count as partial.
    manager->CheckForOlvaneUpdate (ownItem ("1.0.25", installerFile().getSize()));
    EXPECT_TRUE (manager->IsSelfUpdateReady());
    EXPECT_EQ (manager->GetOlvaneInstallerPath(), installerFile().getFullPathName());
    EXPECT_TRUE (managerEvents.waitFor ("PM_DM_READY_TO_INSTALL"));
}

TEST_F (SelfUpdate, APartialInstallerBecomesReadyWhenItsDownloadIsSaved)
{
    installerFile().replaceWithText ("part");
    manager->CheckForOlvaneUpdate (ownItem ("1.0.25", 1000));
    EXPECT_TRUE (manager->GetHasUpdateForOlvane());
    EXPECT_FALSE (manager->IsSelfUpdateReady());

    // The test sends the message itself and the file keeps its 4 bytes, so readiness here follows
    // the message. The size is measured again when the installer is to run.
    client->sendActionMessage ("product_saved_6649");
    ASSERT_TRUE (managerEvents.waitFor ("PM_DM_READY_TO_INSTALL"));
    EXPECT_TRUE (manager->IsSelfUpdateReady());
}

TEST_F (SelfUpdate, TheInstallerRunsOnlyWhileItIsStillComplete)
{
    auto file = completeInstaller();
    manager->CheckForOlvaneUpdate (ownItem ("1.0.25", file.getSize()));
    ASSERT_TRUE (manager->IsSelfUpdateReady());

    // Changed after it was judged ready: not started, and the program keeps running.
    file.appendText ("tampered");
    EXPECT_FALSE (manager->RunOlvaneInstaller());
    EXPECT_TRUE (log.contains ("Installer file is missing or incomplete."));
    EXPECT_EQ (quitRequests, 0);

    // Writes the same script to the same path, so the size matches the item once more and the
    // manager needs no new check for updates.
    completeInstaller();
    // RunOlvaneInstaller has to grant the execute permission itself, or the start below would
    // fail.
    ASSERT_NE (::access (file.getFullPathName().toRawUTF8(), X_OK), 0);   // downloads arrive without it
    EXPECT_TRUE (manager->RunOlvaneInstaller());
    EXPECT_EQ (quitRequests, 1);

    auto ran = file.getSiblingFile (file.getFileName() + ".ran");
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ran.loadFileAsString().isNotEmpty(); }));
    EXPECT_EQ (ran.loadFileAsString().trim(), "ran 0");     // started alone, without arguments
}

//==============================================================================
/** The whole road in real processes: the store stand-in serves the program's own installer (a
    stand-in that logs its command line and waits for its parent to quit), and a host process
    signs in, finds the update, starts the installer and quits. */
TEST (SelfUpdateRoad, ANewerInstallerIsStartedAloneAndOutlivesTheProgramThatQuits)
{
    struct Case
    {
        const char* what;
        juce::File data;
        int hostExitCode;
        bool installerRuns;
    };

    // The host's exit code is 3 when no update is offered and 0 when it quit after starting the
    // installer.
    const Case cases[] = {
        { "the program's own version", StoreServerFixture::demoStoreFolder(), 3, false },
        { "a newer version", juce::File (OLVANE_DEMO_STORE_SELF_UPDATE_DIR), 0, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TemporarySystemRoot root;
        StoreServerFixture server ({ c.data });
        ::setenv ("OLVANE_STORE_URL", server.baseUrl().toRawUTF8(), 1);

        juce::ChildProcess host;
        // The host gets its copy of the environment when it starts, so the store's address is set
        // before this call and can be removed right after it.
        ASSERT_TRUE (host.start (juce::StringArray { OLVANE_SELF_UPDATE_HOST_PATH, StoreServerFixture::demoEmail,
                                                     StoreServerFixture::demoPassword }, 0));
        ::unsetenv ("OLVANE_STORE_URL");
        // Longer than the host's own limit of 60 seconds, so a host that hangs in its message loop
        // ends by itself with code 5 and the next check shows it.
        ASSERT_TRUE (host.waitForProcessToFinish (120000));
        EXPECT_EQ ((int) host.getExitCode(), c.hostExitCode);

        if (! c.installerRuns)
        {
            EXPECT_TRUE (olvane::installer::InstallerLog::readAll().isEmpty());
            continue;
        }

        // The installer notices its parent is gone, which only a host that really quit shows.
        ASSERT_TRUE (EventRecorder::pumpUntil ([] { return ! olvane::installer::InstallerLog::find ("selfUpdate", "parentQuit").isEmpty(); },
                                               20000));
        auto started = olvane::installer::InstallerLog::find ("selfUpdate", "started");
        ASSERT_EQ (started.size(), 1);
        // getArray answers null when the value is not an array, hence the check before it is used.
        auto* argv = started[0]["argv"].getArray();
        ASSERT_NE (argv, nullptr);
        ASSERT_EQ (argv->size(), 1);     // the path alone
        EXPECT_EQ (started[0]["version"].toString(), "1.0.25");

        // What ran is the download in the user's cache, whole.
        juce::File installer (argv->getFirst().toString());
        EXPECT_TRUE (installer.isAChildOf (root.home()));
        EXPECT_EQ (installer.getParentDirectory().getFileName(), "6649");
        // The manifest maps a product ID to the name of the served file. Equal sizes show that the
        // download was not cut short.
        auto served = juce::JSON::parse (c.data.getChildFile ("files/manifest.json"))["6649"]["file"].toString();
        EXPECT_EQ (installer.getSize(), c.data.getChildFile ("files").getChildFile (served).getSize());
    }
}
