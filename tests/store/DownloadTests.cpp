// Product downloads against the store stand-in: resume, restarts, the 202 wait, failures,
// cancelling, and where the finished files end up.
#include "DownloadFixture.h"
#include "support/StalledPaths.h"

#include <atomic>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace olvane::test;

TEST_F (DownloadTest, AFinishedDownloadStaysAsItsPartialFileForTheInstaller)
{
    auto record = product ("6647", "software", 24, (juce::int64) installer.getSize());
    ASSERT_TRUE (client->DownloadProduct (record));
    // Counted while it lasts: on a busy machine the whole download may be over by now.
    const auto queued = client->GetDownloadsQueuedCount();
    EXPECT_TRUE (queued == 1 || (queued == 0 && ! client->IsDownloading())) << queued;

    ASSERT_TRUE (events.waitFor ("product_saved_6647"));
    ASSERT_TRUE (events.waitFor ("all_product_downloads_done"));

    auto messages = events.getMessages();
    EXPECT_LT (messages.indexOf ("download_started_file_6647"), messages.indexOf ("product_saved_6647"));
    EXPECT_LT (messages.indexOf ("product_saved_6647"), messages.indexOf ("all_product_downloads_done"));
    EXPECT_TRUE (messages.contains ("downloading_item"));

    auto file = partialFile (record);
    EXPECT_EQ (file.getFileName(), "6647-24.unfinished");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "6647");
    EXPECT_TRUE (holds (file, installer));
    EXPECT_EQ (stored ("6647").download_partial_bytes, (juce::int64) installer.getSize());

    // The batch is over: counters back to 0, nothing running, and an unknown ID counts as done.
    EXPECT_FALSE (client->IsDownloading());
    EXPECT_EQ (client->GetDownloadsQueuedCount(), 0);
    EXPECT_EQ (client->GetDownloadsFinishedCount(), 0);
    EXPECT_EQ (client->GetDownloadProgress ("6647"), 100);

    auto requests = downloadsOf ("6647");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].target, "/api/products/6647/builds/latest/download?api_version=9");
    EXPECT_EQ (requests[0].header ("Authorization"), "Bearer " + client->GetAccessToken());
    EXPECT_EQ (requests[0].header ("Range"), "");
}

TEST_F (DownloadTest, ADownloadCutShortResumesWithARangeAndEndsWithTheExactBytes)
{
    server.cutDownloadsAfter (100000, 1);
    auto record = product ("6647", "software", 24, (juce::int64) installer.getSize());
    ASSERT_TRUE (client->DownloadProduct (record));
    ASSERT_TRUE (events.waitFor ("download_failed_file_6647"));

    // What arrived stays, and the catalog knows how much, so the next start can go on from there.
    auto file = partialFile (record);
    EXPECT_EQ (file.getSize(), 100000);
    EXPECT_EQ (stored ("6647").download_partial_bytes, 100000);
    EXPECT_FALSE (events.getMessages().contains ("product_saved_6647"));

    events.clear();
    server.clearRequests();
    ASSERT_TRUE (client->DownloadProduct (stored ("6647")));
    ASSERT_TRUE (events.waitFor ("product_saved_6647"));
    EXPECT_TRUE (log.containsSubstring ("ZTInternet -> Continuing a previous download of Product 6647"));

    auto requests = downloadsOf ("6647");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].header ("Range"), "bytes=100000-300000");
    EXPECT_TRUE (holds (file, installer));
}

