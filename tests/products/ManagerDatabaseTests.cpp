#include "ManagerFixture.h"

#include "products/PluginFileList.h"

using namespace olvane::test;

using ManagerDatabase = ManagerTest;

TEST (PluginFileLists, PathsWithCommasAndQuotesComeBackWhole)
{
    using namespace olvane::products;

    const juce::StringArray cases[] = {
        { "/a/plugindatafile", "", "/b/plugindatafile" },
        { "/a,b/plugindatafile", "/c\"d\"/x", "" },
        { "", "/x" },
    };

    for (auto& paths : cases)
        EXPECT_EQ (SplitPluginFiles (JoinPluginFiles (paths)), paths);

    // Files written before quoting read as they always did.
    EXPECT_EQ (SplitPluginFiles (",/a,/b"), juce::StringArray ({ "", "/a", "/b" }));
    EXPECT_EQ (JoinPluginFiles ({ "/a", "" }), "/a,");
}

TEST_F (ManagerDatabase, TheFileOfABoundAndAnUnboundProductMatchesTheGoldenBytes)
{
    create (addProduct ("21", "Glasswing"));
    create (makeRecord ("22", "bundles", "Solo", { "404" }));
    ASSERT_TRUE (manager->SaveProducts());

    juce::MemoryBlock written, golden;
    ASSERT_TRUE (manager->GetProductsFile().loadFileAsData (written));
    ASSERT_TRUE (juce::File (OLVANE_PRODUCTS_TEST_DATA).getChildFile ("VaskelProducts.golden").loadFileAsData (golden));
    EXPECT_EQ (written, golden);
    EXPECT_EQ (manager->GetProductsFile().getFileName(), "VaskelProducts.xml");
    EXPECT_EQ (manager->GetProductsFile().getParentDirectory(), catalog().GetCacheFolder());
}

TEST_F (ManagerDatabase, ProductsComeBackAsTheyWereSaved)
{
    auto* bound = create (addProduct ("21", "Glasswing"));
    add (makeRecord ("22", "bundles", "Solo", { "404" }));
    create (makeRecord ("22", "bundles", "Solo", { "404" }));
    create (makeRecord ("23", "bundles", "", { "404" }));      // no name: not written
    auto commaPath = root.makeFile ("a,b/plugindatafile", "x").getFullPathName();
    bound->SetPluginFile (0, commaPath);
    auto bundle = makeRecord ("20", "bundles", "The Bundle");
    add (bundle);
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
    EXPECT_EQ (glasswing->GetInstallerRecord().productID, "100021");
    EXPECT_TRUE (log.contains ("VaskelProduct:Load - Plugin File: " + commaPath + " exists=1"));

    auto* solo = loaded.FindProduct ("22");
    ASSERT_NE (solo, nullptr);
    EXPECT_FALSE (solo->IsBound (false));
    EXPECT_EQ (solo->GetPurchaseRecord().productID, "22");
}

TEST_F (ManagerDatabase, EntriesWhoseItemsAreUnknownOrHiddenAreDropped)
{
    create (addProduct ("21", "Glasswing"));
    auto hidden = addProduct ("22", "Hidden");
    create (hidden);
    ASSERT_TRUE (manager->SaveProducts());
    manager->removeActionListener (&managerEvents);
    manager.reset();

    hidden.bHideProduct = true;
    add (hidden);

    ProductsManager loaded (*client);
    ASSERT_TRUE (loaded.LoadProducts());
    EXPECT_EQ (loaded.GetNumProducts(), 1);

    catalog().Clear();
    ProductsManager empty (*client);
    EXPECT_FALSE (empty.LoadProducts());
}

TEST_F (ManagerDatabase, ProductsOutliveTheManagerSafely)
{
    VaskelProduct::Ptr kept (create (addProduct ("21", "Glasswing")));
    manager->removeActionListener (&managerEvents);
    manager.reset();

    // A tile still holding the product detects, asks and changes stage without the manager.
    installFile ("Program Files/Vaskel Audio/Glasswing/Glasswing Plugin.exe", "1.0.0");
    kept->CheckInstallation();
    kept->AddToCart();
    kept->SetNewStage (CP_WAITING_TO_INSTALL);
    EXPECT_TRUE (kept->IsInstalled());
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
        shorter.GetOrCreateProduct (record, false, false);
        ASSERT_TRUE (shorter.SaveProducts());
        EXPECT_LT (shorter.GetProductsFile().getSize(), longer);
    }

    ProductsManager loaded (*client);
    ASSERT_TRUE (loaded.LoadProducts());
    EXPECT_EQ (loaded.GetNumProducts(), 1);
    EXPECT_NE (loaded.FindProduct ("23"), nullptr);
    EXPECT_EQ (loaded.GetProductsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 1);  // no temporary file left
}
