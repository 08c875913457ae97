// The products manager's end while the disk holds one of its threads: the quit goes on, and the
// held thread ends on its own once the disk answers, touching nothing the quit freed.
#include "InstallFixture.h"

#include "support/StalledPaths.h"
#include "store/ZTInternet.h"

#include <optional>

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

    /** Once the disk answers, the held thread lets go of what it held (on the message thread):
        the product is the test's alone, and with clientReferences, the store client is held as
        often as that. */
    bool heldThreadLetGo (const VaskelProduct::Ptr& product, std::optional<int> clientReferences = {}) const
    {
        return EventRecorder::pumpUntil ([&]
        {
            return product->getReferenceCount() == 1
                && (! clientReferences || ZTInternet::getReferenceCount() == *clientReferences);
        }, patience);
    }
};
} // namespace

TEST_F (ManagerQuit, NeverWaitsForTheStartsTidyOfTheDownloadsFolder)
{
    // A run whose catalog fetched the owned plug-ins: the next start tidies their downloads.
    startStore();
    chooseOptions();
    ASSERT_NE (product ("5001"), nullptr);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! client->IsDownloading(); }, patience));
    ASSERT_TRUE (manager->SaveProducts());
    manager->removeActionListener (&managerEvents);
    manager.reset();
    const auto references = ZTInternet::getReferenceCount();
    VaskelProduct::Ptr glasswing;

    {
        StalledPaths stall (downloads());
        manager = std::make_unique<ProductsManager> (*client);
        manager->SetInstallDriver ({});
        manager->SetFirstInstallOptionsHost (&optionsHost);
        manager->SetQuitRequest ([] {});
        ASSERT_TRUE (manager->LoadProducts());
        glasswing = manager->FindProduct ("5001");
        ASSERT_NE (glasswing, nullptr);
        ASSERT_TRUE (stall.waitForHeldCall());

        EXPECT_TRUE (quitWhileHeld (stall)) << "the quit waited for the held tidy";
        EXPECT_EQ (stall.heldOnArmingThread(), 0);

        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    // The product the test holds holds the store client once.
    EXPECT_TRUE (heldThreadLetGo (glasswing, references + 1));
}

TEST_F (ManagerQuit, NeverWaitsForALookAtTheDownloadsOfAQueuedProduct)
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

        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    // The late answer finds no manager; the product goes with the last hold on it.
    EXPECT_TRUE (heldThreadLetGo (glasswing));
}
