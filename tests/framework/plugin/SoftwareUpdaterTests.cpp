// The installer update check against a catalog of its own, with the preferences naming the
// running version and the installer's product.
#include "catalog/Catalog.h"
#include "framework/plugin/SoftwareUpdater.h"
#include "services/ZTPrefs.h"
#include "support/CapturingLogger.h"
#include "support/TemporarySystemRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace olvane::test
{
namespace
{
struct SoftwareUpdaterTest : ::testing::Test
{
    SoftwareUpdaterTest()
    {
        ZTPrefs::Retain();
        identify ("1.0.24", "Olvane Synth");
    }

    ~SoftwareUpdaterTest() override
    {
        ZTPrefs::Release();
    }

    static void identify (const juce::String& version, const juce::String& shortName)
    {
        ZTPrefs::getInstance()->SetProductInfo ("Vaskel " + shortName, shortName, version, "s", "c", "a",
                                                "700", "701", "701");
        ZTPrefs::getInstance()->SetProductID ("702");
    }

    /** The installer's record: the server's release, its current build, the build downloaded and
        where it lies. */
    void installer (const juce::String& release, int serverBuild, int downloadedBuild, const juce::File& file)
    {
        catalog.UpdateProductFromJSON (juce::JSON::parse (R"({"id": 701, "type": "software", "release_build": ")" + release
                                                          + R"(", "current_build": )" + juce::String (serverBuild) + "}"),
                                       false);
        auto record = find ("701");
        record.revisionNumber = downloadedBuild;
        record.filePath = file == juce::File() ? juce::String() : file.getFullPathName();
        catalog.AddOrUpdateProduct (record);
    }

    ProductRecord find (const juce::String& id)
    {
        ProductRecord record;
        EXPECT_GE (catalog.FindProduct (id, record), 0);
        return record;
    }

    TemporarySystemRoot root;
    CapturingLogger log;
    Catalog catalog;
};
} // namespace

