#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace olvane::platform
{
/** Replaces a file's content all at once: the bytes go to a temporary file in the same folder,
    which is flushed and then renamed over the target. A failed or interrupted write leaves the old
    file as it was. Returns false, and leaves no temporary file behind, when anything fails.

    The temporary is a hidden sibling, "." + the file's name + ".tmp-<writer's pid>-<random>".
    A process killed mid-write leaves it behind; removeStaleTemporaries clears those at start.

    The writer gets the stream of the temporary file and returns false to abandon the write.
    With ownerOnly the file is readable and writable by its owner alone (mode 0600) from the moment
    it is created, so a secret never sits in a world-readable file, not even briefly.

    A file that exists keeps its mode (with ownerOnly, only its owner's bits of it): the new one is
    never readable by more users than the old one was, and is its owner's alone while it is
    written. A symbolic link stays a link, and the regular file it leads to is the one replaced; a
    link that leads to no regular file is not written through (false, with a log line).
*/
bool writeFileAtomically (const juce::File& target,
                          const std::function<bool (juce::OutputStream&)>& writer,
                          bool ownerOnly = false);

/** The same for a text, written as UTF-8 without a byte-order mark. */
bool writeFileAtomically (const juce::File& target, const juce::String& text, bool ownerOnly = false);

/** Whether a file is a temporary of writeFileAtomically whose writing process has ended. */
bool isStaleTemporary (const juce::File& file);

/** Deletes the stale temporaries in a folder (and its sub-folders when recursive); any other
    file, and a temporary that a running process may still be writing, stays. Symbolic links are
    not followed, and the sub-folders in passOver are not entered. Returns how many went. */
int removeStaleTemporaries (const juce::File& folder, bool recursive, const juce::Array<juce::File>& passOver = {});

/** The same, recursive, on a thread of its own that nobody waits for: for a folder that may not
    answer (a hung share) while the caller must go on, and end, whatever it does. The thread holds
    only its own copy of the path and touches nothing of its caller's; a program that ends while
    the disk holds it leaves it to end with the process. False when no thread could be had (the
    temporaries then stay until a later start). */
bool removeStaleTemporariesAside (const juce::File& folder);

} // namespace olvane::platform
