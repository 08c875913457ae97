/*
 * Checks how products are written to a file by one manager and read back by another that shares
 * the same client and cache folder. The usual path is to fill the catalog with records, create
 * products from them, save, drop the fixture's manager, perhaps alter the file or the catalog, and
 * load. The catalog has to be ready before the load because entries are matched against it,
 * whereas the detection of installed files answers later and must be waited for. Several tests run
 * loads or writes against other threads to check order, event routing and whole files.
 */
#include "ManagerFixture.h"

#include "catalog/CatalogCacheFormat.h"
#include "platform/UserFiles.h"
#include "products/PluginFileList.h"
#include "products/ProductDatabaseReadAhead.h"
#include "support/StalledPaths.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace olvane::test;

using ManagerDatabase = ManagerTest;

TEST (PluginFileLists, PathsWithCommasAndQuotesComeBackWhole)
{
    using namespace olvane::products;

    // An empty path counts as an entry of its own, so it is tried in the middle, at the end and at
    // the start. The second list also holds the separator and the quote character inside paths.
    const juce::StringArray cases[] = {
        { "/a/plugindatafile", "", "/b/plugindatafile" },
        { "/a,b/plugindatafile", "/c\"d\"/x", "" },
        { "", "/x" },
    };

    for (auto& paths : cases)
        EXPECT_EQ (SplitPluginFiles (JoinPluginFiles (paths)), paths);

    // Files written before quoting read as they always did.
    EXPECT_EQ (SplitPluginFiles (",/a,/b"), juce::StringArray ({ "", "/a", "/b" }));
    // A path without commas or quotes is written bare, and the empty second entry shows only as
    // the trailing comma.
    EXPECT_EQ (JoinPluginFiles ({ "/a", "" }), "/a,");
}

TEST_F (ManagerDatabase, TheFileOfABoundAndAnUnboundProductMatchesTheGoldenBytes)
{
    create (addProduct ("21", "Glasswing"));
    // Nothing in the catalog has the ID 404, so this product finds no installer and is written
    // unbound.
    create (makeRecord ("22", "bundles", "Solo", { "404" }));
    ASSERT_TRUE (manager->SaveProducts());

    juce::MemoryBlock written, golden;
    ASSERT_TRUE (manager->GetProductsFile().loadFileAsData (written));
    // The comparison is byte for byte, so a changed property name, type or order fails here even
    // if the new file would still load.
    ASSERT_TRUE (juce::File (OLVANE_PRODUCTS_TEST_DATA).getChildFile ("VaskelProducts.golden").loadFileAsData (golden));
    EXPECT_EQ (written, golden);
    EXPECT_EQ (manager->GetProductsFile().getFileName(), "VaskelProducts.xml");
    EXPECT_EQ (manager->GetProductsFile().getParentDirectory(), catalog().GetCacheFolder());
}

TEST_F (ManagerDatabase, AnEntryWithoutOrWithADamagedKeptInstallStateLoadsAndShowsNothingKnownUntilDetected)
{
    addProduct ("21", "Glasswing");
    // Item 22 is only put in the catalog. Its entry comes from the golden file, and the load would
    // drop an entry whose item the catalog does not know.
    add (makeRecord ("22", "bundles", "Solo", { "404" }));
    juce::MemoryBlock older;
    ASSERT_TRUE (juce::File (OLVANE_PRODUCTS_TEST_DATA).getChildFile ("VaskelProductsBeforeInstallStates.golden").loadFileAsData (older));
    auto tree = juce::ValueTree::readFromData (older.getData(), older.getSize());
    ASSERT_TRUE (tree.isValid());

    // A file written before the database kept what detection found, and the same entry damaged.
    auto damaged = tree.createCopy();
    // Child 0 of the tree is the list of products. A ValueTree is a handle to shared data, so the
    // properties set below land in the damaged copy, while the deep copy leaves the first tree as
    // it was.
    auto entry = damaged.getChild (0).getChildWithProperty ("ProductID", "21");
    ASSERT_TRUE (entry.isValid());
    // The version becomes 200 characters long, and the time below is far beyond what a 64-bit
    // integer can hold. Neither may pass for a known install state.
    entry.setProperty ("InstalledVersion", juce::String::repeatedString ("9.", 100), nullptr);
    entry.setProperty ("HasUpdate", true, nullptr);
    entry.setProperty ("LastUpdated", 1.0e300, nullptr);

    for (auto& file : { tree, damaged })
    {
        juce::MemoryOutputStream bytes;
        file.writeToStream (bytes);
        // Nothing has been saved in this test, so the folder for the file may not be there yet.
        ASSERT_TRUE (catalog().GetCacheFolder().createDirectory());
        ASSERT_TRUE (manager->GetProductsFile().replaceWithData (bytes.getData(), bytes.getDataSize()));

        // The stall has to be in place before the load, or a detection could answer before the
        // pending state is looked at.
        StalledPaths stall (root.systemRoot());
        ProductsManager loaded (*client);
        ASSERT_TRUE (loaded.LoadProducts());
        auto* glasswing = loaded.FindProduct ("21");
        ASSERT_NE (glasswing, nullptr);
        // Once a call is held, the detection is known to be under way, so the two checks below see
        // a product that waits for its answer and not one that was never asked.
        ASSERT_TRUE (stall.waitForHeldCall());
        EXPECT_FALSE (glasswing->GetShownInstall().known);
        EXPECT_EQ (glasswing->IsInstalled(), Detected::pending);
        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
        ASSERT_TRUE (waitForDetections (loaded));
        EXPECT_TRUE (glasswing->GetShownInstall().known);
        // Nothing was installed under the system root, so the answer is a definite no, which
        // differs from the pending state seen above.
        EXPECT_EQ (glasswing->IsInstalled(), Detected::no);
        loaded.SkipSavingAtExit();
    }
}