TEST_F (DownloadTest, AskingForADownloadTouchesNoFileOnTheCallersThreadAndItResumesOnceTheFolderAnswers)
{
    server.cutDownloadsAfter (100000, 1);
    auto record = product ("6647", "software", 24, (juce::int64) installer.getSize());
    ASSERT_TRUE (client->DownloadProduct (record));
    ASSERT_TRUE (events.waitFor ("download_failed_file_6647"));
    auto file = partialFile (record);
    ASSERT_EQ (file.getSize(), 100000);
    events.clear();
    server.clearRequests();

    {
        // The partial file's folder is on a hung share: every call below it waits. The request
        // returns at once, and the client answers queries while its thread waits on the folder.
        StalledPaths stall (file.getParentDirectory());
        ASSERT_TRUE (client->DownloadProduct (stored ("6647")));
        EXPECT_EQ (stall.heldOnArmingThread(), 0) << "the caller's thread looked for the partial file";
        ASSERT_TRUE (stall.waitForHeldCall());

        EXPECT_TRUE (client->IsDownloadingProduct ("6647"));
        EXPECT_EQ (client->GetDownloadProgress ("6647"), 0);
        EXPECT_GT (stall.heldNow(), 0) << "the client's queries waited for the held look";
        EXPECT_EQ (stall.heldOnArmingThread(), 0);
        EXPECT_TRUE (downloadsOf ("6647").empty()) << "the request went out before the partial file was looked at";

        stall.release();
        ASSERT_TRUE (stall.waitUntilNoneHeld());
    }

    // The part goes on from where it ended.
    ASSERT_TRUE (events.waitFor ("product_saved_6647"));
    auto requests = downloadsOf ("6647");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].header ("Range"), "bytes=100000-300000");
    EXPECT_TRUE (holds (file, installer));
}

TEST_F (DownloadTest, AfterAnAbruptEndThePartialFileGoesOnWhenItsResumeRecordNamesTheServersFile)
{
    // The catalog saved before the end knows neither how far the download got nor how long the
    // file is: it is written now and then, at the latest when the program quits.
    struct Case { const char* what; bool validator; };
    const Case cases[] = { { "with the server's validator", true }, { "without one", false } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        server.cutDownloadsAfter (100000, 1);
        auto record = product ("6647", "software", 24, 0);
        ASSERT_TRUE (client->DownloadProduct (record));
        ASSERT_TRUE (events.waitFor ("download_failed_file_6647"));
        auto file = partialFile (record);
        ASSERT_EQ (file.getSize(), 100000);

        if (! c.validator)
        {
            auto resume = file.getSiblingFile (file.getFileName() + ".resume");
            auto info = juce::JSON::parse (resume);
            info.getDynamicObject()->setProperty ("validator", "");
            ASSERT_TRUE (resume.replaceWithText (juce::JSON::toString (info)));
        }

        events.clear();
        server.clearRequests();
        ASSERT_TRUE (client->DownloadProduct (product ("6647", "software", 24, 0)));
        ASSERT_TRUE (events.waitFor ("product_saved_6647"));

        // Only a record that lets the server tell a changed file goes on without the count.
        auto requests = downloadsOf ("6647");
        ASSERT_EQ (requests.size(), 1u);
        EXPECT_EQ (requests[0].header ("Range"), c.validator ? "bytes=100000-300000" : "");
        EXPECT_EQ (requests[0].header ("If-Range").isNotEmpty(), c.validator);
        EXPECT_TRUE (holds (file, installer));

        file.deleteFile();
        events.clear();
    }
}

TEST_F (DownloadTest, AFileThatChangedOnTheServerIsNotGluedToItsOldPart)
{
    server.cutDownloadsAfter (100000, 1);
    auto record = product ("6647", "software", 24, (juce::int64) installer.getSize());
    ASSERT_TRUE (client->DownloadProduct (record));
    ASSERT_TRUE (events.waitFor ("download_failed_file_6647"));
    auto firstValidator = downloadsOf ("6647").front().header ("If-Range");
    EXPECT_EQ (firstValidator, "");

    // A new build of the same length replaces the file on the server.
    auto changed = randomBytes (installer.getSize(), 99);
    auto file = dataFolder.getChildFile ("files/installer.bin");
    ASSERT_TRUE (file.replaceWithData (changed.getData(), changed.getSize()));
    file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (10));

    events.clear();
    server.clearRequests();
    ASSERT_TRUE (client->DownloadProduct (stored ("6647")));
    ASSERT_TRUE (events.waitFor ("product_saved_6647"));

    // The resume named the file it continues; the server sent the new one whole instead.
    auto requests = downloadsOf ("6647");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].header ("Range"), "bytes=100000-300000");
    EXPECT_TRUE (requests[0].header ("If-Range").startsWith ("\""));
    EXPECT_TRUE (holds (partialFile (record), changed));
}

