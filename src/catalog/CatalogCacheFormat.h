#pragma once

#include "catalog/ProductRecord.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <vector>

namespace olvane::catalog
{
/** A time as local date and time with its UTC offset, in the form of juce::Time::toISO8601
    ("2021-05-03T12:20:30.123+02:00", or without dividers "20210503T122030.123+0200"; "Z" when the
    offset is 0). Unlike toISO8601 the offset is the one in force at that instant, so the text
    reads back to the same millisecond also in the hours after a daylight-saving change. */
juce::String ToLocalISO8601 (juce::Time time, bool withDividers);

/** The tree of one record in "Catalog.db": type "i" + its index, one property per cached field in
    a fixed order. editURL, auxText and metaTags are not written; acquiredDate only for owned items. */
juce::ValueTree RecordToTree (const ProductRecord& record, int index);

/** Writes the whole cache file: the root "catalog" with the update date and e-mail, its child
    "data", and one child per record in the given order. The bytes are exactly those of
    juce::ValueTree::writeToStream for that tree, written without building it. */
void WriteCatalogFile (juce::OutputStream& out, const juce::String& updateDate, const juce::String& email,
                       int numRecords, const std::function<const ProductRecord& (int)>& recordAt);

/** Reads a whole "Catalog.db" from its bytes, without building a value tree: the root's update
    date and e-mail, and one record per child of the root's first "data" child, whatever the
    root's and the children's types. Properties are converted as juce::var converts them, so the
    records are those a value tree of the same bytes would give; a missing property gives the empty
    text, 0, false or time 0 (so a missing "ratings" gives 0, not the record's default), and
    filePath is taken as stored (the caller checks whether its file still exists).

    onRecord is called for each record as it is read. The bytes are checked as
    IsWellFormedValueTreeData checks them, but on the way: when the result is false (damaged bytes,
    or no "data" child) the records handed out so far must be dropped, and the date and e-mail are
    left alone. Linear in the bytes. */
bool ReadCatalogFile (const void* data, size_t size, juce::String& updateDate, juce::String& email,
                      const std::function<void (ProductRecord&)>& onRecord, int maxDepth = 8);

/** Fewer bytes than this per thread are read by one thread of ReadCatalogFileInParallel: starting a
    thread costs about what building a few hundred records does. */
constexpr size_t minBytesPerParseThread = 256 * 1024;

/** ReadCatalogFile with the records built on several threads: the same records, date, e-mail and
    verdict on damaged bytes, the records in file order in records (left empty when the result is
    false). The bytes are cut into up to maxThreads stretches of at least minBytesPerParseThread;
    a thread of its own walks and builds the records of each stretch but the first from a guessed
    record start, and the calling thread walks the whole file as ReadCatalogFile does, taking a
    stretch's records instead of walking them whenever its walk proves the guess right. Bytes that
    defeat the guesses are walked on by the walk before them: slower, never different. With
    maxThreads 1 it is ReadCatalogFile.

    Threads: each record is built by one thread, into storage of its own; all are joined before
    the call returns, so the caller owns the records as if it had built them. The bytes must not
    change until it returns. */
bool ReadCatalogFileInParallel (const void* data, size_t size, juce::String& updateDate, juce::String& email,
                                std::vector<std::unique_ptr<ProductRecord>>& records, int maxThreads, int maxDepth = 8);

/** olvane::services::IsWellFormedValueTreeData under the catalog's name: whether the bytes hold
    one value tree in JUCE's binary form that can be read safely. The check lives with the
    services, so that every reader of outside value trees (the user interface included) shares
    it. */
bool IsWellFormedValueTreeData (const void* data, size_t size, int maxDepth = 8);

} // namespace olvane::catalog
