#include "services/PictureCheck.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace olvane::services
{
const PictureBound PictureBound::tile { 1024, 1024, "product tile" };
const PictureBound PictureBound::largeView { 2048, 2048, "banner and close-up" };
const PictureBound PictureBound::artwork { 16384, 16384, "skin artwork" };

namespace
{
using Result = PictureCheck::Result;

/** Reads big- and little-endian fields from a byte range, refusing any read past its end. */
class ByteReader
{
public:
    ByteReader (const juce::uint8* d, size_t n) noexcept : data (d), size (n) {}

    bool has (size_t n) const noexcept              { return n <= size - pos; }
    size_t position() const noexcept                { return pos; }
    size_t remaining() const noexcept               { return size - pos; }
    const juce::uint8* here() const noexcept        { return data + pos; }
    void skip (size_t n) noexcept                   { pos += n; }
    juce::uint8 byte() noexcept                     { return data[pos++]; }

    juce::uint32 be16() noexcept    { auto v = (juce::uint32) (data[pos] << 8 | data[pos + 1]); pos += 2; return v; }
    juce::uint32 le16() noexcept    { auto v = (juce::uint32) (data[pos] | data[pos + 1] << 8); pos += 2; return v; }
    juce::uint32 be32() noexcept
    {
        auto v = (juce::uint32) data[pos] << 24 | (juce::uint32) data[pos + 1] << 16
               | (juce::uint32) data[pos + 2] << 8 | (juce::uint32) data[pos + 3];
        pos += 4;
        return v;
    }

private:
    const juce::uint8* data;
    size_t size;
    size_t pos = 0;
};

bool withinBound (Result& r, juce::uint32 width, juce::uint32 height, const PictureBound& bound)
{
    r.width = (int) juce::jmin (width, (juce::uint32) std::numeric_limits<int>::max());
    r.height = (int) juce::jmin (height, (juce::uint32) std::numeric_limits<int>::max());

    if (width == 0 || height == 0)
    {
        r.problem = "the picture has no pixels";
        return false;
    }

    if (width > (juce::uint32) bound.maxWidth || height > (juce::uint32) bound.maxHeight)
    {
        r.tooLarge = true;
        r.problem = juce::String (width) + " x " + juce::String (height) + " pixels exceed the "
                  + juce::String (bound.maxWidth) + " x " + juce::String (bound.maxHeight)
                  + " bound of the " + bound.shownBy;
        return false;
    }

    return true;
}

//==============================================================================
/** Walks the filtered scanlines of a PNG as they inflate: checks each row's filter byte and that
    the stream holds exactly the rows the header names (all seven passes when interlaced). */
class PngRowWalker
{
public:
    PngRowWalker (juce::uint32 width, juce::uint32 height, int bitsPerPixel, bool interlaced)
    {
        static constexpr int passes[7][4] = { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 },
                                              { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };

        auto addPass = [&] (juce::uint64 w, juce::uint64 h)
        {
            if (w > 0 && h > 0)
                rowsOfPasses.push_back ({ 1 + (w * (juce::uint64) bitsPerPixel + 7) / 8, h });
        };

        if (! interlaced)
            addPass (width, height);
        else
            for (auto& p : passes)
                addPass ((width + (juce::uint64) (p[2] - p[0] - 1)) / (juce::uint64) p[2],
                         (height + (juce::uint64) (p[3] - p[1] - 1)) / (juce::uint64) p[3]);
    }

    /** False when a filter byte is invalid or the bytes run past the last row. */
    bool feed (const juce::uint8* bytes, size_t n) noexcept
    {
        while (n > 0)
        {
            if (pass >= rowsOfPasses.size())
                return false;

            auto& [rowBytes, rows] = rowsOfPasses[pass];

            if (offsetInRow == 0 && bytes[0] > 4)
                return false;

            auto take = (size_t) juce::jmin ((juce::uint64) n, rowBytes - offsetInRow);
            offsetInRow += take;
            bytes += take;
            n -= take;

            if (offsetInRow == rowBytes)
            {
                offsetInRow = 0;

                if (++row == rows)
                {
                    row = 0;
                    ++pass;
                }
            }
        }

        return true;
    }

    bool isComplete() const noexcept    { return pass == rowsOfPasses.size(); }

private:
    std::vector<std::pair<juce::uint64, juce::uint64>> rowsOfPasses;   // bytes per row, rows
    size_t pass = 0;
    juce::uint64 row = 0, offsetInRow = 0;
};

bool validPngDepth (int colourType, int depth)
{
    switch (colourType)
    {
        case 0:  return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3:  return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2: case 4: case 6:  return depth == 8 || depth == 16;
        default: return false;
    }
}

int pngChannels (int colourType)
{
    switch (colourType)
    {
        case 2:  return 3;
        case 4:  return 2;
        case 6:  return 4;
        default: return 1;
    }
}

void checkPng (ByteReader in, const PictureBound& bound, Result& r)
{
    in.skip (8);

    enum class Seen { nothing, header, palette, data, afterData, end };
    auto seen = Seen::nothing;
    int colourType = 0;
    bool hasPalette = false;

    z_stream zs {};
    bool inflating = false;
    bool streamEnded = false;
    std::unique_ptr<PngRowWalker> rows;
    std::array<juce::uint8, 16384> scratch;

    struct InflateEnd { z_stream& s; bool& on; ~InflateEnd() { if (on) inflateEnd (&s); } } inflateGuard { zs, inflating };

    while (seen != Seen::end)
    {
        if (! in.has (12))
        {
            r.problem = "the PNG ends before its IEND chunk";
            return;
        }

        auto length = in.be32();
        auto* type = in.here();
        char name[5] = { (char) type[0], (char) type[1], (char) type[2], (char) type[3], 0 };

        // libpng reports any other name as an error, which JUCE's handler turns into a jump
        // into a stack frame that has already returned; the name's four bytes must all be
        // ASCII letters, a zero byte among them included. Checked first, so that the messages
        // below name the chunk in plain text.
        for (int i = 0; i < 4; ++i)
            if (! ((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z')))
            {
                r.problem = "the PNG holds a chunk whose name is not four letters";
                return;
            }

        if (length > 0x7fffffffu || ! in.has ((size_t) length + 8))
        {
            r.problem = "the PNG's " + juce::String (name).quoted() + " chunk runs past the end of the file";
            return;
        }

        auto* body = type + 4;
        auto expectedCrc = (juce::uint32) crc32 (crc32 (0, nullptr, 0), type, (uInt) length + 4);
        in.skip (4 + length);

        if (in.be32() != expectedCrc)
        {
            r.problem = "the CRC of the PNG's " + juce::String (name).quoted() + " chunk does not match";
            return;
        }

        const juce::String chunk (name);

        if (seen == Seen::nothing && chunk != "IHDR")
        {
            r.problem = "the PNG does not begin with IHDR";
            return;
        }

        if (seen == Seen::data && chunk != "IDAT")
            seen = Seen::afterData;

        if (chunk == "IHDR")
        {
            if (seen != Seen::nothing || length != 13)
            {
                r.problem = "the PNG's IHDR chunk is misplaced or of the wrong size";
                return;
            }

            ByteReader h (body, length);
            auto width = h.be32(), height = h.be32();
            auto depth = (int) h.byte();
            colourType = (int) h.byte();
            auto compression = h.byte(), filter = h.byte(), interlace = h.byte();

            if (width > 0x7fffffffu || height > 0x7fffffffu || ! validPngDepth (colourType, depth)
                || compression != 0 || filter != 0 || interlace > 1)
            {
                r.problem = "the PNG's IHDR chunk holds invalid fields";
                return;
            }

            if (! withinBound (r, width, height, bound))
                return;

            rows = std::make_unique<PngRowWalker> (width, height, depth * pngChannels (colourType), interlace == 1);
            seen = Seen::header;
        }
        else if (chunk == "PLTE")
        {
            if (seen != Seen::header || hasPalette || length == 0 || length % 3 != 0 || length > 768
                || colourType == 0 || colourType == 4)
            {
                r.problem = "the PNG's palette is misplaced or invalid";
                return;
            }

            hasPalette = true;
        }
        else if (chunk == "IDAT")
        {
            if (seen == Seen::afterData)
            {
                r.problem = "the PNG's IDAT chunks are not consecutive";
                return;
            }

            if (colourType == 3 && ! hasPalette)
            {
                r.problem = "the PNG has no palette for its palette colours";
                return;
            }

            if (! inflating)
            {
                if (inflateInit (&zs) != Z_OK)
                {
                    r.problem = "the PNG's image data cannot be inflated";
                    return;
                }

                inflating = true;
            }

            seen = Seen::data;
            zs.next_in = const_cast<Bytef*> (body);
            zs.avail_in = (uInt) length;

            while (zs.avail_in > 0)
            {
                if (streamEnded)
                {
                    r.problem = "the PNG holds more image data than its size";
                    return;
                }

                zs.next_out = scratch.data();
                zs.avail_out = (uInt) scratch.size();
                auto status = inflate (&zs, Z_NO_FLUSH);

                if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                {
                    r.problem = "the PNG's image data does not inflate";
                    return;
                }

                if (! rows->feed (scratch.data(), scratch.size() - zs.avail_out))
                {
                    r.problem = "the PNG's image data does not fit its size";
                    return;
                }

                streamEnded = status == Z_STREAM_END;

                if (status == Z_BUF_ERROR && zs.avail_in > 0 && zs.avail_out > 0)
                {
                    r.problem = "the PNG's image data does not inflate";
                    return;
                }
            }
        }
        else if (chunk == "IEND")
        {
            if (length != 0 || seen != Seen::afterData)
            {
                r.problem = "the PNG's IEND chunk is misplaced";
                return;
            }

            seen = Seen::end;
        }
        else if (juce::CharacterFunctions::isUpperCase (name[0]))
        {
            r.problem = "the PNG holds an unknown critical chunk " + chunk.quoted();
            return;
        }
    }

    if (! streamEnded || ! rows->isComplete())
        r.problem = "the PNG's image data is shorter than its size";
}

//==============================================================================
/** The markers with a length that libjpeg's marker reader takes: the frames of the codings it
    decodes (refused later, all but baseline, extended and progressive Huffman), the tables and
    restart interval, a scan, the application and comment segments and a line count. It reports
    any other through JUCE's error handler, which returns where libjpeg expects it not to; libjpeg
    then reads on from a state it never set up. */
bool jpegDecoderKnowsMarker (int marker)
{
    return (marker >= 0xc0 && marker <= 0xcf && marker != 0xc8)    // SOFn, DHT, DAC
        || (marker >= 0xda && marker <= 0xdd)                       // SOS, DQT, DNL, DRI
        || (marker >= 0xe0 && marker <= 0xef)                       // APPn
        || marker == 0xfe;                                          // COM
}

void checkJpeg (ByteReader in, const PictureBound& bound, Result& r)
{
    in.skip (2);

    bool hasFrame = false, hasScan = false, progressive = false;
    std::set<int> frameComponents, frameTables, definedTables;

    // Huffman tables defined so far, DC (class 0) and AC (class 1). libjpeg reports a scan that
    // uses one never defined, or a table whose codes do not fit their lengths, through JUCE's
    // error handler, which returns where libjpeg expects it not to: it then reads a null table.
    std::set<int> definedHuffman[2];

    for (;;)
    {
        if (! in.has (2))
        {
            r.problem = "the JPEG ends before its end marker";
            return;
        }

        if (in.byte() != 0xff)
        {
            r.problem = "the JPEG holds bytes where a marker belongs";
            return;
        }

        int marker = in.byte();

        while (marker == 0xff && in.has (1))
            marker = in.byte();

        if (marker == 0xd9)
        {
            if (! hasScan)
                r.problem = "the JPEG holds no image data";

            return;
        }

        if ((marker >= 0xd0 && marker <= 0xd7) || marker == 0x01)
            continue;

        if (marker == 0xff || marker == 0x00 || marker == 0xd8 || ! in.has (2))
        {
            r.problem = "the JPEG holds an invalid marker";
            return;
        }

        if (! jpegDecoderKnowsMarker (marker))
        {
            r.problem = "the JPEG holds a marker its decoder does not know";
            return;
        }

        auto length = in.be16();

        if (length < 2 || ! in.has (length - 2))
        {
            r.problem = "a JPEG segment runs past the end of the file";
            return;
        }

        ByteReader seg (in.here(), length - 2);
        in.skip (length - 2);

        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
        {
            if (marker > 0xc2)
            {
                r.problem = "the JPEG uses a coding that is not read here";
                return;
            }

            progressive = marker == 0xc2;

            if (hasFrame || ! seg.has (6))
            {
                r.problem = "the JPEG's frame header is repeated or short";
                return;
            }

            auto precision = seg.byte();
            auto height = seg.be16(), width = seg.be16();
            auto numComponents = (int) seg.byte();

            if (precision != 8 || (numComponents != 1 && numComponents != 3)
                || seg.remaining() != (size_t) numComponents * 3)
            {
                r.problem = "the JPEG's frame header holds invalid fields";
                return;
            }

            if (! withinBound (r, width, height, bound))
                return;

            for (int i = 0; i < numComponents; ++i)
            {
                auto id = seg.byte(), sampling = seg.byte(), table = seg.byte();

                if ((sampling >> 4) < 1 || (sampling >> 4) > 4 || (sampling & 15) < 1 || (sampling & 15) > 4
                    || table > 3 || ! frameComponents.insert (id).second)
                {
                    r.problem = "the JPEG's frame header holds invalid fields";
                    return;
                }

                frameTables.insert (table);
            }

            hasFrame = true;
        }
        else if (marker == 0xdd)
        {
            if (seg.remaining() != 2)
            {
                r.problem = "the JPEG's restart interval is invalid";
                return;
            }
        }
        else if (marker == 0xcc)
        {
            // Arithmetic conditioning: pairs of a table (16 DC, then 16 AC) and its value, a DC
            // value's lower bound (low nibble) not above its upper.
            if (seg.remaining() % 2 != 0)
            {
                r.problem = "the JPEG's arithmetic conditioning is invalid";
                return;
            }

            while (seg.remaining() > 0)
            {
                const auto index = seg.byte(), value = seg.byte();

                if (index >= 32 || (index < 16 && (value & 15) > (value >> 4)))
                {
                    r.problem = "the JPEG's arithmetic conditioning is invalid";
                    return;
                }
            }
        }
        else if (marker == 0xdb)
        {
            while (seg.remaining() > 0)
            {
                auto info = seg.byte();
                size_t tableBytes = (info >> 4) == 0 ? 64 : 128;

                if ((info >> 4) > 1 || (info & 15) > 3 || ! seg.has (tableBytes))
                {
                    r.problem = "the JPEG's quantisation table is invalid";
                    return;
                }

                definedTables.insert (info & 15);
                seg.skip (tableBytes);
            }
        }
        else if (marker == 0xc4)
        {
            while (seg.remaining() > 0)
            {
                if (! seg.has (17))
                {
                    r.problem = "the JPEG's Huffman table is invalid";
                    return;
                }

                auto info = seg.byte();
                size_t numCodes = 0;

                // Codes of each length follow those of the length before, one bit longer; the
                // codes of a length must leave room below the all-ones code of that length.
                bool codesFit = true;
                juce::int64 nextCode = 0;

                for (int codeLength = 1; codeLength <= 16; ++codeLength)
                {
                    const auto count = seg.byte();
                    numCodes += count;
                    nextCode += count;

                    if (count > 0 && nextCode >= ((juce::int64) 1 << codeLength))
                        codesFit = false;

                    nextCode <<= 1;
                }

                if ((info >> 4) > 1 || (info & 15) > 3 || numCodes > 256 || ! codesFit || ! seg.has (numCodes))
                {
                    r.problem = "the JPEG's Huffman table is invalid";
                    return;
                }

                // A DC value's symbol is its bit count, which a DC table keeps within 15.
                for (size_t i = 0; i < numCodes; ++i)
                    if (seg.byte() > 15 && (info >> 4) == 0)
                    {
                        r.problem = "the JPEG's Huffman table is invalid";
                        return;
                    }

                definedHuffman[info >> 4].insert (info & 15);
            }
        }
        else if (marker == 0xda)
        {
            if (! hasFrame || ! seg.has (1))
            {
                r.problem = "the JPEG's image data comes before its frame header";
                return;
            }

            auto numComponents = (int) seg.byte();

            if (numComponents < 1 || numComponents > 4 || seg.remaining() != (size_t) numComponents * 2 + 3)
            {
                r.problem = "the JPEG's scan header holds invalid fields";
                return;
            }

            std::vector<int> scanTables;

            for (int i = 0; i < numComponents; ++i)
            {
                auto id = seg.byte();
                scanTables.push_back (seg.byte());

                if (frameComponents.count (id) == 0)
                {
                    r.problem = "the JPEG's scan names a component its frame lacks";
                    return;
                }
            }

            const auto spectralStart = seg.byte(), spectralEnd = seg.byte(), approximation = seg.byte();
            const auto high = approximation >> 4, low = approximation & 15;

            // libjpeg reports a progression it cannot follow and then follows it all the same,
            // indexing its tables with these values.
            if (progressive
                && ((spectralStart == 0 ? spectralEnd != 0 : (spectralStart > spectralEnd || spectralEnd > 63 || numComponents != 1))
                    || (high != 0 && low != high - 1) || low > 13))
            {
                r.problem = "the JPEG's scan header holds invalid fields";
                return;
            }

            // A sequential scan decodes with both tables of each component; a progressive one with
            // the DC table in a first DC scan and the AC table in an AC scan.
            const bool usesDC = ! progressive || (spectralStart == 0 && high == 0);
            const bool usesAC = ! progressive || spectralStart != 0;

            for (auto tables : scanTables)
                if ((usesDC && definedHuffman[0].count (tables >> 4) == 0) || (usesAC && definedHuffman[1].count (tables & 15) == 0))
                {
                    r.problem = "the JPEG's scan uses an undefined Huffman table";
                    return;
                }

            for (auto table : frameTables)
                if (definedTables.count (table) == 0)
                {
                    r.problem = "the JPEG's scan uses an undefined quantisation table";
                    return;
                }

            hasScan = true;

            // Entropy-coded data: runs up to the next marker that is neither a stuffed zero nor a restart.
            while (in.has (2) && ! (in.here()[0] == 0xff && in.here()[1] != 0 && ! (in.here()[1] >= 0xd0 && in.here()[1] <= 0xd7)))
                in.skip (1);
        }
    }
}

//==============================================================================
/** Whether an image's LZW codes (its sub-blocks' bytes joined) keep to what a decoder can follow:
    the first code, and the first after each clear code, is a colour; every other code names an
    entry of the table or the one about to be made; and the image's pixels are all given before an
    end code or the end of the codes. JUCE's decoder follows whatever it reads: a code beyond the
    table chains entries into a loop that fills its stack without end, a first code beyond the
    colours indexes past its palette, and after an early end code it reads on into the bytes after
    the image.

    JUCE takes in one sub-block (their sizes are blockSizes) each time the bits it holds do not
    reach past the next code, and reads the code all the same: one that needs more bits than that
    block brings is made up partly of stale bytes of its buffer (blocks of one byte under codes of
    nine bits and more make whole runs of such codes, whose table entries can chain into a loop),
    so such a stream is refused. The code it reads when the blocks run out is made up the same
    way, so the pixels must all be given before then. */
bool gifCodesAreSound (const std::vector<juce::uint8>& data, const std::vector<int>& blockSizes, int minimumCodeSize, std::int64_t pixels)
{
    const int clear = 1 << minimumCodeSize, end = clear + 1, maxCodes = 1 << 12;
    int codeSize = minimumCodeSize + 1, next = clear + 2, limit = 2 * clear, previous = 0;
    bool atStart = true, expectColour = true;
    std::int64_t given = 0;
    std::vector<std::int64_t> lengths ((size_t) maxCodes, 1);    // pixels each table entry gives
    size_t bit = 0;
    const auto totalBits = data.size() * 8;
    size_t bitsTaken = 0, nextBlock = 0;    // as JUCE's reader takes the sub-blocks in

    while (bit + (size_t) codeSize <= totalBits)
    {
        if (bit + (size_t) codeSize >= bitsTaken && nextBlock < blockSizes.size())
        {
            bitsTaken += 8 * (size_t) blockSizes[nextBlock++];

            if (bit + (size_t) codeSize > bitsTaken)
                return false;
        }

        int code = 0;

        for (int i = 0; i < codeSize; ++i, ++bit)
            code |= ((data[bit >> 3] >> (bit & 7)) & 1) << i;

        // Clear codes before the first colour are stepped over; after it, a clear code is followed
        // by a colour that the decoder takes as it stands.
        if (code == clear && (atStart || ! expectColour))
        {
            codeSize = minimumCodeSize + 1;
            next = clear + 2;
            limit = 2 * clear;
            expectColour = true;
            continue;
        }

        if (expectColour)
        {
            if (code >= clear)
                return false;

            atStart = expectColour = false;
            previous = code;
            ++given;
            continue;
        }

        if (code == end)
            return given >= pixels;

        if (code > next)
            return false;

        const auto length = code == next ? lengths[(size_t) previous] + 1 : lengths[(size_t) code];
        given += length;

        if (next < maxCodes)
        {
            lengths[(size_t) next] = lengths[(size_t) previous] + 1;

            if (++next >= limit && limit < maxCodes)
            {
                limit <<= 1;
                ++codeSize;
            }
        }

        previous = code;
    }

    return given >= pixels;
}

/** Reads sub-blocks up to their terminator, appending their bytes to data and their sizes to sizes
    unless null; false when they run past the end. */
bool readGifSubBlocks (ByteReader& in, std::vector<juce::uint8>* data, std::vector<int>* sizes = nullptr)
{
    for (;;)
    {
        if (! in.has (1))
            return false;

        auto size = in.byte();

        if (size == 0)
            return true;

        if (! in.has (size))
            return false;

        if (data != nullptr)
            data->insert (data->end(), in.here(), in.here() + size);

        if (sizes != nullptr)
            sizes->push_back (size);

        in.skip (size);
    }
}

void checkGif (ByteReader in, const PictureBound& bound, Result& r)
{
    if (! in.has (13))
    {
        r.problem = "the GIF ends inside its header";
        return;
    }

    in.skip (6);
    auto width = in.le16(), height = in.le16();
    auto flags = in.byte();
    in.skip (2);

    if (! withinBound (r, width, height, bound))
        return;

    const bool globalTable = (flags & 0x80) != 0;

    if (globalTable)
    {
        size_t tableBytes = 3u << ((flags & 7) + 1);

        if (! in.has (tableBytes))
        {
            r.problem = "the GIF ends inside its colour table";
            return;
        }

        in.skip (tableBytes);
    }

    bool hasImage = false;

    while (in.has (1))
    {
        auto block = in.byte();

        if (block == 0x3b)
        {
            if (! hasImage)
                r.problem = "the GIF holds no image";

            return;
        }

        if (block == 0x21)
        {
            if (! in.has (2))
                break;

            // JUCE reads a graphic control extension's first sub-block as its fields and then looks
            // for more: an empty one would have it read the next block as a sub-block.
            if (in.byte() == 0xf9 && in.here()[0] != 4)
            {
                r.problem = "a GIF graphic control block is invalid";
                return;
            }

            if (! readGifSubBlocks (in, nullptr))
                break;
        }
        else if (block == 0x2c)
        {
            if (! in.has (9))
                break;

            auto left = in.le16(), top = in.le16(), w = in.le16(), h = in.le16();
            auto imageFlags = in.byte();

            if (w == 0 || h == 0 || left + w > width || top + h > height)
            {
                r.problem = "a GIF image lies outside the picture";
                return;
            }

            if ((imageFlags & 0x80) != 0)
            {
                size_t tableBytes = 3u << ((imageFlags & 7) + 1);

                if (! in.has (tableBytes))
                    break;

                in.skip (tableBytes);
            }
            else if (! globalTable)
            {
                r.problem = "a GIF image has no colour table";
                return;
            }

            if (! in.has (1))
                break;

            auto codeSize = in.byte();

            if (codeSize < 2 || codeSize > 8)
            {
                r.problem = "a GIF image's code size is invalid";
                return;
            }

            std::vector<juce::uint8> codes;

            std::vector<int> blockSizes;

            if (! readGifSubBlocks (in, &codes, &blockSizes))
                break;

            if (! gifCodesAreSound (codes, blockSizes, codeSize, (std::int64_t) w * h))
            {
                r.problem = "a GIF image's codes are invalid";
                return;
            }

            hasImage = true;
        }
        else
        {
            r.problem = "the GIF holds an unknown block";
            return;
        }
    }

    r.problem = "the GIF ends before its trailer";
}
} // namespace

//==============================================================================
PictureCheck::Format PictureCheck::formatOf (const void* data, size_t size) noexcept
{
    auto* bytes = static_cast<const juce::uint8*> (data);

    if (bytes == nullptr)
        return Format::unknown;

    if (size >= 8 && std::memcmp (bytes, "\x89PNG\r\n\x1a\n", 8) == 0)
        return Format::png;

    if (size >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff)
        return Format::jpeg;

    if (size >= 6 && (std::memcmp (bytes, "GIF87a", 6) == 0 || std::memcmp (bytes, "GIF89a", 6) == 0))
        return Format::gif;

    return Format::unknown;
}

PictureCheck::Result PictureCheck::check (const void* data, size_t size, const PictureBound& bound)
{
    Result r;
    r.format = formatOf (data, size);
    ByteReader in (static_cast<const juce::uint8*> (data), size);

    switch (r.format)
    {
        case Format::png:      checkPng (in, bound, r); break;
        case Format::jpeg:     checkJpeg (in, bound, r); break;
        case Format::gif:      checkGif (in, bound, r); break;
        case Format::unknown:  r.problem = "the bytes are not a PNG, JPEG or GIF picture"; break;
    }

    return r;
}

juce::Image PictureCheck::decode (const void* data, size_t size, const PictureBound& bound, Result& result)
{
    result = check (data, size, bound);

    if (! result.isOk())
        return {};

    auto image = juce::ImageFileFormat::loadFrom (data, size);

    if (! image.isValid())
        result.problem = "the picture does not decode";

    return image;
}
} // namespace olvane::services
