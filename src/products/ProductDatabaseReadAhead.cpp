#include "products/ProductDatabaseReadAhead.h"

#include "catalog/CatalogCacheFormat.h"

ProductDatabaseReadAhead::ProductDatabaseReadAhead (const juce::File& databaseFile)
    : read (databaseFile, maxFileBytes, [this] (const void* data, size_t size)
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
