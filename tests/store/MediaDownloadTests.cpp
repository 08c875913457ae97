// Images and sounds: the queue, what reaches the cache and under which name, and replies that
// must not stop the queue.
#include "DownloadFixture.h"
#include "RawHttpServer.h"

using namespace olvane::test;

namespace
{
/** A raw reply head, Content-Type first (the line JUCE's own stream would lose). */
juce::String head (const juce::String& type, juce::int64 length)
{
    juce::String text ("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nServer: raw\r\n");

    // A negative length leaves the header out, so the client gets no announced size; zero would
    // still be announced.
    if (length >= 0)
        text << "Content-Length: " << juce::String (length) << "\r\n";

    return text + "Connection: close\r\n\r\n";
}

// Gives the image ids in the order the server logged them, so /api/images/11001 becomes 11001.
// Repeated requests stay in the list, which lets one comparison check both the order and the
// absence of duplicates.
juce::StringArray imagePaths (const std::vector<StoreRequest>& requests)
{
    juce::StringArray paths;

    for (auto& request : requests)
        if (request.path.startsWith ("/api/images/"))
            paths.add (request.path.fromLastOccurrenceOf ("/", false, false));

    return paths;
}
} // namespace

TEST_F (DownloadTest, ImagesArriveAsPngFilesWhateverTheirFormat)
{
    // The ids cover a PNG, a GIF, a JPEG, an image the server does not have, and a name that would
    // lead out of the images folder.
    for (auto* id : { "11001", "777", "778", "404404", "../secret" })
        client->DownloadImage (id);

    ASSERT_TRUE (events.waitFor ("downloaded_image_11001"));
    ASSERT_TRUE (events.waitFor ("downloaded_image_777"));
    ASSERT_TRUE (events.waitFor ("downloaded_image_778"));
    // The missing image brings no event of its own, so the test waits for the queue to finish
    // before it looks at the files and the request log.
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! client->IsBusy() && events.count ("done") > 0; }));

    auto images = catalog().GetImagesFolder();
    juce::MemoryBlock png;
    ASSERT_TRUE (dataFolder.getChildFile ("images/11001.png").loadFileAsData (png));
    EXPECT_TRUE (holds (images.getChildFile ("11001.png"), png));
    // The GIF's bytes are kept as they came, although the file is named .png.
    EXPECT_TRUE (holds (images.getChildFile ("777.png"), gif));

    // Every one loads from the cache by its content; the JPEG was decoded and written again.
    for (auto [id, size] : { std::pair { "11001", -1 }, { "777", 1 }, { "778", 8 } })
    {
        juce::Image image;
        EXPECT_TRUE (catalog().GetProductImage (id, image, false, false)) << id;

        // The -1 for 11001 means that its width is not checked.
        if (size > 0)
        {
            EXPECT_EQ (image.getWidth(), size) << id;
        }
    }

    EXPECT_FALSE (images.getChildFile ("404404.png").exists());
    EXPECT_FALSE (events.getMessages().contains ("downloaded_image_404404"));
    EXPECT_TRUE (events.getMessages().contains ("downloading_image"));
    // The last id is absent from the list: it must be turned down before a request is sent,
    // whereas 404404 is asked for and fails at the server.
    EXPECT_EQ (imagePaths (server.requests()), juce::StringArray ({ "11001", "777", "778", "404404" }));
}

TEST_F (DownloadTest, AnImageAskedForAgainGoesNextButNotAheadOfTheNextOneAndOnlyOnce)
{
    // The first image is held up at the server, so the others wait in the queue meanwhile; asked
    // for again while it downloads, it is not fetched a second time.
    server.forceDelay ("GET", "/api/images/11001", 400, 1);

    // While 11001 downloads, 11002, 11003 and 11004 queue up. Asking for 11004 again moves it
    // behind 11002, the next in line; 11002 keeps its place, 11001 is already under way, and 11005
    // joins the end. That gives 11001, 11002, 11004, 11003, 11005.
    for (auto* id : { "11001", "11002", "11003", "11004", "11004", "11002", "11001", "11005" })
        client->DownloadImage (id);

    ASSERT_TRUE (events.waitFor ("downloaded_image_11005", 10000)) << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (imagePaths (server.requests()), juce::StringArray ({ "11001", "11002", "11004", "11003", "11005" }));
    EXPECT_EQ (events.count ("downloaded_image_11001"), 1);
}

TEST_F (DownloadTest, SoundsArriveAsMp3Files)
{
    client->DownloadSound ("8101");
    ASSERT_TRUE (events.waitFor ("downloaded_sound_8101"));

    juce::MemoryBlock ogg;
    ASSERT_TRUE (dataFolder.getChildFile ("sounds/8101.ogg").loadFileAsData (ogg));
    // The server's file is an Ogg, stored unchanged under the .mp3 name.
    EXPECT_TRUE (holds (catalog().GetSoundsFolder().getChildFile ("8101.mp3"), ogg));
    EXPECT_TRUE (events.getMessages().contains ("downloading_sound"));
}

