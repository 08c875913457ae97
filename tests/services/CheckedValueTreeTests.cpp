/*
 * Checks a ValueTree reader that can split its work over threads against JUCE's own reader. A tree
 * is built in memory and written to bytes, which are then read back with one thread and with four.
 * The result must match JUCE's tree, or that tree with its list entries renamed when an entry type
 * is passed in. Bytes that are damaged, or missing altogether, must give an invalid tree whatever
 * the thread count.
 */
#include "services/CheckedValueTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
/** A database-like tree: root properties, a long list of entries with every kind of value and
    children of their own, a second list with properties and one entry, and an empty third. */
juce::MemoryBlock longTreeBytes (int numEntries)
{
    juce::ValueTree root ("Root");
    root.setProperty ("flag", true, nullptr);
    root.setProperty ("count", numEntries, nullptr);

    juce::ValueTree list ("List");

    for (int i = 0; i < numEntries; ++i)
    {
        // Entry types are distinct names, as the product database's are.
        juce::ValueTree entry (juce::Identifier ("Entry " + juce::String (i) + " \xc3\xa9"));
        entry.setProperty ("id", juce::String (100000 + i), nullptr);
        // From i = 1 on the value no longer fits in 32 bits: 1 << 33 is 8589934592. The cast comes
        // before the shift, so the shift is done in 64 bits.
        entry.setProperty ("size", (juce::int64) i << 33, nullptr);
        entry.setProperty ("ratio", i / 7.0, nullptr);
        entry.setProperty ("installed", i % 3 == 0, nullptr);
        // An array within an array makes the reader handle values that nest, not just flat ones.
        entry.setProperty ("files", juce::Array<juce::var> { "a" + juce::String (i), i, juce::Array<juce::var> { 1.5 } }, nullptr);
        entry.setProperty ("blob", juce::var (juce::MemoryBlock (&i, sizeof (i))), nullptr);

        // Entries 0, 5, 10 and so on have children and the others have none, so entry sizes vary
        // along the list. The deepest path is Root, List, entry, Plugin, Version.
        if (i % 5 == 0)
        {
            juce::ValueTree plugin ("Plugin");
            plugin.setProperty ("path", "/plug-ins/" + juce::String (i), nullptr);
            plugin.appendChild (juce::ValueTree ("Version").setProperty ("build", i, nullptr), nullptr);
            entry.appendChild (plugin, nullptr);
        }

        list.appendChild (entry, nullptr);
    }

    // This list follows the long one, so a reader that misjudges where the long one ends gets it
    // wrong.
    juce::ValueTree other ("Other");
    other.setProperty ("note", "kept", nullptr);
    other.appendChild (juce::ValueTree ("Single").setProperty ("x", 1, nullptr), nullptr);

    root.appendChild (list, nullptr);
    root.appendChild (other, nullptr);
    root.appendChild (juce::ValueTree ("Empty"), nullptr);

    juce::MemoryOutputStream out;
    root.writeToStream (out);
    return out.getMemoryBlock();
}

juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}
} // namespace

TEST (CheckedValueTree, AParallelReadGivesTheTreeJucesReaderGives)
{
    using olvane::services::ReadWellFormedValueTreeInParallel;

    // Around the point where a second thread starts, and a long list that takes four.
    for (int numEntries : { 0, 1, 511, 512, 1500 })
    {
        auto bytes = longTreeBytes (numEntries);
        auto expected = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());

        for (int threads : { 1, 4 })
        {
            auto read = ReadWellFormedValueTreeInParallel (bytes.getData(), bytes.getSize(), threads);
            ASSERT_TRUE (read.isValid()) << numEntries << " entries, " << threads << " threads";
            EXPECT_TRUE (read.isEquivalentTo (expected)) << numEntries << " entries, " << threads << " threads";
            // isEquivalentTo ignores property order and compares values loosely, so an int 1
            // equals an int64 1. Comparing the bytes also pins the order and the stored types.
            EXPECT_EQ (bytesOf (read), bytes) << numEntries << " entries, " << threads << " threads";
        }
    }
}

