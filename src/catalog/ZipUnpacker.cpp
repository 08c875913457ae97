/*
 * Turns a zip stream into files in two stages. Open finds the end record, walks the directory into
 * entries and judges names, file types and declared totals; only its success sets opened, which
 * UnpackEntry and UnpackAll require. UnpackAll then goes through UnpackFile to UnpackEntry, which
 * seeks in the shared archive stream, copies or inflates the data and holds it to the size and CRC
 * the directory gave. The first failing result ends the walk and is handed up to the caller.
 */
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
    // Written as read32 returns them from little-endian bytes: 0x04034b50 stands in the archive as
    // 50 4b 03 04.
    constexpr juce::uint32 endOfDirectorySignature = 0x06054b50, directorySignature = 0x02014b50,
                           localHeaderSignature = 0x04034b50;
    // Only the fixed part of each record; names, extra fields and comments of varying length
    // follow it.
    constexpr int endOfDirectorySize = 22, directoryHeaderSize = 46, localHeaderSize = 30;
    constexpr int maxCommentSize = 65535;

    // Enough for the largest number of entries with long names; the directory is read whole.
    constexpr juce::int64 maxDirectorySize = 64 * 1024 * 1024;

    // Putting values together from single bytes works at any alignment and on any byte order: 34
    // 12 gives 0x1234. The caller must have made sure that the bytes are there.
    juce::uint32 read16 (const juce::uint8* p) noexcept   { return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8); }
    juce::uint32 read32 (const juce::uint8* p) noexcept   { return read16 (p) | (read16 (p + 2) << 16); }

    juce::Result fail (const juce::String& why)         { return juce::Result::fail (why); }

    // The date packs years since 1980, month and day into 7, 4 and 5 bits; the time packs hours,
    // minutes and two-second steps into 5, 6 and 5. juce::Time counts months from 0, hence the -
    // 1: date 0x5821 gives 44, 1 and 1, which is 1 January 2024.
    juce::Time dosTime (juce::uint32 time, juce::uint32 date)
    {
        return { (int) (1980 + (date >> 9)), (int) ((date >> 5) & 15) - 1, (int) (date & 31),
                 (int) (time >> 11), (int) ((time >> 5) & 63), (int) ((time & 31) << 1) };
    }

    /** The characters of the upper half of the PC code page 437, bytes 0x80 to 0xff. */
    constexpr juce::uint16 codePage437High[128] {
        0x00c7, 0x00fc, 0x00e9, 0x00e2, 0x00e4, 0x00e0, 0x00e5, 0x00e7, 0x00ea, 0x00eb, 0x00e8, 0x00ef, 0x00ee, 0x00ec, 0x00c4, 0x00c5,
        0x00c9, 0x00e6, 0x00c6, 0x00f4, 0x00f6, 0x00f2, 0x00fb, 0x00f9, 0x00ff, 0x00d6, 0x00dc, 0x00a2, 0x00a3, 0x00a5, 0x20a7, 0x0192,
        0x00e1, 0x00ed, 0x00f3, 0x00fa, 0x00f1, 0x00d1, 0x00aa, 0x00ba, 0x00bf, 0x2310, 0x00ac, 0x00bd, 0x00bc, 0x00a1, 0x00ab, 0x00bb,
        0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255d, 0x255c, 0x255b, 0x2510,
        0x2514, 0x2534, 0x252c, 0x251c, 0x2500, 0x253c, 0x255e, 0x255f, 0x255a, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256c, 0x2567,
        0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256b, 0x256a, 0x2518, 0x250c, 0x2588, 0x2584, 0x258c, 0x2590, 0x2580,
        0x03b1, 0x00df, 0x0393, 0x03c0, 0x03a3, 0x03c3, 0x00b5, 0x03c4, 0x03a6, 0x0398, 0x03a9, 0x03b4, 0x221e, 0x03c6, 0x03b5, 0x2229,
        0x2261, 0x00b1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00f7, 0x2248, 0x00b0, 0x2219, 0x00b7, 0x221a, 0x207f, 0x00b2, 0x25a0, 0x00a0
    };

    constexpr juce::uint32 utf8NameFlag = 0x800;

    /** An entry's name as text; nothing for a name with a zero byte, or one flagged as UTF-8 that
        is not well-formed UTF-8 (JUCE's strings copy such bytes past their end). A name without the
        flag is the PC code page 437, unless it is well-formed UTF-8: the archivers of Unix and
        macOS (Info-ZIP's zip among them) write UTF-8 names without setting the flag, and a code
        page name is hardly ever well-formed UTF-8 (its letters with accents are UTF-8's
        continuation bytes). The checks of an archive and its unpacking read names here alike. */
    std::optional<juce::String> zipNameOf (const juce::uint8* bytes, size_t size, bool flaggedUTF8)
    {
        if (std::memchr (bytes, 0, size) != nullptr)
            return std::nullopt;

        // Tried before the flag is looked at, so the flag only decides what becomes of bytes that
        // fail this test.
        if (olvane::platform::IsStrictUTF8 (bytes, size))
            return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) size);

        if (flaggedUTF8)
            return std::nullopt;

        juce::String name;
        // The table's characters all lie below 0x10000 and take at most three bytes each in UTF-8.
        name.preallocateBytes (size * 3);

        for (size_t i = 0; i < size; ++i)
            name += juce::String::charToString (bytes[i] < 0x80 ? (juce::juce_wchar) bytes[i]
                                                                : (juce::juce_wchar) codePage437High[bytes[i] - 0x80]);

        return name;
    }

    /** The components of an entry name, or an error when the name could point outside the folder
        it is unpacked into. */
    juce::Result splitName (const juce::String& name, juce::StringArray& path)
    {
        if (name.isEmpty() || name.containsChar (0))
            return fail ("an entry has no name");

        // The second test catches drive letters, as in "C:/data". ReadEntry has turned backslashes
        // into slashes by now, so "\data" is caught by the first.
        if (name.startsWithChar ('/') || (name.length() >= 2 && name[1] == ':'))
            return fail ("the entry " + name.quoted() + " has an absolute name");

        for (auto& piece : juce::StringArray::fromTokens (name, "/", {}))
        {
            // Refused even where the result would stay inside the folder, as in "a/../b".
            if (piece == "..")
                return fail ("the entry " + name.quoted() + " climbs out of its folder");

            // juce::File::getChildFile starts over at the home folder for a piece beginning "~".
            if (piece.startsWithChar ('~'))
                return fail ("the entry " + name.quoted() + " names the home folder");

            // Empty pieces and "." are dropped, not refused: "a//./b/" gives the path a, b.
            if (piece.isNotEmpty() && piece != ".")
                path.add (piece);
        }

        // A name like "./" has no piece left, and UnpackAll would take the target folder itself
        // for the entry.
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

// The stream is held by reference, so it must outlive the unpacker.
ZipUnpacker::ZipUnpacker (juce::InputStream& archiveToRead, Limits limitsToUse)
    : archive (archiveToRead), limits (limitsToUse)
{
}

juce::Result ZipUnpacker::Open()
{
    // A second Open starts afresh, and one that fails leaves nothing of the earlier archive
    // behind.
    entries.clear();
    opened = false;

    auto archiveSize = archive.getTotalLength();

    // Also refuses a stream that does not know its length, for which getTotalLength gives -1.
    if (archiveSize < endOfDirectorySize)
        return fail ("the data is too short to be an archive");

    auto result = ReadDirectory (archiveSize);

    if (result.failed())
    {
        // ReadDirectory can fail halfway through the list; half-filled entries must not be seen
        // through GetEntry.
        entries.clear();
        return result;
    }

    // At most 65534 entries of less than 4 GiB each are added, far below what 64 bits hold.
    juce::int64 total = 0;

    for (auto& entry : entries)
        total += entry.size;

    // The ratio is at least 1, so the division is never by zero, and dividing first keeps
    // archiveSize * ratio from overflowing. With the default limits 1000 bytes may unpack to
    // 100000, while an archive above 171798691 bytes gets the fixed 16 GiB.
    auto ratio = juce::jmax ((juce::int64) 1, limits.maxRatio);
    auto allowed = archiveSize > limits.maxTotalBytes / ratio ? limits.maxTotalBytes : archiveSize * ratio;

    // These are only declared sizes; the limit holds for the real bytes because UnpackEntry lets
    // no entry exceed its own.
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

    // Searched backwards from the last place where a whole 22-byte record fits, so the match
    // nearest the end wins.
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

    // Offsets 4 and 6 number this part and the one where the directory starts; 8 counts the
    // entries in this part, which equals the total at 10 when there is just one part.
    if (read16 (end + 4) != 0 || read16 (end + 6) != 0 || numEntries != (int) read16 (end + 8))
        return fail ("archives split over several parts are not supported");

    // A field with all bits set says that the real value stands in a Zip64 record, which is not
    // read here.
    if (numEntries == 0xffff || directoryOffset == 0xffffffff || directorySize == 0xffffffff)
        return fail ("64-bit archives are not supported");

    // With allowEmpty, Open succeeds with no entries and UnpackAll merely makes the folder.
    if (numEntries == 0)
        return limits.allowEmpty ? juce::Result::ok() : fail ("the archive holds no entry");

    if (numEntries > limits.maxEntries)
        return fail ("the archive holds more than " + juce::String (limits.maxEntries) + " entries");

    // The sum is made in 64 bits and cannot wrap. The lower bound keeps a tiny directory from
    // claiming a huge list: 1000 entries need at least 46000 bytes.
    if (directoryOffset + directorySize > archiveSize || directorySize < (juce::int64) numEntries * directoryHeaderSize)
        return fail ("the archive's directory is damaged");

    // Has to come before the allocation and the cast to int below, which a size near 4 GiB would
    // not fit.
    if (directorySize > maxDirectorySize)
        return fail ("the archive's directory is too large");

    juce::HeapBlock<juce::uint8> directory ((size_t) directorySize);

    if (! archive.setPosition (directoryOffset) || ! readFully (archive, directory, (int) directorySize))
        return fail ("the archive's directory cannot be read");

    const juce::uint8* p = directory;
    const juce::uint8* directoryEnd = directory + directorySize;
    // Open emptied the list, so each entry is new and has the empty path that splitName appends
    // to.
    entries.resize ((size_t) numEntries);

    for (auto& entry : entries)
    {
        // Moves p on to the next record.
        auto result = ReadEntry (p, directoryEnd, entry);

        if (result.failed())
            return result;

        // An entry's data must end before the directory starts. The local header's name and extra
        // field are not counted yet, since their lengths are known only once UnpackEntry reads
        // that header.
        if (entry.localHeaderOffset + localHeaderSize + entry.compressedSize > directoryOffset)
            return fail ("the entry " + entry.name.quoted() + " lies outside the archive");
    }

    return juce::Result::ok();
}

juce::Result ZipUnpacker::ReadEntry (const juce::uint8*& p, const juce::uint8* end, Entry& entry)
{
    // The 46 fixed bytes must be there before any field is read.
    if (end - p < directoryHeaderSize || read32 (p) != directorySignature)
        return fail ("the archive's directory is damaged");

    auto flags = read16 (p + 8);
    auto nameSize = (size_t) read16 (p + 28);
    auto extraSize = (size_t) read16 (p + 30);
    auto commentSize = (size_t) read16 (p + 32);
    auto attributes = read32 (p + 38);

    // Checked before the name is read and p is moved, so p never passes end.
    if ((size_t) (end - p) < directoryHeaderSize + nameSize + extraSize + commentSize)
        return fail ("the archive's directory is damaged");

    entry.method = (int) read16 (p + 10);
    entry.modified = dosTime (read16 (p + 12), read16 (p + 14));
    entry.crc = read32 (p + 16);
    entry.compressedSize = (juce::int64) read32 (p + 20);
    entry.size = (juce::int64) read32 (p + 24);
    entry.localHeaderOffset = (juce::int64) read32 (p + 42);
    const bool flaggedUTF8 = (flags & utf8NameFlag) != 0;
    const auto name = zipNameOf (p + directoryHeaderSize, nameSize, flaggedUTF8);
    p += directoryHeaderSize + nameSize + extraSize + commentSize;

    if (! name)
        return fail (flaggedUTF8 ? "an entry's name is not UTF-8 text" : "an entry's name holds a zero byte");

    // Done before splitName, so that "..\x" is split and refused just like "../x".
    entry.name = name->replaceCharacter ('\\', '/');

    if (auto named = splitName (entry.name, entry.path); named.failed())
        return named;

    // The upper half of the attributes holds a Unix file mode when the archiver wrote one: only
    // plain files and folders may be unpacked; a link could point anywhere on this computer.
    auto fileType = (attributes >> 28) & 0xf;

    // The top four bits of a Unix mode give the file type: 0xa a link, 0x8 a plain file, 0x4 a
    // folder. Mode 0x81a4 (octal 100644) gives 8; 0 means that no type was recorded.
    if (fileType == 0xa)
        return fail ("the entry " + entry.name.quoted() + " is a symbolic link");

    if (fileType != 0 && fileType != 0x8 && fileType != 0x4)
        return fail ("the entry " + entry.name.quoted() + " is not a plain file");

    // Asks the name, not the path, because splitName has dropped the empty piece after a trailing
    // slash.
    entry.isFolder = entry.name.endsWithChar ('/') || fileType == 0x4;

    if ((flags & 1) != 0)
        return fail ("the entry " + entry.name.quoted() + " is encrypted");

    if (entry.method != 0 && entry.method != 8)
        return fail ("the entry " + entry.name.quoted() + " uses an unknown compression method");

    if (entry.compressedSize == 0xffffffff || entry.size == 0xffffffff || entry.localHeaderOffset == 0xffffffff)
        return fail ("64-bit archives are not supported");

    // Stored data is copied as it is, so the two sizes must agree.
    if (entry.method == 0 && entry.compressedSize != entry.size)
        return fail ("the stored entry " + entry.name.quoted() + " is damaged");

    // UnpackAll only creates folders and never reads data for them.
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

    // The local header has name and extra lengths of its own, which can differ from the
    // directory's, so they are read here. A header at 100 with a name of 8 bytes and an extra
    // field of 20 puts the data at 158.
    auto dataStart = entry.localHeaderOffset + localHeaderSize + read16 (header + 26) + read16 (header + 28);

    if (dataStart + entry.compressedSize > archive.getTotalLength() || ! archive.setPosition (dataStart))
        return fail ("the entry " + entry.name.quoted() + " lies outside the archive");

    constexpr int chunk = 65536;
    juce::HeapBlock<juce::uint8> input (chunk), output (chunk);
    // Serves the failures below, among them each false from emit, be it for too many bytes or a
    // refused write.
    auto damaged = fail ("the entry " + entry.name.quoted() + " is damaged");

    // Zeroed, so that zlib uses its own allocator and sees no input yet.
    z_stream inflater {};
    auto inflating = entry.method == 8;

    // Raw deflate data, as zip archives hold it (no zlib header).
    if (inflating && inflateInit2 (&inflater, -MAX_WBITS) != Z_OK)
        return fail ("the inflater could not start");

    // Frees zlib's state on every return from here on. A stored entry never started the inflater,
    // so active is false for it.
    struct InflaterEnd
    {
        z_stream& stream;
        bool active;
        ~InflaterEnd()      { if (active) inflateEnd (&stream); }
    } inflaterEnd { inflater, inflating };

    auto remainingInput = entry.compressedSize;
    juce::int64 written = 0;
    uLong crc = crc32 (0, nullptr, 0);
    // Stored data has no end mark and counts as ended from the start; deflated data must reach
    // Z_STREAM_END.
    bool streamEnded = ! inflating;

    auto emit = [&] (const juce::uint8* data, size_t size) -> bool
    {
        // The directory's size is a promise: one byte more is a damaged (or hostile) entry.
        if (written + (juce::int64) size > entry.size)
            return false;

        // The directory's CRC is that of the unpacked bytes, so it is taken here, after inflating.
        crc = crc32 (crc, data, (uInt) size);
        written += (juce::int64) size;
        return out.write (data, size);
    };

    while (remainingInput > 0)
    {
        // Never asks for more than the entry's own data: 150000 bytes are read as 65536, 65536 and
        // 18928.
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

        // One block of input can inflate to many blocks of output, so inflate gets a fresh output
        // buffer until it has used up the input; it advances next_in and avail_in itself.
        while (inflater.avail_in > 0 && ! streamEnded)
        {
            inflater.next_out = output;
            inflater.avail_out = chunk;
            auto status = inflate (&inflater, Z_NO_FLUSH);

            if (status != Z_OK && status != Z_STREAM_END)
                return damaged;

            // What avail_out lacks of chunk was produced: 65000 left means 536 bytes. Written
            // before the status is acted on, since the call that ends the stream can still deliver
            // bytes.
            if (! emit (output, (size_t) (chunk - (int) inflater.avail_out)))
                return damaged;

            streamEnded = status == Z_STREAM_END;
        }

        // The deflate stream must end exactly where the compressed data does.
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

        // Without input or pending output inflate returns Z_BUF_ERROR, so a cut-off stream fails
        // here instead of looping. A deflated entry with a compressedSize of 0 comes straight to
        // this loop and fails the same way.
        if ((status != Z_OK && status != Z_STREAM_END) || ! emit (output, (size_t) (chunk - (int) inflater.avail_out)))
            return damaged;

        streamEnded = status == Z_STREAM_END;

        if (! streamEnded && inflater.avail_out == chunk)
            return damaged;     // the data ended before the deflate stream did
    }

    // emit stops an entry that is too long; this finds one that is too short or has wrong
    // contents. The bytes are already in out by then.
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

        // Joins the checked pieces, not the stored name.
        for (auto& piece : entry.path)
            target = target.getChildFile (piece);

        // The names were checked when the archive was opened; this guards the join itself.
        if (! target.isAChildOf (folder))
            return fail ("the entry " + entry.name.quoted() + " lies outside " + folder.getFullPathName());

        // Folders may come before or after their files: createDirectory makes missing parents and
        // accepts a folder that exists.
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

    // An archive need not list the folders its files are in.
    if (! target.getParentDirectory().createDirectory())
        return fail ("cannot create " + target.getParentDirectory().getFullPathName());

    {
        // The enclosing block closes the file before its date is set, so that no late write
        // changes the date again.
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