TEST_F (ManagerDatabase, ALoadedProductsScanningVeilGoesUpAndDownWithoutALogLine)
{
    create (addProduct ("21", "Glasswing"));
    ASSERT_TRUE (manager->SaveProducts());
    manager->removeActionListener (&managerEvents);
    manager.reset();
    // Creating the product above may have logged stage changes of its own; only lines from the
    // load on may count.
    log.clear();

    // The veil is seen up while the detection is held, and down once it has answered; a start of
    // thousands of products would log two lines for each.
    StalledPaths stall (root.systemRoot());
    ProductsManager loaded (*client);
    ASSERT_TRUE (loaded.LoadProducts());
    auto* glasswing = loaded.FindProduct ("21");
    ASSERT_NE (glasswing, nullptr);
    ASSERT_TRUE (stall.waitForHeldCall());
    EXPECT_EQ (glasswing->GetStage(), CP_SCANNING);
    stall.release();
    ASSERT_TRUE (stall.waitUntilNoneHeld());
    ASSERT_TRUE (waitForDetections (loaded));
    EXPECT_EQ (glasswing->GetStage(), CP_NORMAL);
    // This is read after the stage has gone to scanning and back, so both changes are covered.
    EXPECT_FALSE (log.containsSubstring ("SetNewStage"));
    loaded.SkipSavingAtExit();
}

TEST_F (ManagerDatabase, ProductsComeBackAsTheyWereSaved)
{
    auto* bound = create (addProduct ("21", "Glasswing"));
    add (makeRecord ("22", "bundles", "Solo", { "404" }));
    create (makeRecord ("22", "bundles", "Solo", { "404" }));
    // Three products are created, but this one is left out of the file, which is why two are
    // expected after the load.
    create (makeRecord ("23", "bundles", "", { "404" }));      // no name: not written
    // The comma is in a folder name, so the path comes back as one entry only if the list is
    // quoted on writing and split by the same rules on reading.
    auto commaPath = root.makeFile ("a,b/plugindatafile", "x").getFullPathName();
    bound->SetPluginFile (0, commaPath);
    auto bundle = makeRecord ("20", "bundles", "The Bundle");
    add (bundle);
    // The purchase record is an item other than the product itself, so the file has to keep its ID
    // separately. Product 22 has no such record set and gets its own ID back.
    bound->SetPurchaseRecord (bundle);
    ASSERT_TRUE (manager->SaveProducts());
    manager->removeActionListener (&managerEvents);
    manager.reset();

    ProductsManager loaded (*client);
    ASSERT_TRUE (loaded.LoadProducts());
    ASSERT_EQ (loaded.GetNumProducts(), 2);

    auto* glasswing = loaded.FindProduct ("21");
    ASSERT_NE (glasswing, nullptr);
    EXPECT_TRUE (glasswing->IsBound (false));
    EXPECT_EQ (glasswing->GetPluginFiles(), juce::StringArray (commaPath));
    EXPECT_EQ (glasswing->GetPurchaseRecord().productID, "20");
    // The fixture numbers a product's installer 100000 above the product, so 21 has 100021.
    EXPECT_EQ (glasswing->GetInstallerRecord().productID, "100021");
    // The line about the plug-in file is looked for only after the detections have answered.
    ASSERT_TRUE (waitForDetections (loaded));
    EXPECT_TRUE (log.contains ("VaskelProduct:Load - Plugin File: " + commaPath + " exists=1"));

    auto* solo = loaded.FindProduct ("22");
    ASSERT_NE (solo, nullptr);
    EXPECT_FALSE (solo->IsBound (false));
    EXPECT_EQ (solo->GetPurchaseRecord().productID, "22");
}

