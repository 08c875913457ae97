/*
 * Checks how a product finds its installed files, reads their version and decides whether an
 * update is due. Making a product already runs the detection, so most tests place files and
 * registry keys first; changes made later need CheckInstallation(). An InstallSearch handed to
 * several checks remembers what it saw until FilesChanged() is called. The update answer joins two
 * parts: the application's version against the server's, and each plug-in's build and data file.
 */
#include "ProductFixture.h"
#include "catalog/JucePrinters.h"

#include "products/DottedVersion.h"
#include "products/InstallSearch.h"

using namespace olvane::test;

using ProductDetection = ProductTest;

TEST_F (ProductDetection, TheDefaultSearchFindsTheApplicationAndCutsTheVersion)
{
    installFile ("Program Files/Vaskel Audio/Glasswing/Glasswing Reverb.exe", "1.2.3.4");
    // Written without a version, so the version found below can come from the application alone.
    auto vst3 = installFile ("Program Files/Common Files/VST3/Vaskel Audio/Glasswing Reverb.vst3", "");

    auto product = glasswing();
    auto paths = product->GetInstalledPaths();

    EXPECT_EQ (paths.exe, programFiles().getChildFile ("Vaskel Audio/Glasswing/Glasswing Reverb.exe").getFullPathName());
    EXPECT_EQ (paths.vst3, vst3.getFullPathName());
    EXPECT_EQ (paths.versionFile, paths.exe);
    EXPECT_EQ (product->GetInstalledVersionText(), "1.2.3");
    EXPECT_EQ (product->IsInstalled(), Detected::yes);
    EXPECT_GT (paths.lastUpdated.toMilliseconds(), 0);
    EXPECT_TRUE (log.contains ("VaskelProduct::CheckInstallation() - exeFolder found at : " + paths.exe));
}

TEST_F (ProductDetection, ASearchSharedByAPassKeepsTheFoldersItSawUntilFilesChange)
{
    auto product = glasswing();
    // FilesChanged() is called on the class and not on this object, yet it has to reach searches
    // that are already in use, like this one.
    olvane::products::InstallSearch search;
    product->CheckInstallation (search);
    ASSERT_EQ (product->IsInstalled(), Detected::no);

    // The search remembers that the maker's folder was missing: the pass goes on without asking.
    installFile ("Program Files/Vaskel Audio/Glasswing/Glasswing Reverb.exe", "1.2.3.4");
    product->CheckInstallation (search);
    EXPECT_EQ (product->IsInstalled(), Detected::no);

    // An install or uninstall that ends says so, and the pass looks again.
    olvane::products::InstallSearch::FilesChanged();
    product->CheckInstallation (search);
    EXPECT_EQ (product->IsInstalled(), Detected::yes);
    EXPECT_EQ (product->GetInstalledVersionText(), "1.2.3");
}

TEST_F (ProductDetection, ARegistryKeyNamedWithoutBlanksGivesTheInstallFolder)
{
    auto folder = root.systemRoot().getChildFile ("Apps/GlasswingReverb");
    installFile ("Apps/GlasswingReverb/Glasswing Reverb.exe", "2.0.1");
    // "Whatever" matches nothing of the product. The folder name does, being "Glasswing Reverb"
    // without its blank.
    addRegistryKey ("Whatever", folder.getFullPathName());

    auto product = glasswing ("2.0.1");
    EXPECT_EQ (product->GetInstalledPaths().exe, folder.getChildFile ("Glasswing Reverb.exe").getFullPathName());
    EXPECT_EQ (product->GetInstalledVersionText(), "2.0.1");
    EXPECT_FALSE (product->AppNeedsUpdate());
}

TEST_F (ProductDetection, AMatchedKeyWithNothingInstalledIsLoggedAndNotInstalled)
{
    // The key names a folder that was not created. A registry entry tells where to look and does
    // not prove an installation.
    addRegistryKey ("Glasswing Reverb", root.systemRoot().getChildFile ("Apps/Glasswing Reverb").getFullPathName());

    auto product = glasswing();
    EXPECT_EQ (product->IsInstalled(), Detected::no);
    EXPECT_TRUE (log.contains ("VaskelProduct::CheckInstallation - Found info in registry but Glasswing Reverb not found (or installed)."));
}

TEST_F (ProductDetection, ABareVst3BundleIsFoundButHasNoVersion)
{
    // Here the .vst3 is a folder and not a file. It is taken as the version file, but no version
    // can be read from it, and without a version the product does not count as installed.
    auto bundle = root.systemRoot().getChildFile ("Program Files/Common Files/VST3/Vaskel Audio/Glasswing Reverb.vst3");
    ASSERT_TRUE (bundle.createDirectory().wasOk());

    auto product = glasswing();
    EXPECT_EQ (product->GetInstalledPaths().versionFile, bundle.getFullPathName());
    EXPECT_EQ (product->GetInstalledVersionText(), "");
    EXPECT_EQ (product->IsInstalled(), Detected::no);
}

