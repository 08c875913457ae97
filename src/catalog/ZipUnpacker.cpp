#include "catalog/ZipUnpacker.h"

#include "catalog/StreamCopy.h"
#include "platform/OutsideBytes.h"

#include <cstring>
#include <optional>

#include <zlib.h>

namespace olvane::catalog
{
namespace
{
    constexpr juce::uint32 endOfDirectorySignature = 0x06054b50, directorySignature = 0x02014b50,
                           localHeaderSignature = 0x04034b50;
    constexpr int endOfDirectorySize = 22, directoryHeaderSize = 46, localHeaderSize = 30;
    constexpr int maxCommentSize = 65535;

    // Enough for the largest number of entries with long names; the directory is read whole.
    constexpr juce::int64 maxDirectorySize = 64 * 1024 * 1024;

    juce::uint32 read16 (const juce::uint8* p) noexcept   { return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8); }
    juce::uint32 read32 (const juce::uint8* p) noexcept   { return read16 (p) | (read16 (p + 2) << 16); }

    juce::Result fail (const juce::String& why)         { return juce::Result::fail (why); }

    juce::Time dosTime (juce::uint32 time, juce::uint32 date)
    {
        return { (int) (1980 + (date >> 9)), (int) ((date >> 5) & 15) - 1, (int) (date & 31),
                 (int) (time >> 11), (int) ((time >> 5) & 63), (int) ((time & 31) << 1) };
    }

    /** An entry's name, when it is well-formed UTF-8 text without a zero byte. A name in another
        code page could be read byte by byte, but JUCE's zip reader kept such a name as it was and
        its path code then went round for ever: the checks of an archive and its unpacking read
        names here alike, and refuse what is not plainly text. */
    std::optional<juce::String> zipNameOf (const juce::uint8* bytes, size_t size)
    {
        if (std::memchr (bytes, 0, size) != nullptr || ! olvane::platform::IsStrictUTF8 (bytes, size))
            return std::nullopt;

        return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) size);
    }

    /** The components of an entry name, or an error when the name could point outside the folder
        it is unpacked into. */
    juce::Result splitName (const juce::String& name, juce::StringArray& path)
    {
        if (name.isEmpty() || name.containsChar (0))
            return fail ("an entry has no name");

        if (name.startsWithChar ('/') || (name.length() >= 2 && name[1] == ':'))
            return fail ("the entry " + name.quoted() + " has an absolute name");

        for (auto& piece : juce::StringArray::fromTokens (name, "/", {}))
        {
            if (piece == "..")
                return fail ("the entry " + name.quoted() + " climbs out of its folder");

            // juce::File::getChildFile starts over at the home folder for a piece beginning "~".
            if (piece.startsWithChar ('~'))
                return fail ("the entry " + name.quoted() + " names the home folder");

            if (piece.isNotEmpty() && piece != ".")
                path.add (piece);
        }

        if (path.isEmpty())
            return fail ("the entry " + name.quoted() + " names no file");

        return juce::Result::ok();
    }

    /** Reads exactly size bytes, or fails. */
    bool readFully (juce::InputStream& in, void* destination, int size)
    {
        return in.read (destination, size) == size;
    }
} // namespace

//==============================================================================
ZipUnpacker::ZipUnpacker (juce::InputStream& archiveToRead) : ZipUnpacker (archiveToRead, Limits()) {}

ZipUnpacker::ZipUnpacker (juce::InputStream& archiveToRead, Limits limitsToUse)
    : archive (archiveToRead), limits (limitsToUse)
{
}

