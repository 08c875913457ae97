/*
 * Checks how a product catalog is saved to Catalog.db and read back, and what happens when that
 * file is empty, damaged, hand-written or cannot be written. The fixture writes through one
 * Catalog and reads through a second one pointed at the same folder, so whatever the reader holds
 * must have come from the file. The later tests call the format functions directly: they compare
 * the written bytes with JUCE's own ValueTree output, and a read on several threads with a plain
 * read. Some tests change state of the whole process, such as the TZ variable or the file size
 * limit, and put it back before they end.
 */
#include "catalog/Catalog.h"
#include "catalog/CatalogCacheFormat.h"
#include "catalog/ProductJson.h"
#include "support/CapturingLogger.h"
#include "support/EventRecorder.h"
#include "support/TemporarySystemRoot.h"

#include "JucePrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>
#include <sys/resource.h>

namespace
{
/** A record with a distinct value in every field, dates with milliseconds. */
ProductRecord fullRecord (const juce::String& id, const juce::File& existingFile)
{
    // Fields are set away from their defaults, so one that is dropped on the way through the file
    // shows up as a difference. A field added to ProductRecord and to the file needs a value here
    // and a line in expectSameCachedFields, or its loss goes unnoticed.
    ProductRecord r;
    r.productID = id;
    r.name = "Name " + id;
    r.productType = "plugins";
    // The dash takes three bytes in UTF-8, so the number of bytes differs from the number of
    // characters, and the quotes and the line break must come back unescaped.
    r.description = juce::String::fromUTF8 ("Long description \xe2\x80\x94 with \"quotes\"\nand lines");
    r.shortDescription = "Tag line";
    r.manufacturer = "Vaskel";
    r.manufacturerID = 17;
    r.url = "https://store.example/p/" + id;
    r.help_url = "https://help.example/" + id;
    r.priceInUSCents = 4999;
    r.localizedDisplayPrice = "$49.99";
    r.price = "49.99";
    r.marketingPrice = "59.99";
    r.basePrice = "69.99";
    // 4.25 has an exact binary form, so it can be compared with plain equality after being stored
    // as a double and read back as a float.
    r.ratings = 4.25f;
    r.num_reviews = 12;
    r.imageID = "501";
    r.placeholder_id = "502";
    r.sounds = { "601", "602" };
    r.keywords = { "warm", "analog" };
    r.bOwnedByUser = true;
    r.bIsUnderDevelopment = true;
    r.bIsInBeta = true;
    r.bNeedsApproval = true;
    r.bHideProduct = true;
    r.not_sold_individually = true;
    r.revisionNumber = 3;
    r.revisionNumberOnServer = 5;
    r.compatibleBuild = 4;
    r.apiLevel = 9;
    r.isNewProduct = true;
    r.publishedDate = juce::Time (1620037230123);
    r.acquiredDate = juce::Time (1590998400456);
    r.downloadDate = juce::Time (1600000000789);
    r.release_build = "1.2.3";
    r.serverCategory = "Synth";
    r.bIsOnSale = true;
    r.saleName = "Spring";
    r.saleEndDate = juce::Time (1650000000999);
    r.bIsUpgradeForUser = true;
    r.localProduct = true;
    r.category = "Synth";
    // The file has to exist when the catalog is read back, because reading empties the path of a
    // download that is no longer there.
    r.filePath = existingFile.getFullPathName();
    r.relatedProducts = { "7", "8" };
    r.downloadURL = "https://dl.example/" + id;
    // Both download numbers lie above 4294967295, so they would come back changed if any step kept
    // only 32 bits.
    r.download_size = 5000000000LL;
    r.download_partial_bytes = 1234567890123LL;

    // Writing leaves these three out, so a round trip returns them empty. They are filled here to
    // prove that.
    r.editURL = "https://edit.example";
    r.auxText = "aux";
    r.metaTags = "meta";
    return r;
}

// Compares the fields that the program writes to the file, and so leaves out editURL, auxText and
// metaTags, which callers check themselves where they matter. Dates are compared as milliseconds,
// so a lost fraction of a second fails. EXPECT rather than ASSERT lets one run report all
// differing fields.
void expectSameCachedFields (const ProductRecord& a, const ProductRecord& b)
{
    EXPECT_EQ (a.productID, b.productID);
    EXPECT_EQ (a.name, b.name);
    EXPECT_EQ (a.productType, b.productType);
    EXPECT_EQ (a.description, b.description);
    EXPECT_EQ (a.shortDescription, b.shortDescription);
    EXPECT_EQ (a.manufacturer, b.manufacturer);
    EXPECT_EQ (a.manufacturerID, b.manufacturerID);
    EXPECT_EQ (a.url, b.url);
    EXPECT_EQ (a.help_url, b.help_url);
    EXPECT_EQ (a.priceInUSCents, b.priceInUSCents);
    EXPECT_EQ (a.localizedDisplayPrice, b.localizedDisplayPrice);
    EXPECT_EQ (a.price, b.price);
    EXPECT_EQ (a.marketingPrice, b.marketingPrice);
    EXPECT_EQ (a.basePrice, b.basePrice);
    EXPECT_EQ (a.ratings, b.ratings);
    EXPECT_EQ (a.num_reviews, b.num_reviews);
    EXPECT_EQ (a.imageID, b.imageID);
    EXPECT_EQ (a.placeholder_id, b.placeholder_id);
    EXPECT_EQ (a.sounds, b.sounds);
    EXPECT_EQ (a.keywords, b.keywords);
    EXPECT_EQ (a.bOwnedByUser, b.bOwnedByUser);
    EXPECT_EQ (a.bIsUnderDevelopment, b.bIsUnderDevelopment);
    EXPECT_EQ (a.bIsInBeta, b.bIsInBeta);
    EXPECT_EQ (a.bNeedsApproval, b.bNeedsApproval);
    EXPECT_EQ (a.bHideProduct, b.bHideProduct);
    EXPECT_EQ (a.not_sold_individually, b.not_sold_individually);
    EXPECT_EQ (a.revisionNumber, b.revisionNumber);
    EXPECT_EQ (a.revisionNumberOnServer, b.revisionNumberOnServer);
    EXPECT_EQ (a.compatibleBuild, b.compatibleBuild);
    EXPECT_EQ (a.apiLevel, b.apiLevel);
    EXPECT_EQ (a.isNewProduct, b.isNewProduct);
    EXPECT_EQ (a.publishedDate.toMilliseconds(), b.publishedDate.toMilliseconds());
    EXPECT_EQ (a.acquiredDate.toMilliseconds(), b.acquiredDate.toMilliseconds());
    EXPECT_EQ (a.downloadDate.toMilliseconds(), b.downloadDate.toMilliseconds());
    EXPECT_EQ (a.release_build, b.release_build);
    EXPECT_EQ (a.serverCategory, b.serverCategory);
    EXPECT_EQ (a.bIsOnSale, b.bIsOnSale);
    EXPECT_EQ (a.saleName, b.saleName);
    EXPECT_EQ (a.saleEndDate.toMilliseconds(), b.saleEndDate.toMilliseconds());
    EXPECT_EQ (a.bIsUpgradeForUser, b.bIsUpgradeForUser);
    EXPECT_EQ (a.localProduct, b.localProduct);
    EXPECT_EQ (a.category, b.category);
    EXPECT_EQ (a.filePath, b.filePath);
    EXPECT_EQ (a.relatedProducts, b.relatedProducts);
    EXPECT_EQ (a.downloadURL, b.downloadURL);
    EXPECT_EQ (a.download_size, b.download_size);
    EXPECT_EQ (a.download_partial_bytes, b.download_partial_bytes);
}

/** Lowers the largest file this process may write, and ignores the signal that writing past it
    would raise, so the write itself fails. */
class ScopedFileSizeLimit
{
public:
    // The signal is ignored before the limit drops, since by default SIGXFSZ ends the process.
    // Only the soft limit is lowered: the hard one stays, so the destructor may raise the soft
    // limit again without special rights. The limit holds for all files the process writes, so
    // keep the scope short.
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit lowered = previous;
        lowered.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &lowered);
    }

    // Undoes the steps in reverse: the limit goes back first, so there is no moment when the old
    // signal handler is active while the low limit still applies.
    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

