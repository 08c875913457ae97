/*
 * Checks that bytes read ahead of time stand in for a later read only while the file on disk is
 * still the one that was read. The first tests drive StartupFileRead directly, starting a read,
 * changing the file or leaving it alone, and then asking to take the result. The fixture-based
 * ones do the same one level up: a catalog is written to a temporary folder, a CatalogReadAhead is
 * started on its file, and Catalog::ReadCatalog must end with the records on disk whether or not
 * it could use what was read ahead.
 */
#include "catalog/Catalog.h"
#include "catalog/CatalogReadAhead.h"
#include "catalog/StartupFileRead.h"
#include "support/CapturingLogger.h"
#include "support/EventRecorder.h"
#include "support/TemporarySystemRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <cstdio>
#include <unistd.h>

using olvane::catalog::StartupFileRead;

namespace
{
/** Reads the file ahead and waits until the parser has seen its bytes (or the reading thread is
    done without them), so that a change made afterwards falls between the read and the take. */
struct ReadAheadOf
{
    explicit ReadAheadOf (const juce::File& file)
        : read (file, 1 << 20, [this] (const void* data, size_t size)
          {
              // The bytes are copied into the String before the signal, so a test that has waited
              // on the event can look at them while the reading thread goes on.
              bytes = juce::String::fromUTF8 (static_cast<const char*> (data), (int) size);
              parsed.signal();
          })
    {
    }

    juce::String bytes;
    juce::WaitableEvent parsed;
    // Keep this member last: the callback writes to the two members above, so they must be
    // constructed before the read starts and destroyed after it.
    StartupFileRead read;
};

juce::File startupReadFile (const olvane::test::TemporarySystemRoot& root)
{
    return root.home().getChildFile ("Cache/file.bin");
}
} // namespace

TEST (StartupFileRead, WhatWasReadStandsForTheFileOnlyWhileItIsUnchanged)
{
    // The change runs between the read and the take, and taken is what the first take must then
    // return.
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> change;
        bool taken;
    };

    const Case cases[] = {
        { "nothing changed", [] (const juce::File&) {}, true },
        { "a new file renamed over it", [] (const juce::File& f)
          {
              // The new file is also five bytes long, so comparing lengths or contents would not
              // tell it from the old one.
              auto next = f.getSiblingFile ("next.bin");
              ASSERT_TRUE (next.replaceWithText ("first"));   // the same bytes, another file
              ASSERT_TRUE (next.moveFileTo (f));
          }, false },
        { "written in place to another length", [] (const juce::File& f) { ASSERT_TRUE (f.appendText ("!")); }, false },
        { "its time set back", [] (const juce::File& f) { ASSERT_TRUE (f.setLastModificationTime (juce::Time (1000000000000))); }, false },
        { "deleted", [] (const juce::File& f) { ASSERT_TRUE (f.deleteFile()); }, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh root for each case keeps a deleted or replaced file from reaching the next one.
        olvane::test::TemporarySystemRoot root;
        auto file = startupReadFile (root);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText ("first"));

        ReadAheadOf ahead (file);
        // Without this wait the change could come before the read, and the new state would simply
        // be read as the current one.
        ASSERT_TRUE (ahead.parsed.wait (10000));
        EXPECT_EQ (ahead.bytes, "first");

        c.change (file);
        EXPECT_EQ (ahead.read.TakeIfCurrent (file), c.taken);
        // The unchanged case gives this its point: the file is still the same and the first take
        // succeeded, yet the second must fail.
        EXPECT_FALSE (ahead.read.TakeIfCurrent (file)) << "taken once at most";
    }
}

