#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The pieces of a new log: its file name, the pruning of old logs and the header lines. */
namespace olvane::logfiles
{
/** "Log" + the local time as "%Y-%m-%d_%H-%M-%S" + ".txt". */
juce::String makeLogFileName (juce::Time startTime);

/** Deletes the oldest "*.txt" files directly in the folder so that at most filesToKeep remain.
    Files that cannot be deleted stay; other files and sub-folders are never touched.

    Age is the last-modification time (millisecond resolution), ties broken by name: Linux keeps
    no settable creation time (JUCE reports the inode's change time, in whole seconds), and a log
    is written until its run ends, so the newest runs have the newest times. */
void pruneLogFolder (const juce::File& folder, int filesToKeep);

/** The user's language and region ("English-United States"), as
    juce::SystemStats::getDisplayLanguage gives them, read once from a locale object of its own.
    That call switches the whole process to the user's locale and back, twice, which races with
    other threads that depend on the locale meanwhile; and reading a locale maps a dozen files,
    which waits for every other thread's page faults, so the start-up reads it before the
    threads that read its caches run. Any thread. */
juce::String displayLanguage();

/** The header lines written at the top of every log, describing the product, the system, the
    computer and the displays. */
juce::StringArray makeLogHeader (const juce::String& fullProductName, const juce::String& version);

/** The two lines of each display; when there is none (no screen), one pair with "none" values. */
juce::StringArray makeDisplayLines (const juce::Array<juce::Displays::Display>& displays);

} // namespace olvane::logfiles