// Gives each test a writer, a reader and a recorder of the reader's events, all on one temporary
// folder. Members are destroyed in reverse order, so root outlives both catalogs, while events
// goes before reader; that is why TearDown must unregister it.
class CatalogFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cache = root.home().getChildFile ("Olvane/Cache");
        catalog.SetCacheFolder (cache);
        reader.SetCacheFolder (cache);
        reader.addActionListener (&events);
    }

    void TearDown() override
    {
        reader.removeActionListener (&events);
    }

    /** Reads the file into the second catalog and waits for the read's last event. */
    bool readBack()
    {
        // Old messages are dropped first, so a test that compares the whole list sees only this
        // read. Pumping on after the awaited event gives a surplus event time to arrive and spoil
        // that comparison. The result is false for an empty catalog as well as for a failed read,
        // so the events are what tells the two apart.
        events.clear();
        auto result = reader.ReadCatalog();
        EXPECT_TRUE (events.waitFor ("catalog_read_from_disk"));
        olvane::test::EventRecorder::pump (20);
        return result;
    }

    std::vector<ProductRecord> readRecords()
    {
        // Copies the products in the order GetProducts gives, which is by ID as a number and not
        // the order in the file: 7 comes before 42, though as text it would come after. Tests
        // index into the result on that basis.
        std::vector<ProductRecord> result;
        juce::Array<ProductRecord> all;
        reader.GetProducts (all, nullptr);

        for (auto& r : all)
            result.push_back (r);

        return result;
    }

    void writeBytes (const void* data, size_t size)
    {
        // ASSERT needs a function that returns void, and it leaves only this helper, not the
        // calling test. The folder is created here because tests that write raw bytes may do so
        // before any Catalog has written.
        ASSERT_TRUE (cache.createDirectory());
        ASSERT_TRUE (cache.getChildFile ("Catalog.db").replaceWithData (data, size));
    }

    olvane::test::TemporarySystemRoot root;
    juce::File cache;
    Catalog catalog, reader;
    olvane::test::EventRecorder events;
};
} // namespace

