#pragma once

#include <juce_core/juce_core.h>

namespace olvane::platform
{
/** The version resource of an executable or plug-in file.

    Windows keeps a file's version inside the file itself. Here the installers append a small
    version record to the end of what they install (the text, its length in one byte, then an
    eight-byte mark); executables and shared objects still load with it there, and reading it
    needs only the file's last few hundred bytes.

    readFileVersion gives "" for a missing file, a folder (a plug-in bundle has no version of its
    own) and a file without a record. writeFileVersion replaces a record that is already there. */
juce::String readFileVersion (const juce::File& file);
bool writeFileVersion (const juce::File& file, const juce::String& version);

/** The longest version text a record holds, in bytes. */
constexpr int maxFileVersionLength = 64;

} // namespace olvane::platform
