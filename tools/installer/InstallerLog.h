#pragma once

#include <juce_core/juce_core.h>

namespace olvane::installer
{
/** The log the stand-in programs write what they were asked and what they did into, for tests
    and for anyone wondering what a demo install did: "Logs/installers.log" below the system
    root, one JSON object per line.

    Every entry carries "program" (the role: "installer", "uninstaller", "standalone",
    "selfUpdate"), "event" and "pid", plus what that event reports ("argv", "ini", "files", "code",
    ...). Programs that run side by side append whole lines, each with a single write to a file
    opened for appending, so their lines never interleave.
*/
class InstallerLog
{
public:
    static juce::File getFile();

    /** Appends one entry; the program and event come first. Returns false when it could not be
        written (the programs carry on regardless: the log is for looking, not for deciding). */
    static bool append (const juce::String& program, const juce::String& event,
                        const juce::NamedValueSet& details = {});

    /** Every entry so far, oldest first; lines that are not JSON objects are skipped. */
    static juce::Array<juce::var> readAll();

    /** The entries of one program and event, oldest first. */
    static juce::Array<juce::var> find (const juce::String& program, const juce::String& event);

    /** A list of texts as a JSON array, for the "argv" and "files" details. */
    static juce::var toList (const juce::StringArray& texts);
};

} // namespace olvane::installer
