// The small parts of the downloads: reading reply headers, and the queue's bookkeeping.
#include "store/DownloadQueue.h"
#include "store/DownloadReply.h"
#include "store/PartialDownloadInfo.h"
#include "store/PartialFileWriter.h"

#include <cerrno>

#include <gtest/gtest.h>

using namespace olvane::store;

// Checks the download helpers on their own, with no server or client. The header parsers get
// literal strings, the queue is driven by setting its fields directly, and the resume record and
// the partial file are tried on real temporary files. The small helpers fill the queue, read its
// order back and make a worker look busy without sending a request. Each test builds its own
// objects, but the steps inside the queue and file tests build on one another, so their order
// matters.
TEST (DownloadReply, TheFileNameOfAContentDisposition)
{
    struct Case { const char* header; const char* name; };
    const Case cases[] = {
        { "attachment; filename=\"Setup.exe\"", "Setup.exe" },
        { "attachment; filename=\"Setup.exe", "Setup.exe" },                  // no closing quote: the rest
        { "attachment; filename=\"Olvane Setup.exe\"; size=12", "Olvane Setup.exe" },
        { "attachment; filename=\"../../x\"", "x" },                           // never a path
        { "attachment; filename=\"C:\\\\Temp\\\\y.exe\"", "y.exe" },
        { "attachment; filename=\"..\"", "" },
        { "attachment; filename=Setup.exe", "" },                              // only the quoted form counts
        { "attachment", "" },
        { "", "" },
    };

    for (auto& c : cases)
        EXPECT_EQ (FileNameFromContentDisposition (c.header), juce::String (c.name)) << c.header;
}

TEST (DownloadReply, TheStartOfAContentRange)
{
    // Only the first byte's offset comes back. Since 0 is a valid start, -1 marks a header without
    // a usable one.
    EXPECT_EQ (ContentRangeStart ("bytes 1000-1999/2000"), 1000);
    EXPECT_EQ (ContentRangeStart ("bytes 0-99/*"), 0);
    EXPECT_EQ (ContentRangeStart ("  BYTES 5-9/10 "), 5);
    // The total is there, but a star in place of the range gives no start.
    EXPECT_EQ (ContentRangeStart ("bytes */2000"), -1);
    EXPECT_EQ (ContentRangeStart ("items 1-2/3"), -1);
    EXPECT_EQ (ContentRangeStart (""), -1);
    EXPECT_EQ (ContentRangeStart ("bytes -5-9/10"), -1);
}

TEST (DownloadReply, HeadersAndTypes)
{
    // With false the array compares keys case-sensitively, so finding "content-type" as
    // "Content-Type" is HeaderValue's own doing.
    juce::StringPairArray headers (false);
    headers.set ("content-type", "application/zip");
    EXPECT_EQ (HeaderValue (headers, "Content-Type"), "application/zip");
    EXPECT_EQ (HeaderValue (headers, "Content-Range"), "");

    for (auto* type : { "application/octet-stream", "application/zip", "application/x-dosexec", "application/x-xar" })
        EXPECT_TRUE (IsProductContentType (type)) << type;

    // The match is exact: a parameter, another case or an empty type is enough to be refused.
    for (auto* type : { "text/html", "application/zip; charset=binary", "APPLICATION/ZIP", "" })
        EXPECT_FALSE (IsProductContentType (type)) << type;

    EXPECT_TRUE (IsImageContentType ("image/gif"));
    EXPECT_FALSE (IsImageContentType ("image/webp"));
    EXPECT_TRUE (IsSoundContentType ("audio/mp3"));
    EXPECT_FALSE (IsSoundContentType ("audio/wav"));
}

namespace
{
ProductRecord record (const char* id)
{
    ProductRecord r;
    r.productID = id;
    return r;
}

juce::StringArray waitingIDs (const DownloadQueue& queue)
{
    juce::StringArray ids;

    for (auto& r : queue.waitingItems)
        ids.add (r.productID);

    return ids;
}

// Leaves the generation alone, so a change seen later comes from the cancel.
void assign (DownloadFile& worker, const char* id)
{
    worker.state = ServerRequest::running;
    worker.currentDownloadData.productID = id;
    worker.currentDownloadData.item = record (id);
}
} // namespace