juce::Result ZipUnpacker::Open()
{
    entries.clear();
    opened = false;

    auto archiveSize = archive.getTotalLength();

    if (archiveSize < endOfDirectorySize)
        return fail ("the data is too short to be an archive");

    auto result = ReadDirectory (archiveSize);

    if (result.failed())
    {
        entries.clear();
        return result;
    }

    juce::int64 total = 0;

    for (auto& entry : entries)
        total += entry.size;

    auto ratio = juce::jmax ((juce::int64) 1, limits.maxRatio);
    auto allowed = archiveSize > limits.maxTotalBytes / ratio ? limits.maxTotalBytes : archiveSize * ratio;

    if (total > allowed)
    {
        entries.clear();
        return fail ("the archive of " + juce::String (archiveSize) + " bytes would unpack to "
                     + juce::String (total) + " bytes, more than the " + juce::String (allowed) + " allowed");
    }

    opened = true;
    return juce::Result::ok();
}

juce::Result ZipUnpacker::ReadDirectory (juce::int64 archiveSize)
{
    // The end record sits in the last 22 bytes plus an archive comment of up to 64 KiB.
    auto tailSize = (int) juce::jmin (archiveSize, (juce::int64) (endOfDirectorySize + maxCommentSize));
    juce::HeapBlock<juce::uint8> tail ((size_t) tailSize);

    if (! archive.setPosition (archiveSize - tailSize) || ! readFully (archive, tail, tailSize))
        return fail ("the archive cannot be read");

    const juce::uint8* end = nullptr;

    for (auto i = tailSize - endOfDirectorySize; i >= 0; --i)
    {
        if (read32 (tail + i) == endOfDirectorySignature)
        {
            end = tail + i;
            break;
        }
    }

    if (end == nullptr)
        return fail ("the data is not a zip archive");

    auto numEntries = (int) read16 (end + 10);
    auto directorySize = (juce::int64) read32 (end + 12);
    auto directoryOffset = (juce::int64) read32 (end + 16);

    if (read16 (end + 4) != 0 || read16 (end + 6) != 0 || numEntries != (int) read16 (end + 8))
        return fail ("archives split over several parts are not supported");

    if (numEntries == 0xffff || directoryOffset == 0xffffffff || directorySize == 0xffffffff)
        return fail ("64-bit archives are not supported");

    if (numEntries == 0)
        return limits.allowEmpty ? juce::Result::ok() : fail ("the archive holds no entry");

    if (numEntries > limits.maxEntries)
        return fail ("the archive holds more than " + juce::String (limits.maxEntries) + " entries");

    if (directoryOffset + directorySize > archiveSize || directorySize < (juce::int64) numEntries * directoryHeaderSize)
        return fail ("the archive's directory is damaged");

    if (directorySize > maxDirectorySize)
        return fail ("the archive's directory is too large");

    juce::HeapBlock<juce::uint8> directory ((size_t) directorySize);

    if (! archive.setPosition (directoryOffset) || ! readFully (archive, directory, (int) directorySize))
        return fail ("the archive's directory cannot be read");

    const juce::uint8* p = directory;
    const juce::uint8* directoryEnd = directory + directorySize;
    entries.resize ((size_t) numEntries);

    for (auto& entry : entries)
    {
        auto result = ReadEntry (p, directoryEnd, entry);

        if (result.failed())
            return result;

        if (entry.localHeaderOffset + localHeaderSize + entry.compressedSize > directoryOffset)
            return fail ("the entry " + entry.name.quoted() + " lies outside the archive");
    }

    return juce::Result::ok();
}

