#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace olvane::platform
{
/** How reading one of the user's own files (preferences, settings) went. */
enum class UserFileStatus
{
    loaded,         ///< read whole; the text may still fail to parse
    missing,        ///< there is no file: a first start
    noPermission,   ///< it exists but this user may not read it: it must never be written over
    tooLarge,       ///< above the caller's cap: treated as damaged, never read into memory
    failed          ///< a folder, a device, or a read error
};

struct UserFileRead
{
    UserFileStatus status = UserFileStatus::missing;
    juce::MemoryBlock bytes;   ///< the whole file when loaded
    juce::String error;        ///< the system's reason when it was not loaded
};

/** Reads a whole regular file of at most maxBytes. Anything else (a pipe, a device, a folder) is
    refused from its type before it is opened, and the open never waits, so no such file can hold
    the caller. The size is taken from the open file, so a huge file costs nothing but the check.
    beforeEachCall, when given, runs before each system call: a caller that bounds each step of
    its disk work sees a slow disk that answers every call go on. It may throw to stop the read
    there; the file is closed and the exception goes on to the caller. */
UserFileRead readUserFile (const juce::File& file, juce::int64 maxBytes, const std::function<void()>& beforeEachCall = nullptr);

/** Whether the path names a regular file (following links): not a folder, a pipe or a device. */
bool isRegularFile (const juce::File& file);

/** True when the file exists and this process may not open it for reading. Writers of the user's
    files check it just before replacing one, so a file the user made unreadable to us (or that
    belongs to someone else) is never replaced by defaults. */
bool existsButUnreadable (const juce::File& file);

/** Moves a file that could not be used aside as "<name>.bad", so that writing the defaults cannot
    destroy what the user had. An earlier copy becomes "<name>.bad.1", then ".bad.2" and so on;
    only the copiesToKeep newest are kept. The move keeps the bytes and the mode as they were.
    Returns the new ".bad" file, or an empty File when the move failed. */
juce::File keepAside (const juce::File& file, int copiesToKeep = 3);

/** Creates a folder and any missing parents, each new one readable by its owner alone (0700).
    Folders that exist are left as they are, and one that another thread or process makes
    meanwhile, at any level, counts as made. */
bool createPrivateFolder (const juce::File& folder);

/** createPrivateFolder with the usual mode (0777 less the umask) for each new folder. JUCE's own
    createDirectory fails when another thread makes one of the parents between its look and its
    attempt, and then leaves the folder unmade. */
bool createFolder (const juce::File& folder);

/** Makes an existing folder this process owns readable by its owner alone. */
bool makeFolderPrivate (const juce::File& folder);

/** Creates (or empties) a file readable and writable by its owner alone (0600). */
bool createPrivateFile (const juce::File& file);

/** Gives a folder tree to a user: every entry below (and including) the folder that belongs to
    someone else becomes the user's, with the user's group. Only root can do this; for anyone else
    it changes nothing. An elevated copy calls it on the starting user's data folder so that what
    it wrote there stays that user's. Symbolic links are changed themselves, never followed. */
void giveTreeToOwner (const juce::File& folder, int uid, int gid);

/** The owner (uid, gid) of an existing file or folder; -1, -1 when it cannot be read. */
std::pair<int, int> getOwner (const juce::File& file);

} // namespace olvane::platform
