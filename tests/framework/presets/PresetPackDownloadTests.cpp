// A preset pack bought in the store: downloaded from the store stand-in by the store client, stored
// by the catalog and imported through the hook the preset database registers.
#include "PresetFixture.h"

#include "framework/presets/PresetDB.h"
#include "store/DownloadFixture.h"
#include "support/StalledPaths.h"
#include "support/TestZip.h"

#include <thread>

using namespace olvane::test;

namespace
{
// Joins the store client, its test server and the preset database, so that a pack takes the whole
// path from download to factory folder.
struct PresetPackDownload : DownloadTest
{
    /** Serves the archive as the download of the owned pack 2002 and signs in again. */
    ProductRecord servePack (const juce::MemoryBlock& zip)
    {
        auto files = dataFolder.getChildFile ("files");
        files.getChildFile ("pack.zip").replaceWithData (zip.getData(), zip.getSize());
        files.getChildFile ("manifest.json").replaceWithText (
            R"({"2002": {"file": "pack.zip", "file_name": "GlasswingSpaces.zip", "content_type": "application/zip"}})");
        // Loaded after both writes, so that the server picks up the new archive and the manifest
        // entry that maps product 2002 to it.
        server.loadData (dataFolder);
        signInAsTheProductManager();

        // Outside the product manager the client stores what it downloads.
        client->SetAllProductTypes (false);
        // The size comes from the archive itself, so record and download agree; 3 is the revision
        // the catalog should hold after a successful import.
        return product ("2002", "presets", 3, (juce::int64) zip.getSize());
    }

    // A minimal preset in JUCE's binary tree format: a "main" node with one property. The demo
    // store's presets are read back in the same format further down.
    static juce::MemoryBlock presetBytes()
    {
        juce::ValueTree tree ("main");
        tree.setProperty ("presetType", 1, nullptr);
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    // The folder carries the product's name rather than that of the downloaded zip.
    // GetFactoryPresetFolder() ends in a separator, which is why the checks below can append the
    // name directly.
    juce::File packFolder() const   { return juce::File (PresetDB::GetFactoryPresetFolder()).getChildFile ("Product 2002"); }
};
} // namespace

TEST_F (PresetPackDownload, ADownloadedPackEndsInTheFactoryFolderUnderItsName)
{
    const auto record = servePack (TestZip().add ("Rooms/Hall.preset", presetBytes(), true)
                                            .add ("Rooms/Plate.preset", presetBytes()).bytes());
    PresetDB db;
    db.LoadAndStartScanner();
    // The first scan has to be over before the download starts, so that the pack can only be found
    // by the scan that follows the import.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! db.IsScanning(); }, 20000));

    // True only means that the download was started; the outcome comes later as an event. The
    // packs that end up not stored in the next test return true here as well.
    ASSERT_TRUE (client->DownloadProduct (record));
    ASSERT_TRUE (events.waitFor ("downloaded_file_2002", 20000));

    EXPECT_TRUE (packFolder().getChildFile ("Rooms/Hall.preset").existsAsFile());
    EXPECT_TRUE (packFolder().getChildFile ("Rooms/Plate.preset").existsAsFile());
    EXPECT_EQ (stored ("2002").filePath, PresetDB::GetFactoryPresetFolder() + "Product 2002");
    EXPECT_EQ (stored ("2002").revisionNumber, 3);

    // The restarted scanner reads the new collection.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&]
    {
        // The index stays negative until the scanner has met the collection, so it is tested
        // before it is used to ask for the number of presets.
        const auto index = db.GetCollectionIndex ("Product 2002");
        return ! db.IsScanning() && index >= 0 && db.GetNumPresetsInCollection (index) == 2;
    }, 20000));
}