TEST (CheckedValueTree, AParallelReadGivesEveryEntryTheTypeItIsAskedToGive)
{
    using olvane::services::ReadWellFormedValueTreeInParallel;
    const juce::Identifier entryType ("Entry");

    for (int numEntries : { 1, 1500 })
    {
        auto bytes = longTreeBytes (numEntries);
        auto expected = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());

        // Only the entries of the lists are renamed: the root, the lists and the entries' own
        // children keep their types.
        for (auto list : expected)
        {
            // list is a handle to the shared node, so these edits reach expected. The loop also
            // renames "Single" in the second list, and does nothing for the empty third.
            for (int i = 0; i < list.getNumChildren(); ++i)
            {
                // A tree's type cannot be changed once made, so each entry is replaced by a copy
                // with the new type. Removing and adding at the same index keeps the order and the
                // child count the loop relies on.
                juce::ValueTree renamed (entryType);
                renamed.copyPropertiesAndChildrenFrom (list.getChild (i), nullptr);
                list.removeChild (i, nullptr);
                list.addChild (renamed, i, nullptr);
            }
        }

        for (int threads : { 1, 4 })
        {
            auto read = ReadWellFormedValueTreeInParallel (bytes.getData(), bytes.getSize(), threads, 8, entryType);
            EXPECT_TRUE (read.isEquivalentTo (expected)) << numEntries << " entries, " << threads << " threads";
        }
    }
}

TEST (CheckedValueTree, DamagedBytesGiveNoTreeFromAParallelRead)
{
    using olvane::services::ReadWellFormedValueTreeInParallel;
    auto bytes = longTreeBytes (1200);

    struct Damage { const char* what; std::function<void (juce::MemoryBlock&)> apply; };
    const Damage damages[] = {
        { "cut in the last entry", [] (juce::MemoryBlock& b) { b.setSize (b.getSize() - 40); } },
        { "a child count made huge", [] (juce::MemoryBlock& b)
          {
              // The root's child count: a one-byte count of 3 just before "List".
              auto* data = static_cast<char*> (b.getData());
              // The length 5 takes in the terminating zero, so this finds the whole type name and
              // not a longer word starting with it.
              auto* list = static_cast<char*> (::memmem (data, b.getSize(), "List", 5));
              ASSERT_NE (list, nullptr);
              // A compressed int is a length byte followed by that many bytes, lowest first. The
              // bytes 1, 3 become 4, 3, so the count now swallows "Lis" and reads as 0x73694c03,
              // close to two billion children.
              list[-2] = 4;                     // four bytes of count follow
          } },
        { "a property name that is not UTF-8 (a lead byte before a letter)", [] (juce::MemoryBlock& b)
          {
              auto* data = static_cast<char*> (b.getData());
              // Searching from the middle puts the damage well down the list, after many sound
              // entries.
              auto* name = static_cast<char*> (::memmem (data + b.getSize() / 2, b.getSize() / 2, "installed", 10));
              ASSERT_NE (name, nullptr);
              // 0xc3 must be followed by a byte from 0x80 to 0xbf, but here the next one is the
              // letter n.
              name[0] = (char) 0xc3;
          } },
        { "a text that is not UTF-8, deep in the list", [] (juce::MemoryBlock& b)
          {
              auto* data = static_cast<char*> (b.getData());
              auto* late = static_cast<char*> (::memmem (data + b.getSize() / 2, b.getSize() / 2, "/plug-ins/", 10));
              ASSERT_NE (late, nullptr);
              // 0xff occurs nowhere in valid UTF-8. The string's length and its terminating zero
              // are unchanged, so only a check of the text itself can notice.
              late[1] = (char) 0xff;
          } },
    };

    for (auto& damage : damages)
    {
        // Each damage works on its own copy, so the cases do not add up.
        auto damaged = bytes;
        damage.apply (damaged);

        for (int threads : { 1, 4 })
            EXPECT_FALSE (ReadWellFormedValueTreeInParallel (damaged.getData(), damaged.getSize(), threads).isValid())
                << damage.what << ", " << threads << " threads";
    }

    // No data at all must give an invalid tree too, even when several threads are asked for.
    EXPECT_FALSE (ReadWellFormedValueTreeInParallel (nullptr, 0, 4).isValid());
}
