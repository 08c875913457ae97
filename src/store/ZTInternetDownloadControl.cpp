// Cancelling product downloads, and what the views ask about them.
#include "services/Events.h"
#include "store/ZTInternet.h"

namespace
{
void logDownloadControl (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}
} // namespace

void ZTInternet::CancelPluginPartialFile (DownloadFile& worker)
{
    auto& item = worker.currentDownloadData.item;

    if (worker.isIdle())
        return;

    // A running download hands its progress to the record only now and then, and a pass still on
    // its way back is dropped once the worker is reset: what the file holds goes to the record now,
    // counted under the partial-file lock so that a chunk being written is in it, so that the
    // partial file and the record agree for a later resume.
    if (item.productType != "plugins")
    {
        if (! IsResumable (item))
            return;

        const juce::ScopedLock fl (partialFileLock);
        const bool written = worker.partialFileGeneration == worker.generation;

        if (written)
            item.download_partial_bytes = worker.partialFileBytes;

        if (written || worker.currentDownloadData.replyAccepted)
            catalog.UpdateDownloadFields (item);

        return;
    }

    logDownloadControl ("ZTInternet::CancelDownloads -> Canceling " + item.name);

    {
        const juce::ScopedLock fl (partialFileLock);
        DeletePartialFile (item);
    }

    item.download_partial_bytes = 0;
    catalog.UpdateDownloadFields (item);
}

void ZTInternet::CancelDownloads()
{
    logDownloadControl ("ZTInternet::CancelDownloads(false)");

    {
        const juce::ScopedLock sl (lock);

        for (int i = 0; i < downloadQueue.GetNumWorkers(); ++i)
            CancelPluginPartialFile (downloadQueue.GetWorker (i));

        downloadQueue.CancelAll();

        imageQueue.clearQuick();
        imageRequest.CancelBody();
        imageRequest.body.reset();
        ++imageRequest.generation;
        imageRequest.state = ServerRequest::idle;

        downloadsQueuedCount = 0;
        downloadsFinishedCount = 0;
    }

    notify();

    if (! IsDownloading())
        sendActionMessage (Events::allProductDownloadsDone);

    logDownloadControl ("ZTInternet::CancelDownloads exit");
}

/*  Safe without stopping the client's thread: the worker is reset under the lock, its connection
    is closed even while the thread reads from it, and a chunk in flight is not written once the
    worker has moved on. */
void ZTInternet::CancelDownloads (const juce::String& productID)
{
    {
        const juce::ScopedLock sl (lock);

        for (int i = 0; i < downloadQueue.GetNumWorkers(); ++i)
        {
            auto& worker = downloadQueue.GetWorker (i);

            if (! worker.isIdle() && worker.currentDownloadData.item.productID == productID)
                CancelPluginPartialFile (worker);
        }

        downloadQueue.CancelProduct (productID);
    }

    notify();

    sendActionMessage (Events::allProductDownloadsDone);
}

void ZTInternet::FailAndCancelDownloads()
{
    {
        const juce::ScopedLock sl (lock);
        juce::StringArray failed;

        for (int i = 0; i < downloadQueue.GetNumWorkers(); ++i)
            if (auto& worker = downloadQueue.GetWorker (i); ! worker.isIdle())
                failed.addIfNotAlreadyThere (worker.currentDownloadData.item.productID);

        for (auto& waiting : downloadQueue.waitingItems)
            failed.addIfNotAlreadyThere (waiting.productID);

        for (auto& id : failed)
            if (id.isNotEmpty())
                queueEvent (Events::downloadFailedFilePrefix + id, true);
    }

    CancelDownloads();
}

//==============================================================================
juce::String ZTInternet::GetCurrentDownloadID() const
{
    const juce::ScopedLock sl (lock);

    for (int i = 0; i < downloadQueue.GetNumWorkers(); ++i)
        if (auto& worker = downloadQueue.GetWorker (i); ! worker.isIdle())
            return worker.currentDownloadData.productID;

    return {};
}

juce::String ZTInternet::GetCurrentDownloadName() const
{
    const juce::ScopedLock sl (lock);

    for (int i = 0; i < downloadQueue.GetNumWorkers(); ++i)
        if (auto& worker = downloadQueue.GetWorker (i); ! worker.isIdle())
            return worker.currentDownloadData.progress < 100 ? worker.currentDownloadData.item.name : juce::String();

    return {};
}

bool ZTInternet::IsDownloading() const
{
    const juce::ScopedLock sl (lock);
    return downloadQueue.HasWork() || ! finishedDownloads.isEmpty();
}

bool ZTInternet::IsDownloadingProduct (const juce::String& productID) const
{
    const juce::ScopedLock sl (lock);
    return downloadQueue.IsQueuedOrActive (productID);
}

int ZTInternet::GetDownloadProgress (const juce::String& productID) const
{
    const juce::ScopedLock sl (lock);

    for (int i = 0; i < downloadQueue.GetNumWorkers(); ++i)
        if (auto& worker = downloadQueue.GetWorker (i); worker.currentDownloadData.productID == productID && productID.isNotEmpty())
            return worker.currentDownloadData.progress;

    for (auto& record : downloadQueue.waitingItems)
        if (record.productID == productID)
            return 0;

    return 100;
}

int ZTInternet::GetDownloadsQueuedCount() const
{
    const juce::ScopedLock sl (lock);
    return downloadsQueuedCount;
}

int ZTInternet::GetDownloadsFinishedCount() const
{
    const juce::ScopedLock sl (lock);
    return downloadsFinishedCount;
}
