// Product downloads: the prepare request, the download queue and its three workers, which write
// each product's file to its partial file a chunk at a time, resuming earlier partial files.
#include "catalog/ProductIdComparator.h"
#include "services/Events.h"
#include "store/DownloadReply.h"
#include "store/PartialDownloadInfo.h"
#include "store/StoreConfig.h"
#include "store/ZTInternet.h"

#include <cerrno>
#include <cstring>

namespace
{
// What one pass reads of a download at most, and how long it waits when nothing has arrived: the
// thread's other requests wait at most that long per running download.
constexpr int chunkSize = 1 << 20;
constexpr int chunkWaitMs = 10;
constexpr int preparingRetryMs = 1000;

// libcurl's receive buffer for downloads: with its default of 16 KiB a big file costs a system call
// and a hand-over per 16 KiB.
constexpr int downloadReceiveBufferBytes = 512 * 1024;

// How often a running download hands its progress to the catalog's record at most: every chunk
// would cost a catalog look-up per megabyte for nothing anyone can see.
constexpr juce::int64 recordUpdateIntervalMs = 100;

void log (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}

juce::int64 now()
{
    return juce::Time::currentTimeMillis();
}

} // namespace

//==============================================================================
void ZTInternet::PrepareModulesForDownload (const juce::StringArray& productIDs, int apiVersion)
{
    const juce::ScopedLock sl (lock);

    if (account.accessToken.isEmpty() || productIDs.isEmpty())
        return;

    // The IDs become part of the request's path.
    for (auto& id : productIDs)
    {
        if (! olvane::catalog::IsSafePathId (id))
        {
            log ("ZTInternet::PrepareModulesForDownload - skipping a product ID that cannot be sent: " + id.quoted());
            return;
        }
    }

    auto url = juce::URL (getServerUrl() + "/api/products/" + productIDs.joinIntoString (",")
                          + "/prepare?api_version=" + juce::String (apiVersion < 1 ? 9 : apiVersion));
    ask (prepareRequest, url, false, jsonHeadersWithToken(), parent);
}

void ZTInternet::Thread_Handle_PrepareModules()
{
    if (stateOf (prepareRequest) == ServerRequest::asked)
    {
        auto result = openRequest (prepareRequest, "Prepare Modules For Download");

        if (result == OpenResult::failed)
            log ("Bad request for Thread_Handle_PrepareModules() -> Possibly bad access token or no internet");
        else if (result == OpenResult::opened)
            queueEvent (Events::preparingModulesPrefix);

        return;
    }

    auto reply = takeReply (prepareRequest);

    if (! reply)
        return;

    auto status = reply->status;
    log ("Prepare Modules Status Code = " + juce::String (status));

    if (status == 200)
    {
        readBody (*reply);
        log (reply->text);
    }

    const juce::ScopedLock sl (lock);

    // Asked anew meanwhile: that request's answer decides, not this one's.
    if (! isCurrent (prepareRequest, *reply))
        return;

    prepareRequest.reply = reply->json;

    if (status != 200 || ! reply->isJsonObject())
    {
        log ("Bad result for prepare.  We are cancelling all pending downloads.");
        FailAndCancelDownloads();
    }

    queueEvent (Events::done, true);

    if (status == 401)
        handleAuthorisationFailure (reply->parent);

    finishRequest (prepareRequest);
}

//==============================================================================
bool ZTInternet::IsResumable (const ProductRecord& record) const noexcept
{
    return resumeDownloads && ! record.bIsUnderDevelopment && record.productType != "plugins";
}

