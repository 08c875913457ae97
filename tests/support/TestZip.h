/*
 * Builds a zip archive in memory from entries queued with add. bytes walks the entries in order,
 * writing each local header and its packed data to one stream while gathering the matching
 * directory record in a second, then appends that directory and the end record. A declared size or
 * checksum replaces the computed one in both the local header and the directory, so the two agree
 * even when they lie.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <zlib.h>

#include <optional>
#include <string>
#include <vector>

namespace olvane::test
{
/** Writes zip archives byte by byte, including the kinds no well-behaved archiver makes: entries
    whose directory lies about their size or checksum, symbolic links, names that climb out of their
    folder. */
class TestZip
{
public:
    // The short add overload fills name, data and deflate by position, so these three must stay
    // first and in this order.
    struct Entry
    {
        juce::String name;
        juce::MemoryBlock data;
        bool deflate = false;
        juce::uint32 unixMode = 0100644;            ///< 0120777 makes a symbolic link
        std::optional<juce::uint32> declaredSize;   ///< what the directory claims, when not the truth
        std::optional<juce::uint32> declaredCrc;
        std::string nameBytes;                      ///< when not empty, the name as stored, text or not
        juce::uint16 flags = 0x0800;                ///< general purpose bits; 0x0800 marks the name as UTF-8
    };

    TestZip& add (Entry entry)
    {
        entries.push_back (std::move (entry));
        return *this;
    }

    TestZip& add (const juce::String& name, const juce::MemoryBlock& data, bool deflate = false)
    {
        return add (Entry { name, data, deflate });
    }

    // Builds the archive afresh and leaves the entries untouched, so it can be called again after
    // more are added. The stream's writeInt and writeShort are little-endian, as the zip format
    // needs.
    juce::MemoryBlock bytes() const
    {
        juce::MemoryOutputStream out, directory;

        for (auto& entry : entries)
        {
            auto packed = entry.deflate ? deflated (entry.data) : entry.data;
            // The checksum covers the data before packing, because a reader compares it with what
            // it unpacked.
            auto crc = entry.declaredCrc.value_or ((juce::uint32) crc32 (0, static_cast<const Bytef*> (entry.data.getData()),
                                                                         (uInt) entry.data.getSize()));
            auto size = entry.declaredSize.value_or ((juce::uint32) entry.data.getSize());
            // Taken before the local header is written: the directory record must point at that
            // header's first byte.
            auto offset = (juce::uint32) out.getPosition();
            // Raw bytes win over the text name, so a test can store a name that is not valid
            // UTF-8.
            const auto storedName = entry.nameBytes.empty() ? entry.name.toStdString() : entry.nameBytes;
            auto name = storedName.data();
            auto nameSize = (juce::uint16) storedName.size();
            auto method = (juce::uint16) (entry.deflate ? 8 : 0);

            out.writeInt (0x04034b50);
            out.writeShort (20);
            out.writeShort ((short) entry.flags);
            out.writeShort ((short) method);
            out.writeInt (0);       // time and date: 1980-01-01
            out.writeInt ((int) crc);
            // The packed size stays true even when the declared size does not, so a reader can
            // still find where the data ends.
            out.writeInt ((int) packed.getSize());
            out.writeInt ((int) size);
            out.writeShort ((short) nameSize);
            out.writeShort (0);
            out.write (name, nameSize);
            out << packed;

            directory.writeInt (0x02014b50);
            directory.writeShort ((short) (3 << 8 | 20));   // made on Unix
            directory.writeShort (20);
            directory.writeShort ((short) entry.flags);
            directory.writeShort ((short) method);
            directory.writeInt (0);
            directory.writeInt ((int) crc);
            directory.writeInt ((int) packed.getSize());
            directory.writeInt ((int) size);
            directory.writeShort ((short) nameSize);
            directory.writeShort (0);
            directory.writeShort (0);
            directory.writeShort (0);
            directory.writeShort (0);
            // The Unix mode belongs in the upper 16 bits: 0100644 is 0x81a4, which gives
            // 0x81a40000.
            directory.writeInt ((int) (entry.unixMode << 16));
            directory.writeInt ((int) offset);
            directory.write (name, nameSize);
        }

        auto directoryOffset = (int) out.getPosition();
        out << directory.getMemoryBlock();
        out.writeInt (0x06054b50);
        out.writeShort (0);
        out.writeShort (0);
        out.writeShort ((short) entries.size());
        out.writeShort ((short) entries.size());
        out.writeInt ((int) directory.getDataSize());
        out.writeInt (directoryOffset);
        out.writeShort (0);
        return out.getMemoryBlock();
    }

    /** Raw deflate, as zip archives hold it. */
    static juce::MemoryBlock deflated (const juce::MemoryBlock& data)
    {
        z_stream stream {};
        // Negative window bits ask zlib for raw deflate, without the zlib header and trailing
        // checksum.
        deflateInit2 (&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
        // deflateBound needs the initialised stream; a buffer of this size lets the single
        // Z_FINISH call complete.
        juce::MemoryBlock result (deflateBound (&stream, (uLong) data.getSize()));
        stream.next_in = static_cast<Bytef*> (const_cast<void*> (data.getData()));
        stream.avail_in = (uInt) data.getSize();
        stream.next_out = static_cast<Bytef*> (result.getData());
        stream.avail_out = (uInt) result.getSize();
        deflate (&stream, Z_FINISH);
        result.setSize (stream.total_out);
        deflateEnd (&stream);
        return result;
    }

private:
    std::vector<Entry> entries;
};

} // namespace olvane::test