TEST_F (ManagerDatabase, TheInstallerAnEntryNamesWinsOverTheOneBindingFinds)
{
    create (addProduct ("21", "Glasswing"));
    ASSERT_TRUE (manager->SaveProducts());
    auto file = manager->GetProductsFile();
    manager->removeActionListener (&managerEvents);
    manager.reset();

    // The record joins the catalog after the save, so the file still names the installer found by
    // binding, 100021, until the entry is edited below. The load can only honour an ID that the
    // catalog knows.
    add (makeRecord ("100099", "software", "Glasswing Legacy Installer (Windows)"));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // Inside this test the name root means the parsed tree and hides the fixture's folder of the
    // same name.
    auto root = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    root.getChildWithName ("MyProducts").getChild (0).setProperty ("InstallerID", "100099", nullptr);
    // A juce::FileOutputStream opened on an existing file appends to it. Without the deletion the
    // old tree would stay in front and be the one that is read.
    ASSERT_TRUE (file.deleteFile());
    {
        // The inner block closes the stream, which flushes it, before a manager opens the file.
        juce::FileOutputStream out (file);
        root.writeToStream (out);
    }

    ProductsManager loaded (*client);
    loaded.SkipSavingAtExit();
    ASSERT_TRUE (loaded.LoadProducts());
    ASSERT_NE (loaded.FindProduct ("21"), nullptr);
    EXPECT_EQ (loaded.FindProduct ("21")->GetInstallerRecord().productID, "100099");
    EXPECT_EQ (loaded.FindProduct ("21")->GetInstallerRecord().name, "Glasswing Legacy Installer (Windows)");
}

TEST_F (ManagerDatabase, ALongListLoadsSideBySideInItsOrderAndOneEntryPerProduct)
{
    // Enough products for the load to run on several threads.
    constexpr int count = 1500;

    for (int i = 0; i < count; ++i)
        create (addProduct (juce::String (1000 + i), "Product " + juce::String (i)));

    ASSERT_TRUE (manager->SaveProducts());
    auto file = manager->GetProductsFile();
    manager->removeActionListener (&managerEvents);
    manager.reset();

    // The first entry is dropped (no installer), so a second entry of its product stands; a
    // second entry of the sixth is not loaded, as the first one was.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    auto root = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    // The list is a handle into the tree, so the entries added and changed through it are written
    // out with the root.
    auto list = root.getChildWithName ("MyProducts");
    ASSERT_EQ (list.getNumChildren(), count);
    juce::StringArray ids;

    // The order is taken from the file and not from the loop above, so the test does not depend on
    // how the save arranges products.
    for (auto entry : list)
        ids.add (entry["ProductID"].toString());

    // The first entry is copied before its installer is emptied, so the copy still has one. The
    // file then holds 1502 entries: a dropped first one, 1499 that load, the valid copy of the
    // first and a surplus copy of the sixth.
    list.appendChild (list.getChild (0).createCopy(), nullptr);
    list.appendChild (list.getChild (5).createCopy(), nullptr);
    list.getChild (0).setProperty ("InstallerID", "", nullptr);
    ASSERT_TRUE (file.deleteFile());
    {
        juce::FileOutputStream out (file);
        root.writeToStream (out);
    }

    // A product near the end of the list, loaded by the last thread, is installed.
    auto installed = ids[count - 2];
    // The name is worked out from the ID, since the position in the file need not be the position
    // in the loop: ID 2498 gives "Product 1498".
    auto name = "Product " + juce::String (installed.getIntValue() - 1000);
    installFile ("Program Files/Vaskel Audio/" + name + "/" + name + " Plugin.exe", "1.0.0");

    ProductsManager loaded (*client);
    loaded.SkipSavingAtExit();
    ASSERT_TRUE (loaded.LoadProducts());

    juce::StringArray order;

    for (auto* product : loaded.GetProducts())
        order.add (product->GetProductID());

    auto expected = ids;
    // Moving to index -1 means to the end. The first product now stands where its appended copy
    // is, after the 1499 others, and the surplus copy of the sixth adds nothing.
    expected.move (0, -1);
    EXPECT_EQ (order, expected);
    EXPECT_TRUE (loaded.FindProduct (ids[0])->IsBound (false));
    EXPECT_TRUE (log.containsSubstring ("skipped a second entry of product " + ids[5]));
    // The first entry of this product was dropped, so its later one is not a duplicate and must
    // not be logged as one.
    EXPECT_FALSE (log.containsSubstring ("skipped a second entry of product " + ids[0]));

    auto* last = loaded.FindProduct (installed);
    EXPECT_EQ (last->GetInstallerRecord().productID, juce::String (installed.getIntValue() + 100000));
    ASSERT_TRUE (waitForDetections (loaded));
    EXPECT_EQ (last->IsInstalled(), Detected::yes);
    // The neighbour in the list has no file on disk, which shows that the answer went to the right
    // product and not to a whole block of them.
    EXPECT_EQ (loaded.FindProduct (ids[count - 3])->IsInstalled(), Detected::no);
}