bool ZTInternet::DownloadProduct (const ProductRecord& record)
{
    if (! loggedIn)
        return false;

    if (record.productID.isEmpty())
    {
        log ("ZTInternet::DownloadProduct - ERROR productID for " + record.name + " is blank!");
        return false;
    }

    // The ID names the product's download folder and is part of the request's path.
    if (! olvane::catalog::IsSafePathId (record.productID))
    {
        log ("ZTInternet::DownloadProduct - ERROR productID for " + record.name + " cannot name a file: " + record.productID.quoted());
        return false;
    }

    {
        const juce::ScopedLock sl (lock);

        if (downloadQueue.IsQueuedOrActive (record.productID))
        {
            downloadQueue.MoveToFront (record.productID);
            return true;
        }

        log ("ZTInternet::DownloadProduct -> Adding " + record.name + " (ID:" + record.productID + ") for download.");
        downloadQueue.waitingItems.add (record);
        ++downloadsQueuedCount;

        auto idle = downloadQueue.FirstIdleWorker();

        if (idle >= 0)
            AssignWorker (downloadQueue.GetWorker (idle), record, 9, "latest");
    }

    notify();
    return true;
}

bool ZTInternet::DownloadProducts (const juce::Array<ProductRecord>& records, int apiVersion)
{
    if (! loggedIn)
        return false;

    bool anyWithID = false;

    {
        const juce::ScopedLock sl (lock);

        for (auto& record : records)
        {
            if (record.productID.isEmpty())
            {
                log ("ZTInternet::DownloadProducts - ERROR productID for " + record.name + " is blank!");
                continue;
            }

            anyWithID = true;

            if (! olvane::catalog::IsSafePathId (record.productID))
            {
                log ("ZTInternet::DownloadProducts - ERROR productID for " + record.name + " cannot name a file: " + record.productID.quoted());
                continue;
            }

            if (downloadQueue.IsQueuedOrActive (record.productID))
            {
                downloadQueue.MoveToFront (record.productID);
                continue;
            }

            log ("ZTInternet -> Adding " + record.name + " for download." + " Product ID=" + record.productID);
            downloadQueue.waitingItems.add (record);
            ++downloadsQueuedCount;

            auto idle = downloadQueue.FirstIdleWorker();

            if (idle >= 0)
                AssignWorker (downloadQueue.GetWorker (idle), record, apiVersion != 0 ? apiVersion : 9, "latest");
        }
    }

    notify();
    return anyWithID;
}

void ZTInternet::AssignWorker (DownloadFile& worker, const ProductRecord& record, int apiVersion, const juce::String& build)
{
    const juce::ScopedLock sl (lock);
    diskFullNotes.erase (record.productID);
    ask (worker, {}, false, jsonHeadersWithToken(), parent);
    worker.apiVersion = apiVersion;

    auto& download = worker.currentDownloadData;
    download = {};
    download.kind = "product";
    download.build = build;
    download.productID = record.productID;
    download.item = record;

    downloadQueue.RemoveWaiting (record.productID);

    // Whether an earlier partial file goes on is decided by the client's thread when the request
    // goes out: this may run on the message thread, and under the client's lock.
    resumeChecksDue[&worker] = worker.generation;
}

void ZTInternet::CheckForResume (DownloadFile& worker)
{
    ProductRecord item;
    juce::String build;
    juce::uint32 generation;

    {
        const juce::ScopedLock sl (lock);
        auto due = resumeChecksDue.find (&worker);

        if (due == resumeChecksDue.end())
            return;

        const bool current = due->second == worker.generation;
        resumeChecksDue.erase (due);

        if (! current)
            return;

        item = worker.currentDownloadData.item;
        build = worker.currentDownloadData.build;
        generation = worker.generation;
    }

    struct Resume
    {
        juce::int64 size = 0;
        olvane::store::PartialDownloadInfo info;
    };

    std::optional<Resume> resume;

    // The disk is looked at under the partial-file lock alone, and only while the worker still runs
    // this download: a cancel meanwhile keeps what it decided about the file.
    WithPartialFile (worker, generation, [&]
    {
        if (IsResumable (item))
        {
            auto file = catalog.GetUnfinishedDownloadFile (item, true);
            auto size = file.existsAsFile() ? file.getSize() : (juce::int64) 0;
            auto info = olvane::store::PartialDownloadInfo::Read (file);

            // Only a part of the very file asked for goes on: the same build, and not yet whole (the
            // server would refuse a range past the end). The catalog's count of the bytes reaches the
            // disk only with the catalog (at the latest when the program quits): after an abrupt end
            // the partial file has run ahead of it. Its resume record then vouches for it when it
            // holds the server's validator, which the request sends along so that a file that
            // changed meanwhile comes whole instead of being glued to the old part.
            if (info && info->build == build && size >= 1 && size < info->totalBytes
                && (size == item.download_partial_bytes || info->validator.isNotEmpty()))
            {
                resume = Resume { size, *info };
                return true;
            }
        }

        DeletePartialFile (item);
        return true;
    });

    const juce::ScopedLock sl (lock);

    if (worker.generation != generation)
        return;

    auto& download = worker.currentDownloadData;

    if (! resume)
    {
        download.item.download_partial_bytes = 0;
        return;
    }

    log ("ZTInternet -> Continuing a previous download of " + item.name);
    download.bytesDownloaded = resume->size;
    download.resumedBytes = resume->size;
    download.resumeTotal = resume->info.totalBytes;
    download.resumeValidator = resume->info.validator;
    download.item.download_partial_bytes = resume->size;

    // The range asked for ends at the size the catalog knows; one saved before the first reply of
    // this download knows none.
    if (download.item.download_size <= 0)
        download.item.download_size = resume->info.totalBytes;
}

