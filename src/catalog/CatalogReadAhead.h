#pragma once

#include "catalog/ProductRecord.h"
#include "catalog/StartupFileRead.h"

#include <memory>
#include <optional>
#include <vector>

/** "Catalog.db" read and parsed on a thread of its own while the program starts; the catalog takes
    the records in Initialise when they are those of the file it would read (see StartupFileRead),
    and reads the file itself otherwise.

    Threads: as StartupFileRead: the reading thread fills content until it ends; TakeIfCurrent
    joins it, on the thread that owns the object. */
class CatalogReadAhead
{
public:
    struct Content
    {
        juce::String updateDate, email;
        std::vector<std::unique_ptr<ProductRecord>> records;
    };

    explicit CatalogReadAhead (const juce::File& catalogFile);

    /** The records of file, in file order, when it is the file that was read, it has not changed
        since and it was well formed; otherwise nothing. Once. */
    std::optional<Content> TakeIfCurrent (const juce::File& file);

private:
    Content content;
    bool wellFormed = false;
    olvane::catalog::StartupFileRead read;    // last: its thread ends before the content goes

    JUCE_DECLARE_NON_COPYABLE (CatalogReadAhead)
};
