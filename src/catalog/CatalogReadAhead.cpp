#include "catalog/CatalogReadAhead.h"

#include "catalog/CatalogCacheFormat.h"

std::optional<CatalogReadAhead::Content> CatalogReadAhead::Parse (const void* data, size_t size)
{
    Content parsed;

    // Sized for the records of a typical cache file (about a kilobyte each).
    parsed.records.reserve (size / 1024);

    auto wellFormed = olvane::catalog::ReadCatalogFile (data, size, parsed.updateDate, parsed.email, [&parsed] (ProductRecord& record)
    {
        parsed.records.push_back (std::make_unique<ProductRecord> (std::move (record)));
    });

    if (! wellFormed)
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

    return std::exchange (content, std::nullopt);
}
