#include "products/ProductDatabaseReadAhead.h"

#include "services/CheckedValueTree.h"

ProductDatabaseReadAhead::ProductDatabaseReadAhead (const juce::File& databaseFile)
    : read (databaseFile, maxFileBytes, [this] (const void* data, size_t size)
      {
          // JUCE's reader trusts every count: the walker goes first. The manager reads no entry's
          // type (each is the product's name), so none is made.
          static const juce::Identifier entryType ("Product");
          tree = olvane::services::ReadWellFormedValueTreeInParallel (data, size, parseThreads,
                                                                      olvane::services::defaultMaxTreeDepth, entryType);
      })
{
}

juce::ValueTree ProductDatabaseReadAhead::TakeIfCurrent (const juce::File& file)
{
    if (! read.TakeIfCurrent (file))
        return {};

    return std::exchange (tree, {});
}
