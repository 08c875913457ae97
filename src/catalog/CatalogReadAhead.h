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
    joins it, on the thread that owns the object. The reading thread parses a large file with the
    help of up to ParseThreads() - 1 threads of its own (see ReadCatalogFileInParallel), each
    building records of their own, and joins them before it fills content. */
class CatalogReadAhead
{
public:
    struct Content
    {
        juce::String updateDate, email;
        std::vector<std::unique_ptr<ProductRecord>> records;
    };

    /** Files larger than this are not taken for a catalog (one of many thousand items takes a
        few megabytes). */
    static constexpr juce::int64 maxFileBytes = 256 * 1024 * 1024;

    /** More threads than this gain little: the check of the bytes runs on one. */
    static constexpr int maxParseThreads = 4;

    /** The threads a parse uses: maxParseThreads, or fewer on a machine with fewer cores. */
    static int ParseThreads();

    /** The records of a catalog file's bytes, or nothing when they are not well formed. A large
        file is parsed on up to maxThreads threads (see ReadCatalogFileInParallel), all joined
        before it returns; the calling thread is one of them. */
    static std::optional<Content> Parse (const void* data, size_t size, int maxThreads = ParseThreads());

    explicit CatalogReadAhead (const juce::File& catalogFile);

    /** The records of file, in file order, when it is the file that was read, it has not changed
        since and it was well formed; otherwise nothing. Once. */
    std::optional<Content> TakeIfCurrent (const juce::File& file);

private:
    std::optional<Content> content;
    olvane::catalog::StartupFileRead read;    // last: its thread ends before the content goes

    JUCE_DECLARE_NON_COPYABLE (CatalogReadAhead)
};