TEST_F (DownloadTest, APartialFileOfAnotherBuildIsNotContinued)
{
    // Cut while the latest build was asked for; then the record asks for build 24 by number.
    server.cutDownloadsAfter (100000, 1);
    auto record = product ("6647", "software", 24, (juce::int64) installer.getSize());
    ASSERT_TRUE (client->DownloadProduct (record));
    ASSERT_TRUE (events.waitFor ("download_failed_file_6647"));
    ASSERT_EQ (partialFile (record).getSize(), 100000);

    // A fourth record waits for a free worker, and then goes out with its own build.
    juce::Array<ProductRecord> busy { product ("1001", "plugins", 5, (juce::int64) module.getSize()),
                                      product ("6649", "software", 24, (juce::int64) renamedInstaller.getSize()),
                                      product ("1003", "plugins", 2, 5000),
                                      stored ("6647") };
    events.clear();
    server.clearRequests();
    ASSERT_TRUE (client->DownloadProducts (busy, 0));
    ASSERT_TRUE (events.waitFor ("product_saved_6647", 15000));

    auto requests = downloadsOf ("6647");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].target, "/api/products/6647/builds/24/download?api_version=9");
    EXPECT_EQ (requests[0].header ("Range"), "");
    EXPECT_TRUE (holds (partialFile (record), installer));
}

TEST_F (DownloadTest, AFileThatCannotBeStoredIsToldAsRefusedRatherThanAsAFailedDownload)
{
    // Outside the product manager the finished file is stored: a zip that is no zip is refused,
    // though the download itself went well.
    client->SetAllProductTypes (false);
    auto files = dataFolder.getChildFile ("files");
    files.getChildFile ("manifest.json").replaceWithText (R"({"6649": {"size": 5000, "file_name": "x.zip", "content_type": "application/zip"}})");
    server.loadData (dataFolder);
    signInAsTheProductManager();
    client->SetAllProductTypes (false);

    auto record = product ("6649", "software", 24, 5000);
    ASSERT_TRUE (client->DownloadProduct (record));
    ASSERT_TRUE (events.waitFor ("download_not_stored_file_6649"));
    EventRecorder::pump (100);
    EXPECT_FALSE (events.getMessages().contains ("downloaded_file_6649"));
    EXPECT_FALSE (events.getMessages().contains ("download_failed_file_6649"));
}

TEST_F (DownloadTest, AWholeFileAnsweringARangeReplacesThePartialFile)
{
    server.setRangeSupport (false);
    server.cutDownloadsAfter (100000, 1);
    auto record = product ("6647", "software", 24, (juce::int64) installer.getSize());
    ASSERT_TRUE (client->DownloadProduct (record));
    ASSERT_TRUE (events.waitFor ("download_failed_file_6647"));
    ASSERT_EQ (partialFile (record).getSize(), 100000);

    // The server ignores the range and sends the whole file from its first byte: appended to the
    // partial file, it would make an installer 100000 bytes too long.
    events.clear();
    server.clearRequests();
    ASSERT_TRUE (client->DownloadProduct (stored ("6647")));
    ASSERT_TRUE (events.waitFor ("product_saved_6647"));

    auto requests = downloadsOf ("6647");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].header ("Range"), "bytes=100000-300000");
    EXPECT_TRUE (holds (partialFile (record), installer));
}