TEST_F (ProductDetection, APathFoundOnceStaysWhenItsFileGoes)
{
    auto exe = installFile ("Program Files/Vaskel Audio/Glasswing/Glasswing Reverb.exe", "1.0.0");
    auto product = glasswing();
    ASSERT_EQ (product->IsInstalled(), Detected::yes);

    exe.deleteFile();
    product->CheckInstallation();
    // A check that finds nothing does not clear an earlier path, so a path alone does not tell
    // that the product is installed. Ask IsInstalled(), which turns to no here.
    EXPECT_EQ (product->GetInstalledPaths().exe, exe.getFullPathName());
    EXPECT_EQ (product->IsInstalled(), Detected::no);
    EXPECT_TRUE (product->AppNeedsUpdate());    // its version file has gone
}

TEST_F (ProductDetection, TheModularProductLooksForItsFixedNames)
{
    add (makeRecord ("3154", "software", "Drovix Modular Installer (Windows)"));
    auto own = makeRecord ("154", "bundles", "Drovix Modular Suite", { "3154" });
    add (own);
    // The folder lies directly in Program Files, not below the maker's folder, and carries the
    // fixed name without "Suite".
    installFile ("Program Files/Drovix Modular/Drovix Modular.exe", "3.1.4.1");

    auto product = makeProduct (own);
    EXPECT_EQ (product->GetInstalledVersionText(), "3.1.4");
    EXPECT_EQ (product->GetStandaloneExecutables(),
               juce::StringArray (programFiles().getChildFile ("Drovix Modular/Drovix Modular.exe").getFullPathName()));
    // The product stands in as its own plug-in, so no missing plug-in file may call for an update.
    EXPECT_FALSE (product->PluginNeedsUpdate());
}

TEST_F (ProductDetection, ASearchTakesTheFirstRegistryEntryOfAnyNameAndKeepsTheListForItsPass)
{
    RegistryInstallInfoList list;
    list.add ({ "Beta", "/b", {} });
    list.add ({ "Alpha", "/a1", {} });
    list.add ({ "Alpha", "/a2", {} });

    const juce::String alpha ("Alpha"), beta ("Beta"), gamma ("Gamma");
    olvane::products::InstallSearch search;

    // The names are held as pointers, so the strings above have to outlive the rows.
    struct Case { std::initializer_list<const juce::String*> names; const char* path; };
    const Case cases[] = {
        { { &alpha, &beta }, "/b" },    // in the list's order, not the names'
        { { &alpha }, "/a1" },
        { { &gamma }, nullptr },
        { {}, nullptr },
    };

    for (auto& row : cases)
    {
        // The list is walked from its front and the first entry with one of the names wins. For
        // Alpha and Beta that is Beta at the head of the list, and for Alpha alone it is /a1,
        // ahead of /a2.
        auto* found = search.FindRegistryEntry (list, row.names);
        // A null path becomes an empty string, which is also what a search without a result is
        // turned into.
        EXPECT_EQ (found != nullptr ? found->applicationInstallPath : juce::String(), juce::String (row.path));
    }

    // A key written during the pass is seen once an install or uninstall has ended.
    list.insert (0, { "Gamma", "/g", {} });
    // The list itself holds Gamma now, but this search still answers from what it learned before
    // the insertion.
    EXPECT_EQ (search.FindRegistryEntry (list, { &gamma }), nullptr);
    olvane::products::InstallSearch::FilesChanged();
    ASSERT_NE (search.FindRegistryEntry (list, { &gamma }), nullptr);
    // Beta has moved from position 0 to 1, so what the search had remembered must be built anew;
    // an old position would now give the wrong entry.
    EXPECT_EQ (search.FindRegistryEntry (list, { &alpha, &beta })->applicationInstallPath, "/b");
}

TEST (ProductVersions, DottedVersionsCompareOverTheirCommonComponents)
{
    struct Case { const char* a; const char* b; int sign; };
    // Components are compared as numbers, so 1.0.9 is below 1.0.24, and 2 below 10. Where one
    // version ends, the comparison ends: 1.2 equals 1.2.7, and empty text equals 1.0. A component
    // that is no number counts as 0, so 1.x.3 equals 1.0.3.
    const Case cases[] = {
        { "1.2.0", "1.1.5", 1 }, { "1.1.5", "1.2.0", -1 }, { "1.2", "1.2.7", 0 }, { "1.0.9", "1.0.24", -1 },
        { "1.x.3", "1.0.3", 0 }, { "2", "10", -1 }, { "", "1.0", 0 }, { "1.\"2.5\"", "1.2", 0 },
    };

    for (auto& c : cases)
    {
        auto result = olvane::products::CompareDottedVersions (c.a, c.b);
        // Reduced to -1, 0 or 1, because the sign of the result matters and not its size.
        EXPECT_EQ ((result > 0) - (result < 0), c.sign) << c.a << " against " << c.b;
    }
}