TEST_F (CatalogFile, WhatIsWrittenReadsBackFieldByField)
{
    auto downloaded = root.makeFile ("downloads/plugindatafile", "bytes");
    auto owned = fullRecord ("42", downloaded);
    auto notOwned = fullRecord ("7", downloaded);
    // The two records differ only in ID and ownership, so any other difference after reading comes
    // from the ownership rule.
    notOwned.bOwnedByUser = false;

    catalog.AddOrUpdateProduct (owned);
    catalog.AddOrUpdateProduct (notOwned);
    catalog.SetEmail ("user@example.com");
    // The empty data list brings in just the timestamp, which becomes the update date. The two
    // products added before stay in the catalog, as the count below confirms.
    catalog.UpdateCatalog (juce::JSON::parse (R"({"timestamp": "2024-01-31T12:00:00Z", "data": []})"), 2, true);
    ASSERT_TRUE (catalog.Write());

    EXPECT_TRUE (readBack());
    EXPECT_EQ (events.getMessages(), juce::StringArray ({ "catalog_ready", "catalog_read_from_disk" }));
    EXPECT_TRUE (reader.IsLoaded());
    EXPECT_EQ (reader.GetEmail(), "user@example.com");
    EXPECT_EQ (reader.GetCatalogUpdateDate(), "2024-01-31T12:00:00Z");
    EXPECT_EQ (reader.GetManufacturers(), juce::StringArray ("Vaskel"));
    // Both records have the category "Synth" but are marked localProduct.
    // ChildNamesOrderAndMissingProperties shows the other side, where records without that mark do
    // add theirs.
    EXPECT_TRUE (reader.GetCategories().isEmpty()) << "local products add no category";

    auto records = readRecords();
    ASSERT_EQ (records.size(), 2u);

    // Owned: everything but the three fields the file never holds.
    auto expected = owned;
    expected.editURL = expected.auxText = expected.metaTags = {};
    expectSameCachedFields (records[1], expected);
    EXPECT_TRUE (records[1].editURL.isEmpty());
    EXPECT_TRUE (records[1].auxText.isEmpty());
    EXPECT_TRUE (records[1].metaTags.isEmpty());

    // Not owned: the purchase date is not kept.
    EXPECT_EQ (records[0].productID, "7");
    // Zero milliseconds is what a default juce::Time holds, so the date given in fullRecord has
    // been dropped and not merely altered.
    EXPECT_EQ (records[0].acquiredDate.toMilliseconds(), 0);
}

TEST_F (CatalogFile, ListsAndVanishedFiles)
{
    auto gone = root.makeFile ("downloads/old.bin", "x");
    auto folder = root.root().getChildFile ("downloads");

    ProductRecord a, b, c;
    a.productID = "1";
    // A list is stored as one text joined by commas, which cannot be undone in all cases. { "a,b",
    // "c" } becomes "a,b,c" and returns as three items; { "" } becomes an empty text and returns
    // as no items; { "", "" } becomes "," and returns as two empty items.
    a.keywords = { "a,b", "c" };
    a.filePath = gone.getFullPathName();
    b.productID = "2";
    b.keywords = { "" };
    b.sounds = { "", "" };
    b.filePath = folder.getFullPathName();
    c.productID = "3";
    c.filePath = "relative/path";

    for (auto& r : { a, b, c })
        catalog.AddOrUpdateProduct (r);

    ASSERT_TRUE (catalog.Write());
    // The file is deleted after the write, so the saved path was still good at that time and it
    // must be the reading side that notices the loss.
    ASSERT_TRUE (gone.deleteFile());
    ASSERT_TRUE (readBack());

    auto records = readRecords();
    EXPECT_EQ (records[0].keywords, juce::StringArray ({ "a", "b", "c" })) << "a comma inside an item splits it";
    EXPECT_TRUE (records[0].filePath.isEmpty()) << "the downloaded file is gone";
    EXPECT_TRUE (records[1].keywords.isEmpty()) << "one empty text reads back as no list";
    EXPECT_EQ (records[1].sounds, juce::StringArray ({ "", "" }));
    EXPECT_EQ (records[1].filePath, folder.getFullPathName()) << "a folder still counts as there";
    EXPECT_TRUE (records[2].filePath.isEmpty());
}

TEST_F (CatalogFile, AnEmptyCatalogIsStillACatalog)
{
    ASSERT_TRUE (catalog.Write());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (cache.getChildFile ("Catalog.db").loadFileAsData (bytes));
    // JUCE itself parses the bytes here, so the check does not depend on the program's own reader.
    // The "data" child must be there even with no products, because a file without it counts as
    // damaged.
    auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    EXPECT_EQ (tree.getType().toString(), "catalog");
    ASSERT_TRUE (tree.getChildWithName ("data").isValid());
    EXPECT_EQ (tree.getChildWithName ("data").getNumChildren(), 0);

    // An empty catalog returns false just as a missing file does, but it still sends
    // "catalog_ready", which a missing or damaged file does not.
    EXPECT_FALSE (readBack());
    EXPECT_EQ (events.getMessages(), juce::StringArray ({ "catalog_ready", "catalog_read_from_disk" }));
}