void ZTInternet::DeletePartialFile (const ProductRecord& item)
{
    olvane::store::PartialDownloadInfo::Delete (catalog.GetUnfinishedDownloadFile (item, false));
    catalog.DeleteProductUnfinishedDownloadFile (item);
}

//==============================================================================
/*  The opening step of the request frame for a request read through its own body stream: marked
    running, opened without the lock (a cancel meanwhile closes it), and kept unless the request
    was started anew. When no reply came, noReply runs under the lock while the request is still
    this start. */
ZTInternet::OpenResult ZTInternet::openBodyRequest (BodyRequest& request, const std::function<void()>& noReply)
{
    HttpStream::Options options;
    juce::URL address;
    juce::uint32 generation;

    {
        const juce::ScopedLock sl (lock);
        request.state = ServerRequest::running;
        request.body.reset();
        request.statusCode = 0;
        request.responseHeaders.clear();

        address = request.url;
        options.address = request.url.toString (true);
        options.headers = request.headers;
        options.connectionTimeoutMs = connectionTimeoutMs;
        options.stallTimeoutMs = replyTimeoutMs;
        options.shouldAbort = [this] { return threadShouldExit(); };
        options.receiveBufferBytes = downloadReceiveBufferBytes;
        options.connections = &connections;
        generation = request.generation;
    }

    // Every request carries the access token: never to another machine in the clear.
    std::unique_ptr<HttpStream> stream;

    if (StoreConfig::IsAllowedServerUrl (address.toString (false)))
        stream = std::make_unique<HttpStream> (std::move (options));
    else
        log ("Refused to send a request to " + address.toString (false));

    if (stream != nullptr)
    {
        {
            const juce::ScopedLock sl (lock);

            if (request.generation != generation)
                return OpenResult::superseded;

            request.bodyInUse = stream.get();
        }

        stream->Connect();
    }

    const juce::ScopedLock sl (lock);
    request.bodyInUse = nullptr;

    // Cancelled or started anew while it was opening: the new wish wins.
    if (request.generation != generation)
        return OpenResult::superseded;

    request.statusCode = stream != nullptr ? stream->GetStatusCode() : 0;
    request.responseHeaders = stream != nullptr ? stream->GetResponseHeaders() : juce::StringPairArray();

    if (request.statusCode > 0)
    {
        request.body = std::move (stream);
        return OpenResult::opened;
    }

    request.state = ServerRequest::idle;

    if (noReply != nullptr)
        noReply();

    return OpenResult::failed;
}

