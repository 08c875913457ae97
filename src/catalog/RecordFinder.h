#pragma once

#include "catalog/ProductRecord.h"

/** Something records can be looked up in by product ID: the catalog itself, which takes its lock
    for each look-up, or a reader of it that works under a lock already held (see
    Catalog::ReadWhileLocked). */
class RecordFinder
{
public:
    /** The record of productID copied into out; returns its index, or -1 (out's productID is set
        to the asked ID whatever the outcome; its other fields stay as given when not found). */
    virtual int FindProduct (const juce::String& productID, ProductRecord& out) const = 0;

protected:
    ~RecordFinder() = default;
};
