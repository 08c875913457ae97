/*
 * Attaches a manifest to a program by appending it to the executable, and finds it again from the
 * end of the file. The order is program, JSON, an 8-byte length, an 8-byte mark and, if present, a
 * version record after them all. Reading therefore steps back over the version record first, then
 * the trailer, then the JSON. Copying takes only the program part of its source, so packing an
 * already packed file replaces the description instead of stacking a second one.
 */
#include "PackedProgram.h"

#include "platform/AtomicFile.h"
#include "platform/FileVersion.h"

#include <cstring>
#include <unistd.h>

namespace olvane::installer
{
namespace
{
    constexpr char mark[8] = { 'O', 'L', 'V', 'N', 'P', 'A', 'K', '\x01' };
    constexpr int trailerSize = 16;

    /** A description larger than this is not one of ours, whatever its mark says. */
    constexpr juce::int64 maxManifestSize = 1 << 20;

    /** The end of the packed part: the file's size without a version record at its end. */
    juce::int64 getPackedEnd (const juce::File& file)
    {
        auto size = file.getSize();
        auto version = platform::readFileVersion (file);

        // A record takes the text, one more byte and 8 bytes of mark: "1.2.0" removes 5 + 1 + 8 =
        // 14 bytes from the size.
        if (version.isNotEmpty())
            size -= (juce::int64) version.getNumBytesAsUTF8() + 1 + (juce::int64) sizeof (mark);

        return size;
    }

    struct Layout
    {
        juce::int64 programSize = 0;
        juce::int64 manifestSize = 0;   // 0 when the file carries no description
    };

    // Gives nothing only when the file cannot be opened. Without a valid trailer, everything up to
    // the packed end counts as program.
    std::optional<Layout> readLayout (const juce::File& file)
    {
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return std::nullopt;

        const auto end = getPackedEnd (file);
        Layout layout { end, 0 };

        char trailer[trailerSize];

        if (end < trailerSize || ! in.setPosition (end - trailerSize) || in.read (trailer, trailerSize) != trailerSize
            || std::memcmp (trailer + 8, mark, sizeof (mark)) != 0)
            return layout;

        juce::int64 length = 0;
        // The length is stored lowest byte first. The unsigned cast keeps a byte of 0x80 or more
        // from sign-extending over the bits already gathered.
        for (int i = 7; i >= 0; --i)
            length = (length << 8) | (unsigned char) trailer[i];

        if (length <= 0 || length > maxManifestSize || length > end - trailerSize)
            return layout;

        layout.manifestSize = length;
        // With 1000 bytes of program and 300 of JSON the end is 1316, and 1316 - 16 - 300 gives
        // back 1000.
        layout.programSize = end - trailerSize - length;
        return layout;
    }
} // namespace

juce::File PackedProgram::getRunningProgram()
{
    char path[4096];
    auto length = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);

    if (length <= 0)
        return {};

    // readlink adds no terminating zero, so the length has to be passed along.
    return juce::File (juce::String::fromUTF8 (path, (int) length));
}

juce::int64 PackedProgram::getProgramSize (const juce::File& file)
{
    auto layout = readLayout (file);
    return layout ? layout->programSize : -1;
}

std::optional<InstallerManifest> PackedProgram::readManifest (const juce::File& file, juce::String& error)
{
    auto layout = readLayout (file);

    if (! layout)
    {
        error = "cannot read " + file.getFullPathName();
        return std::nullopt;
    }

    // The error text stays untouched here, which lets main tell a bare program, answered with the
    // usage text, from a damaged one.
    if (layout->manifestSize == 0)
        return std::nullopt;

    juce::FileInputStream in (file);
    juce::MemoryBlock json;

    if (! in.openedOk() || ! in.setPosition (layout->programSize)
        || in.readIntoMemoryBlock (json, (ssize_t) layout->manifestSize) != (size_t) layout->manifestSize)
    {
        error = "cannot read the description packed into " + file.getFullPathName();
        return std::nullopt;
    }

    return InstallerManifest::parse (json.toString(), error);
}

bool PackedProgram::writeProgram (juce::OutputStream& out, const juce::File& source, const InstallerManifest* manifest)
{
    auto programSize = getProgramSize (source);
    juce::FileInputStream in (source);

    // A false result can leave part of the output written, so the caller has to discard it.
    if (programSize <= 0 || ! in.openedOk() || out.writeFromInputStream (in, programSize) != programSize)
        return false;

    if (manifest == nullptr)
        return true;

    auto json = juce::JSON::toString (manifest->toJson(), true).toStdString();

    char trailer[trailerSize];
    auto length = (juce::uint64) json.size();
    for (int i = 0; i < 8; ++i)
        trailer[i] = (char) ((length >> (8 * i)) & 0xff);
    std::memcpy (trailer + 8, mark, sizeof (mark));

    return out.write (json.data(), json.size()) && out.write (trailer, trailerSize);
}

bool PackedProgram::pack (const juce::File& program, const InstallerManifest& manifest,
                          const juce::File& target, juce::String& error)
{
    if (! program.existsAsFile())
    {
        error = "the program " + program.getFullPathName() + " does not exist";
        return false;
    }

    if (! platform::writeFileAtomically (target, [&] (juce::OutputStream& out)
                                         { return writeProgram (out, program, &manifest); }))
    {
        error = "cannot write " + target.getFullPathName();
        return false;
    }

    if (! target.setExecutePermission (true))
    {
        error = "cannot make " + target.getFullPathName() + " executable";
        return false;
    }

    return true;
}

} // namespace olvane::installer