//==============================================================================
void ZTInternet::Thread_Handle_ProductDownload()
{
    if (stateOf (prepareRequest) != ServerRequest::idle)
        return;

    for (int i = 0;; ++i)
    {
        DownloadFile* worker = nullptr;
        bool due = false, replied = false, idle = false;

        {
            const juce::ScopedLock sl (lock);

            if (i >= downloadQueue.GetNumWorkers())
                break;

            worker = &downloadQueue.GetWorker (i);
            due = worker->state == ServerRequest::asked && now() > worker->startAfter;
            replied = worker->HasReply();
            idle = worker->isIdle();
        }

        // A worker cancelled by another thread lets go of its partial file here.
        if (idle)
            worker->partialWriter.Close();

        if (due)
            StartProductRequest (*worker);
        else if (replied && StepProductDownload (*worker))
            StartProductRequest (*worker);   // it took the next waiting record: that goes out at once
    }
}

void ZTInternet::StartProductRequest (DownloadFile& worker)
{
    CheckForResume (worker);
    juce::String itemID, productID;

    {
        const juce::ScopedLock sl (lock);
        auto& download = worker.currentDownloadData;
        itemID = download.item.productID;
        productID = download.productID;

        worker.usePost = false;
        worker.url = juce::URL (getServerUrl() + "/api/products/" + download.productID + "/builds/" + download.build
                                + "/download?api_version=" + juce::String (worker.apiVersion));
        worker.headers = jsonHeadersWithToken();

        if (IsResumable (download.item) && download.bytesDownloaded > 0 && download.item.download_size > 0)
        {
            worker.headers << "Range: bytes=" << juce::String (download.bytesDownloaded) << "-"
                           << juce::String (download.item.download_size) << "\r\n";

            // A server whose file changed since then sends the whole new one instead of the rest.
            if (download.resumeValidator.isNotEmpty())
                worker.headers << "If-Range: " << download.resumeValidator << "\r\n";
        }

        log ("Started Download for file " + download.productID + " (" + download.item.name + ")");
    }

    auto result = openBodyRequest (worker, [&]
    {
        log ("Download product failed. ID " + productID + " . Webstream == nullptr - timeout");
        queueEvent (Events::downloadFailedFilePrefix + itemID);
        worker.Reset();
        FailAndCancelDownloads();
    });

    if (result == OpenResult::opened)
        queueEvent (Events::downloadStartedFilePrefix + itemID);
}

/*  One pass of a running download: what has arrived (up to one chunk) is appended to the partial
    file; a server that sent nothing yet costs the pass a short wait, not the other requests their
    turn. The stream is lent out of the worker meanwhile (see BodyRequest), and the worker's data is
    worked on as a copy that goes back, with the record's download fields, only when the worker
    still runs the same download. Returns true when the worker took the next waiting record, whose
    request should go out now. */
bool ZTInternet::StepProductDownload (DownloadFile& worker)
{
    std::unique_ptr<HttpStream> stream;
    juce::uint32 generation;
    int status;
    juce::StringPairArray headers;
    DownloadData download;
    juce::String errorText;

    {
        const juce::ScopedLock sl (lock);

        if (! worker.HasReply())
            return false;

        stream = std::move (worker.body);
        worker.bodyInUse = stream.get();
        generation = worker.generation;
        status = worker.statusCode;
        headers = worker.responseHeaders;
        download = worker.currentDownloadData;
    }

    auto step = ReadProductChunk (worker, generation, *stream, status, headers, download, errorText);

    // The partial file stays open only while the download runs on.
    if (step != DownloadStep::running)
        worker.partialWriter.Close();

    const juce::ScopedLock sl (lock);
    worker.bodyInUse = nullptr;

    // Cancelled or restarted meanwhile: the stream goes with this pass, the worker keeps its new
    // task, and the catalog hears nothing of this step.
    if (worker.generation != generation)
    {
        worker.partialWriter.Close();
        return false;
    }

    // Only the download's own fields: a catalog page merged meanwhile keeps the rest.
    if (download.recordChanged)
        catalog.UpdateDownloadFields (download.item);

    download.recordChanged = false;
    worker.currentDownloadData = download;

    if (errorText.isNotEmpty())
        worker.errorText = errorText;

    switch (step)
    {
        case DownloadStep::running:
            worker.body = std::move (stream);
            return false;

        case DownloadStep::retryLater:
            log ("Product " + download.item.name + " still preparing - delaying download for a bit.");
            stream->Cancel();
            worker.startAfter = now() + preparingRetryMs;
            worker.state = ServerRequest::asked;
            return false;

        case DownloadStep::restart:
            stream->Cancel();
            worker.currentDownloadData.replyAccepted = false;
            worker.startAfter = 0;
            worker.state = ServerRequest::asked;
            return false;

        case DownloadStep::finished:
            break;

        case DownloadStep::failed:
            queueEvent (Events::downloadFailedFilePrefix + download.item.productID);
            break;
    }

    if (step == DownloadStep::finished)
    {
        log ("Finished Download for => " + download.item.name + " product id = " + download.item.productID);

        auto finished = download;
        auto contentType = olvane::store::HeaderValue (headers, "Content-Type");

        if (contentType == "application/zip")
            finished.kind = "zippedFile";

        finished.fileName = olvane::store::FileNameFromContentDisposition (olvane::store::HeaderValue (headers, "Content-Disposition"));
        ++downloadsFinishedCount;
        finishedDownloads.add (finished);
    }

    return EndProductDownload (worker, status);
}