TEST_F (DownloadTest, APartialFileRecordedAsCompleteIsFetchedAgainWhole)
{
    // A finished download stays as its partial file; asked for again, the rest would be nothing.
    auto record = product ("6647", "software", 24, (juce::int64) installer.getSize());
    ASSERT_TRUE (client->DownloadProduct (record));
    ASSERT_TRUE (events.waitFor ("product_saved_6647"));

    events.clear();
    server.clearRequests();
    ASSERT_TRUE (client->DownloadProduct (stored ("6647")));
    ASSERT_TRUE (events.waitFor ("product_saved_6647"));

    auto requests = downloadsOf ("6647");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].header ("Range"), "");
    EXPECT_TRUE (holds (partialFile (record), installer));
}

TEST_F (DownloadTest, StillPreparingRepliesAreRetriedUntilTheFileComes)
{
    server.setPrepareReplies (2);
    auto record = product ("6647", "software", 24, (juce::int64) installer.getSize());

    client->PrepareModulesForDownload ({ "6647" }, 0);
    ASSERT_TRUE (client->DownloadProduct (record));
    ASSERT_TRUE (events.waitFor ("product_saved_6647", 10000));

    auto all = server.requests();
    ASSERT_GE (all.size(), 4u);
    EXPECT_EQ (all[0].target, "/api/products/6647/prepare?api_version=9");
    EXPECT_EQ (downloadsOf ("6647").size(), 3u);
    int delays = 0;

    for (auto& line : log.getLines())
        delays += line == "Product Product 6647 still preparing - delaying download for a bit." ? 1 : 0;

    EXPECT_EQ (delays, 2);
    EXPECT_TRUE (events.getMessages().contains ("preparing_Modules_"));
    EXPECT_TRUE (holds (partialFile (record), installer));
}

TEST_F (DownloadTest, AnAuthorisationFailureCancelsEveryDownloadAndDropsTheToken)
{
    server.forceStatus ("GET", "/api/products/6647/builds/*/download", 401, 1);
    server.stallDownloadsAfter (100000, 10000, 1);

    juce::Array<ProductRecord> records { product ("6647", "software", 24, (juce::int64) installer.getSize()),
                                         product ("1001", "plugins", 5, (juce::int64) module.getSize()) };
    ASSERT_TRUE (client->DownloadProducts (records, 0));
    ASSERT_TRUE (events.waitFor ("download_failed_file_6647"));
    ASSERT_TRUE (events.waitFor ("all_product_downloads_done"));

    EXPECT_TRUE (client->GetAccessToken().isEmpty());
    EXPECT_FALSE (client->IsLoggedIn());
    EXPECT_FALSE (client->IsDownloading());
    EXPECT_FALSE (client->IsDownloadingProduct ("1001"));
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return loginWindowShows.load() == 1; }));

    // The plug-in's partial file goes with the cancel; no chunk of it comes back afterwards.
    EventRecorder::pump (300);
    EXPECT_FALSE (partialFile (records[1]).exists());
    EXPECT_FALSE (events.getMessages().contains ("product_saved_1001"));

    // Signed out, nothing more is queued.
    EXPECT_FALSE (client->DownloadProduct (records[0]));
}