TEST_F (CatalogFile, ChildNamesOrderAndMissingProperties)
{
    // A file written by hand: children out of order, named anything, one ID twice, no "ratings".
    juce::ValueTree top ("anything"), data ("data");

    // Only the first entry has to name std::pair: the element type is deduced from it and the
    // other braces follow.
    for (auto [type, id] : { std::pair { "x", "30" }, { "i0", "5" }, { "zz", "30" } })
    {
        juce::ValueTree child (type);
        child.setProperty ("productID", id, nullptr);
        // The program never writes metaTags, yet the reader takes it when a file has it, as the
        // check below shows.
        child.setProperty ("metaTags", "tags", nullptr);
        child.setProperty ("manufacturer", "M", nullptr);
        child.setProperty ("category", juce::String ("Cat ") + id, nullptr);
        data.appendChild (child, nullptr);
    }

    top.appendChild (data, nullptr);
    juce::MemoryOutputStream out;
    top.writeToStream (out);
    writeBytes (out.getData(), out.getDataSize());

    // The reader starts from scratch whatever it held before.
    ProductRecord stale;
    // This product and the email must both be gone after the read, even though the file has no
    // email of its own to replace the old one.
    stale.productID = "99";
    reader.AddOrUpdateProduct (stale);
    reader.SetEmail ("old@example.com");

    ASSERT_TRUE (readBack());
    auto records = readRecords();
    ASSERT_EQ (records.size(), 3u);
    // Records are sorted by number, so 5 comes before 30, and both records with ID 30 are kept:
    // reading does not merge duplicates.
    EXPECT_EQ (records[0].productID, "5");
    EXPECT_EQ (records[1].productID, "30");
    EXPECT_EQ (records[2].productID, "30");
    EXPECT_EQ (records[0].ratings, 0.0f);
    EXPECT_EQ (records[0].metaTags, "tags");
    EXPECT_TRUE (reader.GetEmail().isEmpty());
    EXPECT_EQ (reader.GetManufacturers(), juce::StringArray ("M"));
    // Natural order compares runs of digits as numbers, so "Cat 5" precedes "Cat 30"; plain text
    // order would turn them round. The repeated "Cat 30" and the repeated manufacturer are each
    // listed once.
    EXPECT_EQ (reader.GetCategories(), juce::StringArray ({ "Cat 5", "Cat 30" })) << "natural order";
}

TEST_F (CatalogFile, ValuesOfOtherTypesReadAsAValueTreeGivesThem)
{
    // A file written by another hand: properties in another order, of other types than the
    // program writes, a nested child, a second "data" child, root properties after the first.
    juce::ValueTree top ("catalog"), data ("data"), other ("data"), child ("item");
    child.setProperty ("ratings", "4.5 stars", nullptr);
    child.setProperty ("name", 17, nullptr);
    child.setProperty ("productID", 12, nullptr);
    child.setProperty ("priceInUSCents", "250abc", nullptr);
    child.setProperty ("revisionNumber", 3.9, nullptr);
    child.setProperty ("download_size", "5000000000", nullptr);
    child.setProperty ("bOwnedByUser", 1, nullptr);
    child.setProperty ("sounds", juce::var (juce::Array<juce::var> { 1, 2 }), nullptr);
    child.setProperty ("keywords", juce::var (juce::MemoryBlock ("ab", 2)), nullptr);
    // Setting a property a second time replaces its value but keeps its place, so name stays ahead
    // of productID in the file and holds the text, not 17.
    child.setProperty ("name", juce::String::fromUTF8 ("Caf\xc3\xa9"), nullptr);
    // The reader has to step over this nested record without taking its ID, so the product keeps
    // 12. Likewise the record in the second "data" child must not show up as a second product.
    child.appendChild (juce::ValueTree ("nested").setProperty ("productID", 99, nullptr), nullptr);
    data.appendChild (child, nullptr);
    other.appendChild (juce::ValueTree ("x").setProperty ("productID", 98, nullptr), nullptr);
    top.appendChild (data, nullptr);
    top.appendChild (other, nullptr);
    top.setProperty ("catalog_email", 5, nullptr);

    juce::MemoryOutputStream out;
    top.writeToStream (out);
    writeBytes (out.getData(), out.getDataSize());

    ASSERT_TRUE (readBack());
    auto records = readRecords();
    ASSERT_EQ (records.size(), 1u);
    auto& r = records[0];
    EXPECT_EQ (r.productID, "12");
    EXPECT_EQ (r.name, juce::String::fromUTF8 ("Caf\xc3\xa9"));
    // The expected values follow JUCE's own conversions: leading digits of a text count and the
    // rest is ignored, so "250abc" gives 250, and 3.9 is cut to 3, not rounded. Where the result
    // is less obvious, the test asks juce::var for it instead of spelling it out.
    EXPECT_EQ (r.ratings, (float) (double) juce::var ("4.5 stars"));
    EXPECT_EQ (r.priceInUSCents, 250);
    EXPECT_EQ (r.revisionNumber, 3);
    EXPECT_EQ (r.download_size, 5000000000);
    EXPECT_TRUE (r.bOwnedByUser);
    EXPECT_EQ (r.sounds, olvane::catalog::SplitAtCommas (juce::var (juce::Array<juce::var> { 1, 2 }).toString()));
    EXPECT_EQ (r.keywords, olvane::catalog::SplitAtCommas (juce::var (juce::MemoryBlock ("ab", 2)).toString()));
    EXPECT_EQ (reader.GetEmail(), "5");
}