TEST_F (DownloadTest, BrokenImageRepliesFailThatImageAndTheQueueGoesOn)
{
    juce::MemoryBlock png;
    ASSERT_TRUE (dataFolder.getChildFile ("images/11001.png").loadFileAsData (png));
    juce::MemoryBlock firstBytes (png.getData(), 1000);

    RawHttpServer raw;
    // Announces 50000 bytes more than the body has, so the connection ends before the promised
    // length is reached.
    raw.reply ("/api/images/501", head ("image/png", (juce::int64) png.getSize() + 50000), png);   // ends early
    raw.reply ("/api/images/502", head ("image/png", -1), png);                                    // no length
    // 1LL << 32 is 4294967296, which becomes 0 if cut to 32 bits. The client must report it as an
    // unknown size, like the missing length of 502.
    raw.reply ("/api/images/503", head ("image/png", 1LL << 32), firstBytes);                      // absurd length
    // The body is a valid PNG of the right length, so the announced type alone has to fail it.
    raw.reply ("/api/images/504", head ("image/webp", (juce::int64) png.getSize()), png);          // another type
    raw.reply ("/api/images/505", head ("image/png", (juce::int64) png.getSize()), png);
    ASSERT_TRUE (client->SetServerUrls (raw.baseUrl(), raw.baseUrl()));

    for (auto* id : { "501", "502", "503", "504", "505" })
        client->DownloadImage (id);

    // 505 is the one well-formed reply and was asked for last, so its arrival shows that the four
    // failures before it did not hold up the queue.
    ASSERT_TRUE (events.waitFor ("downloaded_image_505", 10000));

    auto images = catalog().GetImagesFolder();
    EXPECT_TRUE (holds (images.getChildFile ("505.png"), png));

    for (auto* id : { "501", "502", "503", "504" })
    {
        EXPECT_FALSE (images.getChildFile (juce::String (id) + ".png").exists()) << id;
        EXPECT_FALSE (events.getMessages().contains (juce::String ("downloaded_image_") + id)) << id;
    }

    EXPECT_TRUE (log.containsSubstring ("Download image failed. ID 501 . The connection ended after"));
    EXPECT_TRUE (log.containsSubstring ("Download image failed. ID 502 . Size unknown"));
    EXPECT_TRUE (log.containsSubstring ("Download image failed. ID 503 . Size unknown"));
    EXPECT_TRUE (log.contains ("Download image failed. ID 504 . Type wrong. Type = image/webp"));
}

TEST_F (DownloadTest, AProductReplyWithoutALengthFailsWithAnEvent)
{
    RawHttpServer raw;
    juce::MemoryBlock part (installer.getData(), 40000);
    raw.reply ("/api/products/6647/builds/latest/download", head ("application/x-dosexec", -1), part);
    ASSERT_TRUE (client->SetServerUrls (raw.baseUrl(), raw.baseUrl()));

    auto record = product ("6647", "software", 24, (juce::int64) installer.getSize());
    ASSERT_TRUE (client->DownloadProduct (record));
    ASSERT_TRUE (events.waitFor ("download_failed_file_6647"));

    EXPECT_TRUE (log.containsSubstring ("Download had no announced size"));
    // Nothing may stay behind here, as a later download would take a partial file for a start to
    // resume from.
    EXPECT_FALSE (partialFile (record).exists());
    EXPECT_FALSE (events.getMessages().contains ("product_saved_6647"));
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return ! client->IsDownloading(); }));
}

TEST_F (DownloadTest, AResumeAnsweredWithAnotherPartStartsAgainFromTheFirstByte)
{
    // A partial file of the first 100000 bytes, as a cut download leaves it.
    server.cutDownloadsAfter (100000, 1);
    auto record = product ("6647", "software", 24, (juce::int64) installer.getSize());
    ASSERT_TRUE (client->DownloadProduct (record));
    ASSERT_TRUE (events.waitFor ("download_failed_file_6647"));
    // The resume depends on this exact size: the next request should ask for the bytes from 100000
    // on.
    ASSERT_EQ (partialFile (record).getSize(), 100000);

    // The rest is asked for, and a 206 of the file's start comes back; asked again without a
    // range, the same reply is the whole file.
    const auto size = (juce::int64) installer.getSize();
    RawHttpServer raw;
    // The range in this reply starts at 0 and not at 100000, so its body must not be appended to
    // the partial file. The server gives the same reply to the second request, where a start at 0
    // is what the client needs.
    raw.reply ("/api/products/6647/builds/latest/download",
               "HTTP/1.1 206 Partial Content\r\nContent-Type: application/x-dosexec\r\nContent-Length: " + juce::String (size)
                   + "\r\nContent-Range: bytes 0-" + juce::String (size - 1) + "/" + juce::String (size) + "\r\nConnection: close\r\n\r\n",
               installer);
    ASSERT_TRUE (client->SetServerUrls (raw.baseUrl(), raw.baseUrl()));

    // Clears the failure of the cut download, so that the wait below sees messages of the second
    // attempt alone.
    events.clear();
    ASSERT_TRUE (client->DownloadProduct (stored ("6647")));
    ASSERT_TRUE (events.waitFor ("product_saved_6647"));

    EXPECT_TRUE (log.containsSubstring ("The server sent another part of Product 6647 than the rest"));
    // Had the reply been appended, the file would be 100000 bytes too long; comparing the content
    // shows that writing began again at the first byte.
    EXPECT_TRUE (holds (partialFile (record), installer));
}