TEST_F (ManagerDatabase, TheFirstViewOfALongLoadIsTheViewAskingTheProductsGives)
{
    // Enough products for several loading threads. Every name is taken thrice, so that ties
    // show whether the list's order is kept; some products are installed, some of those with an
    // update, in both categories and neither.
    constexpr int count = 1200;

    for (int i = 0; i < count; ++i)
    {
        // As 7 and 400 share no factor, 1200 steps give each of the 400 names exactly three times:
        // i = 0, 400 and 800 all become "Product 0".
        const auto name = "Product " + juce::String ((i * 7) % 400);
        auto installer = makeRecord (juce::String (101000 + i), "software", name + " Installer (Windows)");
        // Products of one name get the same version, because their indices differ by 400, a
        // multiple of 4. The files installed below are all 1.0.0, so those with a 2.0.0 installer
        // have an update to show.
        installer.release_build = i % 4 == 0 ? "2.0.0" : "1.0.0";
        add (installer);
        add (makeRecord (juce::String (201000 + i), "plugins", name + " Plugin"));
        auto own = makeRecord (juce::String (1000 + i), "bundles", name, { installer.productID, juce::String (201000 + i) });
        // 400 leaves a remainder of 1 when divided by 3, so the three products of one name fall
        // into three different groups: 0 is an instrument, 400 an effect and 800 has no category.
        own.category = i % 3 == 0 ? "Instruments" : (i % 3 == 1 ? "Effects" : "");
        add (own);
        create (own);
    }

    // Sixty names cover 180 products, as three share each name and thus each file.
    for (int n = 0; n < 60; ++n)
        installFile ("Program Files/Vaskel Audio/Product " + juce::String (n) + "/Product " + juce::String (n) + " Plugin.exe", "1.0.0");

    ASSERT_TRUE (manager->SaveProducts());
    manager->removeActionListener (&managerEvents);
    manager.reset();

    // Every library view, and each order twice: 10 reads the stages, updates and installs, 13
    // the installs, 1 the names alone.
    struct Case { int view, order; };
    const Case cases[] = { { 1, 10 }, { 3, 13 }, { 4, 1 }, { 5, 10 }, { 1, 13 }, { 3, 1 } };

    for (auto [view, order] : cases)
    {
        ProductsManager loaded (*client);
        loaded.SkipSavingAtExit();
        // View and order are set before the load, because the load itself builds the first view
        // from them.
        loaded.SetView (view);
        loaded.SetSortOrder (order);

        {
            // Before the detections answer (held below the system root): what the load knew.
            StalledPaths stall (root.systemRoot());
            ASSERT_TRUE (loaded.LoadProducts());

            // The view is copied before the manager rebuilds its own. The comparison is then
            // between what the load put together and what the same products give when asked one by
            // one, including the order of equal names.
            const auto first = loaded.GetCurrentView();
            loaded.BuildCurrentView();
            loaded.SortCurrentView();
            EXPECT_TRUE (first == loaded.GetCurrentView()) << "view " << view << ", order " << order;
            // The detections must be let go before they are waited for below, or the wait could
            // not succeed.
            stall.release();
        }

        // And once they have, what is installed and updatable shows.
        ASSERT_TRUE (waitForDetections (loaded));
        loaded.BuildCurrentView();
        loaded.SortCurrentView();
        EXPECT_FALSE (loaded.GetCurrentView().isEmpty()) << "view " << view << ", order " << order;
    }
}

TEST_F (ManagerDatabase, EventsReachTheProductsOfALongLoadFromTheMomentItReturns)
{
    // Each product with a picture of its own.
    constexpr int count = 1000;

    for (int i = 0; i < count; ++i)
    {
        auto record = addProduct (juce::String (1000 + i), "Product " + juce::String (i));
        record.imageID = juce::String (500000 + i);
        // The record is added again so that the catalog, which the later load reads, holds it with
        // its picture.
        add (record);
        create (record);
    }

    ASSERT_TRUE (manager->SaveProducts());
    manager->removeActionListener (&managerEvents);
    manager.reset();

    ProductsManager loaded (*client);
    loaded.SkipSavingAtExit();
    // The delay keeps the gap between the return of the load and the arrival of its routes open
    // long enough for both events below to fall into it.
    loaded.DelayLoadedRoutesForTests (std::chrono::milliseconds (200));
    ASSERT_TRUE (loaded.LoadProducts());

    // While the load's routes are not in yet: on another thread the first product gets a new
    // picture, and this one handles the last product's picture.
    auto* firstProduct = loaded.FindProduct ("1000");
    auto changed = firstProduct->GetProductRecord();
    changed.imageID = "600000";
    // The change replaces picture 500000 by 600000 while the load's routes, made from the old
    // record, are still on their way. Routes that arrive late must not undo it.
    std::thread other ([&] { firstProduct->SetLibraryRecord (changed); });

    EventRecorder first, last;
    firstProduct->addActionListener (&first);
    loaded.FindProduct (juce::String (1000 + count - 1))->addActionListener (&last);
    // This is picture 500999, which belongs to the last product, 1999.
    client->sendActionMessage ("downloaded_image_" + juce::String (500000 + count - 1));
    EventRecorder::pump();
    // The new picture has to be set before its event is sent, and the lambda refers to locals that
    // must outlive the thread.
    other.join();

    client->sendActionMessage ("downloaded_image_600000");
    EventRecorder::pump();

    // Exactly one event each: none would mean a missing route, two a route entered both by the
    // load and by the change.
    EXPECT_EQ (last.count ("CP_ImageDownloaded"), 1);
    EXPECT_EQ (first.count ("CP_ImageDownloaded"), 1);
    // The recorders are declared after the manager and are destroyed before it, so they are taken
    // off the products first.
    firstProduct->removeActionListener (&first);
    loaded.FindProduct (juce::String (1000 + count - 1))->removeActionListener (&last);
}

