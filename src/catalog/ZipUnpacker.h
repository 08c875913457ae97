#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace olvane::catalog
{
/** Reads and unpacks a zip archive that came from the network, trusting nothing in it.

    juce::ZipFile believes the archive: it writes whatever an entry's stream yields, whatever size
    the directory declared, follows symbolic-link entries, and joins entry names to the target
    folder as given. This reader refuses, before anything is written, archives that hold links or
    other special files, entries whose names hold a zero byte, are flagged as UTF-8 and are not,
    are absolute or climb out of the target with "..", encrypted entries, compression methods other than stored and deflate, and
    archives whose declared sizes add up to more than the limits allow (a fixed total, and a ratio
    to the archive's own size, which catches highly compressed "bombs"). While unpacking it checks
    every entry's byte count and CRC-32 against the directory and the inflater's status, and stops
    at the first byte past the declared size.

    A failed unpack may leave the entries written before it in the target; callers unpack into a
    folder of their own that replaces the real one only on success.

    Threads: an unpacker is used by one thread at a time; it reads the archive stream it was given,
    which must not be used by anyone else meanwhile. */
class ZipUnpacker
{
public:
    struct Limits
    {
        juce::int64 maxTotalBytes = (juce::int64) 16 << 30;    ///< what all entries together may unpack to
        juce::int64 maxRatio = 100;                             ///< unpacked bytes per byte of archive
        int maxEntries = 65535;
        bool allowEmpty = false;                                ///< an archive without entries opens as empty
    };

    struct Entry
    {
        juce::String name;                  ///< as stored (UTF-8, or else code page 437 unless flagged UTF-8), with "\" read as "/"
        juce::StringArray path;             ///< the name's components, none of them empty, "." or ".."
        bool isFolder = false;
        int method = 0;                     ///< 0 stored, 8 deflate
        juce::uint32 crc = 0;
        juce::int64 compressedSize = 0, size = 0, localHeaderOffset = 0;
        juce::Time modified;
    };

    /** The archive stream must know its length and allow seeking. */
    explicit ZipUnpacker (juce::InputStream& archive);
    ZipUnpacker (juce::InputStream& archive, Limits limits);

    /** Reads the archive's directory and checks every entry and the totals. Nothing may be
        unpacked unless this succeeded. */
    juce::Result Open();

    int GetNumEntries() const noexcept                 { return (int) entries.size(); }
    const Entry& GetEntry (int index) const            { return entries[(size_t) index]; }

    /** Unpacks one file entry into a stream. Fails on a folder entry, a damaged entry or a write
        the stream refuses. */
    juce::Result UnpackEntry (int index, juce::OutputStream& out);

    /** Unpacks every entry below a folder, which is created when missing. Each file's bytes are
        checked to have reached the disk in full. */
    juce::Result UnpackAll (const juce::File& folder);

private:
    juce::Result ReadDirectory (juce::int64 archiveSize);
    juce::Result ReadEntry (const juce::uint8*& p, const juce::uint8* end, Entry& entry);
    juce::Result UnpackFile (int index, const juce::File& target);

    juce::InputStream& archive;
    Limits limits;
    std::vector<Entry> entries;
    bool opened = false;

    JUCE_DECLARE_NON_COPYABLE (ZipUnpacker)
};

} // namespace olvane::catalog
