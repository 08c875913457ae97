#include "catalog/CatalogReadAhead.h"

#include "catalog/CatalogCacheFormat.h"

namespace
{
// As the catalog's own reader: a catalog of many thousand items takes a few megabytes.
constexpr juce::int64 readAheadMaxCatalogBytes = 256 * 1024 * 1024;
}

CatalogReadAhead::CatalogReadAhead (const juce::File& catalogFile)
    : read (catalogFile, readAheadMaxCatalogBytes, [this] (const void* data, size_t size)
      {
          // Sized for the records of a typical cache file (about a kilobyte each).
          content.records.reserve (size / 1024);

          wellFormed = olvane::catalog::ReadCatalogFile (data, size, content.updateDate, content.email, [this] (ProductRecord& record)
          {
              content.records.push_back (std::make_unique<ProductRecord> (std::move (record)));
          });

          if (! wellFormed)
              content = {};
      })
{
}

std::optional<CatalogReadAhead::Content> CatalogReadAhead::TakeIfCurrent (const juce::File& file)
{
    if (! read.TakeIfCurrent (file) || ! wellFormed)
        return std::nullopt;

    return std::move (content);
}
