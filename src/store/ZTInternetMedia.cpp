// Image and sound downloads, read into memory one at a time each, and the hand-over of every
// finished download to the catalog.
#include "catalog/ProductIdComparator.h"
#include "services/Events.h"
#include "store/DownloadReply.h"
#include "store/PartialDownloadInfo.h"
#include "store/ZTInternet.h"

namespace
{
// As for product downloads: what one pass takes at most, and how long it waits when nothing came.
constexpr int mediaChunkSize = 1 << 20;
constexpr int mediaChunkWaitMs = 10;

// Images and sounds are held in memory whole; no real one comes near this.
constexpr juce::int64 maxMediaBytes = 64 * 1024 * 1024;

void logMedia (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}
} // namespace

/** One of the two in-memory download queues, with the texts that tell them apart. */
struct ZTInternet::MediaKind
{
    BodyRequest& request;
    juce::StringArray& queue;
    DownloadData& download;
    const char* kind;               // "image" or "sound"
    const char* path;               // of the request, before the ID
    const char* startEvent;
    const char* startLog;
    const char* finishedLog;
    const char* statusLog;
    const char* typeWrongLog;
    const char* failedLog;
    bool (*acceptsType) (const juce::String&);
};

ZTInternet::MediaKind ZTInternet::ImageKind()
{
    return { imageRequest, imageQueue, imageDownload, "image", "/api/images/", Events::downloadingImage,
             "Start Download for image ", "Finished Download for image ", "Get Image Status Code = ",
             "Download image failed. ID ", "Download image failed. ID ", olvane::store::IsImageContentType };
}

ZTInternet::MediaKind ZTInternet::SoundKind()
{
    return { soundRequest, soundQueue, soundDownload, "sound", "/api/sounds/", Events::downloadingSound,
             "Start Download for sound ", "Finished Download for sound ", "Get Sound Status Code = ",
             "Download Sound failed. ID ", "Download sound failed. ID ", olvane::store::IsSoundContentType };
}

//==============================================================================
void ZTInternet::DownloadImage (const juce::String& imageID)
{
    QueueMedia (ImageKind(), imageID);
}

void ZTInternet::DownloadSound (const juce::String& soundID)
{
    QueueMedia (SoundKind(), soundID);
}

void ZTInternet::QueueMedia (const MediaKind& kind, const juce::String& id)
{
    {
        const juce::ScopedLock sl (lock);

        if (account.accessToken.isEmpty())
            return;

        // The ID is part of the request's path and becomes a file name.
        if (! olvane::catalog::IsSafePathId (id))
        {
            logMedia ("ZTInternet - skipping " + juce::String (kind.kind) + " ID that cannot name a file: " + id.quoted());
            return;
        }

        // The one downloading now is fetched once, however often it is asked for meanwhile.
        if (! kind.request.isIdle() && kind.download.productID == id)
            return;

        auto index = kind.queue.indexOf (id);

        if (index < 0)
        {
            kind.queue.add (id);

            if (kind.request.isIdle())
                TakeNextMedia (kind);
        }
        else if (index > 1)
        {
            // Asked again: it goes next, behind the one that is about to start.
            kind.queue.remove (index);
            kind.queue.insert (1, id);
        }
    }

    notify();
}

void ZTInternet::TakeNextMedia (const MediaKind& kind)
{
    const juce::ScopedLock sl (lock);
    auto id = kind.queue[0];
    kind.queue.remove (0);

    ask (kind.request, juce::URL (getServerUrl() + kind.path + id), false, jsonHeadersWithToken(), parent);
    kind.download = {};
    kind.download.kind = kind.kind;
    kind.download.productID = id;
}

void ZTInternet::Thread_Handle_Image()
{
    Thread_Handle_Media (ImageKind());
}

void ZTInternet::Thread_Handle_Sound()
{
    Thread_Handle_Media (SoundKind());
}

/*  One pass of the image or sound queue: open the asked request, or read one chunk of the running
    one. When a download ends and more IDs wait, the next request goes out in the same pass. The
    stream and the data block are lent out of the request while the chunk is read, as for the
    product downloads. */