TEST_F (PresetPackDownload, APackIsNotStoredWhenTheDatabaseWentOrTheImportFails)
{
    struct Case { const char* name; bool keepDatabase; TestZip zip; };
    // Both cases download well and fail afterwards: one because nobody is left to import the pack,
    // the other because the import itself rejects it.
    const Case cases[] {
        { "database gone", false, TestZip().add ("Rooms/Hall.preset", presetBytes()) },
        { "damaged pack", true, TestZip().add (TestZip::Entry { "Rooms/Hall.preset", presetBytes(), true, 0100644, {}, 0x1234u }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto record = servePack (c.zip.bytes());
        // Created even for the case without a database: building it and destroying it again also
        // covers the import hook being withdrawn.
        auto db = std::make_unique<PresetDB>();

        if (! c.keepDatabase)
            db.reset();

        // The first case writes the very log line that the second one must not have, so each
        // starts with an empty log.
        log.clear();
        ASSERT_TRUE (client->DownloadProduct (record));
        ASSERT_TRUE (events.waitFor ("download_not_stored_file_2002", 20000));
        EXPECT_FALSE (events.getMessages().contains ("download_failed_file_2002")) << "the download itself went well";

        // Compares two truths: the line must be there when the database is gone and must be
        // missing when only the pack is damaged.
        EXPECT_EQ (log.contains ("Catalog::WriteProductFile() - no preset database to import Product 2002 into"), ! c.keepDatabase);
        EXPECT_FALSE (packFolder().getChildFile ("Rooms/Hall.preset").exists());
        // With no path and revision 0 the catalog still treats the pack as not installed.
        EXPECT_TRUE (stored ("2002").filePath.isEmpty());
        EXPECT_EQ (stored ("2002").revisionNumber, 0);
    }
}

TEST_F (PresetPackDownload, TheDemoStoresPackIsAnArchiveOfPresetsTheDatabaseImports)
{
    // The store the demo and the window tests serve, as the build made it.
    server.loadData (StoreServerFixture::demoStoreFolder());
    signInAsTheProductManager();
    client->SetAllProductTypes (false);
    // The size is read from the file the server hands out, so a rebuilt demo pack needs no change
    // here.
    const auto pack = StoreServerFixture::demoStoreFolder().getChildFile ("files/GlasswingSpaces.zip");
    const auto record = product ("2002", "presets", 1, pack.getSize());

    PresetDB db;
    db.LoadAndStartScanner();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! db.IsScanning(); }, 20000));

    ASSERT_TRUE (client->DownloadProduct (record));
    ASSERT_TRUE (events.waitFor ("downloaded_file_2002", 20000)) << events.getMessages().joinIntoString (", ");
    EXPECT_EQ (stored ("2002").filePath, PresetDB::GetFactoryPresetFolder() + "Product 2002");

    // Presets the manager reads: a name and the test module's gain in each.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&]
    {
        const auto index = db.GetCollectionIndex ("Product 2002");
        // All six presets of the demo pack have to be counted, which also shows that the scan has
        // got through the whole collection.
        return ! db.IsScanning() && index >= 0 && db.GetNumPresetsInCollection (index) == 6;
    }, 20000));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (packFolder().getChildFile ("Halls/Cathedral.preset").loadFileAsData (bytes));
    const auto cathedral = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    EXPECT_EQ (cathedral.getType().toString(), "main");
    EXPECT_EQ (cathedral["presetName"].toString(), "Cathedral");
    // A missing "pd" child gives an invalid tree whose properties read as 0, so an absent gain
    // fails the comparison instead of crashing.
    EXPECT_DOUBLE_EQ ((double) cathedral.getChildWithName ("pd")["gain"], 0.7);
}

//==============================================================================
// The catalog's hand-over while the last preset manager deletes the database: the pack waits for
// the message thread, which deletes the database first, then takes the pack up and finds none.
using PresetPackHandOff = PresetFixture;

