#include "framework/presets/PresetFiles.h"

#include "catalog/CatalogCacheFormat.h"
#include "platform/UserFiles.h"

#include <cstring>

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

bool ReadWholeFile (const juce::File& file, juce::MemoryBlock& data, juce::int64 maxBytes)
{
    auto read = olvane::platform::readUserFile (file, maxBytes);

    if (read.status != olvane::platform::UserFileStatus::loaded)
        return false;

    data.swapWith (read.bytes);
    return true;
}

juce::String TextFromUTF8 (const juce::MemoryBlock& data)
{
    const auto* bytes = static_cast<const char*> (data.getData());
    const auto* end = static_cast<const char*> (std::memchr (bytes, 0, data.getSize()));
    const auto size = end != nullptr ? (size_t) (end - bytes) : data.getSize();

    // JUCE's decoder trusts every lead byte: a sequence cut by the end of the bytes (a file cut
    // short) would be read past them.
    if (size == 0 || size > (size_t) std::numeric_limits<int>::max()
        || ! juce::CharPointer_UTF8::isValidString (bytes, (int) size))
        return {};

    return juce::String::fromUTF8 (bytes, (int) size);
}

juce::String ImportStagingName (const juce::String& collectionFolderName)
{
    return "." + collectionFolderName + ".importing";
}

bool IsImportStagingName (const juce::String& name)
{
    return name.length() > 11 && name.startsWithChar ('.') && name.endsWith (".importing");
}

juce::String StoredFileDate (juce::Time modificationTime)
{
    return olvane::catalog::ToLocalISO8601 (modificationTime, false);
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
    auto p = text.getCharPointer();
    int depth = 0;

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (p.compareUpTo (juce::CharPointer_ASCII ("<!--"), 4) == 0)
        {
            const auto end = p.indexOf (juce::CharPointer_ASCII ("-->"));

            if (end < 0)
                return false;

            p += end + 3;
            continue;
        }

        if (p.compareUpTo (juce::CharPointer_ASCII ("<![CDATA["), 9) == 0)
        {
            const auto end = p.indexOf (juce::CharPointer_ASCII ("]]>"));

            if (end < 0)
                return false;

            p += end + 3;
            continue;
        }

        ++p;
        const auto first = *p;

        // A declaration could define entities that expand into more elements.
        if (first == '!')
            return false;

        // Walk to the end of the tag, stepping over quoted attribute values.
        juce::juce_wchar quote = 0, previous = 0;

        while (! p.isEmpty())
        {
            const auto c = *p;

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                break;
            }

            previous = c;
            ++p;
        }

        if (p.isEmpty())
            return false;

        ++p;

        if (first == '/')
            depth = juce::jmax (0, depth - 1);
        else if (first != '?' && previous != '/' && ++depth > maxDepth)
            return false;
    }

    return true;
}

} // namespace olvane::presets
