#include "framework/presets/PresetFiles.h"

#include "catalog/CatalogCacheFormat.h"
#include "platform/UserFiles.h"
#include "services/OutsideText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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
    // An empty block has no data pointer at all, which memchr must not be handed.
    if (data.isEmpty())
        return {};

    const auto* bytes = static_cast<const char*> (data.getData());
    const auto* end = static_cast<const char*> (std::memchr (bytes, 0, data.getSize()));
    const auto size = end != nullptr ? (size_t) (end - bytes) : data.getSize();

    return olvane::services::TextFromUTF8 (bytes, size).value_or (juce::String());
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
    return olvane::services::IsParsableXml (text, maxDepth);
}

FolderWriteLock::FolderWriteLock (const juce::File& folder)
{
    if (! folder.isDirectory())
        return;

    fd = ::open (folder.getChildFile (".presetdb.lock").getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);

    if (fd < 0)
        return;

    int result = 0;

    do
        result = ::flock (fd, LOCK_EX);
    while (result != 0 && errno == EINTR);

    if (result != 0)
    {
        ::close (fd);
        fd = -1;
    }
}

FolderWriteLock::~FolderWriteLock()
{
    // Closing the file lets the lock go.
    if (fd >= 0)
        ::close (fd);
}

} // namespace olvane::presets