TEST_F (ManagerDatabase, ALongLoadAndAStoreReplyChangingTheCatalogOverlapSafely)
{
    constexpr int count = 1200;

    for (int i = 0; i < count; ++i)
        create (addProduct (juce::String (1000 + i), "Product " + juce::String (i)));

    ASSERT_TRUE (manager->SaveProducts());
    manager->removeActionListener (&managerEvents);
    manager.reset();

    // Another thread keeps inserting records among those the load reads, so the catalog's array
    // of records moves while the loading threads look records up.
    std::atomic<int> writes { 0 };
    std::atomic<bool> stop { false };
    std::thread writer ([&]
    {
        for (int n = 0; n < 3000 && ! stop; ++n)
        {
            // The IDs run from 150000 up, between the installers (101000 to 102199) and the
            // plug-ins (201000 to 202199) that the load looks up.
            add (makeRecord (juce::String (150000 + n), "plugins", "Extra " + juce::String (n)));
            ++writes;
        }
    });

    // The load starts only once the writer has put in a first record, so the thread's start-up
    // time does not use up the overlap.
    while (writes == 0)
        std::this_thread::yield();

    ProductsManager loaded (*client);
    loaded.SkipSavingAtExit();
    auto before = writes.load();
    ASSERT_TRUE (loaded.LoadProducts());
    auto after = writes.load();
    stop = true;
    writer.join();

    EXPECT_EQ (loaded.GetNumProducts(), count);
    // Product 2199 is the last of the 1200, and its installer must be the right one although
    // records were moving during the lookup.
    EXPECT_EQ (loaded.FindProduct ("2199")->GetInstallerRecord().productID, "102199");

    // If the writer had already put in all 3000 records before the load began, the count could not
    // grow any more, so there is nothing to check.
    if (before < 3000)
        EXPECT_GT (after, before) << "the catalog changed while the products loaded";
}

TEST_F (ManagerDatabase, EntriesWhoseItemsAreUnknownOrHiddenAreDropped)
{
    create (addProduct ("21", "Glasswing"));
    auto hidden = addProduct ("22", "Hidden");
    create (hidden);
    ASSERT_TRUE (manager->SaveProducts());
    manager->removeActionListener (&managerEvents);
    manager.reset();

    // The item is hidden only after the save, so the file still has an entry for it that the load
    // has to drop.
    hidden.bHideProduct = true;
    add (hidden);

    ProductsManager loaded (*client);
    ASSERT_TRUE (loaded.LoadProducts());
    EXPECT_EQ (loaded.GetNumProducts(), 1);

    // With an empty catalog both entries are unknown. A load that ends without a product reports
    // false, even though the file itself can be read.
    catalog().Clear();
    ProductsManager empty (*client);
    EXPECT_FALSE (empty.LoadProducts());
}

TEST_F (ManagerDatabase, ProductsOutliveTheManagerSafely)
{
    // The reference-counted pointer is what keeps the product alive once the manager has let go of
    // it.
    VaskelProduct::Ptr kept (create (addProduct ("21", "Glasswing")));
    manager->removeActionListener (&managerEvents);
    manager.reset();

    // A tile still holding the product detects, asks and changes stage without the manager.
    installFile ("Program Files/Vaskel Audio/Glasswing/Glasswing Plugin.exe", "1.0.0");
    kept->CheckInstallation();
    kept->AddToCart();
    kept->SetNewStage (CP_WAITING_TO_INSTALL);
    // The file was installed after the manager had gone, so this answer can only come from the
    // product's own check.
    EXPECT_EQ (kept->IsInstalled(), Detected::yes);
    EXPECT_FALSE (kept->isThreadRunning());
}

