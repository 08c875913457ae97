// The catalog's folders and the saving of downloaded files: partial downloads, images, sounds,
// product files, the staged plug-in data file, the cache's deletion and start-up.
#include "catalog/Catalog.h"
#include "catalog/SafeFileName.h"
#include "catalog/ZipUnpacker.h"
#include "support/CapturingLogger.h"
#include "support/EventRecorder.h"
#include "support/PictureBytes.h"
#include "support/TemporarySystemRoot.h"

#include "StoreLinkDouble.h"
#include "support/TestZip.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using olvane::test::PictureBytes;

namespace
{
// Gives the text as UTF-8 without a terminating zero, so comparisons with file contents match byte
// for byte.
juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

// The same seed gives the same bytes, so a failure can be repeated. Random bytes hardly compress
// either, which keeps an archive made of them about as large as its content.
juce::MemoryBlock randomBytes (size_t size, juce::int64 seed)
{
    juce::MemoryBlock block (size);
    juce::Random (seed).fillBitsRandomly (block.getData(), block.getSize());
    return block;
}

/** Writes a text file, making its folder first. */
void writeText (const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (text));
}

// A missing file gives an empty block rather than an error, so a comparison with the expected
// bytes fails by itself.
juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

/** A stream that announces more bytes than it has: what a broken connection looks like to a copy. */
struct ShortStream : juce::MemoryInputStream
{
    using juce::MemoryInputStream::MemoryInputStream;
    // Only the announced length is wrong; reading still ends at the real end. A copy that compares
    // the two finds itself 1000 bytes short.
    juce::int64 getTotalLength() override { return juce::MemoryInputStream::getTotalLength() + 1000; }
};