TEST_F (DownloadTest, CancellingOneProductDeletesItsPartialFileOnlyForPlugins)
{
    struct Case { const char* id; const char* type; int build; bool partialFileStays; };
    const Case cases[] = { { "1001", "plugins", 5, false }, { "6647", "software", 24, true } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        server.stallDownloadsAfter (100000, 10000, 1);
        events.clear();

        auto record = product (c.id, c.type, c.build, 300000);
        ASSERT_TRUE (client->DownloadProduct (record));
        auto file = partialFile (record);

        // Everything before the stall is written; the rest waits for the stalled server. The
        // progress follows once the step that wrote those bytes ends.
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return file.getSize() >= 100000 && client->GetDownloadProgress (c.id) > 0; }));
        EXPECT_GT (client->GetDownloadProgress (c.id), 0);
        EXPECT_LT (client->GetDownloadProgress (c.id), 100);
        EXPECT_EQ (client->GetCurrentDownloadID(), c.id);

        client->CancelDownloads (c.id);
        EXPECT_EQ (events.count ("all_product_downloads_done"), 0);   // sent at once, delivered on the message thread
        ASSERT_TRUE (events.waitFor ("all_product_downloads_done"));
        EXPECT_FALSE (client->IsDownloadingProduct (c.id));
        EXPECT_TRUE (client->GetCurrentDownloadID().isEmpty());

        // The client's thread handles one request at a time: once another product's reply has
        // been handled, the pass reading the cancelled download has ended, and nothing it read
        // may land afterwards.
        ASSERT_TRUE (client->DownloadProduct (product ("1003", "plugins", 2, 5000)));
        ASSERT_TRUE (events.waitFor ("download_failed_file_1003"));
        EXPECT_EQ (file.exists(), c.partialFileStays);

        if (c.partialFileStays)
        {
            // The record agrees with the file, or a later resume would throw the bytes away.
            EXPECT_EQ (file.getSize(), 100000);
            EXPECT_EQ (stored (c.id).download_partial_bytes, 100000);
        }

        EXPECT_FALSE (events.getMessages().contains (juce::String ("product_saved_") + c.id));

        // The user's own cancel is no failure, whatever the read it cut short made of it.
        EXPECT_FALSE (events.getMessages().contains (juce::String ("download_failed_file_") + c.id));
    }
}

namespace
{
/** The kernel's state letter for a thread of this process: 'S' while it sleeps, in a lock too. */
char cancellingThreadState (pid_t thread)
{
    std::ifstream stat ("/proc/self/task/" + std::to_string (thread) + "/stat");
    std::string line;
    std::getline (stat, line);
    const auto nameEnd = line.rfind (')');
    return nameEnd != std::string::npos && nameEnd + 2 < line.size() ? line[nameEnd + 2] : '?';
}
} // namespace

TEST_F (DownloadTest, ACancelWhileAChunkIsWrittenRecordsThatChunk)
{
    server.cutDownloadsAfter (100000, 1);
    auto record = product ("6647", "software", 24, (juce::int64) installer.getSize());
    ASSERT_TRUE (client->DownloadProduct (record));
    ASSERT_TRUE (events.waitFor ("download_failed_file_6647"));
    auto file = partialFile (record);
    ASSERT_EQ (stored ("6647").download_partial_bytes, 100000);

    // The resume's body waits until the partial file's calls are held: the client's thread then
    // waits in the open of its first chunk's write, after it checked that the download still runs.
    // The stand-in holds the body once the request has reached it and its reply began; the held
    // body is ended only then, as a request merely logged may not have reached its pause yet.
    server.stallDownloadsAfter (0, 20000, 1);
    events.clear();
    server.clearRequests();
    const auto stalledBefore = server.stalledDownloads();
    ASSERT_TRUE (client->DownloadProduct (stored ("6647")));
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return server.stalledDownloads() > stalledBefore; }));
    ASSERT_EQ (downloadsOf ("6647").size(), 1u);

    std::atomic<pid_t> cancellingThread { 0 };
    std::atomic<bool> cancelled { false };
    std::thread canceller;

    {
        StalledPaths stall (file);
        server.endStalls();
        ASSERT_TRUE (stall.waitForHeldCall());

        // The cancel comes while the chunk is written: it either returns at once or waits for the write.
        canceller = std::thread ([&]
        {
            cancellingThread = (pid_t) ::gettid();
            client->CancelDownloads ("6647");
            cancelled = true;
        });

        EXPECT_TRUE (EventRecorder::pumpUntil ([&]
        {
            return cancelled || (cancellingThread != 0 && cancellingThreadState (cancellingThread) == 'S');
        }));

        stall.release();
        EXPECT_TRUE (stall.waitUntilNoneHeld());
    }

    canceller.join();

    // Once another product's reply has been handled, the client's thread has left the cancelled
    // download: the chunk is in the file, and in the record a resume goes by.
    ASSERT_TRUE (client->DownloadProduct (product ("1003", "plugins", 2, 5000)));
    ASSERT_TRUE (events.waitFor ("download_failed_file_1003"));
    EXPECT_GT (file.getSize(), 100000);
    EXPECT_EQ (stored ("6647").download_partial_bytes, file.getSize());
    EXPECT_FALSE (events.getMessages().contains ("product_saved_6647"));
}

