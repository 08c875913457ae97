// The products manager's end while the disk holds one of its calls on the downloads folder: the
// quit goes on, and the held call ends on its own once the disk answers, touching nothing the
// quit freed and writing nothing the quit gave up.
#include "InstallFixture.h"

#include "support/StalledPaths.h"

using namespace olvane::test;

namespace
{
struct ManagerQuit : InstallTest
{
    /** Ends the manager as a quit does, and says whether a call below the downloads folder was
        still held when its end returned. */
    bool quitWhileHeld (const StalledPaths& stall)
    {
        manager->removeActionListener (&managerEvents);
        manager.reset();
        return stall.heldNow() > 0;
    }

    void startManager()
    {
        manager = std::make_unique<ProductsManager> (*client);
        manager->addActionListener (&managerEvents);
        manager->SetInstallDriver ({});
        manager->SetFirstInstallOptionsHost (&optionsHost);
        manager->SetQuitRequest ([] {});
    }
};
} // namespace

TEST_F (ManagerQuit, LeavesTheStartsTidyThatTheDiskHoldsAndTheNextStartTidiesWhatItGaveUp)
{
    // A run that kept Glasswing Reverb, with a part of its plug-in's download in the cache.
    leaveDownloadsToTheProducts();
    startStore();
    chooseOptions();
    auto* glasswing = product ("5001");
    ASSERT_NE (glasswing, nullptr);
    ASSERT_TRUE (manager->SaveProducts());
    const auto partial = catalog().GetUnfinishedDownloadFile (glasswing->GetPluginRecord (0), true);
    ASSERT_TRUE (partial.replaceWithText ("part"));
    manager->removeActionListener (&managerEvents);
    manager.reset();

    {
        StalledPaths stall (downloads());
        startManager();
        ASSERT_TRUE (manager->LoadProducts());
        ASSERT_TRUE (stall.waitForHeldCall());

        EXPECT_TRUE (quitWhileHeld (stall)) << "the quit waited for the held tidy";
        EXPECT_EQ (stall.heldOnArmingThread(), 0);

        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    // Let go after the quit, the tidy ends without going on: its deletes are the next start's.
    ProductsManager::WaitUntilLeftTidiesEnded();
    EXPECT_TRUE (partial.existsAsFile());

    startManager();
    ASSERT_TRUE (manager->LoadProducts());
    ASSERT_TRUE (managerEvents.waitFor ("PM_DOWNLOADS_TIDIED", patience));
    EXPECT_FALSE (partial.exists());
}

namespace
{
bool managerQuitThreadExists (const juce::String& name)
{
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == name)
            return true;

    return false;
}
} // namespace

TEST_F (ManagerQuit, LeavesALookAtTheDownloadsOfAQueuedProductThatTheDiskHolds)
{
    leaveDownloadsToTheProducts();
    startStore();
    chooseOptions();
    VaskelProduct::Ptr glasswing (product ("5001"));
    ASSERT_NE (glasswing, nullptr);

    {
        // The click queues the product; the look at what it still has to fetch is held.
        StalledPaths stall (downloads());
        ASSERT_TRUE (manager->AddProductToInstall (glasswing.get(), -1));
        manager->ShowFirstInstallOptionsIfNeeded();
        ASSERT_TRUE (stall.waitForHeldCall());

        EXPECT_TRUE (quitWhileHeld (stall)) << "the quit waited for the held look";
        EXPECT_EQ (stall.heldOnArmingThread(), 0);

        // The look holds nothing of the product: the test's hold is the last.
        EXPECT_EQ (glasswing->getReferenceCount(), 1);

        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    // Let go, the look ends on its own thread, and its answer finds no manager.
    ASSERT_TRUE (EventRecorder::pumpUntil ([] { return ! managerQuitThreadExists ("Download Checks"); }, patience));
    EXPECT_TRUE (answered());
    EXPECT_EQ (glasswing->getReferenceCount(), 1);
    EXPECT_EQ (glasswing->GetStage(), CP_WAITING_TO_DOWNLOAD);
}