/*  Decides on the first pass of a reply whether it can be read into the partial file: the status,
    the type, the length, and for a resumed download whether the reply continues exactly the file
    the partial one was started for. Nothing when it can; the step to take otherwise. */
std::optional<ZTInternet::DownloadStep> ZTInternet::AcceptProductReply (DownloadFile& worker, juce::uint32 generation,
                                                                        HttpStream& stream, int status,
                                                                        const juce::StringPairArray& headers,
                                                                        DownloadData& download, juce::String& errorText)
{
    auto& item = download.item;

    // The failure is told by the caller, once it knows the download was not cancelled meanwhile.
    auto fail = [] { return DownloadStep::failed; };

    if (status == 202)
        return DownloadStep::retryLater;

    // The partial file was not wanted: it was complete already, or the server's file changed.
    if (status == 416 && download.resumedBytes > 0)
    {
        log ("ZTInternet -> The server refused to continue " + item.name + "; starting it again from the first byte");
        DiscardPartialFile (worker, generation, download);
        return DownloadStep::restart;
    }

    if (status != 200 && status != 206)
    {
        errorText = "Download product failed. ID " + download.productID + " . Error code: " + juce::String (status) + ". ";
        log (errorText);
        return fail();
    }

    queueEvent (Events::downloadingItem, true);

    auto contentType = olvane::store::HeaderValue (headers, "Content-Type");

    if (! olvane::store::IsProductContentType (contentType))
    {
        log ("Download product ID Status Code = " + juce::String (status));
        log ("Download product failed. ID " + download.productID + " . Type wrong. Type = " + contentType);
        errorText = "Error code: " + juce::String (status) + ". ";
        return fail();
    }

    const auto announced = stream.getTotalLength();

    if (announced < 0)
    {
        log ("Download had no announced size. Failing this download for " + item.name + ".Deleteing unfinished download file");
        DiscardPartialFile (worker, generation, download);
        return fail();
    }

    // Only a 206 that starts where the partial file ends, of a file as long as the one the partial
    // file was started for, continues it. A whole file replaces the partial one; any other range
    // is asked for again from the first byte.
    const auto contentRange = olvane::store::HeaderValue (headers, "Content-Range");
    const auto rangeStart = olvane::store::ContentRangeStart (contentRange);

    if (download.resumedBytes > 0)
    {
        if (status == 200)
        {
            log ("ZTInternet -> The server sent the whole file of " + item.name + " instead of the rest; starting from the first byte");
            DiscardPartialFile (worker, generation, download);
        }
        else if (rangeStart != download.resumedBytes)
        {
            log ("ZTInternet -> The server sent another part of " + item.name + " than the rest; starting from the first byte");
            DiscardPartialFile (worker, generation, download);
            return DownloadStep::restart;
        }
        else if (olvane::store::ContentRangeTotal (contentRange) != download.resumeTotal)
        {
            log ("ZTInternet -> The file of " + item.name + " changed on the server since its partial download began; starting from the first byte");
            DiscardPartialFile (worker, generation, download);
            return DownloadStep::restart;
        }
    }
    else if (status == 206 && rangeStart > 0)
    {
        log ("Download product failed. ID " + download.productID + " . A part was sent that was not asked for.");
        DiscardPartialFile (worker, generation, download);
        return fail();
    }

    auto total = download.resumedBytes + announced;

    if (resumeDownloads && ! item.bIsUnderDevelopment)
    {
        if (item.productType == "plugins")
        {
            if (item.download_size != 0 && total > item.download_size)
            {
                // The reply is the whole file, and it is what counts: the catalog's size may be stale.
                log ("Server does not support download on demand. Deleting unfinished download file.  File size from server = "
                     + juce::String (item.download_size) + " but combined download prev and extra size = " + juce::String (total));

                if (download.resumedBytes > 0)
                {
                    DiscardPartialFile (worker, generation, download);
                    total = announced;
                }
            }
        }
        else if (item.download_size == 0)
        {
            item.download_size = total;
            download.recordChanged = true;
        }
    }

    if (total <= 0)
    {
        log ("Download had size of " + juce::String (total) + " Failing this download for " + item.name + ".Deleteing unfinished download file");
        DiscardPartialFile (worker, generation, download);
        return fail();
    }

    // A new partial file remembers what it is part of, for a later resume.
    if (IsResumable (item) && download.resumedBytes == 0)
    {
        olvane::store::PartialDownloadInfo info { download.build, total, olvane::store::PartialDownloadInfo::ValidatorOf (headers) };
        auto file = catalog.GetUnfinishedDownloadFile (item, true);
        WithPartialFile (worker, generation, [&] { return info.Write (file); });
    }

    download.totalBytes = total;
    download.replyAccepted = true;
    return std::nullopt;
}