TEST (StartupFileRead, NothingIsParsedOrTakenWithoutAWholeRegularFile)
{
    olvane::test::TemporarySystemRoot root;
    auto folder = root.home().getChildFile ("Cache");
    ASSERT_TRUE (folder.createDirectory());
    auto empty = folder.getChildFile ("empty.bin"), large = folder.getChildFile ("large.bin"), fine = folder.getChildFile ("fine.bin");
    ASSERT_TRUE (empty.create());
    ASSERT_TRUE (large.replaceWithText (juce::String::repeatedString ("x", 100)));
    ASSERT_TRUE (fine.replaceWithText ("fine"));

    const std::pair<juce::File, const char*> cases[] = {
        { folder.getChildFile ("missing.bin"), "missing" },
        { folder, "a folder" },
        { empty, "empty" },
        { large, "above the cap" },
    };

    for (auto& [file, what] : cases)
    {
        SCOPED_TRACE (what);
        // Atomic because the callback may run on the reading thread, and declared before the read
        // so that it outlives it.
        std::atomic<bool> parsed { false };
        // The cap is 50 bytes: large.bin with its 100 is refused for its size, while fine.bin
        // further down has 4 and fits.
        StartupFileRead read (file, 50, [&] (const void*, size_t) { parsed = true; });
        EXPECT_FALSE (read.TakeIfCurrent (file));
        EXPECT_FALSE (parsed.load());
    }

    // Another path than the one read is never its file.
    StartupFileRead read (fine, 50, [] (const void*, size_t) {});
    // The read of fine.bin is within the cap, and large.bin does exist, so neither a failed read
    // nor a missing file explains the refusal.
    EXPECT_FALSE (read.TakeIfCurrent (large));
}

//==============================================================================
class CatalogReadAheadTest : public ::testing::Test
{
protected:
    // The reader and the plain catalog share one folder, so one can load through a read-ahead and
    // the other straight from the same file, and the results can be compared.
    void SetUp() override
    {
        cache = root.home().getChildFile ("Olvane/Cache");
        writer.SetCacheFolder (cache);
        reader.SetCacheFolder (cache);
        plain.SetCacheFolder (cache);
    }

    static std::vector<ProductRecord> recordsOf (const Catalog& catalog)
    {
        juce::Array<ProductRecord> all;
        catalog.GetProducts (all, nullptr);
        return { all.begin(), all.end() };
    }

    void writeCatalog (int count, const juce::String& namePrefix)
    {
        Catalog source;
        source.SetCacheFolder (cache);

        // Products are added from the highest id down, so a result that starts with id 1 has been
        // sorted and is not just in the order of adding.
        for (int i = count; i > 0; --i)
        {
            ProductRecord r;
            r.productID = juce::String (i);
            r.name = namePrefix + juce::String (i);
            // The fields vary with the id so that mixed-up records show. Product 300 is an owned
            // plugin of Maker 0 in Category 0, related to 301 and 302; product 1 is a bundle of
            // Maker 1 in Category 1, not owned.
            r.productType = i % 2 == 0 ? "plugins" : "bundles";
            r.manufacturer = "Maker " + juce::String (i % 3);
            r.category = "Category " + juce::String (i % 4);
            r.relatedProducts = { juce::String (i + 1), juce::String (i + 2) };
            r.bOwnedByUser = i % 5 == 0;
            source.AddOrUpdateProduct (r);
        }

        source.SetEmail ("user@example.com");
        ASSERT_TRUE (source.Write());
    }

    olvane::test::TemporarySystemRoot root;
    juce::File cache;
    Catalog writer, reader, plain;
};

TEST_F (CatalogReadAheadTest, TheCatalogReadAheadHoldsWhatReadingTheFileGives)
{
    writeCatalog (300, "Product ");
    auto file = reader.GetCatalogFile();

    CatalogReadAhead probe (file);
    auto content = probe.TakeIfCurrent (file);
    ASSERT_TRUE (content.has_value());
    EXPECT_EQ (content->records.size(), 300u);
    EXPECT_EQ (content->email, "user@example.com");
    EXPECT_FALSE (probe.TakeIfCurrent (file).has_value()) << "taken once at most";

    // The probe's content has been taken, so the reader needs a read-ahead of its own.
    CatalogReadAhead ahead (file);
    EXPECT_TRUE (reader.ReadCatalog (&ahead));
    EXPECT_TRUE (plain.ReadCatalog());

    auto viaReadAhead = recordsOf (reader), viaFile = recordsOf (plain);
    ASSERT_EQ (viaReadAhead.size(), 300u);
    ASSERT_EQ (viaReadAhead.size(), viaFile.size());

    for (size_t i = 0; i < viaFile.size(); ++i)
    {
        EXPECT_EQ (viaReadAhead[i].productID, viaFile[i].productID);
        EXPECT_EQ (viaReadAhead[i].name, viaFile[i].name);
        EXPECT_EQ (viaReadAhead[i].relatedProducts, viaFile[i].relatedProducts);
        EXPECT_EQ (viaReadAhead[i].bOwnedByUser, viaFile[i].bOwnedByUser);
    }

    EXPECT_EQ (viaReadAhead.front().productID, "1") << "sorted by id";
    EXPECT_EQ (reader.GetEmail(), "user@example.com");
    EXPECT_EQ (reader.GetManufacturers(), plain.GetManufacturers());
    EXPECT_EQ (reader.GetCategories(), plain.GetCategories());
}