TEST_F (CatalogFile, MissingOrDamagedFilesGiveAnEmptyCatalog)
{
    olvane::test::CapturingLogger log;

    EXPECT_FALSE (readBack()) << "no file";
    EXPECT_EQ (events.getMessages(), juce::StringArray ("catalog_read_from_disk"));

    // A good file cut short, random bytes, a tree without "data", and counts that would make
    // JUCE's reader reserve gigabytes or loop for ever.
    ProductRecord r;
    r.productID = "1";
    r.name = "Something long enough to be cut in the middle";
    catalog.AddOrUpdateProduct (r);
    ASSERT_TRUE (catalog.Write());
    juce::MemoryBlock good;
    ASSERT_TRUE (cache.getChildFile ("Catalog.db").loadFileAsData (good));

    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    juce::Random random (42);
    juce::MemoryBlock noise (4096);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    juce::MemoryOutputStream noData;
    juce::ValueTree ("catalog").writeToStream (noData);

    // These are built by hand in the layout of a stored tree: type name, number of properties, the
    // properties, number of children, the children. A property is its name followed by the size of
    // its value and the value. Each stream puts 2147483647 in one of those counts and then ends
    // after a few bytes, so a reader must check a count against the data left before acting on it.
    juce::MemoryOutputStream hugeChildren, hugeProperties, hugeValue, deep;
    hugeChildren.writeString ("catalog");
    hugeChildren.writeCompressedInt (0);
    hugeChildren.writeCompressedInt (0x7fffffff);

    hugeProperties.writeString ("catalog");
    hugeProperties.writeCompressedInt (0x7fffffff);
    hugeProperties.writeString ("name");

    hugeValue.writeString ("catalog");
    hugeValue.writeCompressedInt (1);
    hugeValue.writeString ("name");
    hugeValue.writeCompressedInt (0x7fffffff);
    hugeValue.writeByte (8);
    hugeValue.writeCompressedInt (0);

    for (int i = 0; i < 10000; ++i)
    {
        // Each level has no properties and one child, and the last has none, so the counts are all
        // truthful. The second level is named "data" so that the tree is not turned down merely
        // for lacking that child; its depth is what is being tried.
        deep.writeString (i == 1 ? "data" : "d");
        deep.writeCompressedInt (0);
        deep.writeCompressedInt (i < 9999 ? 1 : 0);
    }

    // Holds bare pointers into the blocks and streams above, so those must stay alive and
    // unchanged until the loop is over.
    struct Damaged { const char* what; const void* data; size_t size; };
    const Damaged damaged[] = {
        { "cut short", good.getData(), good.getSize() / 2 },
        { "one byte", good.getData(), 1 },
        { "noise", noise.getData(), noise.getSize() },
        { "no data child", noData.getData(), noData.getDataSize() },
        { "two billion children", hugeChildren.getData(), hugeChildren.getDataSize() },
        { "two billion properties", hugeProperties.getData(), hugeProperties.getDataSize() },
        { "a two-gigabyte value", hugeValue.getData(), hugeValue.getDataSize() },
        { "ten thousand levels deep", deep.getData(), deep.getDataSize() },
    };

    for (auto& d : damaged)
    {
        SCOPED_TRACE (d.what);
        writeBytes (d.data, d.size);
        EXPECT_FALSE (readBack());
        EXPECT_EQ (reader.GetNumProducts(), 0);
        // Even a failed read ends with this event, so listeners waiting for it are not left
        // hanging; "catalog_ready" is missing.
        EXPECT_EQ (events.getMessages(), juce::StringArray ("catalog_read_from_disk"));
    }

    EXPECT_TRUE (log.containsSubstring ("the file is damaged"));
}

TEST_F (CatalogFile, AReadOnlyFileIsMadeWritable)
{
    ProductRecord r;
    r.productID = "1";
    catalog.AddOrUpdateProduct (r);
    ASSERT_TRUE (catalog.Write());

    auto file = cache.getChildFile ("Catalog.db");
    // getFullPathName returns a reference to the string inside file, so this pointer stays valid
    // as long as file lives and is not reassigned.
    auto path = file.getFullPathName().toRawUTF8();
    ASSERT_EQ (::chmod (path, 0444), 0);
    EXPECT_TRUE (readBack());

    struct stat info {};
    ASSERT_EQ (::stat (path, &info), 0);
    // The mask keeps the permission bits and drops the file type. The owner's write bit 0200 added
    // to 0444 gives 0644; adding write for all would have given 0666.
    EXPECT_EQ (info.st_mode & 0777, 0644u) << "writable again for its owner, and for nobody else";
}

TEST_F (CatalogFile, AFailedWriteKeepsTheOldFile)
{
    olvane::test::CapturingLogger log;
    ProductRecord r;
    r.productID = "1";
    r.download_partial_bytes = 777;
    catalog.AddOrUpdateProduct (r);
    ASSERT_TRUE (catalog.Write());

    auto file = cache.getChildFile ("Catalog.db");
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    // Adds 298 products with 200 characters of description each, about 59600 characters in all, so
    // the next write is far beyond the 4096 bytes allowed below.
    for (int i = 2; i < 300; ++i)
    {
        r.productID = juce::String (i);
        r.description = juce::String::repeatedString ("long text ", 20);
        catalog.AddOrUpdateProduct (r);
    }

    {
        // A disk that fills up: no file of this process may grow past a few kilobytes, even for
        // a user whom folder permissions would not stop.
        ScopedFileSizeLimit limit (4096);
        EXPECT_FALSE (catalog.Write());
    }

    EXPECT_TRUE (log.containsSubstring ("Catalog::Write() - could not write"));

    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    // Comparing the bytes shows that the failed write neither cut nor partly replaced the earlier
    // file.
    EXPECT_EQ (before, after);
    EXPECT_EQ (cache.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size(), 1)
        << "no temporary file is left behind";

    ASSERT_TRUE (readBack());
    // ASSERT guards the index on the next line. One record, not 299, shows that the reader got the
    // first version.
    ASSERT_EQ (readRecords().size(), 1u);
    EXPECT_EQ (readRecords()[0].download_partial_bytes, 777);

    // A cache folder that cannot be made fails the same way.
    Catalog blocked;
    // The parent here is an ordinary file, so creating a folder below it fails whatever rights the
    // user has.
    blocked.SetCacheFolder (root.makeFile ("not-a-folder").getChildFile ("Cache"));
    EXPECT_FALSE (blocked.Write());
}