TEST_F (ManagerDatabase, AShorterDatabaseReplacesALongerOneWhole)
{
    create (addProduct ("21", "Glasswing"));
    create (addProduct ("22", "Tidal"));
    ASSERT_TRUE (manager->SaveProducts());
    auto longer = manager->GetProductsFile().getSize();
    manager->removeActionListener (&managerEvents);
    manager.reset();

    {
        ProductsManager shorter (*client);
        auto record = addProduct ("23", "Ferrous");
        // This manager has not loaded the file, so it knows only product 23 and its save replaces
        // the two entries written before.
        shorter.GetOrCreateProduct (record, false, false);
        ASSERT_TRUE (shorter.SaveProducts());
        EXPECT_LT (shorter.GetProductsFile().getSize(), longer);
    }

    ProductsManager loaded (*client);
    // Had the shorter data been written over the longer in place, the rest of the old file would
    // still follow it.
    ASSERT_TRUE (loaded.LoadProducts());
    EXPECT_EQ (loaded.GetNumProducts(), 1);
    EXPECT_NE (loaded.FindProduct ("23"), nullptr);
    EXPECT_EQ (loaded.GetProductsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 1);  // no temporary file left
}

TEST_F (ManagerDatabase, ADamagedDatabaseIsRefusedAndKeptAsideAndAnOddOneLoadsWhatItCan)
{
    create (addProduct ("21", "Glasswing"));
    create (addProduct ("22", "Tidal"));
    ASSERT_TRUE (manager->SaveProducts());
    juce::MemoryBlock good;
    ASSERT_TRUE (manager->GetProductsFile().loadFileAsData (good));

    auto treeBytes = [] (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    };

    auto saved = juce::ValueTree::readFromData (good.getData(), good.getSize());
    auto glasswingEntry = saved.getChild (0).getChildWithProperty ("ProductID", "21");
    ASSERT_TRUE (glasswingEntry.isValid());

    // The same product twice, as a damaged save could leave it.
    auto twice = saved.createCopy();
    twice.getChild (0).appendChild (glasswingEntry.createCopy(), nullptr);

    // Values of other types than the ones written.
    auto oddTypes = saved.createCopy();
    oddTypes.setProperty ("HasUpdateForOlvane", "perhaps", nullptr);
    auto odd = oddTypes.getChild (0).getChildWithProperty ("ProductID", "21");
    // An integer 21 still turns into the text "21", but the array set for the other product below
    // does not turn into "22". That is why one product is expected from this file and not two.
    odd.setProperty ("ProductID", 21, nullptr);
    odd.setProperty ("PluginFiles", juce::Array<juce::var> { 1, 2 }, nullptr);
    odd.setProperty ("FoundPlugin", juce::MemoryBlock ("xy", 2), nullptr);
    oddTypes.getChild (0).getChildWithProperty ("ProductID", "22").setProperty ("ProductID", juce::Array<juce::var> { "22" }, nullptr);

    // The data ends right after the count, so a reader that believed it would go looking for
    // properties that are not there.
    const unsigned char hugeCount[] = { 'V', 'a', 's', 'k', 'e', 'l', 'P', 'r', 'o', 'd', 'u', 'c', 't', 's', 0,
                                        0x04, 0xff, 0xff, 0xff, 0x7f };

    // The number also gives the expected result of the load: -1 means false and no products, while
    // 1 or 2 means true and that many.
    struct Case { const char* what; juce::MemoryBlock bytes; int products; };   // -1: refused
    const Case cases[] = {
        { "a property count of two billion", juce::MemoryBlock (hugeCount, sizeof (hugeCount)), -1 },
        { "cut off in the middle", juce::MemoryBlock (good.getData(), good.getSize() / 2), -1 },
        { "a single byte", juce::MemoryBlock (good.getData(), 1), -1 },
        { "one product twice", treeBytes (twice), 2 },
        { "values of other types", treeBytes (oddTypes), 1 },
        { "whole", good, 2 },
    };

    auto file = manager->GetProductsFile();
    auto bad = file.getSiblingFile (file.getFileName() + ".bad");

    // Read at start-up or read ahead on a thread of its own: the same products, the same refusals.
    for (auto& c : cases)
    for (bool readAhead : { false, true })
    {
        SCOPED_TRACE (juce::String (c.what) + (readAhead ? ", read ahead" : ""));
        // A file kept aside by the previous case would fail the check that accepted files leave
        // none. The database is written anew as well, since a refusal moves it away.
        bad.deleteFile();
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        log.clear();

        ProductsManager loaded (*client);
        loaded.SkipSavingAtExit();
        // It is created after the case's bytes are on disk, so it reads those. It exists in both
        // passes, but only the second hands it to the load.
        ProductDatabaseReadAhead ahead (file);
        EXPECT_EQ (loaded.LoadProducts (readAhead ? &ahead : nullptr), c.products > 0);
        EXPECT_EQ (loaded.GetNumProducts(), juce::jmax (0, c.products));

        if (c.products < 0)
        {
            juce::MemoryBlock keptBytes;
            EXPECT_FALSE (file.exists());
            ASSERT_TRUE (bad.loadFileAsData (keptBytes));
            // The refused bytes are kept unchanged, which leaves them available for a later look.
            EXPECT_EQ (keptBytes, c.bytes);
            EXPECT_TRUE (log.containsSubstring ("is damaged, kept as " + bad.getFullPathName()));
        }
        else
        {
            EXPECT_FALSE (bad.exists());
        }
    }
}

