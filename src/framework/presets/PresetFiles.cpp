#include "framework/presets/PresetFiles.h"

#include "catalog/CatalogCacheFormat.h"
#include "services/OutsideText.h"

namespace olvane::presets
{
juce::File FileFromPath (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

bool IsSafeComponentName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".."
        && ! name.containsChar ('/') && ! name.containsChar ('\\') && ! name.containsChar (0);
}

juce::File SafeChild (const juce::File& folder, const juce::String& name)
{
    if (folder == juce::File() || ! IsSafeComponentName (name))
        return {};

    return folder.getChildFile (name);
}

juce::String WithSeparator (const juce::String& path)
{
    const auto separator = juce::File::getSeparatorString();
    return path.endsWith (separator) ? path : path + separator;
}

juce::String LastPathComponent (const juce::String& path)
{
    const auto last = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    return path.substring (last + 1);
}

bool ReadWholeFile (const juce::File& file, juce::MemoryBlock& data)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    // Read until the end rather than trusting the size: a file may grow or be a pipe.
    juce::MemoryOutputStream out (data, false);
    char buffer[65536];

    for (;;)
    {
        const auto n = in.read (buffer, (int) sizeof (buffer));

        if (n <= 0)
            break;

        out.write (buffer, (size_t) n);
    }

    out.flush();
    data.setSize (out.getDataSize());
    return ! in.getStatus().failed();
}

juce::ValueTree ReadValueTreeData (const void* data, size_t size, int maxDepth)
{
    if (size == 0 || ! olvane::catalog::IsWellFormedValueTreeData (data, size, maxDepth))
        return {};

    return juce::ValueTree::readFromData (data, size);
}

juce::ValueTree ReadValueTreeFile (const juce::File& file, int maxDepth)
{
    juce::MemoryBlock data;

    if (! ReadWholeFile (file, data))
        return {};

    return ReadValueTreeData (data.getData(), data.getSize(), maxDepth);
}

bool IsShallowXml (const juce::String& text, int maxDepth)
{
    return olvane::services::IsParsableXml (text, maxDepth);
}

} // namespace olvane::presets
