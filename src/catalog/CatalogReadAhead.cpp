/*
 * Parses catalog bytes into a Content, which the reading thread's callback leaves in content for
 * TakeIfCurrent to collect.
 */
#include "catalog/CatalogReadAhead.h"

#include "catalog/CatalogCacheFormat.h"

#include <thread>

int CatalogReadAhead::ParseThreads()
{
    // hardware_concurrency may return 0 when the core count is unknown; the lower limit turns that
    // into one thread.
    return (int) juce::jlimit (1u, (unsigned) maxParseThreads, std::thread::hardware_concurrency());
}

std::optional<CatalogReadAhead::Content> CatalogReadAhead::Parse (const void* data, size_t size, int maxThreads)
{
    Content parsed;

    if (! olvane::catalog::ReadCatalogFileInParallel (data, size, parsed.updateDate, parsed.email, parsed.records, maxThreads))
        return std::nullopt;

    return parsed;
}

CatalogReadAhead::CatalogReadAhead (const juce::File& catalogFile)
    : read (catalogFile, maxFileBytes, [this] (const void* data, size_t size) { content = Parse (data, size); })
{
}

std::optional<CatalogReadAhead::Content> CatalogReadAhead::TakeIfCurrent (const juce::File& file)
{
    if (! read.TakeIfCurrent (file))
        return std::nullopt;

    // Moving alone would leave the optional engaged with emptied records; the exchange clears it.
    return std::exchange (content, std::nullopt);
}