// The builder takes ownership of the streams, and each stream holds its own copy of the bytes.
// Compression level 0 stores the entries as they are.
juce::MemoryBlock zipOf (std::initializer_list<std::pair<const char*, juce::MemoryBlock>> entries)
{
    juce::ZipFile::Builder builder;

    for (auto& [name, bytes] : entries)
        builder.addEntry (new juce::MemoryInputStream (bytes, true), 0, name, juce::Time::getCurrentTime());

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

// JPEG loses detail and is written again on saving, so the tests look at such a picture's width
// and first bytes and do not compare the whole file.
juce::MemoryBlock jpegBytes (int size)
{
    juce::Image picture (juce::Image::RGB, size, size, true);
    picture.clear (picture.getBounds(), juce::Colours::teal);
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat().writeImageToStream (picture, out);
    return out.getMemoryBlock();
}

// Gives each test a temporary root, a catalog whose cache and plug-in folders lie inside it, and a
// link double in the store's place. Tests call the catalog and then look at four traces: the
// files, the stored record, the log lines and the broadcast events. What the catalog asked of the
// store is read from the link.
class CatalogCache : public ::testing::Test
{
protected:
    CatalogCache()
    {
        cache = root.home().getChildFile ("Olvane/Cache");
        plugin = root.home().getChildFile ("Olvane/Plugin");
        catalog.SetCacheFolder (cache);
        catalog.SetPluginFolder (plugin);
        catalog.SetStoreLink (&link);
        catalog.addActionListener (&events);
    }

    ~CatalogCache() override
    {
        catalog.removeActionListener (&events);
    }

    // With addToCatalog false the record exists in the test alone, which is how the tests reach
    // the paths for a product the catalog does not hold.
    ProductRecord product (const juce::String& id, const juce::String& type, int build, bool addToCatalog = true)
    {
        ProductRecord record;
        record.productID = id;
        record.name = "Product " + id;
        record.productType = type;
        record.compatibleBuild = build;

        if (addToCatalog)
            catalog.AddOrUpdateProduct (record);

        return record;
    }

    // Reads the record back from the catalog. The copy a test passes to WriteProductFile() is not
    // where the new path and revision are checked.
    ProductRecord stored (const juce::String& id)
    {
        ProductRecord record;
        catalog.FindProduct (id, record);
        return record;
    }

    /** Delivers what the catalog broadcast so far. */
    juce::StringArray catalogEvents()
    {
        // The broadcaster posts its messages to the message queue, so they reach the recorder only
        // once the loop runs. The list holds what has come since the recorder was last cleared,
        // not just the latest events.
        olvane::test::EventRecorder::pump (20);
        return events.getMessages();
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // catalog goes while the link, the recorder, the log and the temporary folders still exist.
    olvane::test::TemporarySystemRoot root;
    olvane::test::CapturingLogger log;
    olvane::test::StoreLinkDouble link;
    olvane::test::EventRecorder events;
    juce::File cache, plugin;
    Catalog catalog;
};
} // namespace

TEST_F (CatalogCache, PartialDownloadsLieInTheProductsOwnFolder)
{
    auto record = product ("12", "software", 7);
    // The path is made of the product's ID and build: ID 12 and build 7 give
    // Downloads/12/12-7.unfinished, so a partial file of another build has another name. With
    // false, asking for the path leaves the disk alone.
    auto file = catalog.GetUnfinishedDownloadFile (record, false);
    EXPECT_EQ (file, cache.getChildFile ("Downloads/12/12-7.unfinished"));
    EXPECT_FALSE (file.getParentDirectory().exists());

    // Asked to, the folder is made; the file never is.
    catalog.GetUnfinishedDownloadFile (record, true);
    EXPECT_TRUE (file.getParentDirectory().isDirectory());
    EXPECT_FALSE (file.exists());

    // Appending copies exactly the bytes asked for; a stream that runs dry fails.
    juce::MemoryInputStream ten (bytesOf ("0123456789"), true);
    EXPECT_TRUE (catalog.AppendToUnfinishedDownloadFile (record, ten, 4));
    EXPECT_TRUE (catalog.AppendToUnfinishedDownloadFile (record, ten, 4));
    EXPECT_EQ (file.loadFileAsString(), "01234567");
    // Two calls took 8 of the 10 bytes. The third asks for 4 with 2 left, and that shortfall is an
    // error, not a shorter append.
    EXPECT_FALSE (catalog.AppendToUnfinishedDownloadFile (record, ten, 4));

    // Deleting takes the file and then the empty folder; without a file there is nothing to fail.
    EXPECT_TRUE (catalog.DeleteProductUnfinishedDownloadFile (record));
    EXPECT_TRUE (log.contains ("Catalog::DeleteProductUnfinishedDownloadFile() -> Deleted unfinished download file for Product 12"));
    EXPECT_FALSE (file.getParentDirectory().exists());
    EXPECT_TRUE (catalog.DeleteProductUnfinishedDownloadFile (record));

    // A folder that holds another file stays.
    auto other = cache.getChildFile ("Downloads/12/Setup.exe");
    // The folder is there again because create() makes missing parent folders. It now holds an
    // installer and no partial file.
    ASSERT_TRUE (other.create().wasOk());
    EXPECT_TRUE (catalog.DeleteProductUnfinishedDownloadFile (record));
    EXPECT_TRUE (other.exists());
}

TEST_F (CatalogCache, IdsThatCannotNameAFileGetNoPath)
{
    // The IDs cover an empty name, ways out of the folder, a separator, a blank and a dot. An ID
    // becomes a folder name and a file name, so it is checked before a path is built from it.
    for (auto* id : { "", "..", "../12", "12/13", "a b", "x.y" })
    {
        SCOPED_TRACE (id);
        auto record = product (id, "software", 1, false);
        // A default juce::File has an empty path and so names nothing on the disk.
        EXPECT_EQ (catalog.GetDownloadsFolder (id), juce::File());
        EXPECT_EQ (catalog.GetUnfinishedDownloadFile (record, true), juce::File());

        juce::MemoryInputStream png (bytesOf ("\x89PNG...."), true);
        EXPECT_FALSE (catalog.SaveImage (id, png));
        EXPECT_FALSE (catalog.SaveSoundData (id, "abc", 3));
    }

    // GetUnfinishedDownloadFile() was told to make the folder each time, and still not even the
    // Downloads folder came into being.
    EXPECT_FALSE (cache.getChildFile ("Downloads").exists());
    EXPECT_FALSE (root.home().getChildFile ("Olvane/12").exists());
}

TEST (SafeFileName, KeepsTheLastComponentOfAServersName)
{
    // Both kinds of slash separate components, whichever system the server runs on. Blanks around
    // the name go, blanks inside it stay, and a name with nothing usable in its last component
    // gives an empty string, which leaves the choice of a name to the caller.
    struct Case { const char* given; const char* expected; };
    const Case cases[] = {
        { "Setup.exe", "Setup.exe" }, { "../../x", "x" }, { "..\\..\\y.exe", "y.exe" }, { "/etc/passwd", "passwd" },
        { " Spaced Name.pkg ", "Spaced Name.pkg" }, { "", "" }, { ".", "" }, { "..", "" }, { "a/..", "" },
        { "dir/", "" }, { "bad\nname", "" },
    };

    for (auto& c : cases)
        EXPECT_EQ (olvane::catalog::SafeFileName (c.given), juce::String (c.expected)) << c.given;
}

TEST_F (CatalogCache, ImagesAreStoredByContentUnderTheirPngName)
{
    auto png = PictureBytes::png (8, 5);
    auto gif = PictureBytes::gif();
    auto jpeg = jpegBytes (6);

    EXPECT_TRUE (catalog.SaveImageData ("1", png.getData(), png.getSize()));
    EXPECT_TRUE (catalog.SaveImageData ("2", gif.getData(), gif.getSize()));
    EXPECT_TRUE (catalog.SaveImageData ("3", jpeg.getData(), jpeg.getSize()));

    auto images = cache.getChildFile ("Images");
    // A PNG and a GIF are kept byte for byte. The GIF lies under a .png name as well, so readers
    // must go by the content and not by the extension.
    EXPECT_EQ (contentOf (images.getChildFile ("1.png")), png);
    EXPECT_EQ (contentOf (images.getChildFile ("2.png")), gif);

    // The JPEG is written again as a JPEG, whatever the name says, and loads by its content.
    auto reencoded = contentOf (images.getChildFile ("3.png"));
    // An assertion that ends the test, because the next lines index into the block and would read
    // past the end of an empty one.
    ASSERT_GE (reencoded.getSize(), 3u);
    // The bytes ff d8 open each JPEG file, which shows that the picture was not converted to PNG
    // to suit its name.
    EXPECT_EQ ((juce::uint8) reencoded[0], 0xff);
    EXPECT_EQ ((juce::uint8) reencoded[1], 0xd8);
    juce::Image loaded;
    EXPECT_TRUE (catalog.GetProductImage ("3", loaded, false, false));
    EXPECT_EQ (loaded.getWidth(), 6);
    EXPECT_TRUE (catalog.GetProductImage ("1", loaded, false, false));
    EXPECT_EQ (loaded.getWidth(), 8);

    // Anything else, a truncated JPEG included, leaves no file behind, not even the old one.
    auto webp = bytesOf ("RIFF....WEBPVP8 ");
    EXPECT_FALSE (catalog.SaveImageData ("1", webp.getData(), webp.getSize()));
    EXPECT_FALSE (images.getChildFile ("1.png").exists());
    // The first ten bytes of the JPEG still look like one at the start, so the type alone is not
    // enough to have a picture stored.
    EXPECT_FALSE (catalog.SaveImageData ("4", jpeg.getData(), 10));
    EXPECT_FALSE (catalog.SaveImageData ("5", nullptr, 0));
    EXPECT_FALSE (images.getChildFile ("4.png").exists());
    EXPECT_FALSE (images.getChildFile ("5.png").exists());
    // What is left is 2.png and 3.png: the refused WebP took the earlier 1.png with it, and IDs 4
    // and 5 got no file.
    EXPECT_EQ (images.getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST_F (CatalogCache, LookingUpAnImage)
{
    // The third argument of GetProductImage() allows a request to the store when the picture
    // cannot be shown; the fourth asks only whether the file is there, without loading it.
    juce::Image image;
    EXPECT_FALSE (catalog.GetProductImage ("", image, true, false));

    // Missing: asked for when wanted. An empty file does not load: it is deleted and asked for again.
    EXPECT_FALSE (catalog.GetProductImage ("9", image, true, false));
    auto broken = cache.getChildFile ("Images/10.png");
    ASSERT_TRUE (broken.create().wasOk());
    EXPECT_TRUE (catalog.GetProductImage ("10", image, false, true));   // testing only: it is there
    EXPECT_FALSE (catalog.GetProductImage ("10", image, true, false));
    EXPECT_FALSE (broken.exists());
    // The empty ID led to no request. "image 10" stands here once: the call that only tested for
    // the file did not ask for it, and the call that failed to load it did.
    EXPECT_EQ (link.GetRequests(), juce::StringArray ({ "image 9", "image 10" }));
}

namespace
{
/** Runs a step in a child process, so a crash fails the test instead of ending the suite: the
    step's exit code, or -1 when the child did not exit by itself. */
int exitCodeInChild (const std::function<int()>& step)
{
    // The child works on a copy of the memory but on the same disk. Files it writes or deletes are
    // seen by the parent; changes to the catalog, the log or the link are not, so a step must
    // report those through its exit code.
    auto pid = ::fork();

    // _exit() ends the child at once, without exit handlers and without returning into the test,
    // which would otherwise go on in two processes.
    if (pid == 0)
        ::_exit (step());

    int status = 0;
    EXPECT_EQ (::waitpid (pid, &status, 0), pid);
    // WEXITSTATUS has a meaning only after a normal exit. A child ended by a signal, as in a
    // crash, gives -1, which no step returns.
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
} // namespace

TEST_F (CatalogCache, DamagedPicturesAreNeitherStoredNorShownAndACachedOneIsFetchedAgain)
{
    struct Case { const char* name; juce::MemoryBlock data; };
    const Case cases[] = {
        { "truncated", PictureBytes::truncatedPng() },
        { "signature only", PictureBytes::signatureOnlyPng() },
        { "one IDAT byte flipped", PictureBytes::pngWithFlippedDataByte() },
    };

    auto images = cache.getChildFile ("Images");
    ASSERT_TRUE (images.createDirectory());

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The same name serves the three cases, because each case ends with the file deleted.
        auto stored = images.getChildFile ("7.png");

        // From the store: refused, nothing kept.
        EXPECT_EQ (exitCodeInChild ([&] { return catalog.SaveImageData ("7", c.data.getData(), c.data.getSize()) ? 1 : 0; }), 0);
        EXPECT_FALSE (stored.exists());

        // Left in the cache by an earlier version: not shown, deleted, and asked for again.
        ASSERT_TRUE (stored.replaceWithData (c.data.getData(), c.data.getSize()));
        // Bit 0 of the exit code says that a picture was shown, bit 1 that it was asked for again;
        // the 2 expected here means not shown and asked for. The link is read inside the child,
        // since the parent's copy does not see the request.
        EXPECT_EQ (exitCodeInChild ([&]
        {
            juce::Image image;
            auto shown = catalog.GetProductImage ("7", image, true, false) || image.isValid();
            return (shown ? 1 : 0) | (link.GetRequests().contains ("image 7") ? 2 : 0);
        }), 2);
        // The deletion happened in the child, but the disk is shared, so the parent can check it
        // here.
        EXPECT_FALSE (stored.exists());
    }
}

TEST_F (CatalogCache, AHugePictureIsRefusedFromItsHeaderWithALogLine)
{
    // One zero byte of row data is all there is for a picture of 12000 x 12000, so the size in the
    // log line can come only from the header and not from decoded rows.
    juce::MemoryBlock rows (1, true);
    auto huge = PictureBytes::greyPng (12000, 12000, 0, rows);
    EXPECT_FALSE (catalog.SaveImageData ("8", huge.getData(), huge.getSize()));
    EXPECT_FALSE (cache.getChildFile ("Images/8.png").exists());
    EXPECT_TRUE (log.containsSubstring ("refusing image \"8\": 12000 x 12000 pixels exceed the 2048 x 2048 bound of the banner and close-up"));

    // A banner-sized picture is kept for the banner; a tile does not decode it, and keeps it.
    auto wide = PictureBytes::png (1200, 300);
    // 1200 pixels lie between two bounds: under the 2048 for storing, over the 1024 for a tile.
    // The same file is therefore accepted here, refused for the tile and shown again without the
    // tile's bound.
    ASSERT_TRUE (catalog.SaveImageData ("9", wide.getData(), wide.getSize()));
    juce::Image image;
    EXPECT_FALSE (catalog.GetProductImage ("9", image, true, false, olvane::services::PictureBound::tile));
    EXPECT_FALSE (image.isValid());
    EXPECT_TRUE (log.containsSubstring ("not showing image \"9\": 1200 x 300 pixels exceed the 1024 x 1024 bound of the product tile"));
    EXPECT_TRUE (catalog.GetProductImage ("9", image, true, false));
    EXPECT_EQ (image.getWidth(), 1200);
    // Too large for a tile is not the same as damaged. The file stays and is not asked for again,
    // although the tile's call allowed a request.
    EXPECT_TRUE (link.GetRequests().isEmpty());
}

TEST_F (CatalogCache, SoundsAreStoredWholeOrNotAtAll)
{
    auto sound = randomBytes (50000, 4);
    EXPECT_TRUE (catalog.SaveSoundData ("8101", sound.getData(), sound.getSize()));
    EXPECT_EQ (contentOf (cache.getChildFile ("Sounds/8101.mp3")), sound);

    // The stream holds all 50000 bytes but announces 51000, so the copy ends early. No shortened
    // 8102.mp3 may stay behind, because it would look like a finished sound.
    ShortStream cut (sound, false);
    EXPECT_FALSE (catalog.SaveSound ("8102", cut));
    EXPECT_FALSE (catalog.SaveSoundData ("8103", nullptr, 0));
    EXPECT_FALSE (cache.getChildFile ("Sounds/8102.mp3").exists());
    EXPECT_FALSE (cache.getChildFile ("Sounds/8103.mp3").exists());
}

TEST_F (CatalogCache, AProductTheCatalogDoesNotHoldIsNotWritten)
{
    // The last argument keeps the record out of the catalog; WriteProductFile() gets a well-formed
    // record and still has to refuse it.
    auto record = product ("77", "software", 3, false);
    juce::MemoryInputStream in (bytesOf ("installer"), true);
    EXPECT_FALSE (catalog.WriteProductFile (record, in, false, "Setup.exe"));
    // The refusal leaves no trace: neither the catalog file nor a download folder is made for the
    // unknown product.
    EXPECT_FALSE (cache.getChildFile ("Catalog.db").exists());
    EXPECT_FALSE (cache.getChildFile ("Downloads/77").exists());
}

TEST_F (CatalogCache, AnInstallerReplacesTheProductsFolderUnderTheServersName)
{
    auto record = product ("6649", "software", 24);
    auto installer = randomBytes (70000, 1);
    auto folder = cache.getChildFile ("Downloads/6649");
    // Lets the test tell replacing the folder from adding to it: this file must be gone after the
    // save.
    ASSERT_TRUE (folder.getChildFile ("old-file").create().wasOk());

    juce::MemoryInputStream in (installer, false);
    // Joined to Downloads/6649 as it stands, this name would lead to Setup.exe in the cache folder
    // itself. Only its last component is used, and the check on the cache folder below proves it.
    ASSERT_TRUE (catalog.WriteProductFile (record, in, false, "../../Setup.exe"));

    auto saved = folder.getChildFile ("Setup.exe");
    EXPECT_EQ (contentOf (saved), installer);
    EXPECT_FALSE (folder.getChildFile ("old-file").exists());
    EXPECT_FALSE (cache.getChildFile ("Setup.exe").exists());
    EXPECT_TRUE (log.contains ("Wrote product file to " + saved.getFullPathName()));
    EXPECT_EQ (stored ("6649").filePath, saved.getFullPathName());
    // The revision of the stored record becomes the build that was downloaded, here
    // compatibleBuild 24.
    EXPECT_EQ (stored ("6649").revisionNumber, 24);
    EXPECT_TRUE (cache.getChildFile ("Catalog.db").existsAsFile());
    EXPECT_TRUE (catalogEvents().contains ("installer_downloaded"));

    // Without a usable name the product's ID names the file.
    juce::MemoryInputStream again (installer, false);
    // Nothing is left of ".." as a file name, so the file is called 6649 like its folder. The
    // earlier Setup.exe goes with the replaced folder.
    ASSERT_TRUE (catalog.WriteProductFile (record, again, false, ".."));
    EXPECT_EQ (contentOf (folder.getChildFile ("6649")), installer);

    // A copy that breaks off keeps what was there, and the record too.
    ShortStream cut (bytesOf ("a broken installer"), true);
    EXPECT_FALSE (catalog.WriteProductFile (record, cut, false, "Broken.exe"));
    EXPECT_TRUE (log.contains ("Failed to write product to : " + folder.getChildFile ("Broken.exe").getFullPathName()));
    EXPECT_EQ (contentOf (folder.getChildFile ("6649")), installer);
    EXPECT_FALSE (folder.getChildFile ("Broken.exe").exists());
    // The path still names the file from the save before. The record changes after the new file is
    // in place, so a failed copy cannot leave it pointing at a file that does not exist.
    EXPECT_EQ (stored ("6649").filePath, folder.getChildFile ("6649").getFullPathName());
}

TEST_F (CatalogCache, AZippedProductIsUnpackedIntoItsFolder)
{
    auto record = product ("2002", "bundles", 1);
    auto zip = zipOf ({ { "Readme.txt", bytesOf ("read me") }, { "Sub/Data.bin", randomBytes (1000, 2) } });

    juce::MemoryInputStream in (zip, false);
    // The server's name plays no part for an archive: the entries bring their own names, and no
    // ignored.zip appears.
    ASSERT_TRUE (catalog.WriteProductFile (record, in, true, "ignored.zip"));

    auto folder = cache.getChildFile ("Downloads/2002");
    EXPECT_EQ (folder.getChildFile ("Readme.txt").loadFileAsString(), "read me");
    EXPECT_EQ (folder.getChildFile ("Sub/Data.bin").getSize(), 1000);
    // For an unpacked product the record names the folder, where an installer's record names the
    // file.
    EXPECT_EQ (stored ("2002").filePath, folder.getFullPathName());

    // Bytes that are no archive fail and leave the folder as it was.
    juce::MemoryInputStream junk (bytesOf ("not a zip at all"), true);
    EXPECT_FALSE (catalog.WriteProductFile (record, junk, true, {}));
    EXPECT_TRUE (log.contains ("Failed to unzip product to : " + folder.getFullPathName()));
    EXPECT_EQ (folder.getChildFile ("Readme.txt").loadFileAsString(), "read me");
    // A failed unpacking must also clear away the folder named after the product with ".saving",
    // or it would stay beside the real one.
    EXPECT_FALSE (cache.getChildFile ("Downloads/2002.saving").exists());
}

TEST_F (CatalogCache, APresetPackIsNotStoredWithoutAPresetDatabase)
{
    // The product manager has no preset database: the pack is neither unpacked nor recorded.
    auto record = product ("2001", "presets", 3);
    juce::MemoryInputStream in (zipOf ({ { "Rooms/Hall.preset", bytesOf ("hall") } }), true);

    EXPECT_FALSE (catalog.WriteProductFile (record, in, true, "Pack.zip"));
    EXPECT_TRUE (log.contains ("Catalog::WriteProductFile() - no preset database to import Product 2001 into"));
    // An empty path and revision 0 are the state before any download, so the pack does not count
    // as installed.
    EXPECT_TRUE (stored ("2001").filePath.isEmpty());
    EXPECT_EQ (stored ("2001").revisionNumber, 0);
    EXPECT_FALSE (cache.getChildFile ("Downloads/2001").exists());
    // Here the catalog file exists after the failed save, unlike for a product the catalog does
    // not hold. Tests that compare the disk before and after a failure have to allow for that.
    EXPECT_TRUE (cache.getChildFile ("Catalog.db").existsAsFile());
}

TEST_F (CatalogCache, APluginBecomesTheDataFileOrItsStagedUpdate)
{
    CatalogSettings settings;
    // Names the product whose stored revision decides where a plug-in download goes: straight to
    // the data file while there is none, beside it as an update once a build is in use.
    settings.pluginProductID = "5";
    catalog.SetSettings (settings);

    auto first = randomBytes (40000, 5);
    auto record = product ("5", "plugins", 3);
    juce::MemoryInputStream in (first, false);
    // The stored revision is still 0, so no build is in use and the download becomes the data file
    // at once.
    ASSERT_TRUE (catalog.WriteProductFile (record, in, false, {}));

    auto dataFile = plugin.getChildFile ("plugindatafile");
    EXPECT_EQ (contentOf (dataFile), first);
    EXPECT_EQ (stored ("5").filePath, dataFile.getFullPathName());
    EXPECT_EQ (stored ("5").revisionNumber, 3);
    EXPECT_TRUE (catalogEvents().contains ("plugin_downloaded"));

    // With a build in use, the next one waits beside it; the record already names the data file.
    events.clear();
    auto second = randomBytes (30000, 6);
    auto newer = stored ("5");
    // The record read back has revision 3, and build 4 is the newer one. That difference is what
    // makes the next save a staged update.
    newer.compatibleBuild = 4;
    juce::MemoryInputStream in2 (second, false);
    ASSERT_TRUE (catalog.WriteProductFile (newer, in2, false, {}));

    auto staged = plugin.getChildFile ("plugindatafile_update");
    EXPECT_EQ (contentOf (staged), second);
    EXPECT_EQ (contentOf (dataFile), first);
    // The record runs ahead of the disk here: it says revision 4 while the data file still holds
    // build 3. The two agree again after ApplyPluginDataFileUpdate().
    EXPECT_EQ (stored ("5").revisionNumber, 4);
    EXPECT_EQ (stored ("5").filePath, dataFile.getFullPathName());
    EXPECT_TRUE (catalogEvents().contains ("plugin_updated"));

    // The next start moves it in.
    catalog.ApplyPluginDataFileUpdate();
    EXPECT_TRUE (log.contains ("Update found - initiating plugin replacement."));
    EXPECT_TRUE (log.contains ("Updated plugin successfully replaced!"));
    EXPECT_EQ (contentOf (dataFile), second);
    EXPECT_FALSE (staged.exists());

    // An empty update is dropped and the data file kept.
    ASSERT_TRUE (staged.create().wasOk());
    catalog.ApplyPluginDataFileUpdate();
    EXPECT_TRUE (log.contains ("Found update file of 0 kb.  Deleting and aborting the update."));
    EXPECT_FALSE (staged.exists());
    // The data file must still hold the second build: moving the empty file in would have
    // destroyed the working plug-in.
    EXPECT_EQ (contentOf (dataFile), second);
}

TEST_F (CatalogCache, AFailedPluginWriteKeepsTheDataFile)
{
    // The product manager's plug-in item "0" is never in the catalog: every plug-in download goes
    // straight to the data file.
    auto record = product ("5", "plugins", 3);
    auto dataFile = plugin.getChildFile ("plugindatafile");
    // Makes the plug-in folder and an empty file, which the next line fills. The save has to keep
    // exactly this text through the failures below.
    ASSERT_TRUE (dataFile.create().wasOk());
    writeText (dataFile, "the working plug-in");

    ShortStream cut (bytesOf ("half a plug-in"), true);
    EXPECT_FALSE (catalog.WriteProductFile (record, cut, false, {}));
    EXPECT_TRUE (log.contains ("Failed to write module to : " + dataFile.getFullPathName()));
    EXPECT_EQ (dataFile.loadFileAsString(), "the working plug-in");
    // The revision stays 0 after the failure, so the record does not claim a build that was not
    // stored.
    EXPECT_EQ (stored ("5").revisionNumber, 0);

    // An archive must hold exactly one file.
    juce::MemoryInputStream two (zipOf ({ { "a", bytesOf ("a") }, { "b", bytesOf ("b") } }), true);
    EXPECT_FALSE (catalog.WriteProductFile (record, two, true, {}));
    EXPECT_TRUE (log.contains ("Bad zip file for product Product 5"));
    EXPECT_EQ (dataFile.loadFileAsString(), "the working plug-in");

    // The entry's name does not matter, since its bytes land in plugindatafile. The same record
    // succeeds here after two failures, so a failed save does not block the next one.
    auto module = randomBytes (5000, 7);
    juce::MemoryInputStream one (zipOf ({ { "module.bin", module } }), true);
    ASSERT_TRUE (catalog.WriteProductFile (record, one, true, {}));
    EXPECT_EQ (contentOf (dataFile), module);
    EXPECT_TRUE (catalogEvents().contains ("plugin_downloaded"));
}

TEST_F (CatalogCache, SavingFromThePartialDownloadDeletesItOnceStored)
{
    auto record = product ("5", "plugins", 3);
    // Nothing has been downloaded yet. A partial file that is missing or empty is refused before
    // any product file is touched.
    EXPECT_FALSE (catalog.SaveProductFromDownloadFile (record, false, {}));
    EXPECT_TRUE (log.containsSubstring ("Catalog::SaveProductFromDownloadFile: Does not exist or is 0 KB "));

    auto module = randomBytes (20000, 8);
    juce::MemoryInputStream in (module, false);
    ASSERT_TRUE (catalog.AppendToUnfinishedDownloadFile (record, in, (juce::int64) module.getSize()));
    ASSERT_TRUE (catalog.SaveProductFromDownloadFile (record, false, {}));
    EXPECT_EQ (contentOf (plugin.getChildFile ("plugindatafile")), module);
    EXPECT_FALSE (catalog.GetUnfinishedDownloadFile (record, false).exists());
    // The module went to the plug-in folder, so nothing else lies in Downloads/5, and the folder
    // goes together with the partial file.
    EXPECT_FALSE (cache.getChildFile ("Downloads/5").exists());

    // An installer's partial file becomes the saved file in the same folder.
    auto installer = product ("6649", "software", 24);
    juce::MemoryInputStream in2 (module, false);
    ASSERT_TRUE (catalog.AppendToUnfinishedDownloadFile (installer, in2, (juce::int64) module.getSize()));
    ASSERT_TRUE (catalog.SaveProductFromDownloadFile (installer, false, "Setup.exe"));
    // Exactly one file means that 6649-24.unfinished is gone. Both names share this folder, so
    // saving must not lose the source while it replaces the folder's content.
    EXPECT_EQ (cache.getChildFile ("Downloads/6649").getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_EQ (contentOf (cache.getChildFile ("Downloads/6649/Setup.exe")), module);
}

TEST_F (CatalogCache, DeletingTheCacheKeepsTheRecords)
{
    product ("12", "software", 7);
    auto tinyPng = PictureBytes::png (2, 2);
    ASSERT_TRUE (catalog.SaveImageData ("3", tinyPng.getData(), tinyPng.getSize()));
    // Puts the records on the disk first, so that the checks below show the catalog file being
    // kept and not written later.
    ASSERT_TRUE (catalog.Write());

    catalog.DeleteCache();
    EXPECT_TRUE (log.contains ("Catalog::DeleteCache()"));
    EXPECT_FALSE (cache.getChildFile ("Images").exists());
    EXPECT_TRUE (cache.getChildFile ("Catalog.db").existsAsFile());
    // With the pictures gone the catalog no longer counts as complete, and its update date is
    // empty, although the records are still there.
    EXPECT_TRUE (catalog.GetCatalogUpdateDate().isEmpty());
    EXPECT_FALSE (catalog.IsCatalogComplete());

    ProductRecord found;
    // FindProduct() returns the record's index, so 0 is a hit and a negative number means not
    // found.
    EXPECT_GE (catalog.FindProduct ("12", found), 0);

    // A second catalog reads the file from the disk, which proves the record is in the file and
    // not just in the first catalog's memory.
    Catalog reader;
    reader.SetCacheFolder (cache);
    reader.ReadCatalog();
    EXPECT_EQ (reader.GetNumProducts(), 1);
}

TEST_F (CatalogCache, TheProductNameChoosesTheFoldersAndStartUpPreparesThem)
{
    // This replaces the folders that the fixture set: cache, plug-in and settings folders now
    // follow from the product name, below the application data folder.
    catalog.SetProductName ("Olvane");
    auto data = root.applicationData().getChildFile ("VaskelAudio/Olvane");
    EXPECT_EQ (catalog.GetCacheFolder(), data.getChildFile ("Cache"));
    EXPECT_EQ (catalog.GetPluginFolder(), data.getChildFile ("Plugin"));
    EXPECT_EQ (catalog.GetSettingsFolder(), data.getChildFile ("Settings"));
    EXPECT_EQ (catalog.GetDownloadsFolder ("12"), data.getChildFile ("Cache/Downloads/12"));
    // The user's data folder is the user's alone: what the catalog makes there too.
    for (auto* folder : { "Cache", "Cache/Images", "Cache/Sounds", "Plugin" })
    {
        // Asks the system directly, because the test needs the permission bits and not just
        // whether the folder exists.
        struct stat info {};
        ASSERT_EQ (::stat (data.getChildFile (folder).getFullPathName().toRawUTF8(), &info), 0) << folder;
        EXPECT_TRUE (S_ISDIR (info.st_mode)) << folder;
        // The mask drops the file type from the mode and leaves the permissions: 0700 lets the
        // owner read, write and enter, and gives the group and others nothing.
        EXPECT_EQ (info.st_mode & 0777, 0700u) << folder;
    }

    // A name that leads out of its parent folder is refused, and the catalog keeps the name it
    // had, so the folders stay usable.
    catalog.SetProductName ("../Elsewhere");
    EXPECT_EQ (catalog.GetProductFolderName(), "Olvane");
    EXPECT_FALSE (root.applicationData().getChildFile ("VaskelAudio/Elsewhere").exists());

    // Start-up moves a waiting plug-in update into place before the catalog is read.
    data.getChildFile ("Plugin/plugindatafile_update").replaceWithText ("new build");
    // No earlier data file exists, so the update is moved into an empty place and not over an old
    // build.
    catalog.Initialise();
    EXPECT_EQ (data.getChildFile ("Plugin/plugindatafile").loadFileAsString(), "new build");
    EXPECT_TRUE (catalogEvents().contains ("catalog_read_from_disk"));
}

TEST (CatalogStartUp, TheCatalogFileIsWrittenOnDestructionWhenTheSharedClientWasHeld)
{
    olvane::test::TemporarySystemRoot root;

    // The program holds the client through the main component, the products manager and every
    // product: the count must not decide. A link that is no shared client (0 users) never writes.
    for (auto users : { 0, 1, 2, 7 })
    {
        SCOPED_TRACE (users);
        // Each user count gets a folder of its own; a catalog file written in one round would
        // otherwise still be there in the next.
        auto cache = root.home().getChildFile ("Cache" + juce::String (users));

        struct CountingLink : olvane::test::StoreLinkDouble
        {
            int GetClientUserCount() override { return count; }
            int count = 0;
        } link;

        link.count = users;

        {
            // The inner block ends the catalog before the check, since its destructor is what
            // writes the file. The link is declared outside it and so outlives the catalog.
            Catalog catalog;
            catalog.SetCacheFolder (cache);
            catalog.SetStoreLink (&link);
            catalog.Initialise();

            ProductRecord record;
            record.productID = "12";
            catalog.AddOrUpdateProduct (record);
            // Lets the messages of the start-up and the added product arrive while the catalog
            // still exists.
            olvane::test::EventRecorder::pump (20);
        }

        // 0 users must give no file; 1, 2 and 7 must all give one. The larger counts would fail if
        // the catalog wrote only as the client's last holder.
        EXPECT_EQ (cache.getChildFile ("Catalog.db").existsAsFile(), users > 0);
    }
}

//==============================================================================
namespace
{
// One archive with the description that SCOPED_TRACE puts into a failure message.
struct HostileArchive
{
    const char* what;
    juce::MemoryBlock bytes;
};

/** Archives of one entry each that must never be unpacked; outside is a file beside the cache. */
std::vector<HostileArchive> hostileArchives (const juce::File& outside)
{
    using olvane::test::TestZip;
    auto module = randomBytes (200277, 11);
    auto small = randomBytes (5000, 12);

    TestZip::Entry longer { "module.bin", module, true };
    // The directory promises 200000 bytes and the entry holds 200277. An unpacker that stops at
    // the promised size would store a cut file without noticing the last 277 bytes.
    longer.declaredSize = 200000;

    TestZip::Entry shorter { "module.bin", small, true };
    // The opposite case: 6000 bytes are promised and the data ends after 5000.
    shorter.declaredSize = 6000;

    TestZip::Entry badChecksum { "module.bin", small };
    // The size is right and the data is whole, so nothing but comparing the checksum can reveal
    // this one.
    badChecksum.declaredCrc = 12345;

    auto brokenStream = TestZip().add ("module.bin", bytesOf (juce::String::repeatedString ("module ", 2000)), true).bytes();
    // A zip entry starts with a 30-byte local header and its name, here the 10 characters of
    // "module.bin". Five bytes further, at offset 45, lies compressed data, and flipping bits
    // there damages the stream while the headers stay valid.
    static_cast<char*> (brokenStream.getData())[30 + 10 + 5] ^= 0x55;

    TestZip::Entry link { "module.bin", bytesOf (outside.getFullPathName()) };
    // Octal 0120000 marks a symbolic link and 0777 is its permissions. A link's content is the
    // path it points to, so unpacking it as a link would lead to the file outside.
    link.unixMode = 0120777;

    // A sound archive to cut: the record that ends a zip file takes 22 bytes here, so losing the
    // last 30 removes it whole, together with the end of the directory.
    auto good = TestZip().add ("module.bin", small).bytes();

    // The names that climb out use slashes, backslashes, a home folder and an absolute path, so
    // each form has to be caught. The last case holds 16 MiB of zeros, which deflate to a tiny
    // part of that.
    return {
        { "an entry longer than its directory says", TestZip().add (longer).bytes() },
        { "an entry shorter than its directory says", TestZip().add (shorter).bytes() },
        { "a wrong checksum", TestZip().add (badChecksum).bytes() },
        { "a broken deflate stream", brokenStream },
        { "an archive cut short", juce::MemoryBlock (good.getData(), good.getSize() - 30) },
        { "a symbolic link", TestZip().add (link).bytes() },
        { "a name that climbs out", TestZip().add ("../../outside.txt", small).bytes() },
        { "a name that climbs out with backslashes", TestZip().add ("..\\..\\outside.txt", small).bytes() },
        { "a name that starts at the home folder", TestZip().add ("~/outside.txt", small).bytes() },
        { "an absolute name", TestZip().add (outside.getSiblingFile ("absolute.txt").getFullPathName(), small).bytes() },
        { "a bomb", TestZip().add ("module.bin", juce::MemoryBlock (16 * 1024 * 1024, true), true).bytes() },
    };
}

/** Every file and folder below a folder, links not followed; files with their size and time
    (a folder's time changes whenever a file comes or goes in it). */
std::map<juce::String, std::pair<juce::int64, juce::int64>> snapshotOf (const juce::File& folder)
{
    // Maps each path to its size and time. A folder gets -1 and 0 in their place, so that its
    // changing time does not count, but its coming or going still does.
    std::map<juce::String, std::pair<juce::int64, juce::int64>> state;

    // Catalog.db is left out, because a save that fails may still write it. Links are not
    // followed, so an unpacked link shows up as itself.
    for (auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        if (file.getFileName() != "Catalog.db")
            state[file.getFullPathName()] = file.isDirectory() ? std::pair<juce::int64, juce::int64> { -1, 0 }
                                                               : std::pair { file.getSize(), file.getLastModificationTime().toMilliseconds() };

    return state;
}
} // namespace

TEST_F (CatalogCache, HostileArchivesFailTheSaveAndTouchNothing)
{
    CatalogSettings settings;
    // With the plug-in's product named, the module goes through the same choice between data file
    // and staged update as in normal use.
    settings.pluginProductID = "5";
    catalog.SetSettings (settings);

    auto bundle = product ("2002", "bundles", 2);
    auto module = product ("5", "plugins", 3);
    auto folder = cache.getChildFile ("Downloads/2002");
    auto dataFile = plugin.getChildFile ("plugindatafile");
    auto outside = root.makeFile ("outside/secret.txt", "not the store's");
    writeText (folder.getChildFile ("Readme.txt"), "the earlier download");
    writeText (dataFile, "the working plug-in");
    // A time well in the past makes a rewrite visible, even one with the same bytes, because the
    // new time would differ. Months count from 0, so this is the first of January.
    ASSERT_TRUE (outside.setLastModificationTime (juce::Time (2020, 0, 1, 0, 0)));
    // Taken after all files are in place and before the first archive. It covers the whole
    // temporary root, so a file that escapes beside the cache shows up too.
    auto before = snapshotOf (root.root());

    for (auto& archive : hostileArchives (outside))
    {
        SCOPED_TRACE (archive.what);

        // The two records take different ways through the same archive: a bundle is unpacked into
        // its folder, while a plug-in needs a single entry for its data file.
        for (auto* record : { &bundle, &module })
        {
            SCOPED_TRACE (record->productType);
            // A new stream for each attempt, since the one before has been read.
            juce::MemoryInputStream in (archive.bytes, false);
            EXPECT_FALSE (catalog.WriteProductFile (*record, in, true, {}));
            // Compared after each attempt and not once at the end, so a failure names the archive
            // and the product type that left something behind.
            EXPECT_EQ (snapshotOf (root.root()), before);
        }

        EXPECT_EQ (stored ("2002").revisionNumber, 0);
        EXPECT_EQ (stored ("5").revisionNumber, 0);
        EXPECT_TRUE (log.containsSubstring ("Catalog: refused archive: "));
    }

    EXPECT_EQ (folder.getChildFile ("Readme.txt").loadFileAsString(), "the earlier download");
    EXPECT_EQ (dataFile.loadFileAsString(), "the working plug-in");
    EXPECT_EQ (outside.loadFileAsString(), "not the store's");
    EXPECT_FALSE (catalogEvents().contains ("plugin_downloaded"));
}

TEST (ZipUnpacker, NamesLinksAndLimits)
{
    using olvane::catalog::ZipUnpacker;
    using olvane::test::TestZip;
    olvane::test::TemporarySystemRoot root;

    // A folder entry, a nested file, "." pieces and doubled separators unpack below the target.
    auto readme = bytesOf ("read me");
    auto data = randomBytes (3000, 3);
    // The three names should become Docs, Docs/Readme.txt and Sub/Deep/Data.bin: the "." piece and
    // the doubled slash vanish, and the backslash separates folders.
    auto archive = TestZip().add ("Docs/", {}).add ("Docs/./Readme.txt", readme, true).add ("Sub//Deep\\Data.bin", data).bytes();
    juce::MemoryInputStream in (archive, false);
    ZipUnpacker zip (in);
    // Open() comes first: it reads the directory and checks names and limits, so a refused archive
    // fails before anything is written.
    ASSERT_TRUE (zip.Open().wasOk());
    auto target = root.root().getChildFile ("target");
    ASSERT_TRUE (zip.UnpackAll (target).wasOk());
    EXPECT_EQ (target.getChildFile ("Docs/Readme.txt").loadFileAsString(), "read me");
    EXPECT_EQ (contentOf (target.getChildFile ("Sub/Deep/Data.bin")), data);

    // The caps: a fixed total, and a ratio to the archive's own size.
    auto total = [&] (const juce::MemoryBlock& bytes, ZipUnpacker::Limits limits)
    {
        // Nothing is unpacked here. An empty message means that the archive was accepted from its
        // directory alone.
        juce::MemoryInputStream stream (bytes, false);
        ZipUnpacker unpacker (stream, limits);
        return unpacker.Open().getErrorMessage();
    };

    ZipUnpacker::Limits small;
    // The entry unpacks to 3000 bytes: a cap of 2999 refuses it and a cap of 3000 lets it through,
    // so the limit itself is still allowed.
    small.maxTotalBytes = 2999;
    EXPECT_TRUE (total (TestZip().add ("a", data).bytes(), small).contains ("more than the 2999 allowed"));
    small.maxTotalBytes = 3000;
    EXPECT_TRUE (total (TestZip().add ("a", data).bytes(), small).isEmpty());

    auto zeros = TestZip().add ("zeros", juce::MemoryBlock (100000, true), true).bytes();
    ZipUnpacker::Limits ratio;
    // A ratio of 10 would need an archive of at least 10000 bytes for these 100000 zeros, and
    // deflate makes it far smaller. At 1000 an archive of 100 bytes is enough, and the headers
    // alone take 108 for this one entry.
    ratio.maxRatio = 10;
    EXPECT_TRUE (total (zeros, ratio).contains ("would unpack to 100000 bytes"));
    ratio.maxRatio = 1000;
    EXPECT_TRUE (total (zeros, ratio).isEmpty());

    for (auto* name : { "/etc/passwd", "C:/x", "a/../../b", "..", "./", "" })
        EXPECT_FALSE (total (TestZip().add (name, readme).bytes(), {}).isEmpty()) << name;

    // Names flagged as UTF-8 that are not UTF-8 text: JUCE's zip reader kept them, and its path
    // code went round for ever. Overlong, a surrogate, Latin-1, a zero byte.
    const std::string notText[] { "Bass/\xc0\xaf.preset", "Bass/\xed\xa0\x80.preset", "Bass/\xe9t\xe9.preset",
                                  std::string ("Bass/a\0b.preset", 16) };

    // The last name is built with an explicit length; as a plain literal it would end at its zero
    // byte and lose what the case is about.
    for (const auto& bytes : notText)
    {
        TestZip::Entry entry { "placeholder", readme };
        // Puts the raw bytes in place of the placeholder, so the name reaches the archive without
        // being converted as text on the way.
        entry.nameBytes = bytes;
        EXPECT_TRUE (total (TestZip().add (entry).bytes(), {}).contains ("not UTF-8 text")) << juce::String::toHexString (bytes.data(), (int) bytes.size());
    }

    EXPECT_FALSE (total (bytesOf ("not an archive at all, just text"), {}).isEmpty());
}

TEST (ZipUnpacker, NamesWithoutTheUTF8FlagAreCodePage437AndInfoZipArchivesStillOpen)
{
    using olvane::catalog::ZipUnpacker;
    using olvane::test::TestZip;
    olvane::test::TemporarySystemRoot root;
    const auto preset = bytesOf ("a preset");

    // Flags of 0 leave the zip format's UTF-8 bit clear, so the unpacker has to decide by itself
    // how to read the name.
    auto entryOf = [&] (const std::string& nameBytes, juce::uint16 flags)
    {
        TestZip::Entry entry { "placeholder", preset };
        entry.nameBytes = nameBytes;
        entry.flags = flags;
        return entry;
    };

    // Appends the names as the unpacker decoded them and returns the error text. The list is not
    // emptied here, so a caller that uses it again has to clear it first.
    auto opened = [] (const juce::MemoryBlock& archive, juce::StringArray& names)
    {
        juce::MemoryInputStream in (archive, false);
        ZipUnpacker zip (in);
        const auto result = zip.Open();

        for (int i = 0; i < zip.GetNumEntries(); ++i)
            names.add (zip.GetEntry (i).name);

        return result.getErrorMessage();
    };

    // An archiver writing the PC code page: byte 0x82 is "é", and the flags say nothing of UTF-8.
    const auto codePage = TestZip().add (entryOf ("Bass/Caf\x82 \x9a\xe1" "er.preset", 0)).bytes();
    // The bytes 82, 9a and e1 of code page 437 are é, Ü and ß, written here as UTF-8. The literals
    // are split before "er" because the e would otherwise be read as another digit of the hex
    // escape.
    const juce::String decoded (juce::CharPointer_UTF8 ("Bass/Caf\xc3\xa9 \xc3\x9c\xc3\x9f" "er.preset"));
    juce::StringArray names;
    ASSERT_EQ (opened (codePage, names), juce::String());
    EXPECT_EQ (names.joinIntoString ("|"), decoded);

    juce::MemoryInputStream in (codePage, false);
    ZipUnpacker zip (in);
    ASSERT_TRUE (zip.Open().wasOk());
    const auto target = root.root().getChildFile ("target");
    ASSERT_TRUE (zip.UnpackAll (target).wasOk());
    // Looks the file up under the decoded name, so the name on the disk has to match as well, not
    // just the one in the entry list.
    EXPECT_EQ (contentOf (target.getChildFile (decoded)), preset);

    // What the name check exists for still refuses such names: a zero byte, a way out of the folder.
    for (const auto& bytes : { std::string ("Bass/\x82\0.preset", 14), std::string ("..\\\x82.preset"), std::string ("/\x82.preset") })
    {
        // Each name also holds byte 82, so it is not plain ASCII: decoding from the code page must
        // come with the same checks for zero bytes, parent folders and absolute paths.
        names.clear();
        EXPECT_NE (opened (TestZip().add (entryOf (bytes, 0)).bytes(), names), juce::String()) << juce::String::toHexString (bytes.data(), (int) bytes.size());
    }

    // Info-ZIP's zip writes the UTF-8 names of this system without the flag: they stay UTF-8.
    const auto source = root.root().getChildFile ("source");
    // The name has letters outside ASCII in the folder and in the file, so both parts of the path
    // have to survive.
    const auto deep = juce::String (juce::CharPointer_UTF8 ("S\xc3\xbc\xc3\x9f/\xc3\xa9t\xc3\xa9.preset"));
    writeText (source.getChildFile (deep), "deep");
    writeText (source.getChildFile ("plain.txt"), "plain");
    const auto infoZip = root.root().getChildFile ("info-zip.zip");
    juce::ChildProcess zipper;
    // The shell gets the source folder as $0 and the archive as $1, so paths with blanks need no
    // further quoting. Changing into the folder first makes the entry names relative, and the
    // archive lies outside it, so it does not pack itself.
    ASSERT_TRUE (zipper.start (juce::StringArray { "sh", "-c", "cd \"$0\" && zip -qr \"$1\" .", source.getFullPathName(),
                                                   infoZip.getFullPathName() }));
    zipper.waitForProcessToFinish (10000);
    // Ends the test when the tool is missing or fails; the checks below would have no archive to
    // read.
    ASSERT_EQ (zipper.getExitCode(), 0u) << "is Info-ZIP's zip installed? " << zipper.readAllProcessOutput();

    juce::FileInputStream infoZipIn (infoZip);
    ZipUnpacker fromInfoZip (infoZipIn);
    ASSERT_TRUE (fromInfoZip.Open().wasOk());
    const auto unpacked = root.root().getChildFile ("unpacked");
    ASSERT_TRUE (fromInfoZip.UnpackAll (unpacked).wasOk());
    EXPECT_EQ (unpacked.getChildFile (deep).loadFileAsString(), "deep");
    EXPECT_EQ (unpacked.getChildFile ("plain.txt").loadFileAsString(), "plain");
}

//==============================================================================
namespace
{
/** Runs a step in a child process whose files may not grow past a limit, the way a full disk
    stops them, and returns the step's result there. */
bool resultWithFileSizeLimit (rlim_t bytes, const std::function<bool()>& step)
{
    // The limit is set in a child because it cannot be taken back: once the hard limit is lowered,
    // an ordinary process may not raise it again, and the tests that follow would suffer from it.
    auto pid = ::fork();

    if (pid == 0)
    {
        ::signal (SIGXFSZ, SIG_IGN);
        // The two values are the soft and the hard limit. With SIGXFSZ ignored, a write past them
        // returns an error as on a full disk; by default the signal would end the child.
        struct rlimit limit { bytes, bytes };
        ::setrlimit (RLIMIT_FSIZE, &limit);
        ::_exit (step() ? 1 : 0);
    }

    int status = 0;
    EXPECT_EQ (::waitpid (pid, &status, 0), pid);
    EXPECT_TRUE (WIFEXITED (status));
    // The step's result travels as exit code 1 or 0. A child that crashed fails the check above
    // and is not taken for a step that returned false.
    return WEXITSTATUS (status) == 1;
}
} // namespace

TEST_F (CatalogCache, AWriteThatFallsShortIsAFailure)
{
    auto installer = product ("6649", "software", 24);
    auto bundle = product ("2002", "bundles", 2);
    auto folder = cache.getChildFile ("Downloads/6649");
    auto old = randomBytes (1000, 13);
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Setup.exe").replaceWithData (old.getData(), old.getSize()));
    auto bundleFolder = cache.getChildFile ("Downloads/2002");
    writeText (bundleFolder.getChildFile ("Readme.txt"), "the earlier download");

    // 70000 bytes lie between the two limits used below: a limit of 69000 stops the file shortly
    // before its end, one of 71000 lets it through.
    auto newer = randomBytes (70000, 14);

    EXPECT_FALSE (resultWithFileSizeLimit (69000, [&]
    {
        juce::MemoryInputStream in (newer, false);
        return catalog.WriteProductFile (installer, in, false, "Setup.exe");
    }));
    EXPECT_EQ (contentOf (folder.getChildFile ("Setup.exe")), old);
    // Counts folders as well as files: the old Setup.exe is the one entry left, so the broken copy
    // left no temporary file in the product's folder.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // The archive is in memory, so the limit does not touch it; it strikes when Data.bin is
    // unpacked to the disk.
    auto zipped = olvane::test::TestZip().add ("Data.bin", newer).bytes();
    EXPECT_FALSE (resultWithFileSizeLimit (69000, [&]
    {
        juce::MemoryInputStream in (zipped, false);
        return catalog.WriteProductFile (bundle, in, true, {});
    }));
    EXPECT_EQ (bundleFolder.getChildFile ("Readme.txt").loadFileAsString(), "the earlier download");

    EXPECT_FALSE (resultWithFileSizeLimit (69000, [&]
    {
        // The append writes straight into the partial file, so here too the missing last bytes
        // must be reported and not passed over.
        juce::MemoryInputStream in (newer, false);
        return catalog.AppendToUnfinishedDownloadFile (installer, in, (juce::int64) newer.getSize());
    }));

    // Below the limit the same steps succeed, so the limit is what failed them.
    EXPECT_TRUE (resultWithFileSizeLimit (71000, [&]
    {
        juce::MemoryInputStream in (newer, false), again (zipped, false), part (newer, false);
        // The order helps: saving the installer replaces the product's folder, so nothing left by
        // the failed append adds to the 70000 bytes that the last step writes.
        return catalog.WriteProductFile (installer, in, false, "Setup.exe") && catalog.WriteProductFile (bundle, again, true, {})
            && catalog.AppendToUnfinishedDownloadFile (installer, part, (juce::int64) newer.getSize());
    }));
}

//==============================================================================
TEST_F (CatalogCache, AStagedPluginThatCannotBeMovedLeavesBothFiles)
{
    auto staged = plugin.getChildFile ("plugindatafile_update");
    writeText (staged, "new build");

    // A folder in the data file's place cannot be replaced by a file.
    auto inTheWay = plugin.getChildFile ("plugindatafile");
    // The folder must not be empty, since an empty one might simply be removed to make room for
    // the file.
    ASSERT_TRUE (inTheWay.getChildFile ("something").create().wasOk());

    catalog.ApplyPluginDataFileUpdate();
    EXPECT_TRUE (log.contains ("Attempted to copy the update file and failed. Aborting the update."));
    // The staged build stays where it was, so a later start can try again once the place is free.
    EXPECT_EQ (staged.loadFileAsString(), "new build");
    EXPECT_TRUE (inTheWay.getChildFile ("something").existsAsFile());
}

TEST_F (CatalogCache, ResettingThePluginDataFileFetchesItAgainWhenOwned)
{
    CatalogSettings settings;
    settings.pluginProductID = "5";
    catalog.SetSettings (settings);

    auto dataFile = plugin.getChildFile ("plugindatafile");
    auto module = product ("5", "plugins", 3);
    module.bOwnedByUser = true;
    // Together with the path, this gives the record the state after a finished download, so the
    // reset starts from an installed plug-in.
    module.revisionNumber = 3;
    module.filePath = dataFile.getFullPathName();
    catalog.AddOrUpdateProduct (module);

    // A null request stands for a case in which nothing may be asked of the store. The last three
    // cases differ from each other in one flag, which shows what decides.
    struct Case { const char* what; bool download, locally, owned; const char* request; };
    const Case cases[] = {
        { "without download", false, false, true, nullptr },
        { "owned", true, false, true, "product 5" },
        { "loaded locally", true, true, true, nullptr },
        { "not owned", true, false, false, nullptr },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each reset deletes the file, so it is written anew for the next case.
        writeText (dataFile, "module");
        settings.loadPluginLocally = c.locally;
        catalog.SetSettings (settings);
        module.bOwnedByUser = c.owned;
        catalog.AddOrUpdateProduct (module);
        // The link keeps the requests of all cases, so the new ones are counted from here, and
        // this number is also the index of the first new request.
        auto before = link.GetRequests().size();

        catalog.ResetPluginDataFile (c.download);
        // The file goes in all four cases; the flags decide only whether it is fetched again.
        EXPECT_FALSE (dataFile.exists());

        auto requests = link.GetRequests();
        ASSERT_EQ (requests.size(), before + (c.request != nullptr ? 1 : 0));

        if (c.request != nullptr)
            EXPECT_EQ (requests[before], c.request);
    }
}

TEST_F (CatalogCache, DeletingThePluginFilesTakesTheWholeFolderOnly)
{
    writeText (plugin.getChildFile ("plugindatafile"), "module");
    // A staged update lies in the folder as well, and it has to go too, or the next start would
    // bring the plug-in back.
    writeText (plugin.getChildFile ("plugindatafile_update"), "newer");
    auto tinyPng = PictureBytes::png (2, 2);
    ASSERT_TRUE (catalog.SaveImageData ("3", tinyPng.getData(), tinyPng.getSize()));

    catalog.DeletePluginFiles();
    EXPECT_FALSE (plugin.exists());
    // The picture was saved by the same catalog, so its survival shows that the deletion stays
    // within the plug-in folder.
    EXPECT_TRUE (cache.getChildFile ("Images/3.png").existsAsFile());
    EXPECT_TRUE (log.contains ("Deleting all plugin files!"));
    EXPECT_TRUE (log.contains ("Done deleting all plugin files!"));

    catalog.DeletePluginFiles();    // nothing left to delete: no harm
    EXPECT_FALSE (plugin.exists());
}
