#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace olvane::platform
{
/** A copy of a program in a fresh folder that only this process's user can reach (0700), made so
    that a program run with administrator rights cannot be swapped by another program of the
    ordinary user between its checks and its start: the original lies in a folder that user can
    write, the copy does not. The folder goes with the object. Used on one thread.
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

private:
    ProgramCopy (juce::File folderToUse, juce::File fileToUse) : folder (std::move (folderToUse)), file (std::move (fileToUse)) {}

    juce::File folder, file;

    JUCE_DECLARE_NON_COPYABLE (ProgramCopy)
};

/** True when no one but root can change the file: it and every folder above it belong to root and
    are not writable by group or others (a folder with the sticky bit, such as /tmp, may be, since
    there no one can rename or remove root's entries). Links are not followed: a link anywhere on
    the way gives false. */
bool onlyRootCanChange (const juce::File& file);

} // namespace olvane::platform