TEST_F (PresetPackHandOff, APackWaitingWhileTheLastUserDeletesTheDatabaseIsNotImported)
{
    Catalog catalog;
    catalog.SetCacheFolder (root.home().getChildFile ("Cache"));

    ProductRecord record;
    record.productID = "2002";
    record.name = "Spaces";
    record.productType = "presets";
    record.compatibleBuild = 2;
    catalog.AddOrUpdateProduct (record);

    auto& shared = PresetDB::GetOrCreateShared();
    // The test registers itself as the only user, so its RemoveUser() below is what deletes the
    // database.
    shared.AddUser();

    const auto pack = TestZip().add ("Rooms/Hall.preset", juce::MemoryBlock ("x", 1)).bytes();
    // -1 means the downloader has not returned yet, 0 that the pack was not stored and 1 that it
    // was. It is atomic because one thread writes it while the other polls.
    std::atomic<int> result { -1 };

    std::thread downloader ([&]
    {
        // The stream reads the pack's memory without copying it, so the thread has to be joined
        // before "pack" goes out of scope.
        juce::MemoryInputStream in (pack, false);
        result = catalog.WriteProductFile (record, in, true, "Spaces.zip") ? 1 : 0;
    });

    // The pack is on its way to the message thread, which is this one and is busy here.
    const auto until = juce::Time::getMillisecondCounter() + 20000;

    // Yields instead of pumping messages: pumping would let this thread take up the pack while the
    // database still exists, and the case under test would never arise.
    while (! log.contains ("PresetDB::ImportCollection - handing Spaces to the message thread")
           && juce::Time::getMillisecondCounter() < until)
        std::this_thread::yield();

    // Deletes the database, so "shared" must not be touched after this line.
    shared.RemoveUser();
    EXPECT_EQ (PresetDB::GetInstance(), nullptr);

    // The downloader waits for an answer from this thread's message queue. Joining it before
    // pumping would leave the two waiting for each other.
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return result != -1; }, 20000));
    downloader.join();

    EXPECT_EQ (result, 0);
    EXPECT_TRUE (log.contains ("PresetDB::ImportCollection - the preset database went before Spaces could be imported"));
    EXPECT_FALSE (juce::File (PresetDB::GetFactoryPresetFolder()).getChildFile ("Spaces").exists());

    ProductRecord after;
    catalog.FindProduct ("2002", after);
    EXPECT_TRUE (after.filePath.isEmpty());
    // The record still exists in the catalog, but unchanged: a refused import must not leave it
    // looking installed.
    EXPECT_EQ (after.revisionNumber, 0);
}

TEST_F (PresetPackHandOff, APackHandedOverWhileTheFactoryFolderHoldsEveryCallLeavesTheMessageThreadFree)
{
    Catalog catalog;
    catalog.SetCacheFolder (root.home().getChildFile ("Cache"));

    ProductRecord record;
    record.productID = "2002";
    record.name = "Spaces";
    record.productType = "presets";
    record.compatibleBuild = 2;
    catalog.AddOrUpdateProduct (record);

    auto& shared = PresetDB::GetOrCreateShared();
    shared.AddUser();
    // Created before the folder is held, since making it is itself a call into it.
    ASSERT_TRUE (factoryRoot().createDirectory().wasOk());

    // Only the end of the 20 s hold could let a message thread that waited for the disk go.
    shared.SetDiskTimeout (60000);
    const auto pack = TestZip().add ("Rooms/Hall.preset", juce::MemoryBlock ("x", 1)).bytes();
    std::atomic<int> result { -1 };

    {
        // From here until release() calls into the factory folder hang. The object remembers the
        // thread that armed it, which is the message thread, so calls from that thread can be
        // counted separately.
        StalledPaths stall (factoryRoot());
        const auto start = juce::Time::getMillisecondCounter();

        std::thread downloader ([&]
        {
            juce::MemoryInputStream in (pack, false);
            result = catalog.WriteProductFile (record, in, true, "Spaces.zip") ? 1 : 0;
        });

        // Expected, not asserted: the downloader is joined below in any case.
        EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return stall.heldNow() > 0; }));
        // With the import stuck on the disk, the message thread still has to get through its
        // queue.
        deliverQueued();
        // The limit lies well below the 20 second hold: a message thread caught by the disk would
        // only return after it and fail here.
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 10000u) << "the message thread waited for the import";
        EXPECT_EQ (stall.heldOnArmingThread(), 0) << "the message thread made a call in the held folder";
        // Shows that the import is really under way: the edit is open and the downloader has no
        // answer yet.
        EXPECT_TRUE (shared.IsEditing());
        EXPECT_EQ (result, -1);

        stall.release();
        EXPECT_TRUE (stall.waitUntilNoneHeld());
        // The import needs the message thread again to finish, so messages are pumped until the
        // result is in, and only then is the thread joined.
        EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return result != -1; }, 20000));
        downloader.join();
    }

    EXPECT_EQ (result, 1);
    EXPECT_TRUE (factoryRoot().getChildFile ("Spaces/Rooms/Hall.preset").existsAsFile());
    // The edit may end slightly after the downloader has its result, so it is waited for before
    // the last user leaves and the database goes.
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return ! shared.IsEditing(); }));
    shared.RemoveUser();
}
