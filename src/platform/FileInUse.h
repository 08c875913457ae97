#pragma once

#include <juce_core/juce_core.h>

namespace olvane::platform
{
enum class FileOpenResult
{
    missing,        ///< the file does not exist
    available,      ///< it could be opened for exclusive use
    inUse,          ///< another holder keeps it locked
    otherFailure    ///< it could not be opened for another reason (access denied, ...)
};

/** Tries to open a file for exclusive reading and writing, the way an installer would before
    replacing it, and closes it again at once.

    Programs that use a file here (the installers and the plug-in hosts) hold an exclusive
    advisory lock (flock) on it; a file whose lock another open file holds is in use, and so is a
    program file that is running, which cannot be opened for writing. */
FileOpenResult tryOpenExclusively (const juce::File& file);

/** Holds an exclusive lock on a file for as long as it lives: what a program does with a file
    it has open. The lock belongs to this object's own open file, so a test can take it and see
    the file in use from the same process. */
class ScopedFileLock
{
public:
    explicit ScopedFileLock (const juce::File& file);
    ~ScopedFileLock();

    bool isLocked() const noexcept { return fd >= 0; }

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (ScopedFileLock)
};

} // namespace olvane::platform
