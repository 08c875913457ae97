#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <chrono>
#include <functional>

/** File helpers of the preset database. Preset files, collection files and the favourites file
    are shared with other programs and users: their bytes are checked before JUCE parses them, and
    names read from them never reach outside the folder they are joined to. */
namespace olvane::presets
{
/** The file at an absolute path; no file for "" or a relative path. */
juce::File FileFromPath (const juce::String& path);

/** The folder's child with that one name; no file when the name is "", "." or "..", holds a
    separator, or the folder is no file. */
juce::File SafeChild (const juce::File& folder, const juce::String& name);

/** Whether a name can stand as one path component below a folder (see SafeChild). */
bool IsSafeComponentName (const juce::String& name);

/** The path with one separator at its end. */
juce::String WithSeparator (const juce::String& path);

/** The text after the last separator ("/" or "\"). */
juce::String LastPathComponent (const juce::String& path);

/** The most a preset, a collection file or the favourites file may weigh; a larger file is
    damaged or no preset at all. */
constexpr juce::int64 maxPresetFileBytes = 64 * 1024 * 1024;

/** Reads a whole regular file of at most maxBytes; false for anything else (missing, a pipe, a
    device, a folder, too large), which is never opened in a way that could wait. */
bool ReadWholeFile (const juce::File& file, juce::MemoryBlock& data, juce::int64 maxBytes = maxPresetFileBytes);

/** The bytes up to the first zero byte as text; empty when they are not valid UTF-8 (a file cut
    inside a character included). */
juce::String TextFromUTF8 (const juce::MemoryBlock& data);

/** A file's modification time as the database stores it ("file_date"): local time with the
    offset that belongs to those very fields, so the text names the right instant across a clock
    change. */
juce::String StoredFileDate (juce::Time modificationTime);

/** The hidden folder beside a collection's folder that an import unpacks into first. */
juce::String ImportStagingName (const juce::String& collectionFolderName);

/** Whether a folder name is one an import unpacks into (left behind when an import was killed). */
bool IsImportStagingName (const juce::String& name);

/** The value tree in the file, or an invalid tree when the file does not open or its bytes are
    not one well-formed tree nesting at most maxDepth deep. */
juce::ValueTree ReadValueTreeFile (const juce::File& file, int maxDepth);

/** The value tree in the bytes, checked the same way. */
juce::ValueTree ReadValueTreeData (const void* data, size_t size, int maxDepth);

/** Whether JUCE's XML parser may read the text safely: olvane::services::IsParsableXml (no
    document type, no processing instruction inside the document, nesting at most maxDepth). */
bool IsShallowXml (const juce::String& text, int maxDepth);

/** Whether a user preset folder is there to be read and written: a folder holding this
    program's mark, its lock file (FolderWriteLock::lockFile), or what the program keeps there
    (a collection file, the favourites file, a collection folder: a folder an earlier version
    used, or one filled before it was used). Without any the folder is away, however it looks:
    an empty folder where a share is mounted is not the share, so nothing in it is read as
    deleted and nothing is made in it. Touches the disk. */
bool IsPresetFolderThere (const juce::File& folder);

/** Gives a folder the program uses as its user preset folder its mark (the user chose it, or it
    is the default folder beside the preferences), making the folder first when make is true.
    Answers whether the folder is there afterwards. Touches the disk. */
bool MarkPresetFolder (const juce::File& folder, bool make);

/** An exclusive lock (flock) on the hidden lock file ".presetdb.lock" of a user preset folder,
    held while the object lives, so every copy of the database that writes the folder's files
    (other processes, another copy of this code in the process) reads, merges and writes them one
    at a time; a user's save or delete of a preset file there reads the file and replaces or
    deletes it under it too.

    It never waits inside a system call: it tries the lock without waiting, again and again with
    short pauses, until it has it, the deadline has passed or giveUp() turns true, and is then
    busy() (another copy held it all that time). A folder that is missing or refuses the file
    gives no lock, busy() false too: the write then goes on alone, as it would on a file system
    without locks. So does a lock file that is no regular file of the folder's own: a link is
    never followed (whatever it names is neither made nor opened) and a pipe or device is
    closed again unused.

    Threads: a disk thread (opening the file may stall on a hung folder); one thread per object. */
class FolderWriteLock
{
public:
    using Clock = std::chrono::steady_clock;

    FolderWriteLock (const juce::File& folder, Clock::time_point deadline, const std::function<bool()>& giveUp = {});
    ~FolderWriteLock();

    bool held() const noexcept   { return fd >= 0; }
    bool busy() const noexcept   { return wasBusy; }

    /** The lock file of a folder. */
    static juce::File lockFile (const juce::File& folder);

private:
    int fd = -1;
    bool wasBusy = false;

    JUCE_DECLARE_NON_COPYABLE (FolderWriteLock)
};

} // namespace olvane::presets