TEST_F (CatalogFile, WithoutACacheFolderNothingIsWritten)
{
    Catalog unplaced;
    EXPECT_FALSE (unplaced.Write());
    EXPECT_FALSE (unplaced.ReadCatalog());
    // Loaded means that a read was attempted and is finished, not that it found anything.
    EXPECT_TRUE (unplaced.IsLoaded());
}

TEST (CatalogCacheFormat, PropertyOrderAndDateForms)
{
    ProductRecord r;
    r.productID = "1";
    r.bOwnedByUser = true;
    // Both dates hold the same instant, so any difference between their stored texts is due to the
    // form chosen for each property.
    r.downloadDate = juce::Time (1600000000789);
    r.publishedDate = juce::Time (1600000000789);

    auto tree = olvane::catalog::RecordToTree (r, 3);
    EXPECT_EQ (tree.getType().toString(), "i3");

    juce::StringArray names;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add (tree.getPropertyName (i).toString());

    // The order is part of the format, since properties are stored in the order they were set.
    // Joining the names makes a failure print the whole sequence. acquiredDate appears because
    // bOwnedByUser is set above.
    EXPECT_EQ (names.joinIntoString (" "),
               "productID name productType description shortDescription manufacturer priceInUSCents "
               "localizedDisplayPrice publishedDate price marketingPrice basePrice bIsOnSale saleName "
               "bIsUpgradeForUser saleEndDate ratings num_reviews bOwnedByUser bIsUnderDevelopment bIsInBeta "
               "bNeedsApproval revisionNumber compatibleBuild apiLevel revisionNumberOnServer localProduct "
               "not_sold_individually category serverCategory url help_url filePath relatedProducts keywords "
               "imageID sounds placeholder_id manufacturerID isNewProduct release_build bHideProduct downloadDate "
               "downloadURL download_size download_partial_bytes acquiredDate");

    // A stored value carries its type, so writing an int where an int64 is expected would change
    // the file's bytes even if the number read back the same.
    EXPECT_TRUE (tree["ratings"].isDouble());
    EXPECT_TRUE (tree["download_size"].isInt64());
    EXPECT_TRUE (tree["priceInUSCents"].isInt());
    EXPECT_TRUE (tree["bOwnedByUser"].isBool());

    auto published = tree["publishedDate"].toString();
    auto downloaded = tree["downloadDate"].toString();
    EXPECT_EQ (published, r.publishedDate.toISO8601 (true));
    EXPECT_EQ (downloaded, r.downloadDate.toISO8601 (false));
    // Only the date part is checked, because a zone west of Greenwich puts a minus sign in the
    // offset at the end. With dividers the first eight characters would be "2020-09-".
    EXPECT_FALSE (downloaded.substring (0, 8).containsChar ('-'));
    EXPECT_EQ (juce::Time::fromISO8601 (downloaded).toMilliseconds(), 1600000000789);
}

TEST (CatalogCacheFormat, TheFileIsJucesOwnValueTreeForm)
{
    juce::TemporaryFile temp;
    std::vector<ProductRecord> records { fullRecord ("1", temp.getFile()), fullRecord ("2", temp.getFile()) };
    // One owned and one not owned record cover both shapes a record can have, with and without
    // acquiredDate, and the name adds characters of more than one byte.
    records[1].bOwnedByUser = false;
    records[1].name = juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x99\xab");

    juce::MemoryOutputStream direct;
    // The return type is spelled out because a lambda with a deduced type would return a copy of
    // the record instead of a reference to it.
    olvane::catalog::WriteCatalogFile (direct, "stamp", "user@example.com", (int) records.size(),
                                       [&] (int i) -> const ProductRecord& { return records[(size_t) i]; });

    juce::ValueTree root ("catalog"), data ("data");
    // The date must be set before the email, as the direct writer puts them in that order and the
    // comparison is byte for byte.
    root.setProperty ("catalog_update_date", "stamp", nullptr);
    root.setProperty ("catalog_email", "user@example.com", nullptr);

    for (int i = 0; i < (int) records.size(); ++i)
        data.appendChild (olvane::catalog::RecordToTree (records[(size_t) i], i), nullptr);

    root.appendChild (data, nullptr);
    juce::MemoryOutputStream viaTree;
    root.writeToStream (viaTree);

    EXPECT_EQ (direct.getMemoryBlock(), viaTree.getMemoryBlock());
    EXPECT_TRUE (olvane::catalog::IsWellFormedValueTreeData (direct.getData(), direct.getDataSize()));
}

