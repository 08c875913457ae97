/*
 * Checks how a product ties the related IDs of its own record to catalog records: one Windows
 * installer and a list of plug-ins. Most tests fill the catalog first, then make the product, then
 * read back what it bound. IsBound (true) binds again to the catalog as it stands by then. The
 * later tests follow records the other way, from the product to its plug-in catalogs and back, and
 * check which side wins when the two differ.
 */
#include "ProductFixture.h"
#include "catalog/JucePrinters.h"

using namespace olvane::test;

using ProductBinding = ProductTest;

TEST_F (ProductBinding, TheFirstWindowsInstallerAndThePluginsInTheirOrderAreBound)
{
    add (makeRecord ("3100", "software", "Glasswing Installer (macOS)"));
    add (makeRecord ("3101", "software", "Glasswing Installer (WINDOWS)"));
    add (makeRecord ("3102", "software", "Glasswing for windows 11"));
    add (makeRecord ("1001", "plugins", "Glasswing Reverb"));
    add (makeRecord ("1002", "plugins", "Glasswing Shimmer"));
    add (makeRecord ("2001", "presets", "Glasswing Spaces"));
    // The order of these IDs decides, not the order of the add() calls. 3100 is for macOS, 404 is
    // in no catalog and 2001 is a preset, so none of them is bound. 3101 is the first Windows
    // installer, matched whatever its letter case, and 3102 comes too late. The plug-ins become
    // 1002, then 1001.
    auto own = makeRecord ("5001", "bundles", "Glasswing", { "3100", "1002", "404", "3101", "2001", "3102", "1001" });

    auto product = makeProduct (own);

    EXPECT_TRUE (product->IsBound (false));
    EXPECT_TRUE (product->HasFoundPlugin());
    EXPECT_EQ (product->GetInstallerRecord().productID, "3101");
    EXPECT_EQ (product->GetNumPluginRecords(), 2);
    EXPECT_EQ (product->GetPluginRecord (0).productID, "1002");
    EXPECT_EQ (product->GetPluginRecord (1).productID, "1001");
    // The file name comes from the first plug-in bound, not from the bundle.
    EXPECT_EQ (product->GetPluginFilenameWithoutExtension(), "Glasswing Shimmer");
    // One entry for each plug-in, though no plug-in file was put on disk here.
    EXPECT_EQ (product->GetPluginFiles().size(), 2);
    EXPECT_EQ (product->IndexOfPluginItem ("1001"), 1);
    EXPECT_EQ (product->IndexOfPluginItem ("3101"), -1);
}

TEST_F (ProductBinding, ProductsWithoutTheirPartsStayUnbound)
{
    add (makeRecord ("3101", "software", "Solo Installer (Windows)"));
    add (makeRecord ("3102", "software", "Solo Installer (macOS)"));
    add (makeRecord ("1001", "plugins", "Solo"));

    struct Case { const char* id; juce::StringArray related; bool bound; const char* logLine; };
    // A product needs both a Windows installer and a plug-in to be bound. A null log line means
    // the log is not checked for that row.
    const Case cases[] = {
        { "5001", {}, false, nullptr },
        { "5002", { "3101" }, false, "No plugin for Product 5002" },
        { "5003", { "1001", "3102" }, false, nullptr },      // no Windows installer
        { "5004", { "3101", "1001" }, true, nullptr },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        log.clear();
        auto product = makeProduct (makeRecord (c.id, "bundles", juce::String ("Product ") + c.id, c.related));
        EXPECT_EQ (product->IsBound (false), c.bound);

        if (c.logLine != nullptr)
        {
            EXPECT_TRUE (log.contains (c.logLine));
        }
    }
}

TEST_F (ProductBinding, TheModularProductIsItsOwnPluginOnceHoweverOftenItBinds)
{
    add (makeRecord ("3154", "software", "Drovix Modular Installer (Windows)"));
    auto own = makeRecord ("154", "bundles", "Drovix Modular Suite", { "3154" });
    add (own);

    auto product = makeProduct (own);
    EXPECT_TRUE (product->IsBound (false));
    // Binding again must find the product's own record in the list already. Adding it a second
    // time would make the count below 2.
    EXPECT_TRUE (product->IsBound (true));
    EXPECT_TRUE (log.contains ("DXM does not have a plugin"));
    EXPECT_TRUE (product->IsNoPluginProduct());
    EXPECT_EQ (product->GetNumPluginRecords(), 1);
    EXPECT_EQ (product->GetPluginRecord (0).productID, "154");
    // A fixed name, which differs from the record's "Drovix Modular Suite".
    EXPECT_EQ (product->GetPluginFilenameWithoutExtension(), "Drovix Modular");
}

