#pragma once

#include "catalog/StartupFileRead.h"

#include <juce_data_structures/juce_data_structures.h>

/** The product database ("VaskelProducts.xml") read, checked with the bounded walker and parsed on
    a thread of its own while the program starts (a long list's entries on up to parseThreads
    threads); the manager takes the tree in LoadProducts when
    it is that of the file it would read (see StartupFileRead), and reads the file itself otherwise,
    with its own handling of damaged files. The entries of the tree all have the type "Product"
    instead of the names they were written with: the manager reads none of them.

    Threads: as StartupFileRead: the reading thread fills the tree until it ends; TakeIfCurrent
    joins it, on the thread that owns the object. */
class ProductDatabaseReadAhead
{
public:
    /** Far above what any library needs (20,000 products take a few megabytes): a larger file is
        damaged. */
    static constexpr juce::int64 maxFileBytes = 256 * 1024 * 1024;

    /** The entries of a long list are read on up to this many threads. */
    static constexpr int parseThreads = 4;

    explicit ProductDatabaseReadAhead (const juce::File& databaseFile);

    /** The tree of file when it is the file that was read, it has not changed since and it was
        well formed; otherwise an invalid tree. Once. */
    juce::ValueTree TakeIfCurrent (const juce::File& file);

private:
    juce::ValueTree tree;
    olvane::catalog::StartupFileRead read;    // last: its thread ends before the tree goes

    JUCE_DECLARE_NON_COPYABLE (ProductDatabaseReadAhead)
};