TEST (DownloadQueue, WaitingRecordsAndWorkers)
{
    DownloadQueue queue;
    // An ASSERT, as worker 2 is used further down.
    ASSERT_EQ (queue.GetNumWorkers(), 3);
    EXPECT_FALSE (queue.HasWork());
    EXPECT_EQ (queue.FirstIdleWorker(), 0);

    queue.waitingItems.addArray ({ record ("1"), record ("2"), record ("3") });
    // "3" goes ahead of "1" and "2", which keep their order; the unknown "9" changes nothing.
    queue.MoveToFront ("3");
    queue.MoveToFront ("9");
    EXPECT_EQ (waitingIDs (queue), juce::StringArray ({ "3", "1", "2" }));
    EXPECT_TRUE (queue.HasWork());

    assign (queue.GetWorker (0), "7");
    EXPECT_EQ (queue.FirstIdleWorker(), 1);
    // "7" is found at its worker, "2" among the waiting records.
    EXPECT_TRUE (queue.IsQueuedOrActive ("7"));
    EXPECT_TRUE (queue.IsQueuedOrActive ("2"));
    EXPECT_FALSE (queue.IsQueuedOrActive ("8"));

    // Cancelling a product frees its worker and drops its waiting record, and nothing else.
    auto generation = queue.GetWorker (0).generation;
    queue.CancelProduct ("7");
    queue.CancelProduct ("1");
    EXPECT_TRUE (queue.GetWorker (0).isIdle());
    // A generation taken before the cancel no longer matches the worker's.
    EXPECT_NE (queue.GetWorker (0).generation, generation);
    EXPECT_TRUE (queue.GetWorker (0).currentDownloadData.productID.isEmpty());
    EXPECT_EQ (waitingIDs (queue), juce::StringArray ({ "3", "2" }));

    // Worker 2 is busy while "3" and "2" still wait, so CancelAll has to clear both kinds of work.
    assign (queue.GetWorker (2), "5");
    queue.CancelAll();
    EXPECT_FALSE (queue.HasWork());
    EXPECT_EQ (queue.FirstIdleWorker(), 0);

    queue.SetNumWorkers (1);
    assign (queue.GetWorker (0), "5");
    // -1 means no worker is idle, so it must not be used as an index.
    EXPECT_EQ (queue.FirstIdleWorker(), -1);
}

TEST (PartialDownloadInfo, DamagedFilesReadAsNone)
{
    juce::TemporaryFile partial;
    auto info = PartialDownloadInfo::FileFor (partial.getFile());
    PartialDownloadInfo written { "7", 300000, "\"abc\"" };
    // The intact record must read back first; otherwise the failures below could come from a wrong
    // path.
    ASSERT_TRUE (written.Write (partial.getFile()));
    auto read = PartialDownloadInfo::Read (partial.getFile());
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->build, "7");
    EXPECT_EQ (read->totalBytes, 300000);

    struct Case { const char* what; juce::String text; };
    // 1e300 fits a double but not 64 bits, whose signed limit is about 9.2e18; 1e400 is beyond a
    // double too, whose limit is about 1.8e308.
    const Case cases[] = {
        { "deeply nested", juce::String::repeatedString ("[", 200000) },
        { "too large", "{\"build\": \"7\", \"total_bytes\": 300000, \"validator\": \"" + juce::String::repeatedString ("x", 5000) + "\"}" },
        { "not JSON", "build=7" },
        // JUCE's parser added the exponent's digits up past 32 bits.
        { "a long exponent", "{\"build\": \"7\", \"total_bytes\": 1e999999999999, \"validator\": \"\"}" },
        { "a length beyond 64 bits", "{\"build\": \"7\", \"total_bytes\": 1e300, \"validator\": \"\"}" },
        { "no length", "{\"build\": \"7\"}" },
        // Cut after a number: its reader once looked at the byte after the file's last.
        { "cut after a number", "{\"build\": \"7\", \"validator\": \"\", \"total_bytes\": 3.0e5" },
        { "a length beyond a double", "{\"build\": \"7\", \"total_bytes\": 1e400, \"validator\": \"\"}" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // If this write failed, the previous case's text would be read again and the check would
        // pass for nothing.
        ASSERT_TRUE (info.replaceWithText (c.text));
        EXPECT_FALSE (PartialDownloadInfo::Read (partial.getFile()).has_value());
    }

    // TemporaryFile deletes only its own file, so the record is removed here.
    info.deleteFile();
}

TEST (PartialFileWriter, AppendsToThePartialFileAndNeverWritesThroughALinkPlantedThere)
{
    // Used only for an unused name; the folder itself is made below and deleted with its contents
    // at the end.
    juce::TemporaryFile folderName;
    auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());
    auto partial = folder.getChildFile ("1001-5.unfinished");
    auto elsewhere = folder.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.replaceWithText ("kept"));

    PartialFileWriter writer;
    ASSERT_TRUE (writer.Append (partial, 1, "abc", 3));
    ASSERT_TRUE (writer.Append (partial, 1, "def", 3));
    // Closing makes the next Append open the path again, where it meets the link.
    writer.Close();
    EXPECT_EQ (partial.loadFileAsString(), "abcdef");

    // A link where the partial file goes, planted between two opens.
    ASSERT_TRUE (partial.deleteFile());
    // The link is created at partial and points to elsewhere.
    ASSERT_TRUE (elsewhere.createSymbolicLink (partial, true));
    EXPECT_FALSE (writer.Append (partial, 2, "xyz", 3));
    // ELOOP is what an open that refuses to follow links reports on Linux.
    EXPECT_EQ (writer.GetLastError(), ELOOP);
    EXPECT_FALSE (writer.IsOpen());
    EXPECT_EQ (elsewhere.loadFileAsString(), "kept");
    EXPECT_TRUE (folder.deleteRecursively());
}