TEST (CatalogCacheFormat, DatesReadBackToTheMillisecondAcrossDaylightSavingChanges)
{
    // The value is copied because setenv may make the returned pointer stale; afterwards previous
    // is only compared with null. The rule set here is one hour ahead of UTC, two in summer, from
    // the last Sunday in March to the last in October. The checks below use EXPECT so that a
    // failure cannot skip the restoring at the end.
    auto* previous = std::getenv ("TZ");
    juce::String saved (previous != nullptr ? previous : "");
    setenv ("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();

    using olvane::catalog::ToLocalISO8601;
    // JUCE counts months from 0, so 4 is May, and the last argument says the time is UTC. 10:20:30
    // UTC is therefore 12:20:30 in summer time, with the offset +02:00.
    const juce::Time ordinary (juce::Time (2021, 4, 3, 10, 20, 30, 123, false));
    EXPECT_EQ (ToLocalISO8601 (ordinary, true), ordinary.toISO8601 (true));
    EXPECT_EQ (ToLocalISO8601 (ordinary, false), ordinary.toISO8601 (false));
    EXPECT_EQ (ToLocalISO8601 (ordinary, true), "2021-05-03T12:20:30.123+02:00");

    // Half an hour after summer time began (01:00 UTC on 28 March 2021), and around its end.
    for (auto instant : { juce::Time (2021, 2, 28, 1, 30, 0, 5, false), juce::Time (2021, 9, 31, 0, 30, 0, 999, false),
                          juce::Time (2021, 9, 31, 1, 30, 0, 0, false), juce::Time (-86400123), juce::Time() })
    {
        for (auto dividers : { true, false })
        {
            auto text = ToLocalISO8601 (instant, dividers);
            EXPECT_EQ (juce::Time::fromISO8601 (text).toMilliseconds(), instant.toMilliseconds()) << text;
        }
    }

    // An unset TZ and an empty one both leave saved empty, so the pointer decides which is
    // restored. The tzset after it makes later tests in this process use the restored zone.
    if (previous != nullptr)
        setenv ("TZ", saved.toRawUTF8(), 1);
    else
        unsetenv ("TZ");

    tzset();
}

namespace
{
/** A hand-made catalog of numRecords records, most as the program writes them, and every 97th
    odd: without "ratings" and "name", with a property no record has, with a child of its own, or
    with values of other types. With namesLikeRecords, every record of the second half ends with
    properties named as records are ("i7", "i8", "i9"), whose bytes look like a record's start. */
juce::MemoryBlock mixedCatalogFile (int numRecords, const juce::File& existingFile, bool namesLikeRecords = false)
{
    juce::ValueTree root ("catalog"), data ("data");
    root.setProperty ("catalog_update_date", "2024-01-31T12:00:00Z", nullptr);
    root.setProperty ("catalog_email", "user@example.com", nullptr);

    for (int i = 0; i < numRecords; ++i)
    {
        // IDs start at 1000 and follow the index, so record 33 is "1033" and a record that is
        // lost, repeated or out of place can be recognised by its ID.
        auto r = fullRecord (juce::String (1000 + i), existingFile);
        r.name = "Name " + juce::String (i);
        // Every third record is not owned and so lacks acquiredDate, which makes the records
        // differ in length.
        r.bOwnedByUser = i % 3 != 0;
        r.ratings = (float) (i % 11) / 2.0f;
        // The cast comes before the shift so that it is done in 64 bits: index 1 already gives
        // 8589934592, and 3000 gives 25769803776000.
        r.download_size = (juce::int64) i << 33;
        // The step is one day and 123 milliseconds, so neighbouring records differ in both the
        // date and the fraction of a second.
        r.publishedDate = juce::Time (1620037230123 + (juce::int64) i * 86400123);
        auto tree = olvane::catalog::RecordToTree (r, i);

        switch (i % 97)
        {
            case 5:  tree.removeProperty ("ratings", nullptr); tree.removeProperty ("name", nullptr); break;
            case 17: tree.setProperty ("unheardOf", "x", nullptr); tree.setProperty ("metaTags", "tags", nullptr); break;
            case 33: tree.appendChild (juce::ValueTree ("nested").setProperty ("productID", 99, nullptr), nullptr); break;
            case 61: tree.setProperty ("priceInUSCents", "250abc", nullptr); tree.setProperty ("name", 17, nullptr); break;
            default: break;
        }

        // Only the second half is misleading, so one file has a stretch where guesses about record
        // starts hold and another where they can go wrong.
        if (namesLikeRecords && i >= numRecords / 2)
            tree.setProperty ("i7", "x", nullptr).setProperty ("i8", 0, nullptr).setProperty ("i9", "y", nullptr);

        data.appendChild (tree, nullptr);
    }

    root.appendChild (data, nullptr);
    juce::MemoryOutputStream out;
    root.writeToStream (out);
    return out.getMemoryBlock();
}

std::vector<ProductRecord> readSequentially (const juce::MemoryBlock& bytes)
{
    // Gives the reference answer for the parallel test. Records are collected in the order they
    // are handed over, which is file order, so expected[i] is the record made with index i.
    std::vector<ProductRecord> records;
    juce::String date, email;
    EXPECT_TRUE (olvane::catalog::ReadCatalogFile (bytes.getData(), bytes.getSize(), date, email,
                                                  [&] (ProductRecord& r) { records.push_back (std::move (r)); }));
    return records;
}
} // namespace

TEST (CatalogCacheFormat, AParallelReadGivesWhatAPlainReadGives)
{
    juce::TemporaryFile temp;
    const int numRecords = 3500;    // enough for several threads
    auto bytes = mixedCatalogFile (numRecords, temp.getFile());
    auto expected = readSequentially (bytes);
    ASSERT_EQ ((int) expected.size(), numRecords);
    // Makes sure the file is large enough to give four threads more than the minimum each; if
    // records ever get smaller, this fails rather than letting the test lose its point.
    ASSERT_GT (bytes.getSize(), 4 * olvane::catalog::minBytesPerParseThread);

    // Records whose properties look like records mislead the threads that guess where records
    // start: the guesses that land inside a record, here those in the second half, must not
    // change what is read.
    auto misleading = mixedCatalogFile (numRecords, temp.getFile(), true);
    auto expectedOfMisleading = readSequentially (misleading);
    ASSERT_EQ ((int) expectedOfMisleading.size(), numRecords);

    for (auto [threads, file] : { std::pair { 4, &bytes }, { 2, &bytes }, { 8, &misleading }, { 3, &misleading } })
    {
        SCOPED_TRACE (threads);
        SCOPED_TRACE (file == &misleading ? "misleading names" : "plain names");
        juce::String date, email;
        std::vector<std::unique_ptr<ProductRecord>> records;
        auto& wanted = file == &misleading ? expectedOfMisleading : expected;
        ASSERT_TRUE (olvane::catalog::ReadCatalogFileInParallel (file->getData(), file->getSize(), date, email, records, threads));
        EXPECT_EQ (date, "2024-01-31T12:00:00Z");
        EXPECT_EQ (email, "user@example.com");
        ASSERT_EQ (records.size(), wanted.size());

        for (size_t i = 0; i < records.size(); ++i)
        {
            SCOPED_TRACE (i);
            // Records arrive as separately owned objects, so an unfilled slot would be null.
            // ASSERT stops before the next line dereferences it.
            ASSERT_NE (records[i], nullptr);
            expectSameCachedFields (*records[i], wanted[i]);
            // Compared separately because expectSameCachedFields leaves metaTags out, while the
            // records at index 17, 114 and so on do carry it.
            EXPECT_EQ (records[i]->metaTags, wanted[i].metaTags);
        }
    }

    // The odd records read as a value tree would give them.
    EXPECT_EQ (expected[5].ratings, 0.0f);
    EXPECT_TRUE (expected[5].name.isEmpty());
    EXPECT_EQ (expected[17].metaTags, "tags");
    EXPECT_EQ (expected[33].productID, "1033");
    EXPECT_EQ (expected[61].priceInUSCents, 250);
    EXPECT_EQ (expected[61].name, "17");
    EXPECT_EQ (expected[3000].download_size, (juce::int64) 3000 << 33);
}

TEST (CatalogCacheFormat, DamageAnywhereInTheFileFailsAParallelReadWhole)
{
    juce::TemporaryFile temp;
    auto good = mixedCatalogFile (3500, temp.getFile());
    auto* bytes = static_cast<const char*> (good.getData());

    // Where the text of a record's name starts: its property's size byte is three bytes before
    // (size byte, size, type 5).
    auto nameAt = [&] (int index)
    {
        const auto name = "Name " + juce::String (index);
        // Finds the first match, which is the right one although "Name 100" also begins "Name
        // 1000", because record 100 comes earlier in the file. Neither index used below is among
        // the odd records. The name is plain ASCII, so its length in characters is also its length
        // in bytes.
        auto* found = std::search (bytes, bytes + good.getSize(), name.toRawUTF8(), name.toRawUTF8() + name.length());
        EXPECT_NE (found, bytes + good.getSize());
        return (size_t) (found - bytes);
    };

    // Record 3100 of 3500 lies about 89 percent into the file and record 100 about 3 percent, so
    // damage is tried both near the end and near the start.
    const auto textAt = nameAt (3100), earlyTextAt = nameAt (100);

    auto damaged = [&] (size_t at, juce::uint8 value)
    {
        juce::MemoryBlock copy (good);
        copy[at] = (char) value;
        return copy;
    };

    // Each case owns a full copy, so a changed byte in one does not reach the others or the good
    // file. In the UTF-8 case the byte replaced is the "m" of "Name", and 0xff can never occur in
    // UTF-8.
    struct Case { const char* what; juce::MemoryBlock bytes; };
    const Case cases[] = {
        { "cut in the last third", juce::MemoryBlock (bytes, good.getSize() * 5 / 6) },
        { "a size field of five bytes", damaged (textAt - 3, 5) },
        { "a text that is not UTF-8", damaged (textAt + 2, 0xff) },
        { "a size field of five bytes in the first tenth", damaged (earlyTextAt - 3, 5) },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The date and email stand at the front of the file, ahead of the damage, so a reader
        // comes across them before it can know of the fault. Finding "kept" afterwards shows that
        // results are handed over only once the whole file has been read, and the empty list shows
        // the same for the records.
        juce::String date ("kept"), email ("kept");
        std::vector<std::unique_ptr<ProductRecord>> records;
        EXPECT_FALSE (olvane::catalog::ReadCatalogFile (c.bytes.getData(), c.bytes.getSize(), date, email, [] (ProductRecord&) {}));
        EXPECT_FALSE (olvane::catalog::ReadCatalogFileInParallel (c.bytes.getData(), c.bytes.getSize(), date, email, records, 4));
        EXPECT_TRUE (records.empty());
        EXPECT_EQ (date, "kept");
        EXPECT_EQ (email, "kept");
    }
}
