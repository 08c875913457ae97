#include "services/CheckedValueTree.h"

#include "services/ValueTreeWalker.h"

#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace olvane::services
{
bool IsWellFormedValueTreeData (const void* data, size_t size, int maxDepth)
{
    if (data == nullptr || size == 0)
        return false;

    NoVisitor visitor;
    return TreeWalker<NoVisitor> (data, size, maxDepth, visitor).tree (0);
}

namespace
{
/** Fewer entries than this per thread are read by one thread. */
constexpr size_t minEntriesPerThread = 256;

/** Where the parts of a tree lie in its bytes: the root's type and properties, each child's type
    and properties, and where each grandchild starts. */
struct TreeLayout
{
    struct Property
    {
        std::string_view name;
        const juce::uint8* start;
        const juce::uint8* end;
    };

    struct Child
    {
        std::string_view type;
        std::vector<Property> properties;
        size_t firstEntry = 0, numEntries = 0;
    };

    std::string_view rootType;
    std::vector<Property> rootProperties;
    std::vector<Child> children;
    std::vector<const juce::uint8*> entryStarts;

    void beginTree (int depth, std::string_view type)
    {
        if (depth == 0)
            rootType = type;
        else if (depth == 1)
            children.push_back ({ type, {}, entryStarts.size(), 0 });
        else if (depth == 2)
        {
            // A tree's bytes begin with its type.
            entryStarts.push_back (reinterpret_cast<const juce::uint8*> (type.data()));
            ++children.back().numEntries;
        }
    }

    void property (int depth, std::string_view name, const juce::uint8* start, const juce::uint8* end)
    {
        if (depth == 0)
            rootProperties.push_back ({ name, start, end });
        else if (depth == 1)
            children.back().properties.push_back ({ name, start, end });
    }

    void endTree (int) {}
};

juce::String textOf (std::string_view text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

/** The names of one thread's reading, each looked up in JUCE's global pool once: the pool takes a
    lock of its own for every lookup, and threads that look up the same few property names
    thousands of times each would queue on it. */
class IdentifierCache
{
public:
    const juce::Identifier& operator() (std::string_view name)
    {
        auto found = ids.find (name);

        if (found == ids.end())
            found = ids.emplace (name, juce::Identifier (textOf (name))).first;

        return found->second;
    }

private:
    std::unordered_map<std::string_view, juce::Identifier> ids;
};

/** Builds the tree a walk goes through, as juce::ValueTree::readFromStream would from the same
    (checked) bytes. */
struct TreeBuilder
{
    IdentifierCache& ids;
    std::vector<juce::ValueTree> open;
    juce::ValueTree result;

    const juce::Identifier& type;    // of the tree the walk starts with

    void beginTree (int depth, std::string_view name)
    {
        open.emplace_back (depth == 0 ? type : ids (name));
    }

    void property (int, std::string_view name, const juce::uint8* start, const juce::uint8* end)
    {
        juce::MemoryInputStream in (start, (size_t) (end - start), false);
        open.back().setProperty (ids (name), juce::var::readFromStream (in), nullptr);
    }

    void endTree (int)
    {
        auto finished = std::move (open.back());
        open.pop_back();

        if (open.empty())
            result = std::move (finished);
        else
            open.back().appendChild (finished, nullptr);
    }
};

void setProperties (juce::ValueTree& tree, const std::vector<TreeLayout::Property>& properties)
{
    for (auto& property : properties)
    {
        juce::MemoryInputStream in (property.start, (size_t) (property.end - property.start), false);
        tree.setProperty (textOf (property.name), juce::var::readFromStream (in), nullptr);
    }
}
} // namespace

juce::ValueTree ReadWellFormedValueTreeInParallel (const void* data, size_t size, int maxThreads, int maxDepth,
                                                   const juce::Identifier& entryType)
{
    if (data == nullptr || size == 0)
        return {};

    TreeLayout layout;

    if (! TreeWalker<TreeLayout> (data, size, maxDepth, layout).tree (0))
        return {};

    // Each entry is built from its first byte on by a walk of its own, which ends with that tree.
    const auto* bytesEnd = static_cast<const juce::uint8*> (data) + size;
    const auto numEntries = layout.entryStarts.size();
    std::vector<juce::ValueTree> entries (numEntries);

    // The entries' types are mostly distinct names (of products, say): each is a new string in
    // JUCE's pool, which keeps them sorted under one lock. One thread adds them all; threads that
    // took turns on that lock would spend more time waiting than reading.
    std::vector<juce::Identifier> entryTypes;

    if (! entryType.isValid())
    {
        entryTypes.reserve (numEntries);

        for (auto* start : layout.entryStarts)
            entryTypes.emplace_back (juce::String (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (start))));
    }

    auto readSlice = [&] (size_t from, size_t to)
    {
        IdentifierCache ids;

        for (auto i = from; i < to; ++i)
        {
            TreeBuilder builder { ids, {}, {}, entryType.isValid() ? entryType : entryTypes[i] };
            auto* start = layout.entryStarts[i];
            TreeWalker<TreeBuilder> (start, (size_t) (bytesEnd - start), maxDepth, builder).tree (0);
            entries[i] = std::move (builder.result);
        }
    };

    const auto numThreads = (size_t) juce::jlimit (1, juce::jmax (1, maxThreads), (int) (numEntries / minEntriesPerThread));
    const auto sliceSize = (numEntries + numThreads - 1) / juce::jmax ((size_t) 1, numThreads);
    std::vector<std::thread> helpers;

    for (size_t slice = 1; slice < numThreads; ++slice)
    {
        auto from = juce::jmin (numEntries, slice * sliceSize), to = juce::jmin (numEntries, from + sliceSize);

        try
        {
            helpers.emplace_back (readSlice, from, to);
        }
        catch (const std::system_error&)
        {
            readSlice (from, to);     // no thread to be had: this one does it
        }
    }

    readSlice (0, juce::jmin (numEntries, sliceSize));

    for (auto& helper : helpers)
        helper.join();

    juce::ValueTree root { textOf (layout.rootType) };
    setProperties (root, layout.rootProperties);

    for (auto& child : layout.children)
    {
        juce::ValueTree tree { textOf (child.type) };
        setProperties (tree, child.properties);

        for (auto i = child.firstEntry; i < child.firstEntry + child.numEntries; ++i)
            tree.appendChild (entries[i], nullptr);

        root.appendChild (tree, nullptr);
    }

    return root;
}

juce::ValueTree ReadCheckedValueTree (const void* data, size_t size, const juce::String& what, int maxDepth)
{
    if (! IsWellFormedValueTreeData (data, size, maxDepth))
    {
        juce::Logger::writeToLog ("Refused a damaged value tree: " + what);
        return {};
    }

    return juce::ValueTree::readFromData (data, size);
}

juce::ValueTree ReadCheckedValueTreeFile (const juce::File& file, int maxDepth)
{
    juce::MemoryBlock bytes;

    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        return {};

    return ReadCheckedValueTree (bytes.getData(), bytes.getSize(), file.getFullPathName(), maxDepth);
}

} // namespace olvane::services
