#pragma once

#include <juce_core/juce_core.h>

namespace olvane::platform
{
/** The folder below which every system location of the stand-in layer lives: the program files,
    the common files, the registry, the VST folder, the desktop and the public documents.

    It is $OLVANE_SYSTEM_ROOT when that is set and not empty, otherwise
    $XDG_DATA_HOME/VaskelAudio/SystemRoot (~/.local/share/VaskelAudio/SystemRoot). The environment
    is read on every call so that tests can point it at a temporary folder.
*/
juce::File getSystemRoot();

/** The locations that the Windows shell reports as special folders. */
enum class SpecialFolder
{
    applicationData,   ///< the current user's application-data folder (~/.config)
    commonDocuments,   ///< the machine's public documents, below the system root
    programFiles,      ///< "Program Files" below the system root
    commonFiles,       ///< "Program Files/Common Files" below the system root
    desktop,           ///< the user's desktop, below the system root
    temporary          ///< the temporary folder
};

/** The folder of the given kind. Folders below the system root need not exist. */
juce::File getSpecialFolder (SpecialFolder kind);

/** Joins a path that may use backslashes or slashes as separators onto a folder, one component at
    a time. Empty components add nothing; "." and ".." are resolved as juce::File does. */
juce::File joinWindowsPath (const juce::File& base, const juce::String& relativePath);

} // namespace olvane::platform
