#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace olvane::services
{
/** How deep the trees of files from outside may nest: far deeper than any file this program
    writes, and shallow enough that JUCE's recursive reader cannot run out of stack. */
constexpr int maxCheckedTreeDepth = 32;

/** How deep the trees of the program's own files (its caches and databases) may nest. */
constexpr int defaultMaxTreeDepth = 8;

/** Whether the bytes hold one value tree in JUCE's binary form that can be read safely: every
    count and size fits in the bytes that remain, texts are valid UTF-8, property names are not
    empty and trees nest at most maxDepth deep. JUCE's own reader trusts the counts, so a damaged
    file could make it reserve gigabytes or loop for billions of rounds. Bytes after the tree are
    allowed. Linear in the bytes. */
bool IsWellFormedValueTreeData (const void* data, size_t size, int maxDepth = defaultMaxTreeDepth);

/** IsWellFormedValueTreeData followed by juce::ValueTree::readFromData, giving the same tree, with
    the trees two levels down (the entries of the root's lists, where a large file holds its bulk)
    read on up to maxThreads threads side by side, each entry by JUCE's reader from the bytes the
    walk checked. An invalid tree when the bytes are not well formed.

    A valid entryType is given to every entry in place of its own type, for a reader that looks
    at none of them: a long list of entries named apart (the product database's are named after
    the products) would otherwise add each name to JUCE's global pool of names, one at a time
    under the pool's lock, which every other thread making a juce::Identifier meanwhile waits for.

    Threads: the calling thread walks the bytes and assembles the tree; the helper threads it
    starts read disjoint entries into slots of their own and are joined before the assembly. */
juce::ValueTree ReadWellFormedValueTreeInParallel (const void* data, size_t size, int maxThreads, int maxDepth = defaultMaxTreeDepth,
                                                   const juce::Identifier& entryType = {});

/** The value tree in bytes that came from outside (a shared file, a module's resources), read
    only once IsWellFormedValueTreeData accepts them. Refused bytes are logged with `what` and
    give an invalid tree, which callers treat as a missing file. */
juce::ValueTree ReadCheckedValueTree (const void* data, size_t size, const juce::String& what,
                                      int maxDepth = maxCheckedTreeDepth);

/** The same for a whole file; a file that cannot be read gives an invalid tree without a log
    line. */
juce::ValueTree ReadCheckedValueTreeFile (const juce::File& file, int maxDepth = maxCheckedTreeDepth);

} // namespace olvane::services