TEST_F (DownloadTest, WaitingProductsStartInOrderAsWorkersFree)
{
    // Four records for three workers: the last waits, then asks for its own build.
    juce::Array<ProductRecord> records { product ("1001", "plugins", 5, (juce::int64) module.getSize()),
                                         product ("6647", "software", 24, (juce::int64) installer.getSize()),
                                         product ("1003", "plugins", 2, 5000),
                                         product ("6649", "software", 24, (juce::int64) renamedInstaller.getSize()) };
    ASSERT_TRUE (client->DownloadProducts (records, 0));
    EXPECT_EQ (client->GetDownloadProgress ("6649"), 0);
    EXPECT_TRUE (client->IsDownloadingProduct ("6649"));

    ASSERT_TRUE (events.waitFor ("product_saved_6649"));
    ASSERT_TRUE (events.waitFor ("all_product_downloads_done"));

    auto last = downloadsOf ("6649");
    ASSERT_EQ (last.size(), 1u);
    EXPECT_EQ (last[0].target, "/api/products/6649/builds/24/download?api_version=9");
    EXPECT_EQ (downloadsOf ("1001")[0].target, "/api/products/1001/builds/latest/download?api_version=9");
}

TEST_F (DownloadTest, AReplyOfAnotherTypeFailsWithAnEventAndLeavesNoFile)
{
    auto record = product ("1003", "plugins", 2, 5000);
    ASSERT_TRUE (client->DownloadProduct (record));
    ASSERT_TRUE (events.waitFor ("download_failed_file_1003"));
    ASSERT_TRUE (events.waitFor ("done"));

    EXPECT_TRUE (log.containsSubstring ("Download product failed. ID 1003 . Type wrong. Type = text/html"));
    EXPECT_FALSE (partialFile (record).exists());
    EXPECT_FALSE (client->IsDownloading());
}

TEST_F (DownloadTest, RecordsWithoutAUsableIdAreRefused)
{
    ProductRecord blank;
    blank.name = "Nameless";
    EXPECT_FALSE (client->DownloadProduct (blank));
    EXPECT_TRUE (log.containsSubstring ("ZTInternet::DownloadProduct - ERROR productID for Nameless is blank!"));

    auto unsafe = blank;
    unsafe.productID = "../12";
    EXPECT_FALSE (client->DownloadProduct (unsafe));
    EXPECT_FALSE (client->DownloadProducts ({ blank }, 0));
    EXPECT_FALSE (client->IsDownloading());
}

TEST_F (DownloadTest, OutsideTheProductManagerTheServersFileNameStaysInTheProductsFolder)
{
    client->SetAllProductTypes (false);
    auto record = product ("6649", "software", 24, (juce::int64) renamedInstaller.getSize());
    ASSERT_TRUE (client->DownloadProduct (record));
    ASSERT_TRUE (events.waitFor ("downloaded_file_6649"));

    // The server called the file "../../x": only "x" is used, inside the product's own folder.
    auto folder = catalog().GetDownloadsFolder ("6649");
    auto saved = folder.getChildFile ("x");
    EXPECT_TRUE (holds (saved, renamedInstaller));
    EXPECT_FALSE (catalog().GetCacheFolder().getChildFile ("x").exists());
    EXPECT_FALSE (catalog().GetCacheFolder ("Downloads").getChildFile ("x").exists());
    EXPECT_FALSE (partialFile (record).exists());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    auto after = stored ("6649");
    EXPECT_EQ (after.filePath, saved.getFullPathName());
    EXPECT_EQ (after.revisionNumber, 24);
}

