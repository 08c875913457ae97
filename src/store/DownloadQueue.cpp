/*
 * Keeps the waiting records in order and finds, by linear search on product ID, what waits or is
 * being downloaded. Nothing here starts a download. Cancelling resets a worker instead of removing
 * it, so worker indexes hold until SetNumWorkers replaces the workers.
 */
#include "store/DownloadQueue.h"

DownloadQueue::DownloadQueue (int numWorkers)
{
    SetNumWorkers (numWorkers);
}

int DownloadQueue::IndexOfWaiting (const juce::String& productID) const
{
    for (int i = 0; i < waitingItems.size(); ++i)
        if (waitingItems.getReference (i).productID == productID)
            return i;

    return -1;
}

bool DownloadQueue::IsQueuedOrActive (const juce::String& productID) const
{
    if (IndexOfWaiting (productID) >= 0)
        return true;

    for (auto* worker : workers)
        if (! worker->isIdle() && worker->currentDownloadData.productID == productID)
            return true;

    return false;
}

void DownloadQueue::MoveToFront (const juce::String& productID)
{
    auto index = IndexOfWaiting (productID);

    // Index 0 is already at the front and -1 means none waits, so both leave the order alone.
    if (index > 0)
        waitingItems.move (index, 0);
}

void DownloadQueue::RemoveWaiting (const juce::String& productID)
{
    auto index = IndexOfWaiting (productID);

    if (index >= 0)
        waitingItems.remove (index);
}

int DownloadQueue::FirstIdleWorker() const
{
    for (int i = 0; i < workers.size(); ++i)
        if (workers.getUnchecked (i)->isIdle())
            return i;

    return -1;
}

bool DownloadQueue::HasWork() const
{
    if (! waitingItems.isEmpty())
        return true;

    for (auto* worker : workers)
        if (! worker->isIdle())
            return true;

    return false;
}

void DownloadQueue::CancelProduct (const juce::String& productID)
{
    for (auto* worker : workers)
        if (! worker->isIdle() && worker->currentDownloadData.item.productID == productID)
            worker->Reset();

    RemoveWaiting (productID);
}

void DownloadQueue::CancelAll()
{
    for (auto* worker : workers)
        if (! worker->isIdle())
            worker->Reset();

    // Unlike clear, this keeps the array's storage for the next records.
    waitingItems.clearQuick();
}

void DownloadQueue::SetNumWorkers (int count)
{
    // Deletes the old workers, so a reference taken from GetWorker before this call dangles
    // afterwards.
    workers.clear();

    for (int i = 0; i < count; ++i)
        workers.add (new DownloadFile());
}