void ZTInternet::Thread_Handle_Media (const MediaKind& kind)
{
    for (;;)
    {
        juce::int32 state;
        juce::String id;

        {
            const juce::ScopedLock sl (lock);
            state = kind.request.state;
            id = kind.download.productID;

            if (state == ServerRequest::asked && ! IsDownloading())
                queueEvent (kind.startEvent);
        }

        if (state == ServerRequest::idle)
            return;

        if (state == ServerRequest::asked)
        {
            logMedia (kind.startLog + id);

            // Without a connection the waiting IDs go too: the views ask again when they need them.
            openBodyRequest (kind.request, [&] { kind.queue.clearQuick(); });
            return;
        }

        std::unique_ptr<HttpStream> stream;
        juce::uint32 generation;
        int status;
        juce::String contentType;
        juce::MemoryBlock block;
        juce::int64 bytes;
        juce::Component::SafePointer<juce::Component> requestParent;

        {
            const juce::ScopedLock sl (lock);

            if (! kind.request.HasReply())
                return;

            stream = std::move (kind.request.body);
            kind.request.bodyInUse = stream.get();
            generation = kind.request.generation;
            status = kind.request.statusCode;
            contentType = olvane::store::HeaderValue (kind.request.responseHeaders, "Content-Type");
            requestParent = kind.request.parent;
            block.swapWith (kind.download.data);
            bytes = kind.download.bytesDownloaded;
        }

        enum class Outcome { reading, complete, failed };
        auto outcome = Outcome::failed;
        juce::String errorText;

        if (status == 200 && kind.acceptsType (contentType))
        {
            auto total = stream->getTotalLength();

            if (total <= 0 || total > maxMediaBytes)
            {
                logMedia (kind.failedLog + id + " . Size unknown, empty or too large: " + juce::String (total));
            }
            else
            {
                if (block.getSize() != (size_t) total)
                    block.setSize ((size_t) total);

                auto chunk = (int) juce::jmin (total - bytes, (juce::int64) mediaChunkSize);
                auto numRead = stream->ReadAvailable (static_cast<char*> (block.getData()) + bytes, chunk, mediaChunkWaitMs);
                bytes += numRead;

                if (bytes == total)
                {
                    logMedia (kind.finishedLog + id);
                    outcome = Outcome::complete;
                }
                else if (numRead == 0 && stream->isExhausted())
                {
                    logMedia (kind.failedLog + id + " . The connection ended after " + juce::String (bytes) + " of "
                         + juce::String (total) + " bytes");
                }
                else
                {
                    outcome = Outcome::reading;
                }
            }
        }
        else if (status == 200)
        {
            logMedia (kind.statusLog + juce::String (status));
            logMedia (kind.typeWrongLog + id + " . Type wrong. Type = " + contentType);
            errorText = "Error code: " + juce::String (status) + ". ";
        }
        else
        {
            errorText = kind.failedLog + id + " . Error code: " + juce::String (status) + ". ";
            logMedia (errorText);
        }

        if (outcome != Outcome::reading && status == 401)
            handleAuthorisationFailure (requestParent);

        {
            const juce::ScopedLock sl (lock);
            kind.request.bodyInUse = nullptr;

            // Cancelled meanwhile: the stream and the bytes go with this pass.
            if (kind.request.generation != generation)
                return;

            kind.download.data.swapWith (block);
            kind.download.bytesDownloaded = bytes;

            if (errorText.isNotEmpty())
                kind.request.errorText = errorText;

            if (outcome == Outcome::reading)
            {
                kind.request.body = std::move (stream);
                return;
            }

            if (outcome == Outcome::complete)
                finishedDownloads.add (std::move (kind.download));

            if (kind.queue.isEmpty())
            {
                kind.download = {};
                kind.request.state = ServerRequest::idle;
                queueEvent (Events::done, true);
                return;
            }

            TakeNextMedia (kind);
        }
    }
}

//==============================================================================
bool ZTInternet::HandleFinishedDownloads()
{
    juce::Array<DownloadData> finished;

    {
        const juce::ScopedLock sl (lock);
        finished.swapWith (finishedDownloads);
    }

    juce::StringArray events;
    bool handedOverProduct = false;

    for (auto& download : finished)
    {
        if (download.kind == "image")
        {
            if (catalog.SaveImageData (download.productID, download.data.getData(), download.data.getSize()))
                events.add (Events::downloadedImagePrefix + download.productID);
        }
        else if (download.kind == "sound")
        {
            if (catalog.SaveSoundData (download.productID, download.data.getData(), download.data.getSize()))
                events.add (Events::downloadedSoundPrefix + download.productID);
        }
        else
        {
            handedOverProduct = true;

            if (allProductTypes)
            {
                // The product manager installs from the partial file, which stays where it is.
                events.add (Events::productSavedPrefix + download.item.productID);
            }
            else
            {
                bool saved;

                {
                    const juce::ScopedLock fl (partialFileLock);

                    // A complete file is never resumed, whether it is stored or not.
                    olvane::store::PartialDownloadInfo::Delete (catalog.GetUnfinishedDownloadFile (download.item, false));
                    saved = catalog.SaveProductFromDownloadFile (download.item, download.kind == "zippedFile", download.fileName);
                }

                if (saved)
                {
                    events.add (Events::downloadedFilePrefix + download.productID);
                }
                else
                {
                    // The download itself went well: what the catalog refused (an archive that is
                    // none, a pack the preset database would not take) is told as that.
                    logMedia ("The download of product ID " + download.productID + " arrived whole but could not be stored");
                    events.add (Events::downloadNotStoredFilePrefix + download.productID);
                }
            }
        }
    }

    for (auto& event : events)
        sendActionMessage (event);

    if (! IsDownloading())
    {
        {
            const juce::ScopedLock sl (lock);
            downloadsQueuedCount = 0;
            downloadsFinishedCount = 0;
        }

        if (handedOverProduct)
            sendActionMessage (Events::allProductDownloadsDone);
    }

    return handedOverProduct;
}