TEST_F (ProductDetection, TheApplicationNeedsAnUpdateOnlyWhenTheServerIsNewer)
{
    struct Case { const char* installed; const char* server; bool update; };
    const Case cases[] = { { "1.2.0", "1.1.5", false }, { "1.1.5", "1.2.0", true }, { "1.2", "1.2.7", false } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.installed);
        installFile ("Program Files/Vaskel Audio/Glasswing/Glasswing Reverb.exe", c.installed);
        // A new product for each row, so that no path or version from the row before is carried
        // over.
        auto product = glasswing (c.server);
        EXPECT_EQ (product->AppNeedsUpdate(), c.update);
    }
}

TEST_F (ProductDetection, PluginsNeedAnUpdateForAnOlderBuildOrAMissingFile)
{
    auto product = glasswing();
    auto file = root.makeFile ("data/plugindatafile", "x");

    struct Case { int local, server; juce::String path; bool update; };
    // An update is due when the local build is below the server's or when the path names no file.
    // An empty path and a folder both count as no file, even with equal builds.
    const Case cases[] = {
        { 3, 3, file.getFullPathName(), false },
        { 2, 3, file.getFullPathName(), true },
        { 0, 0, file.getFullPathName(), false },        // server build 0: judged by the file alone, with a warning
        { 3, 3, {}, true },
        { 3, 3, file.getParentDirectory().getFullPathName(), true },
    };

    for (auto& c : cases)
    {
        auto plugin = makeRecord ("1001", "plugins", "Glasswing Reverb");
        plugin.revisionNumber = c.local;
        plugin.compatibleBuild = c.server;
        add (plugin);
        // Leaving the scanning stage makes the product take up the record just added. The path is
        // set after that, so the row's own path is the one judged.
        product->SetNewStage (CP_SCANNING);
        product->SetNewStage (CP_NORMAL);     // rebinds to the catalog
        product->SetPluginFile (0, c.path);
        EXPECT_EQ (product->PluginNeedsUpdate(), c.update) << c.local << "/" << c.server << " " << c.path;
    }

    // Left by the row with builds 0 and 0.
    EXPECT_TRUE (log.containsSubstring ("Warning! Glasswing plugin has a server version of 0"));
}

TEST_F (ProductDetection, APluginFileTheProductDatabaseLostIsFoundWhereTheInstallPutIt)
{
    // The catalog holds the build an install put on this computer, but the product database lost
    // the path of its plug-in file (the program was killed before it wrote it).
    installFile ("Program Files/Vaskel Audio/Glasswing/Glasswing Reverb.exe", "2.1.0");
    // The application on disk is recent enough to need no update, so the answers below depend on
    // the plug-in alone.
    auto product = glasswing();
    auto dataFile = VaskelProduct::GetPluginDataFile (makeRecord ("1001", "plugins", "Glasswing Reverb"));

    struct Case { const char* what; int local; bool fileThere, update; };
    // The server build is 5 in each row. The file is looked for when the local build is above 0:
    // found in the first row, missing in the second, found in the fourth, where build 4 still
    // calls for an update.
    const Case cases[] = {
        { "installed", 5, true, false },
        { "its file gone", 5, false, true },
        { "never installed", 0, true, true },       // the file is not looked for
        { "an older build", 4, true, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Clears what the row before left, so that the file exists only where the row says so.
        dataFile.deleteFile();

        if (c.fileThere)
        {
            // makeFile() takes a path below the root, so the full path is turned into a relative
            // one first.
            ASSERT_TRUE (root.makeFile (dataFile.getRelativePathFrom (root.root()), "data").existsAsFile());
        }

        auto plugin = makeRecord ("1001", "plugins", "Glasswing Reverb");
        plugin.revisionNumber = c.local;
        plugin.compatibleBuild = 5;
        add (plugin);
        // Plays the lost path. It has to come before the binding, whose detection is what fills
        // the path in again.
        product->SetPluginFile (0, {});
        ASSERT_TRUE (product->BindCatalogItems());      // rebinds, then detects

        EXPECT_EQ (product->HasUpdate(), DetectedFrom (c.update));
        EXPECT_EQ (product->GetPluginFiles()[0], c.fileThere && c.local > 0 ? dataFile.getFullPathName() : juce::String());
    }
}

TEST_F (ProductDetection, HasUpdateAnswersFromItsCacheWhileScanning)
{
    auto product = glasswing();
    EXPECT_EQ (product->HasUpdate(), Detected::yes);     // owned and not installed

    installFile ("Program Files/Vaskel Audio/Glasswing/Glasswing Reverb.exe", "2.1.0");
    product->SetNewStage (CP_SCANNING);
    product->CheckInstallation();
    // The application is on disk by now, but during the scan the answer given before it is kept,
    // so it does not change halfway.
    EXPECT_EQ (product->HasUpdate(), Detected::yes);
    product->SetNewStage (CP_NORMAL);
    // Asked of the application alone, the finished scan shows that version 2.1.0 needs no update.
    EXPECT_FALSE (product->AppNeedsUpdate());
}