TEST_F (ManagerDatabase, ADatabaseReplacedAfterItWasReadAheadIsReadAgain)
{
    create (addProduct ("21", "Glasswing"));
    create (addProduct ("22", "Tidal"));
    ASSERT_TRUE (manager->SaveProducts());
    auto file = manager->GetProductsFile();
    // Reading ahead starts while the file holds products 21 and 22. Whatever it gets hold of, the
    // load below has to end with the file that is there by then, product 23 alone.
    ProductDatabaseReadAhead ahead (file);

    // A manager of another start writes a shorter database over it while the first is read.
    {
        ProductsManager other (*client);
        auto record = addProduct ("23", "Ferrous");
        other.GetOrCreateProduct (record, false, false);
        ASSERT_TRUE (other.SaveProducts());
    }

    ProductsManager loaded (*client);
    loaded.SkipSavingAtExit();
    ASSERT_TRUE (loaded.LoadProducts (&ahead));
    EXPECT_EQ (loaded.GetNumProducts(), 1);
    EXPECT_NE (loaded.FindProduct ("23"), nullptr);

    // Another manager's file is never the one read ahead.
    ProductDatabaseReadAhead elsewhere (file.getSiblingFile ("Other.xml"));
    ProductsManager again (*client);
    again.SkipSavingAtExit();
    ASSERT_TRUE (again.LoadProducts (&elsewhere));
    EXPECT_EQ (again.GetNumProducts(), 1);
}

TEST_F (ManagerDatabase, PartialDownloadsOfTheProductsArePutAwayAtLoad)
{
    auto glasswing = addProduct ("21", "Glasswing");
    create (glasswing);
    create (addProduct ("22", "Tidal"));
    ASSERT_TRUE (manager->SaveProducts());
    manager->removeActionListener (&managerEvents);
    manager.reset();

    auto downloads = catalog().GetCacheFolder ("Downloads");

    // Without a downloads folder there is nothing to put away, and none is made.
    {
        ProductsManager loaded (*client);
        loaded.SkipSavingAtExit();
        ASSERT_TRUE (loaded.LoadProducts());
        // The tidying may go on after the load has returned, so the folder is looked at only when
        // it has ended.
        loaded.WaitUntilDownloadsTidied();
        EXPECT_FALSE (downloads.exists());
    }

    ProductRecord plugin, tidalPlugin;
    ASSERT_GE (catalog().FindProduct ("200021", plugin), 0);
    // The record expects 8 bytes and the file gets the 4 of "half", which makes it a partial
    // download. The other plug-in expects 5 and gets the 5 of "whole".
    plugin.download_size = 8;
    add (plugin);
    auto partial = catalog().GetUnfinishedDownloadFile (plugin, true);
    ASSERT_TRUE (partial.replaceWithText ("half"));

    // A whole one, as a run ended before its install leaves it, is kept for that install.
    ASSERT_GE (catalog().FindProduct ("200022", tidalPlugin), 0);
    tidalPlugin.download_size = 5;
    add (tidalPlugin);
    auto whole = catalog().GetUnfinishedDownloadFile (tidalPlugin, true);
    ASSERT_TRUE (whole.replaceWithText ("whole"));
    // A file that is no download of the store shows that the tidying removes single files and not
    // whole folders with their contents.
    auto kept = downloads.getChildFile ("200022").getChildFile ("keep.me");
    ASSERT_TRUE (kept.getParentDirectory().createDirectory());
    ASSERT_TRUE (kept.replaceWithText ("not a partial download"));

    ProductsManager loaded (*client);
    loaded.SkipSavingAtExit();
    ASSERT_TRUE (loaded.LoadProducts());
    loaded.WaitUntilDownloadsTidied();
    EXPECT_FALSE (partial.exists());
    EXPECT_FALSE (partial.getParentDirectory().exists()) << "the emptied folder goes too";
    EXPECT_TRUE (kept.existsAsFile()) << "other files stay";
    EXPECT_TRUE (whole.existsAsFile());
}

