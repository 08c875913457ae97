#include "products/ProductDatabaseReadAhead.h"

#include "catalog/CatalogCacheFormat.h"

namespace
{
// As the manager's own reader: far above what any library needs.
constexpr juce::int64 readAheadMaxDatabaseBytes = 256 * 1024 * 1024;
}

ProductDatabaseReadAhead::ProductDatabaseReadAhead (const juce::File& databaseFile)
    : read (databaseFile, readAheadMaxDatabaseBytes, [this] (const void* data, size_t size)
      {
          // JUCE's reader trusts every count: the walker goes first.
          if (olvane::catalog::IsWellFormedValueTreeData (data, size))
              tree = juce::ValueTree::readFromData (data, size);
      })
{
}

juce::ValueTree ProductDatabaseReadAhead::TakeIfCurrent (const juce::File& file)
{
    if (! read.TakeIfCurrent (file))
        return {};

    return std::exchange (tree, {});
}
