#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace olvane::platform
{
/** A copy of a program in a fresh folder that only this process's user can reach (0700), made so
    that a program run with administrator rights cannot be swapped by another program of the
    ordinary user between its checks and its start: the original lies in a folder that user can
    write, the copy does not. The folder goes with the object. Used on one thread.

    The folder ("olvane-run-XXXXXX" in the system's temporary folder) holds a lock file with an
    exclusive flock for as long as the object lives, so that removeLeftovers, which a later start
    runs, takes only the folders of processes that ended without removing theirs (a crash, a
    kill), never one that a running copy of the program is using.
*/
class ProgramCopy
{
public:
    /** Copies source (a regular file, not reached through a link) as fileName into a fresh
        private folder and checks the copy there: a regular executable file of expectedSize bytes.
        Nothing, with the reason in error, when any step fails. */
    static std::unique_ptr<ProgramCopy> make (const juce::File& source, const juce::String& fileName,
                                              juce::int64 expectedSize, juce::String& error);

    ~ProgramCopy();

    juce::File getFile() const      { return file; }
    juce::File getFolder() const    { return folder; }

    /** Deletes the folders that copies of this user left in the system's temporary folder and no
        living object holds any more; folders of other users, and anything else there, stay.
        Returns how many went. */
    static int removeLeftovers();

private:
    ProgramCopy (juce::File folderToUse, juce::File fileToUse) : folder (std::move (folderToUse)), file (std::move (fileToUse)) {}

    /** Takes the folder's lock, which it keeps until it goes; false when a removeLeftovers took
        the fresh folder first. */
    bool holdFolder();

    juce::File folder, file;
    int lockDescriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (ProgramCopy)
};

/** True when no one but root can change the file: it and every folder above it belong to root and
    are not writable by group or others (a folder with the sticky bit, such as /tmp, may be, since
    there no one can rename or remove root's entries). Links are not followed: a link anywhere on
    the way gives false. */
bool onlyRootCanChange (const juce::File& file);

} // namespace olvane::platform