TEST_F (ProductBinding, ARebindNeverDropsAPluginNorRenamesTheFiles)
{
    add (makeRecord ("3101", "software", "Duo Installer (Windows)"));
    add (makeRecord ("1001", "plugins", "Duo A"));
    add (makeRecord ("1002", "plugins", "Duo B"));
    auto own = makeRecord ("5001", "bundles", "Duo", { "3101", "1001", "1002" });
    auto product = makeProduct (own);

    // The catalog loses the first plug-in and renames the second.
    catalog.Clear();
    add (makeRecord ("3101", "software", "Duo Installer (Windows)"));
    add (makeRecord ("1002", "plugins", "Duo B Renamed"));

    // The list does not shrink, and the plug-ins found fill it from the front. Slot 0 held 1001
    // and takes the new record of 1002. Slot 1 is not reached and keeps the old record of 1002, so
    // the count stays 2.
    EXPECT_TRUE (product->IsBound (true));
    EXPECT_EQ (product->GetNumPluginRecords(), 2);
    EXPECT_EQ (product->GetPluginRecord (0).name, "Duo B Renamed");
    EXPECT_EQ (product->GetPluginRecord (1).name, "Duo B");
    // The file name was settled by the first binding and does not follow slot 0, so files already
    // installed are still looked for under the same name.
    EXPECT_EQ (product->GetPluginFilenameWithoutExtension(), "Duo A");
}

TEST_F (ProductBinding, APluginNameThatIsNoFolderNameIsSkippedAndTouchesNothing)
{
    add (makeRecord ("3101", "software", "Evil Installer (Windows)"));

    // These names would climb out of the folder, name nothing, or carry a separator or a drive
    // colon. As the name becomes part of a path, such a plug-in is left out, and the product stays
    // unbound without it.
    for (auto* name : { "../x", "", "a/b", "..", "c:d" })
    {
        SCOPED_TRACE (name);
        log.clear();
        // The ID is the same in each round, so the record replaces the one before it.
        add (makeRecord ("1001", "plugins", name));
        auto product = makeProduct (makeRecord ("5001", "bundles", "Evil", { "3101", "1001" }));

        EXPECT_FALSE (product->IsBound (false));
        EXPECT_EQ (product->GetNumPluginRecords(), 0);
        EXPECT_TRUE (log.containsSubstring ("skipping plugin 1001 of Evil"));
        EXPECT_EQ (VaskelProduct::GetPluginFolderName (makeRecord ("1001", "plugins", name)), "");
        // An empty File tells the caller that there is no place for the data. A path built from
        // the name could lie outside the data folder.
        EXPECT_EQ (VaskelProduct::GetPluginDataFile (makeRecord ("1001", "plugins", name)), juce::File());
    }

    // This ID has a fixed folder name, so the bad name in its record is not used.
    EXPECT_EQ (VaskelProduct::GetPluginFolderName (makeRecord ("4077", "plugins", "../x")), "Quistra");
    EXPECT_EQ (VaskelProduct::GetPluginFolderName (makeRecord ("1001", "plugins", "Glass Wing")), "Glass Wing");

    // Nothing appeared next to the user data folder or the system root.
    EXPECT_FALSE (root.root().getChildFile ("x").exists());
    EXPECT_FALSE (root.home().getChildFile (".config/x").exists());
}

