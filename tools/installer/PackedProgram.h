#pragma once

#include "InstallerManifest.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace olvane::installer
{
/** A copy of the stand-in program that carries a description of what it is.

    The file holds the program's own bytes, then the description as JSON, then a trailer: the
    JSON's length (eight bytes, little-endian) and an eight-byte mark. An installed program may end
    in a version record after all that (platform/FileVersion.h), which is skipped when reading.
    The program still runs with all of it appended, so a served installer is simply the program
    with the product packed behind it.
*/
class PackedProgram
{
public:
    /** The file of the running program (Linux's /proc/self/exe). */
    static juce::File getRunningProgram();

    /** The number of bytes of a file that belong to the program itself, before any description
        or version record; -1 when the file cannot be read. */
    static juce::int64 getProgramSize (const juce::File& file);

    /** The description packed into a file. Gives nothing for a file that holds none (a plain
        build of the program); gives nothing and sets error for one whose description is damaged
        or refused. */
    static std::optional<InstallerManifest> readManifest (const juce::File& file, juce::String& error);

    /** Writes the program part of source into a stream, then the description when one is given.
        Returns false when the source cannot be read or the stream fails. */
    static bool writeProgram (juce::OutputStream& out, const juce::File& source,
                              const InstallerManifest* manifest);

    /** Packs a description behind a copy of a program into target (replaced atomically), with the
        executable bit set: what the build tool and the tests make installers with. */
    static bool pack (const juce::File& program, const InstallerManifest& manifest,
                      const juce::File& target, juce::String& error);
};

} // namespace olvane::installer