ZTInternet::DownloadStep ZTInternet::ReadProductChunk (DownloadFile& worker, juce::uint32 generation, HttpStream& stream,
                                                       int status, const juce::StringPairArray& headers, DownloadData& download,
                                                       juce::String& errorText)
{
    auto& item = download.item;

    if (! download.replyAccepted)
        if (auto step = AcceptProductReply (worker, generation, stream, status, headers, download, errorText))
            return *step;

    // The failure is told by the caller, once it knows the download was not cancelled meanwhile.
    auto fail = [] { return DownloadStep::failed; };

    const auto total = download.totalBytes;
    auto file = catalog.GetUnfinishedDownloadFile (item, true);
    auto wanted = (int) juce::jmin (total - download.bytesDownloaded, (juce::int64) chunkSize);

    if (wanted > 0)
    {
        auto numRead = stream.ReadAvailable (chunkBuffer.get(), wanted, chunkWaitMs);

        if (numRead > 0)
        {
            auto appended = WithPartialFile (worker, generation, [&]
            {
                if (file == juce::File() || ! worker.partialWriter.Append (file, generation, chunkBuffer.get(), (size_t) numRead))
                    return false;

                worker.partialFileBytes = download.bytesDownloaded + numRead;
                worker.partialFileGeneration = generation;
                return true;
            });

            if (! appended)
            {
                const auto error = worker.partialWriter.GetLastError();
                log ("Failed to writeInputstream to download file for " + item.name + " with " + juce::String (numRead)
                     + " bytes (" + juce::String (std::strerror (error)) + "). Will attempt to delete unfinished download file");
                log ("Total bytes of unfinished download file = " + juce::String (total) + " bytes read so far = "
                     + juce::String (download.bytesDownloaded));

                // The write's own error says whether the disk is full; where and by how much is
                // measured now, before the part goes.
                if (error == ENOSPC)
                    NoteDiskFull (item.productID, file, total - download.bytesDownloaded);

                DiscardPartialFile (worker, generation, download);
                return fail();
            }

            download.bytesDownloaded += numRead;

            if (resumeDownloads && item.productType != "plugins")
            {
                item.download_partial_bytes = download.bytesDownloaded;

                if (download.bytesDownloaded >= total || now() - download.recordUpdatedAt >= recordUpdateIntervalMs)
                {
                    download.recordChanged = true;
                    download.recordUpdatedAt = now();
                }
            }
        }
        else if (stream.isExhausted())
        {
            // The connection ended early. What arrived stays for a resume where resuming is on.
            log ("Download of " + item.name + " ended after " + juce::String (download.bytesDownloaded) + " of "
                 + juce::String (total) + " bytes");

            if (IsResumable (item))
            {
                item.download_partial_bytes = download.bytesDownloaded;
                download.recordChanged = true;
            }
            else
            {
                DiscardPartialFile (worker, generation, download);
            }

            return fail();
        }
    }

    if (download.bytesDownloaded < total)
    {
        download.progress = (juce::int32) (download.bytesDownloaded * 100 / total);
        return DownloadStep::running;
    }

    // Handed over only when the file holds every byte: something may have deleted it meanwhile.
    if (file.getSize() != total)
    {
        log ("Download product failed. ID " + download.productID + " . The download file holds "
             + juce::String (file.getSize()) + " of " + juce::String (total) + " bytes");
        DiscardPartialFile (worker, generation, download);
        return fail();
    }

    return DownloadStep::finished;
}

