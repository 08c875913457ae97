#pragma once

#include <juce_core/juce_core.h>

namespace olvane::store
{
/** A folder of its own in the system's temporary folder, readable by this user only, created
    under a fresh unique name and removed with everything in it when it goes. */
class ScratchFolder
{
public:
    ScratchFolder() = default;
    ~ScratchFolder() { remove(); }

    /** Creates a new folder whose name starts with prefix; an existing one is removed first.
        False when no folder could be made. */
    bool create (const juce::String& prefix);

    /** The folder, or an invalid file when there is none. */
    juce::File get() const { return folder; }
    bool exists() const { return folder != juce::File(); }

    /** Removes the folder and everything in it. */
    void remove();

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScratchFolder)
};

} // namespace olvane::store
