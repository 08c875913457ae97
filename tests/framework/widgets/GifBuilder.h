#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace olvane::test
{
/** Writes small GIF files byte by byte, so tests can say exactly what a file holds. Pixels are
    LZW-coded with a clear code before the table would grow, which every decoder must read. */
class GifBuilder
{
public:
    /** A logical screen with a global colour table of 0xRRGGBB colours (none when empty). */
    GifBuilder (int width, int height, std::vector<juce::uint32> globalColours, const char* signature = "GIF89a")
    {
        out.write (signature, 6);
        word (width);
        word (height);
        out.writeByte ((char) (globalColours.empty() ? 0 : 0x80 | tableBits (globalColours)));
        out.writeByte (0);
        out.writeByte (0);
        table (globalColours);
    }

    /** A graphic control extension; -1 for none transparent. */
    GifBuilder& graphicControl (int transparentIndex)
    {
        const char block[] = { 0x21, (char) 0xF9, 4, (char) (transparentIndex >= 0 ? 1 : 0), 0, 0,
                               (char) juce::jmax (0, transparentIndex), 0 };
        out.write (block, sizeof (block));
        return *this;
    }

    /** An image descriptor alone, without table; its pixel data follows with rawCodes. */
    GifBuilder& imageHeader (int left, int top, int width, int height)
    {
        out.writeByte (0x2C);
        word (left);
        word (top);
        word (width);
        word (height);
        out.writeByte (0);
        return *this;
    }

    /** An image with one colour index per pixel, in display order. */
    GifBuilder& image (int left, int top, int width, int height, const std::vector<int>& indexes,
                       std::vector<juce::uint32> localColours = {}, bool interlaced = false)
    {
        out.writeByte (0x2C);
        word (left);
        word (top);
        word (width);
        word (height);
        out.writeByte ((char) ((localColours.empty() ? 0 : 0x80 | tableBits (localColours)) | (interlaced ? 0x40 : 0)));
        table (localColours);

        pixels (3, displayOrder (width, height, indexes, interlaced));
        return *this;
    }

    /** How real encoders compress: the table grows and codes widen up to 12 bits. At a full table
        the encoder either sends a clear, or keeps going with the table as it is and 12-bit codes
        (a deferred clear). */
    enum class WhenFull { clear, keepGoing };

    /** An image like image(), but LZW-compressed as a real encoder does it. */
    GifBuilder& compressedImage (int left, int top, int width, int height, const std::vector<int>& indexes,
                                 int minimumCodeSize, WhenFull whenFull, std::vector<juce::uint32> localColours = {},
                                 bool interlaced = false)
    {
        out.writeByte (0x2C);
        word (left);
        word (top);
        word (width);
        word (height);
        out.writeByte ((char) ((localColours.empty() ? 0 : 0x80 | tableBits (localColours)) | (interlaced ? 0x40 : 0)));
        table (localColours);
        compress (minimumCodeSize, displayOrder (width, height, indexes, interlaced), whenFull);
        return *this;
    }

    /** How many codes the last compressedImage() sent after its table was full. */
    int codesWithFullTable() const noexcept { return fullTableCodes; }

    /** LZW data with a chosen minimum code size and codes written as given (code size m + 1). */
    GifBuilder& rawCodes (int minimumCodeSize, const std::vector<int>& codes)
    {
        BitWriter bits;

        for (auto c : codes)
            bits.add (c, minimumCodeSize + 1);

        bits.flush();
        out.writeByte ((char) minimumCodeSize);
        subBlocks (bits.bytes);
        return *this;
    }

    GifBuilder& bytes (std::initializer_list<int> values)
    {
        for (auto v : values)
            out.writeByte ((char) v);

        return *this;
    }

    juce::MemoryBlock build (bool withTrailer = true)
    {
        juce::MemoryBlock block (out.getData(), out.getDataSize());

        if (withTrailer)
            block.append (";", 1);

        return block;
    }

private:
    struct BitWriter
    {
        void add (int code, int size)
        {
            buffer |= (juce::uint32) code << count;
            count += size;

            while (count >= 8)
            {
                bytes.push_back ((juce::uint8) (buffer & 0xFF));
                buffer >>= 8;
                count -= 8;
            }
        }

        void flush()
        {
            if (count > 0)
                bytes.push_back ((juce::uint8) buffer);

            buffer = 0;
            count = 0;
        }

        std::vector<juce::uint8> bytes;
        juce::uint32 buffer = 0;
        int count = 0;
    };

    /** The order rows are stored in: top to bottom, or the four passes of an interlaced image. */
    static std::vector<int> displayOrder (int width, int height, const std::vector<int>& indexes, bool interlaced)
    {
        if (! interlaced)
            return indexes;

        std::vector<int> ordered;

        for (auto [start, step] : { std::pair { 0, 8 }, { 4, 8 }, { 2, 4 }, { 1, 2 } })
            for (int y = start; y < height; y += step)
                for (int x = 0; x < width; ++x)
                    ordered.push_back (indexes[(size_t) (y * width + x)]);

        return ordered;
    }

    void compress (int minimumCodeSize, const std::vector<int>& indexes, WhenFull whenFull)
    {
        constexpr int maxCodes = 4096;
        const int clear = 1 << minimumCodeSize;
        std::map<std::pair<int, int>, int> table;   // (prefix code, index) -> code
        int size = minimumCodeSize + 1;
        int next = clear + 2;
        BitWriter bits;
        fullTableCodes = 0;

        // The decoder adds each entry one code after the encoder, so the encoder widens its codes
        // one entry later than its own table would say.
        auto addEntry = [&] (std::pair<int, int> key)
        {
            if (next >= maxCodes)
                return;

            table[key] = next++;

            if (next - 1 == (1 << size) && size < 12)
                ++size;
        };

        bits.add (clear, size);
        int prefix = -1;

        for (const int index : indexes)
        {
            if (prefix < 0)
            {
                prefix = index;
                continue;
            }

            if (auto found = table.find ({ prefix, index }); found != table.end())
            {
                prefix = found->second;
                continue;
            }

            fullTableCodes += next >= maxCodes ? 1 : 0;
            bits.add (prefix, size);
            addEntry ({ prefix, index });
            prefix = index;

            if (next >= maxCodes && whenFull == WhenFull::clear)
            {
                bits.add (clear, size);
                table.clear();
                size = minimumCodeSize + 1;
                next = clear + 2;
            }
        }

        if (prefix >= 0)
        {
            bits.add (prefix, size);
            addEntry ({ -1, -1 });   // the decoder's entry for the last code, which may widen the end code
        }

        bits.add (clear + 1, size);
        bits.flush();
        out.writeByte ((char) minimumCodeSize);
        subBlocks (bits.bytes);
    }

    static int tableBits (const std::vector<juce::uint32>& colours)
    {
        int bits = 0;

        while ((2 << bits) < (int) colours.size())
            ++bits;

        return bits;
    }

    void table (const std::vector<juce::uint32>& colours)
    {
        if (colours.empty())
            return;

        for (int i = 0; i < (2 << tableBits (colours)); ++i)
        {
            const auto c = i < (int) colours.size() ? colours[(size_t) i] : 0u;
            out.writeByte ((char) (c >> 16));
            out.writeByte ((char) (c >> 8));
            out.writeByte ((char) c);
        }
    }

    void pixels (int minimumCodeSize, const std::vector<int>& indexes)
    {
        const int clear = 1 << minimumCodeSize;
        BitWriter bits;
        const int size = minimumCodeSize + 1;

        // A clear before every run keeps the code size fixed: the table never fills enough to grow.
        for (size_t i = 0; i < indexes.size(); ++i)
        {
            if (i % (size_t) (clear - 2) == 0)
                bits.add (clear, size);

            bits.add (indexes[i], size);
        }

        bits.add (clear + 1, size);
        bits.flush();
        out.writeByte ((char) minimumCodeSize);
        subBlocks (bits.bytes);
    }

    void subBlocks (std::vector<juce::uint8>& bytes)
    {
        for (size_t i = 0; i < bytes.size(); i += 255)
        {
            const auto n = juce::jmin ((size_t) 255, bytes.size() - i);
            out.writeByte ((char) n);
            out.write (bytes.data() + i, n);
        }

        out.writeByte (0);
    }

    void word (int v)
    {
        out.writeByte ((char) (v & 0xFF));
        out.writeByte ((char) ((v >> 8) & 0xFF));
    }

    juce::MemoryOutputStream out;
    int fullTableCodes = 0;
};

} // namespace olvane::test