TEST_F (ManagerDatabase, AScanLeavesTheWriteToItsThreadAndTheFileFollows)
{
    addProduct ("21", "Glasswing");
    addProduct ("22", "Tidal");
    // The two records are only in the catalog so far; the scan makes the products from them and
    // asks for the write.
    manager->ScanProducts();
    // The order of the two waits matters: the scan asks for the write, so waiting for the write
    // first could return before there is one.
    ASSERT_TRUE (manager->WaitUntilScannerEnded (60000));
    manager->WaitUntilProductsSaved();

    juce::MemoryBlock bytes;
    ASSERT_TRUE (manager->GetProductsFile().loadFileAsData (bytes));
    auto saved = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    EXPECT_EQ (saved.getChild (0).getNumChildren(), 2);
    EXPECT_TRUE (saved.getChild (0).getChildWithProperty ("ProductID", "22").isValid());
}

// Other threads make the cache folder and its parent too (a first scan does): a product database
// write that finds either made between its look and its own attempt to make it still writes. The
// other thread makes them at moments spread over the first 50 microseconds of a write, where the
// folders are looked at and made.
TEST_F (ManagerDatabase, AWriteWhileAnotherThreadMakesTheCacheFolderStillWrites)
{
    using Clock = std::chrono::steady_clock;
    create (addProduct ("21", "Glasswing"));
    const auto cache = manager->GetProductsFile().getParentDirectory();
    const auto parent = cache.getParentDirectory();
    constexpr int rounds = 2000;

    for (int round = 0; round < rounds; ++round)
    {
        // Removing the parent means that both levels have to be made again in each round, so
        // either of them can be the one the threads meet on.
        ASSERT_TRUE (parent.deleteRecursively());
        std::atomic<bool> go { false };
        Clock::time_point started;

        std::thread other ([&]
        {
            while (! go.load())
                std::this_thread::yield();

            // The offsets go from 0 to 49.75 microseconds in steps of 250 nanoseconds, and 2000
            // rounds try each of the 200 offsets ten times. Round 137, for example, waits 34.25
            // microseconds.
            const auto at = started + std::chrono::nanoseconds (round % 200 * 250);

            // The thread spins because a sleep is far too coarse for steps this small.
            while (Clock::now() < at) {}

            olvane::platform::createPrivateFolder (cache);
        });

        // The time is written before the flag is set and read only after the flag is seen, so the
        // atomic flag also hands over this plain variable.
        started = Clock::now();
        go = true;
        const auto saved = manager->SaveProducts();
        // The thread is joined before the checks, since a failed ASSERT leaves the function and
        // destroying a running std::thread ends the process.
        other.join();

        ASSERT_TRUE (saved) << "round " << round;
        ASSERT_TRUE (manager->GetProductsFile().existsAsFile()) << "round " << round;
    }
}

// Writes asked for from two threads while one of them keeps changing the products: every write
// is whole, and the one after the last change holds that change.
TEST_F (ManagerDatabase, WritesAskedForWhileProductsChangeEndWithTheLatestState)
{
    constexpr int numProducts = 100, rounds = 30;
    juce::Array<VaskelProduct*> products;

    for (int i = 0; i < numProducts; ++i)
        products.add (create (addProduct (juce::String (1000 + i), "Product " + juce::String (i))));

    std::atomic<bool> changerDone { false };
    std::atomic<int> changerRounds { 0 };
    auto pathFor = [] (int round) { return "/round-" + juce::String (round) + "/plugindatafile"; };

    std::thread changer ([&]
    {
        juce::Thread::setCurrentThreadName ("Product Changer");

        for (int round = 0; round < rounds; ++round)
        {
            // All products get the path of the round before the write is asked for, so the request
            // of the last round comes after the last change.
            for (auto* product : products)
                product->SetPluginFile (0, pathFor (round));

            manager->SaveProductsSoon();
            ++changerRounds;
        }

        changerDone = true;
    });

    // Both sides run together: the message thread writes and asks while the changer goes on.
    int ownWrites = 0;

    // At least three writes are made here even if the changer has already finished.
    while (! changerDone || ownWrites < 3)
    {
        EXPECT_TRUE (manager->SaveProducts());
        manager->SaveProductsSoon();
        ++ownWrites;

        juce::MemoryBlock bytes;

        // A read that fails while the file is being replaced is let pass, but whatever can be read
        // has to be complete.
        if (manager->GetProductsFile().loadFileAsData (bytes))
            EXPECT_TRUE (olvane::catalog::IsWellFormedValueTreeData (bytes.getData(), bytes.getSize()));
    }

    changer.join();
    // The wait comes after the join, when no thread is left to ask for another write.
    manager->WaitUntilProductsSaved();

    juce::MemoryBlock bytes;
    ASSERT_TRUE (manager->GetProductsFile().loadFileAsData (bytes));
    auto list = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize()).getChild (0);
    ASSERT_EQ (list.getNumChildren(), numProducts);

    // The last round is 29, so each entry has to read "/round-29/plugindatafile". That path has no
    // comma or quote, so the stored text is the path itself.
    for (auto entry : list)
        EXPECT_EQ (entry["PluginFiles"].toString(), pathFor (rounds - 1)) << entry["ProductID"].toString();
}