TEST_F (ProductBinding, RelatedItemsThatFormACycleAreSpreadOnce)
{
    auto product = glasswing();
    // The plug-in catalogs must be open before anything is spread into them.
    product->OpenPluginCatalogs();
    ASSERT_EQ (product->GetNumPluginCatalogs(), 1);

    add (makeRecord ("7001", "presets", "A", { "7002" }));
    add (makeRecord ("7002", "presets", "B", { "7003" }));
    add (makeRecord ("7003", "presets", "C", { "7001" }));

    // The walk goes from 7001 to 7002 to 7003 and back to 7001. It has to remember what it has
    // visited, or it would not end.
    product->SpreadRelatedItems (makeRecord ("7001", "presets", "A", { "7002" }));

    ProductCatalog pluginCatalog;
    pluginCatalog.SetProductName ("Glasswing Reverb");
    // The second catalog object reads the stored file, so the product must write its catalogs
    // first.
    product->WriteCatalogs();
    pluginCatalog.ReadCatalog();

    ProductRecord found;
    for (auto* id : { "7002", "7003" })
        EXPECT_GE (pluginCatalog.FindProduct (id, found), 0) << id;
}

TEST_F (ProductBinding, PluginCatalogsAddTheirRecordsButAMissingFileNeverOverwrites)
{
    auto product = glasswing();
    auto plugin = makeRecord ("1001", "plugins", "Glasswing Reverb");
    plugin.revisionNumber = 3;
    plugin.filePath = root.makeFile ("old/plugindatafile", "x").getFullPathName();
    add (plugin);

    ProductCatalog pluginCatalog;
    auto stored = plugin;
    stored.revisionNumber = 5;
    stored.filePath = root.root().getChildFile ("gone").getFullPathName();
    pluginCatalog.AddOrUpdateProduct (stored);
    pluginCatalog.AddOrUpdateProduct (makeRecord ("1999", "presets", "Only Here"));

    // Revision 5 is newer than 3, but its file does not exist, so the catalog keeps revision 3 and
    // the path that works. Record 1999 is unknown to the catalog and is added.
    product->MergePluginCatalog (pluginCatalog);

    ProductRecord found;
    ASSERT_GE (catalog.FindProduct ("1001", found), 0);
    EXPECT_EQ (found.revisionNumber, 3);
    EXPECT_EQ (found.filePath, plugin.filePath);
    EXPECT_GE (catalog.FindProduct ("1999", found), 0);

    stored.filePath = root.makeFile ("new/plugindatafile", "y").getFullPathName();
    pluginCatalog.AddOrUpdateProduct (stored);
    // The same revision 5 now names a file that exists, and this time it replaces revision 3 along
    // with its path.
    product->MergePluginCatalog (pluginCatalog);
    catalog.FindProduct ("1001", found);
    EXPECT_EQ (found.revisionNumber, 5);
    EXPECT_EQ (found.filePath, stored.filePath);
}

TEST_F (ProductBinding, ServerBuildsRefreshWithoutTouchingTheLocalBuild)
{
    auto product = glasswing();
    auto plugin = makeRecord ("1001", "plugins", "Glasswing Reverb");
    plugin.compatibleBuild = 9;
    plugin.revisionNumberOnServer = 9;
    plugin.revisionNumber = 4;
    add (plugin);

    // The catalog record offers server build 9 and local revision 4. The server build alone is
    // taken over, so the local build still reads 0 and not 4.
    product->RefreshPluginServerBuilds();
    EXPECT_EQ (product->GetServerBuildText(), "9");
    EXPECT_EQ (product->GetLocalBuildText(), "0");
}

TEST_F (ProductBinding, ALibraryRecordOfAnotherPurchaseKeepsThatPurchase)
{
    auto product = glasswing();
    auto bundle = makeRecord ("4001", "bundles", "Studio Bundle");
    product->SetPurchaseRecord (bundle);

    auto library = product->GetProductRecord();
    library.bOwnedByUser = false;
    // The purchase is another item, 4001, so its record stays in place and is merely marked as no
    // longer owned.
    product->SetLibraryRecord (library);
    EXPECT_EQ (product->GetPurchaseRecord().productID, "4001");
    EXPECT_FALSE (product->GetPurchaseRecord().bOwnedByUser);

    // The purchase is now the product's own record, so the next library record replaces it, name
    // included.
    product->SetPurchaseRecord (library);
    library.name = "Glasswing II";
    product->SetLibraryRecord (library);
    EXPECT_EQ (product->GetPurchaseRecord().name, "Glasswing II");
}