TEST (SoftwareUpdaterVersions, ThreeNumbersCompareInOrderAndAnythingElseIsNeverNewer)
{
    struct Case { const char* running; const char* server; bool newer; };
    const Case cases[] = {
        { "1.0.24", "1.0.3", false },     // numbers, not text
        { "1.9.9", "1.10.0", true },
        { "1.0.24", "1.0.24", false },
        { "1.0.24", "1.0.25", true },
        { "1.0.24", "1.1", false },       // not three parts
        { "1.0.24", "1.0.24.1", false },
        { "1.9.9", "2.0.0b", true },      // "0b" counts 0
        { "2.0.0", "1.99.99", false },    // a greater first part of the running version decides
        { "1.0.24", "", false },
        { "1.0.24", "a.b.c", false },
        { "1..2", "1.1.2", true },        // an empty part is a part and counts 0
        { "1.0.3", "1.0.0000000004", true },      // leading zeros count for nothing
        { "1.0.4", "1.0.0000000003", false },
        { "1.0.3", "1.0.2147483647", true },
        { "1.0.3", "1.0.2147483648", false },     // beyond an int: refused
        { "1.0.99999999999999999999", "1.0.4", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SoftwareUpdater::IsNewerVersion (c.running, c.server), c.newer) << c.running << " against " << c.server;
}

TEST_F (SoftwareUpdaterTest, TheCatalogsInstallerRecordDecides)
{
    SoftwareUpdater updater (nullptr, nullptr, &catalog);
    EXPECT_EQ (updater.installerProductID, "701");
    EXPECT_FALSE (updater.IsNewerVersionAvailable());       // no record at all

    installer ("", 9, 0, {});
    EXPECT_FALSE (updater.IsNewerVersionAvailable());       // no release text

    installer ("1.0.25", 9, 0, {});
    EXPECT_TRUE (updater.IsNewerVersionAvailable());
    EXPECT_TRUE (log.contains ("Current version = 1.0.24 Server version = 1.0.25"));
}

TEST_F (SoftwareUpdaterTest, CheckDownloadedUpdateDeletesWhatIsNotTheNewestAndKeepsWhatIs)
{
    SoftwareUpdater updater (nullptr, nullptr, &catalog);
    const auto download = root.makeFile ("downloads/setup.exe", "installer");

    // The same version as the one running: the old download goes and the record is tidied.
    installer ("1.0.24", 9, 7, download);
    EXPECT_FALSE (updater.CheckDownloadedUpdate());
    EXPECT_FALSE (download.exists());
    EXPECT_TRUE (find ("701").filePath.isEmpty());
    EXPECT_EQ (find ("701").revisionNumber, 9);

    // Newer, and the file on disk is of the server's build: kept, and said to be there.
    root.makeFile ("downloads/setup.exe", "installer");
    installer ("1.0.25", 9, 9, download);
    EXPECT_TRUE (updater.CheckDownloadedUpdate());
    EXPECT_TRUE (download.existsAsFile());
    EXPECT_EQ (find ("701").filePath, download.getFullPathName());

    // Newer, but the download is of an older build: deleted, the build number stays.
    installer ("1.0.25", 10, 9, download);
    EXPECT_FALSE (updater.CheckDownloadedUpdate());
    EXPECT_FALSE (download.exists());
    EXPECT_TRUE (find ("701").filePath.isEmpty());
    EXPECT_EQ (find ("701").revisionNumber, 9);
}

TEST_F (SoftwareUpdaterTest, TheReadyCheckOnlyReadsTheRecordThatADownloadWrites)
{
    SoftwareUpdater updater (nullptr, nullptr, &catalog);
    const auto download = root.makeFile ("downloads/setup.exe", "installer");

    // The answers of the tidying check, without its writes.
    struct Case { const char* release; int serverBuild, downloadedBuild; bool fileThere, ready; };
    const Case cases[] = {
        { "1.0.25", 9, 9, true, true },
        { "1.0.25", 9, 9, false, false },
        { "1.0.25", 10, 9, true, false },
        { "1.0.24", 9, 7, true, false },
    };

    for (const auto& c : cases)
    {
        installer (c.release, c.serverBuild, c.downloadedBuild, c.fileThere ? download : juce::File());
        const auto before = find ("701");
        EXPECT_EQ (updater.IsDownloadedUpdateReady(), c.ready) << c.release << " " << c.serverBuild << " " << c.downloadedBuild;
        EXPECT_EQ (find ("701").filePath, before.filePath);
        EXPECT_EQ (find ("701").revisionNumber, before.revisionNumber);
        EXPECT_TRUE (download.existsAsFile());
    }

    // The download's worker writes the record while the Account page's status passes ask: every
    // write stays.
    installer ("1.0.25", 10, 9, download);
    std::atomic<bool> done { false };
    constexpr int writes = 20000;

    std::thread worker ([&]
    {
        auto record = find ("701");

        for (int i = 1; i <= writes; ++i)
        {
            record.download_partial_bytes = i;
            record.revisionNumber = i % 2 == 0 ? 10 : 9;
            catalog.UpdateDownloadFields (record);
        }

        done = true;
    });

    int passes = 0;

    while (! done.load() || passes == 0)
    {
        updater.IsDownloadedUpdateReady();
        ++passes;
    }

    worker.join();
    EXPECT_EQ (find ("701").download_partial_bytes, writes);
    EXPECT_EQ (find ("701").revisionNumber, 10);
    EXPECT_EQ (find ("701").filePath, download.getFullPathName());
}

TEST_F (SoftwareUpdaterTest, TheDownloadPageIsTheRecordsAddressElseOneMadeOfTheShortName)
{
    identify ("1.0.24", "Olvane Synth Pro");
    SoftwareUpdater updater (nullptr, nullptr, &catalog);
    EXPECT_TRUE (updater.GetDownloadPageAddress().endsWith ("/products/olvane-synth-pro/download"))
        << updater.GetDownloadPageAddress();
    EXPECT_TRUE (updater.GetDownloadPageAddress().startsWith ("https://"));

    catalog.UpdateProductFromJSON (juce::JSON::parse (R"({"id": 702, "download_url": "https://example.com/get"})"), false);
    EXPECT_EQ (updater.GetDownloadPageAddress(), "https://example.com/get");
}
} // namespace olvane::test
