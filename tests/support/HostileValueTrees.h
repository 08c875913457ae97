#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace olvane::test
{
/** Value-tree bytes that JUCE's reader trusts to its harm, each of a tree of the given type: a
    property count of two billion (it loops for minutes), an array value of two billion elements
    (it allocates and loops), and two hundred thousand nested children (it overflows the stack). */
struct HostileValueTree
{
    const char* shape;
    juce::MemoryBlock bytes;
};

inline std::vector<HostileValueTree> hostileValueTrees (const juce::String& type)
{
    auto tree = [&type] (auto&& body)
    {
        juce::MemoryOutputStream out;
        out.writeString (type);
        body (out);
        return out.getMemoryBlock();
    };

    std::vector<HostileValueTree> shapes;

    shapes.push_back ({ "huge count", tree ([] (juce::MemoryOutputStream& out)
    {
        out.writeCompressedInt (0x7fffffff);   // properties
    }) });

    shapes.push_back ({ "huge array", tree ([] (juce::MemoryOutputStream& out)
    {
        out.writeCompressedInt (1);
        out.writeString ("list");
        out.writeCompressedInt (6);            // the value's size: type byte and count
        out.writeByte (7);                     // array
        out.writeCompressedInt (0x7fffffff);
        out.writeCompressedInt (0);            // children
    }) });

    shapes.push_back ({ "deep nesting", tree ([] (juce::MemoryOutputStream& out)
    {
        for (int depth = 0; depth < 200000; ++depth)
        {
            out.writeCompressedInt (0);        // properties
            out.writeCompressedInt (1);        // one child
            out.writeString ("n");
        }

        out.writeCompressedInt (0);
        out.writeCompressedInt (0);
    }) });

    return shapes;
}
} // namespace olvane::test