void ZTInternet::NoteDiskFull (const juce::String& itemID, const juce::File& file, juce::int64 stillNeeded)
{
    auto folder = file.getParentDirectory();

    while (! folder.isDirectory() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();

    auto note = " The disk is full: " + folder.getFullPathName() + " has "
              + juce::File::descriptionOfSizeInBytes (folder.getBytesFreeOnVolume()) + " free and the download still needs "
              + juce::File::descriptionOfSizeInBytes (juce::jmax ((juce::int64) 1, stillNeeded)) + ".";

    const juce::ScopedLock sl (lock);
    diskFullNotes[itemID] = std::move (note);
}

juce::String ZTInternet::GetDownloadDiskFullNote (const juce::String& productID) const
{
    const juce::ScopedLock sl (lock);
    auto found = diskFullNotes.find (productID);
    return found != diskFullNotes.end() ? found->second : juce::String();
}

/*  Runs the action on the partial file under the partial-file lock, and only while the worker still
    runs this download: a cancel that deleted the file must not see it come back, nor a new start of
    the same product lose its file. The client's lock is taken first, as everywhere, and let go
    before the disk is touched. True when the worker moved on (nothing was done). */
bool ZTInternet::WithPartialFile (DownloadFile& worker, juce::uint32 generation, const std::function<bool()>& action)
{
    lock.enter();
    auto current = worker.generation == generation;
    partialFileLock.enter();
    lock.exit();

    auto ok = ! current || action();

    partialFileLock.exit();
    return ok;
}

void ZTInternet::DiscardPartialFile (DownloadFile& worker, juce::uint32 generation, DownloadData& download)
{
    WithPartialFile (worker, generation, [&]
    {
        worker.partialWriter.Close();
        DeletePartialFile (download.item);
        worker.partialFileBytes = 0;
        worker.partialFileGeneration = generation;
        return true;
    });

    download.bytesDownloaded = 0;
    download.resumedBytes = 0;
    download.resumeTotal = 0;
    download.resumeValidator.clear();
    download.item.download_partial_bytes = 0;
    download.recordChanged = true;
}

/*  The worker's download has ended (finished or failed): it takes the next waiting record or goes
    idle. Returns true when it took a record. */
bool ZTInternet::EndProductDownload (DownloadFile& worker, int status)
{
    const juce::ScopedLock sl (lock);

    if (status == 401)
    {
        handleAuthorisationFailure (worker.parent);
        queueEvent (Events::done, true);
        FailAndCancelDownloads();
    }

    auto apiVersion = worker.apiVersion;
    worker.Reset();
    worker.startAfter = now();

    if (downloadQueue.waitingItems.isEmpty())
    {
        queueEvent (Events::done, true);
        return false;
    }

    auto next = downloadQueue.waitingItems.getFirst();
    AssignWorker (worker, next, apiVersion, next.compatibleBuild > 0 ? juce::String (next.compatibleBuild) : juce::String ("latest"));
    worker.startAfter = now();
    return true;
}
