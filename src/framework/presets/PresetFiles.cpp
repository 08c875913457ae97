#include "framework/presets/PresetFiles.h"

#include "catalog/CatalogCacheFormat.h"
#include "platform/UserFiles.h"
#include "services/OutsideText.h"

#include <cerrno>
#include <cstring>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

bool IsPresetFolderThere (const juce::File& folder)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return false;

    // The lock file is looked at itself, never through a link planted under its name.
    struct stat info {};

    if (::lstat (FolderWriteLock::lockFile (folder).getFullPathName().toRawUTF8(), &info) == 0)
        return true;

    if (folder.getChildFile ("Favorites-And-Recents.xml").existsAsFile())
        return true;

    // A folder of an earlier version, or one filled before the program used it: its collection
    // files, or its collection folders.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.presetdb", juce::File::findFiles))
    {
        juce::ignoreUnused (entry);
        return true;
    }

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories | juce::File::ignoreHiddenFiles))
    {
        juce::ignoreUnused (entry);
        return true;
    }

    return false;
}

bool MarkPresetFolder (const juce::File& folder, bool make)
{
    if (folder == juce::File() || (make && ! folder.createDirectory().wasOk()) || ! folder.isDirectory())
        return false;

    if (IsPresetFolderThere (folder))
        return true;

    // The mark is the lock file, made as the lock makes it: never through a link.
    const auto fd = ::open (FolderWriteLock::lockFile (folder).getFullPathName().toRawUTF8(),
                            O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);

    if (fd >= 0)
        ::close (fd);

    return IsPresetFolderThere (folder);
}

juce::File FolderWriteLock::lockFile (const juce::File& folder)
{
    return folder.getChildFile (".presetdb.lock");
}

FolderWriteLock::FolderWriteLock (const juce::File& folder, Clock::time_point deadline, const std::function<bool()>& giveUp)
{
    if (! folder.isDirectory())
        return;

    // No link is followed, so nothing is made or opened outside the folder; O_NONBLOCK keeps a
    // pipe planted under the name from holding the open.
    fd = ::open (lockFile (folder).getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);

    if (fd < 0)
    {
        if (errno == ELOOP)
            juce::Logger::writeToLog ("PresetDB - " + lockFile (folder).getFullPathName() + " is a link; the folder is written without its lock");

        return;
    }

    struct stat info {};

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        fd = -1;
        return;
    }

    // Short pauses at first, so a lock let go a moment later is taken soon, then longer ones.
    auto pause = std::chrono::milliseconds (1);

    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            return;

        const auto error = errno;

        if (error == EINTR)
            continue;

        // Any other failure: a file system without locks.
        if (error != EWOULDBLOCK)
            break;

        const auto now = Clock::now();

        if (now >= deadline || (giveUp != nullptr && giveUp()))
        {
            wasBusy = true;
            break;
        }

        std::this_thread::sleep_for (std::min<Clock::duration> (pause, deadline - now));
        pause = std::min (pause * 2, std::chrono::milliseconds (20));
    }

    ::close (fd);
    fd = -1;
}

FolderWriteLock::~FolderWriteLock()
{
    // Closing the file lets the lock go.
    if (fd >= 0)
        ::close (fd);
}

} // namespace olvane::presets