juce::Result ZipUnpacker::ReadEntry (const juce::uint8*& p, const juce::uint8* end, Entry& entry)
{
    if (end - p < directoryHeaderSize || read32 (p) != directorySignature)
        return fail ("the archive's directory is damaged");

    auto flags = read16 (p + 8);
    auto nameSize = (size_t) read16 (p + 28);
    auto extraSize = (size_t) read16 (p + 30);
    auto commentSize = (size_t) read16 (p + 32);
    auto attributes = read32 (p + 38);

    if ((size_t) (end - p) < directoryHeaderSize + nameSize + extraSize + commentSize)
        return fail ("the archive's directory is damaged");

    entry.method = (int) read16 (p + 10);
    entry.modified = dosTime (read16 (p + 12), read16 (p + 14));
    entry.crc = read32 (p + 16);
    entry.compressedSize = (juce::int64) read32 (p + 20);
    entry.size = (juce::int64) read32 (p + 24);
    entry.localHeaderOffset = (juce::int64) read32 (p + 42);
    const auto name = zipNameOf (p + directoryHeaderSize, nameSize);
    p += directoryHeaderSize + nameSize + extraSize + commentSize;

    if (! name)
        return fail ("an entry's name is not UTF-8 text");

    entry.name = name->replaceCharacter ('\\', '/');

    if (auto named = splitName (entry.name, entry.path); named.failed())
        return named;

    // The upper half of the attributes holds a Unix file mode when the archiver wrote one: only
    // plain files and folders may be unpacked; a link could point anywhere on this computer.
    auto fileType = (attributes >> 28) & 0xf;

    if (fileType == 0xa)
        return fail ("the entry " + entry.name.quoted() + " is a symbolic link");

    if (fileType != 0 && fileType != 0x8 && fileType != 0x4)
        return fail ("the entry " + entry.name.quoted() + " is not a plain file");

    entry.isFolder = entry.name.endsWithChar ('/') || fileType == 0x4;

    if ((flags & 1) != 0)
        return fail ("the entry " + entry.name.quoted() + " is encrypted");

    if (entry.method != 0 && entry.method != 8)
        return fail ("the entry " + entry.name.quoted() + " uses an unknown compression method");

    if (entry.compressedSize == 0xffffffff || entry.size == 0xffffffff || entry.localHeaderOffset == 0xffffffff)
        return fail ("64-bit archives are not supported");

    if (entry.method == 0 && entry.compressedSize != entry.size)
        return fail ("the stored entry " + entry.name.quoted() + " is damaged");

    if (entry.isFolder && entry.size != 0)
        return fail ("the folder entry " + entry.name.quoted() + " holds data");

    return juce::Result::ok();
}

