#pragma once

#include "store/DownloadFile.h"

/** The product downloads waiting for a worker, and the workers. Every call is made with the store
    client's lock held. */
class DownloadQueue
{
public:
    explicit DownloadQueue (int numWorkers = 3);

    /** A waiting record has the ID, or a busy worker downloads it. */
    bool IsQueuedOrActive (const juce::String& productID) const;

    /** Moves the waiting record with the ID to the front; nothing when none waits. */
    void MoveToFront (const juce::String& productID);

    /** Removes the first waiting record with the ID. */
    void RemoveWaiting (const juce::String& productID);

    /** Index of the first idle worker; -1 when every worker is busy. */
    int FirstIdleWorker() const;

    /** A record waits or a worker is busy. */
    bool HasWork() const;

    /** Resets the busy worker downloading the product, then drops its waiting record. */
    void CancelProduct (const juce::String& productID);

    /** Resets every busy worker and drops every waiting record. */
    void CancelAll();

    /** Replaces the workers by that many idle ones; only while nothing downloads. */
    void SetNumWorkers (int count);

    int GetNumWorkers() const noexcept                  { return workers.size(); }
    DownloadFile& GetWorker (int index) const noexcept  { return *workers.getUnchecked (index); }

    /** The records waiting for a free worker, front first. */
    juce::Array<ProductRecord> waitingItems;

private:
    int IndexOfWaiting (const juce::String& productID) const;

    juce::OwnedArray<DownloadFile> workers;
};
