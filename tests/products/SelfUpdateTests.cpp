#include "ManagerFixture.h"

#include <unistd.h>

using namespace olvane::test;

namespace
{
struct SelfUpdate : ManagerTest
{
    ProductRecord ownItem (const juce::String& serverVersion, juce::int64 size = 1000)
    {
        auto installer = makeRecord ("6649", "software", "Olvane Installer (Windows)");
        installer.release_build = serverVersion;
        installer.download_size = size;
        add (installer);
        auto own = makeRecord ("6647", "software", "Olvane", { "6648", "6649" });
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

    manager->CheckForOlvaneUpdate (makeRecord ("6647", "software", "Olvane", { "6648" }));
    EXPECT_TRUE (log.contains ("Should not happen.  Could not find download manager installer in bundle!"));
}

TEST_F (SelfUpdate, ACompleteInstallerIsReadyAtOnceAPartialOneAfterItsDownload)
{
    completeInstaller();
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

    completeInstaller();
    ASSERT_NE (::access (file.getFullPathName().toRawUTF8(), X_OK), 0);   // downloads arrive without it
    EXPECT_TRUE (manager->RunOlvaneInstaller());
    EXPECT_EQ (quitRequests, 1);

    auto ran = file.getSiblingFile (file.getFileName() + ".ran");
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ran.loadFileAsString().isNotEmpty(); }));
    EXPECT_EQ (ran.loadFileAsString().trim(), "ran 0");     // started alone, without arguments
}