TEST_F (DownloadTest, ShuttingDownDuringADownloadThatHangsReturnsPromptly)
{
    // The server sits on the rest of a file, or on its whole reply.
    for (auto hangsBeforeTheReply : { false, true })
    {
        SCOPED_TRACE (hangsBeforeTheReply ? "before the reply" : "in the middle of the body");
        server.reset();

        if (hangsBeforeTheReply)
            server.forceDelay ("GET", "/api/products/6647/builds/*/download", 60000, 1);
        else
            server.stallDownloadsAfter (100000, 60000, 1);

        auto record = product ("6647", "software", 24, (juce::int64) installer.getSize());
        auto file = partialFile (record);
        ASSERT_TRUE (client->DownloadProduct (record));

        if (hangsBeforeTheReply)
            ASSERT_TRUE (EventRecorder::pumpUntil ([&]
            {
                for (auto& request : server.requests())
                    if (request.path.startsWith ("/api/products/6647/builds/") && request.path.endsWith ("/download"))
                        return true;

                return false;
            }, 10000));
        else
            ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return file.getSize() >= 32768; }, 10000));

        auto started = juce::Time::getMillisecondCounter();
        client->removeActionListener (&events);
        ZTInternet::releaseReference();
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 5000u);

        // What arrived stays for a later resume.
        if (! hangsBeforeTheReply)
        {
            EXPECT_GE (file.getSize(), 32768);
        }

        ZTInternet::addReference();
        client = ZTInternet::getInstance();
        client->SetAllProductTypes (true);
        client->addActionListener (&events);
        signInAsTheProductManager();
    }
}

TEST_F (DownloadTest, ResetAndRestartEmptiesTheCachesAndRunsTheStartUpAgain)
{
    // A partial download, a cached image and a plug-in file.
    server.cutDownloadsAfter (100000, 1);
    auto record = product ("6647", "software", 24, (juce::int64) installer.getSize());
    ASSERT_TRUE (client->DownloadProduct (record));
    ASSERT_TRUE (events.waitFor ("download_failed_file_6647"));
    client->DownloadImage ("11001");
    ASSERT_TRUE (events.waitFor ("downloaded_image_11001"));

    auto partial = partialFile (record);
    auto image = catalog().GetImagesFolder().getChildFile ("11001.png");
    auto pluginFile = catalog().GetPluginFolder().getChildFile ("module.bin");
    ASSERT_NE (catalog().GetPluginFolder(), juce::File());
    ASSERT_TRUE (catalog().GetPluginFolder().createDirectory());
    ASSERT_TRUE (pluginFile.replaceWithText ("module"));
    ASSERT_TRUE (partial.existsAsFile() && image.existsAsFile());
    const auto numRecords = catalog().GetNumProducts();

    events.clear();
    server.clearRequests();
    client->ResetAndRestart (true);

    EXPECT_FALSE (partial.exists());
    EXPECT_FALSE (image.exists());
    EXPECT_FALSE (pluginFile.exists());
    EXPECT_EQ (catalog().GetNumProducts(), numRecords);   // the records in memory stay

    // Signed in still, so the start-up runs again from its first step.
    ASSERT_TRUE (events.waitFor ("got_user_info"));
    ASSERT_TRUE (events.waitFor ("notifications_received", 10000));
    EXPECT_EQ (server.requests().front().path, "/api/me");
    EXPECT_TRUE (client->IsLoggedIn());
}