//==============================================================================
juce::Result ZipUnpacker::UnpackEntry (int index, juce::OutputStream& out)
{
    if (! opened || ! juce::isPositiveAndBelow (index, GetNumEntries()))
        return fail ("no such entry");

    const auto& entry = entries[(size_t) index];

    if (entry.isFolder)
        return fail ("the entry " + entry.name.quoted() + " is a folder");

    juce::uint8 header[localHeaderSize];

    if (! archive.setPosition (entry.localHeaderOffset) || ! readFully (archive, header, localHeaderSize)
         || read32 (header) != localHeaderSignature)
        return fail ("the entry " + entry.name.quoted() + " is damaged");

    auto dataStart = entry.localHeaderOffset + localHeaderSize + read16 (header + 26) + read16 (header + 28);

    if (dataStart + entry.compressedSize > archive.getTotalLength() || ! archive.setPosition (dataStart))
        return fail ("the entry " + entry.name.quoted() + " lies outside the archive");

    constexpr int chunk = 65536;
    juce::HeapBlock<juce::uint8> input (chunk), output (chunk);
    auto damaged = fail ("the entry " + entry.name.quoted() + " is damaged");

    z_stream inflater {};
    auto inflating = entry.method == 8;

    // Raw deflate data, as zip archives hold it (no zlib header).
    if (inflating && inflateInit2 (&inflater, -MAX_WBITS) != Z_OK)
        return fail ("the inflater could not start");

    struct InflaterEnd
    {
        z_stream& stream;
        bool active;
        ~InflaterEnd()      { if (active) inflateEnd (&stream); }
    } inflaterEnd { inflater, inflating };

    auto remainingInput = entry.compressedSize;
    juce::int64 written = 0;
    uLong crc = crc32 (0, nullptr, 0);
    bool streamEnded = ! inflating;

    auto emit = [&] (const juce::uint8* data, size_t size) -> bool
    {
        // The directory's size is a promise: one byte more is a damaged (or hostile) entry.
        if (written + (juce::int64) size > entry.size)
            return false;

        crc = crc32 (crc, data, (uInt) size);
        written += (juce::int64) size;
        return out.write (data, size);
    };

    while (remainingInput > 0)
    {
        auto wanted = (int) juce::jmin ((juce::int64) chunk, remainingInput);

        if (! readFully (archive, input, wanted))
            return damaged;

        remainingInput -= wanted;

        if (! inflating)
        {
            if (! emit (input, (size_t) wanted))
                return damaged;

            continue;
        }

        if (streamEnded)
            return damaged;     // bytes left over after the end of the deflate stream

        inflater.next_in = input;
        inflater.avail_in = (uInt) wanted;

        while (inflater.avail_in > 0 && ! streamEnded)
        {
            inflater.next_out = output;
            inflater.avail_out = chunk;
            auto status = inflate (&inflater, Z_NO_FLUSH);

            if (status != Z_OK && status != Z_STREAM_END)
                return damaged;

            if (! emit (output, (size_t) (chunk - (int) inflater.avail_out)))
                return damaged;

            streamEnded = status == Z_STREAM_END;
        }

        if (streamEnded && inflater.avail_in > 0)
            return damaged;
    }

    // The last input can leave output behind in the inflater's window.
    while (inflating && ! streamEnded)
    {
        inflater.next_in = input;
        inflater.avail_in = 0;
        inflater.next_out = output;
        inflater.avail_out = chunk;
        auto status = inflate (&inflater, Z_NO_FLUSH);

        if ((status != Z_OK && status != Z_STREAM_END) || ! emit (output, (size_t) (chunk - (int) inflater.avail_out)))
            return damaged;

        streamEnded = status == Z_STREAM_END;

        if (! streamEnded && inflater.avail_out == chunk)
            return damaged;     // the data ended before the deflate stream did
    }

    if (written != entry.size || (juce::uint32) crc != entry.crc)
        return damaged;

    return juce::Result::ok();
}

juce::Result ZipUnpacker::UnpackAll (const juce::File& folder)
{
    if (! opened)
        return fail ("the archive was not opened");

    if (! folder.createDirectory())
        return fail ("cannot create " + folder.getFullPathName());

    for (int i = 0; i < GetNumEntries(); ++i)
    {
        const auto& entry = entries[(size_t) i];
        auto target = folder;

        for (auto& piece : entry.path)
            target = target.getChildFile (piece);

        // The names were checked when the archive was opened; this guards the join itself.
        if (! target.isAChildOf (folder))
            return fail ("the entry " + entry.name.quoted() + " lies outside " + folder.getFullPathName());

        auto result = entry.isFolder ? (target.createDirectory() ? juce::Result::ok() : fail ("cannot create " + target.getFullPathName()))
                                     : UnpackFile (i, target);

        if (result.failed())
            return result;
    }

    return juce::Result::ok();
}

juce::Result ZipUnpacker::UnpackFile (int index, const juce::File& target)
{
    // An earlier entry of the same name is replaced, not appended to.
    if (target.exists() && ! target.deleteFile())
        return fail ("cannot replace " + target.getFullPathName());

    if (! target.getParentDirectory().createDirectory())
        return fail ("cannot create " + target.getParentDirectory().getFullPathName());

    {
        juce::FileOutputStream out (target, 65536);

        if (out.failedToOpen())
            return fail ("cannot write " + target.getFullPathName());

        auto result = UnpackEntry (index, out);

        if (result.failed())
            return result;

        if (! FlushWhole (out))
            return fail ("could not write all of " + target.getFullPathName());
    }

    target.setLastModificationTime (entries[(size_t) index].modified);
    return juce::Result::ok();
}

} // namespace olvane::catalog
