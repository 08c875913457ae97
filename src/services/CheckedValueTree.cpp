#include "services/CheckedValueTree.h"

#include "services/ValueTreeWalker.h"

namespace olvane::services
{
bool IsWellFormedValueTreeData (const void* data, size_t size, int maxDepth)
{
    if (data == nullptr || size == 0)
        return false;

    NoVisitor visitor;
    return TreeWalker<NoVisitor> (data, size, maxDepth, visitor).tree (0);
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