TEST_F (CatalogReadAheadTest, AFileChangedOrDamagedAfterTheReadAheadIsReadAgain)
{
    writeCatalog (20, "Old ");
    auto file = reader.GetCatalogFile();

    {
        CatalogReadAhead ahead (file);
        // The old catalog has 20 products and the new one 30, so the count and the first name
        // together show which file was loaded.
        writeCatalog (30, "New ");      // renamed over the old file, perhaps while it is read
        ASSERT_TRUE (reader.ReadCatalog (&ahead));

        auto records = recordsOf (reader);
        ASSERT_EQ (records.size(), 30u);
        EXPECT_EQ (records.front().name, "New 1");
    }

    // A damaged file read ahead is left to the catalog's own reader, which says so.
    ASSERT_TRUE (file.replaceWithText ("not a catalog"));
    // In place before the damaged file is read, so that the message is caught.
    olvane::test::CapturingLogger logger;
    CatalogReadAhead damaged (file);
    EXPECT_FALSE (reader.ReadCatalog (&damaged));
    // The 30 products loaded above must be gone too: a failed read leaves the catalog empty, not
    // with its former records.
    EXPECT_EQ (reader.GetNumProducts(), 0);
    EXPECT_TRUE (logger.containsSubstring ("the file is damaged"));
}

TEST_F (CatalogReadAheadTest, FilesRenamedOverTheCatalogWhileItIsReadAheadNeverMixTheirRecords)
{
    // Another thread replaces the file again and again while the read-ahead runs; whatever the
    // read-ahead saw, the catalog ends with the records of one whole file: the one there at the end.
    auto file = reader.GetCatalogFile();
    // Whole file images of equal record count, so the thread can swap files without a Catalog, and
    // only the name prefix tells them apart.
    std::vector<juce::MemoryBlock> versions;

    for (int v = 0; v < 3; ++v)
    {
        writeCatalog (400, "Version " + juce::String (v) + " ");
        versions.emplace_back();
        ASSERT_TRUE (file.loadFileAsData (versions.back()));
    }

    for (int attempt = 0; attempt < 5; ++attempt)
    {
        std::atomic<bool> stop { false };
        std::atomic<int> written { 0 }, last { -1 };
        CatalogReadAhead ahead (file);

        std::thread replacing ([&]
        {
            for (int v = 0; ! stop; v = (v + 1) % 3)
            {
                // Written under another name and then renamed within the folder, so that the
                // catalog's path leads to a complete file at any moment.
                auto next = file.getSiblingFile ("Catalog.db.next");
                next.replaceWithData (versions[(size_t) v].getData(), versions[(size_t) v].getSize());
                ::rename (next.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8());
                // Set after the rename and before the count goes up. As the stop flag is tested
                // only between rounds, the last value names the file left in place: after four
                // rounds (0, 1, 2, 0) it is 0.
                last = v;
                ++written;
            }
        });

        // Three rounds put each version in place at least once during the attempt.
        while (written.load() < 3)
            std::this_thread::yield();

        stop = true;
        // Joined before the catalog is read, so the file no longer changes and the expected prefix
        // is settled.
        replacing.join();

        ASSERT_TRUE (reader.ReadCatalog (&ahead));
        auto records = recordsOf (reader);
        ASSERT_EQ (records.size(), 400u);
        auto prefix = "Version " + juce::String (last.load()) + " ";
        // The first and the last record are both checked, since a mixture of two files could begin
        // with one version and end with another.
        EXPECT_TRUE (records.front().name.startsWith (prefix)) << records.front().name;
        EXPECT_TRUE (records.back().name.startsWith (prefix)) << records.back().name;
    }
}
