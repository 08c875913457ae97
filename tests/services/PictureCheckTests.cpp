// Picture bytes from outside are checked before JUCE decodes them.
#include "services/PictureCheck.h"
#include "support/PictureBytes.h"
#include "framework/widgets/GifBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using olvane::services::PictureBound;
using olvane::services::PictureCheck;
using olvane::test::PictureBytes;

namespace
{
juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock b;

    for (auto v : values)
        b.append (&v, 1);

    return b;
}

/** Sets the frame size in a JUCE-written JPEG's SOF0 segment. */
juce::MemoryBlock jpegClaiming (int width, int height)
{
    auto b = PictureBytes::jpeg (16, 16);

    for (size_t i = 0; i + 9 < b.getSize(); ++i)
        if ((juce::uint8) b[i] == 0xff && (juce::uint8) b[i + 1] == 0xc0)
        {
            b[i + 5] = (char) (height >> 8);
            b[i + 6] = (char) height;
            b[i + 7] = (char) (width >> 8);
            b[i + 8] = (char) width;
            break;
        }

    return b;
}

/** An 8 x 8 grey baseline JPEG of one block, written by hand so that its Huffman tables and its
    scan's table choice can be anything: the DC table's code counts by length (1 to 16) and its
    symbols, and the scan's DC and AC table numbers. The AC table holds the end-of-block code only. */
juce::MemoryBlock handMadeJpeg (std::vector<int> dcCounts = { 1 }, std::vector<int> dcSymbols = { 0 }, int scanTables = 0x00)
{
    juce::MemoryOutputStream out;
    auto put = [&out] (std::initializer_list<int> values) { for (auto v : values) out.writeByte ((char) v); };
    auto huffman = [&] (int info, std::vector<int> counts, const std::vector<int>& symbols)
    {
        counts.resize (16, 0);
        put ({ 0xff, 0xc4, 0, 19 + (int) symbols.size(), info });
        for (auto c : counts) put ({ c });
        for (auto v : symbols) put ({ v });
    };

    put ({ 0xff, 0xd8, 0xff, 0xdb, 0, 67, 0 });
    for (int i = 0; i < 64; ++i) put ({ 1 });
    put ({ 0xff, 0xc0, 0, 11, 8, 0, 8, 0, 8, 1, 1, 0x11, 0 });
    huffman (0x00, dcCounts, dcSymbols);
    huffman (0x10, { 1 }, { 0 });
    put ({ 0xff, 0xda, 0, 8, 1, 1, scanTables, 0, 63, 0 });
    put ({ 0x3f, 0xff, 0xd9 });   // the DC code "0" and the end-of-block code "0", padded with ones
    return out.getMemoryBlock();
}

/** The hand-made JPEG with a segment of the given marker and payload right after its start. */
juce::MemoryBlock jpegWithSegment (int marker, std::initializer_list<int> payload)
{
    const auto plain = handMadeJpeg();
    juce::MemoryBlock b (plain.getData(), 2);
    b.append (bytes ({ 0xff, marker, 0, 2 + (int) payload.size() }).getData(), 4);
    b.append (bytes (payload).getData(), payload.size());
    b.append (static_cast<const char*> (plain.getData()) + 2, plain.getSize() - 2);
    return b;
}

/** The 1 x 1 GIF with its two bytes of LZW codes (3 bits each, lowest first) replaced. */
juce::MemoryBlock gifWithCodes (int first, int second)
{
    auto b = PictureBytes::gif();
    b[b.getSize() - 4] = (char) first;
    b[b.getSize() - 3] = (char) second;
    return b;
}

/** A 2 x 1 GIF of two colours with a minimum code size of 8, so that its LZW codes take nine bits
    each; `codes` are their bytes, cut into sub-blocks of `blockSize` bytes. */
juce::MemoryBlock gifOfNineBitCodes (std::initializer_list<int> codes, size_t blockSize)
{
    auto b = bytes ({ 'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
                      0x2c, 0, 0, 0, 0, 2, 0, 1, 0, 0, 8 });
    const std::vector<int> all (codes);

    for (size_t at = 0; at < all.size(); at += blockSize)
    {
        const auto n = std::min (blockSize, all.size() - at);
        b.append (bytes ({ (int) n }).getData(), 1);

        for (size_t i = 0; i < n; ++i)
            b.append (bytes ({ all[at + i] }).getData(), 1);
    }

    b.append (bytes ({ 0, 0x3b }).getData(), 2);
    return b;
}

/** The 1 x 1 GIF whose graphic control extension holds no fields: its first sub-block is the
    terminator. */
juce::MemoryBlock gifWithEmptyControlBlock()
{
    const auto b = PictureBytes::gif();
    juce::MemoryBlock out (b.getData(), 21);          // header, colour table, 0x21 0xf9
    out.append ("", 1);                                // the terminator at once
    out.append (static_cast<const char*> (b.getData()) + 27, b.getSize() - 27);
    return out;
}

juce::MemoryBlock withoutLast (juce::MemoryBlock b, size_t n)
{
    b.setSize (b.getSize() - n);
    return b;
}

struct Case
{
    const char* name;
    juce::MemoryBlock data;
    bool ok;
    const char* problemPart = "";
};
} // namespace

TEST (PictureCheck, AcceptsWellFormedPicturesAndSaysWhatIsWrongWithTheRest)
{
    using PB = PictureBytes;
    const auto grey = PB::greyScanlines (3, 2);
    auto row = [] (std::initializer_list<int> v) { return bytes (v); };
    auto joined = [] (juce::MemoryBlock a, const juce::MemoryBlock& b) { a.append (b.getData(), b.getSize()); return a; };
    auto chunk = [] (const char* type) { return [type] (juce::MemoryOutputStream& out) { PB::appendChunk (out, type, { "x", 1 }); }; };

    // A 2 x 2 interlaced picture has rows in passes 1, 6 and 7 only: 2 + 2 + 3 bytes.
    const auto interlacedRows = row ({ 0, 10, 0, 20, 0, 30, 40 });

    const Case cases[] = {
        { "PNG written by JUCE", PB::png (40, 30), true },
        { "JPEG written by JUCE", PB::jpeg (40, 30), true },
        { "JPEG written by hand", handMadeJpeg(), true },
        { "GIF", PB::gif(), true },
        { "grey PNG", PB::greyPng (3, 2, 0, grey), true },
        { "interlaced PNG", PB::greyPng (2, 2, 1, interlacedRows), true },
        { "unknown ancillary chunk", PB::greyPng (3, 2, 0, grey, chunk ("abCd")), true },

        { "truncated PNG", PB::truncatedPng(), false, "end of the file" },
        { "signature only", PB::signatureOnlyPng(), false, "IEND" },
        { "flipped IDAT byte", PB::pngWithFlippedDataByte(), false, "CRC" },
        { "PNG without IEND", withoutLast (PB::png (4, 4), 12), false, "IEND" },
        { "a row short", PB::greyPng (3, 2, 0, withoutLast (grey, 4)), false, "shorter" },
        { "a row too many", PB::greyPng (3, 2, 0, joined (grey, row ({ 0, 1, 2, 3 }))), false, "size" },
        { "invalid row filter", PB::greyPng (3, 2, 0, joined (row ({ 5, 1, 2, 3 }), row ({ 0, 1, 2, 3 }))), false, "size" },
        { "interlaced rows read as plain", PB::greyPng (2, 2, 0, interlacedRows), false, "size" },
        { "plain rows read as interlaced", PB::greyPng (3, 2, 1, grey), false, "size" },
        { "unknown critical chunk", PB::greyPng (3, 2, 0, grey, chunk ("ABCD")), false, "critical" },
        // libpng's error on this name jumped through JUCE's handler into a dead stack frame.
        { "chunk name holding a zero byte", PB::greyPng (3, 2, 0, grey, chunk ("ab\0d")), false, "four letters" },
        { "stray bytes before the image data", PB::greyPng (3, 2, 0, grey, chunk ("IDAT")), false, "" },
        { "empty PNG", PB::greyPng (0, 2, 0, {}), false, "no pixels" },

        { "truncated JPEG", withoutLast (PB::jpeg (40, 30), 200), false, "" },
        { "JPEG without end marker", withoutLast (PB::jpeg (40, 30), 2), false, "end" },
        { "JPEG of no height", jpegClaiming (16, 0), false, "no pixels" },
        { "JPEG scan with an undefined DC table", handMadeJpeg ({ 1 }, { 0 }, 0x20), false, "undefined Huffman" },
        { "JPEG scan with an undefined AC table", handMadeJpeg ({ 1 }, { 0 }, 0x01), false, "undefined Huffman" },
        { "Huffman codes beyond their lengths", handMadeJpeg ({ 2 }, { 0, 1 }), false, "Huffman table is invalid" },
        { "DC symbol beyond 15 bits", handMadeJpeg ({ 1 }, { 16 }), false, "Huffman table is invalid" },
        { "JPEG with a comment", jpegWithSegment (0xfe, { 'h', 'i' }), true },
        { "JPEG with a restart interval of none", jpegWithSegment (0xdd, { 0, 0 }), true },
        // libjpeg reported these through JUCE's error handler, which returns, and read on broken.
        { "JPEG with a marker libjpeg does not know", jpegWithSegment (0x30, { 1, 2 }), false, "does not know" },
        { "JPEG with a reserved JPG marker", jpegWithSegment (0xc8, {}), false, "does not know" },
        { "JPEG with a hierarchical marker", jpegWithSegment (0xde, { 0 }), false, "does not know" },
        { "JPEG restart interval of three bytes", jpegWithSegment (0xdd, { 0, 0, 1 }), false, "restart interval" },
        { "JPEG DC conditioning with its bounds crossed", jpegWithSegment (0xcc, { 0, 0x01 }), false, "conditioning" },
        { "GIF without trailer", withoutLast (PB::gif(), 1), false, "trailer" },
        { "GIF cut in its image data", withoutLast (PB::gif(), 4), false, "" },
        // Clear, then 7 where a colour belongs; clear, colour 0, then 7 beyond the table's next entry.
        { "GIF starting with a code beyond its colours", gifWithCodes (0x7c, 0x01), false, "codes are invalid" },
        { "GIF with a code beyond its table", gifWithCodes (0xc4, 0x0b), false, "codes are invalid" },
        // One pixel, then the end code, for two: JUCE read on past the image.
        { "GIF ending before its pixels", PB::gif (2, 1), false, "codes are invalid" },
        // Clear, colour 0, code 0 (colour 0 again) and the end code: 00 01 00 08 08.
        { "GIF of nine-bit codes in one block", gifOfNineBitCodes ({ 0, 1, 0, 8, 8 }, 5), true },
        // JUCE read each code after one block of eight bits, the ninth from stale bytes: runs of
        // such codes chained its table into a loop that wrote past its stack.
        { "GIF of nine-bit codes in blocks of one byte", gifOfNineBitCodes ({ 0, 1, 0, 8, 8 }, 1), false, "codes are invalid" },
        // Clear and one colour of two: JUCE read the missing pixel's code from stale bytes.
        { "GIF whose codes end before its pixels", gifOfNineBitCodes ({ 0, 1, 0 }, 3), false, "codes are invalid" },
        // JUCE then took the image descriptor for a sub-block and read on out of step.
        { "GIF graphic control block without fields", gifWithEmptyControlBlock(), false, "graphic control" },

        { "text", { "RIFF....WEBPVP8 ", 16 }, false, "not a PNG" },
        { "nothing", {}, false, "not a PNG" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto result = PictureCheck::check (c.data.getData(), c.data.getSize(), PictureBound::largeView);
        EXPECT_EQ (result.isOk(), c.ok) << result.problem;
        EXPECT_FALSE (result.tooLarge);
        EXPECT_TRUE (result.problem.contains (c.problemPart)) << result.problem;

        // What passes decodes; what fails is never handed to JUCE.
        PictureCheck::Result decoded;
        EXPECT_EQ (PictureCheck::decode (c.data.getData(), c.data.getSize(), PictureBound::largeView, decoded).isValid(), c.ok);
    }
}

TEST (PictureCheck, RefusesPicturesBeyondTheBoundOfWhatShowsThemFromTheirHeader)
{
    // A 12000 x 12000 PNG of one colour deflates to a few hundred kilobytes; the check refuses it
    // from its header, without inflating 144 MB.
    juce::MemoryBlock rows (1, true);
    auto huge = PictureBytes::greyPng (12000, 12000, 0, rows);

    struct Bounded { const char* name; juce::MemoryBlock data; int width, height; };
    const Bounded cases[] = {
        { "PNG", huge, 12000, 12000 },
        { "JPEG", jpegClaiming (12000, 9000), 12000, 9000 },
        { "GIF", PictureBytes::gif (3000, 1), 3000, 1 },
        { "wide PNG", PictureBytes::png (2049, 1), 2049, 1 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto result = PictureCheck::check (c.data.getData(), c.data.getSize(), PictureBound::largeView);
        EXPECT_TRUE (result.tooLarge);
        EXPECT_EQ (result.width, c.width);
        EXPECT_EQ (result.height, c.height);
        EXPECT_TRUE (result.problem.contains ("exceed the 2048 x 2048 bound of the banner and close-up")) << result.problem;
    }

    // The tile's bound is smaller than what the catalog keeps for the larger views.
    auto banner = PictureBytes::png (1200, 300);
    EXPECT_TRUE (PictureCheck::check (banner.getData(), banner.getSize(), PictureBound::largeView).isOk());
    auto forTile = PictureCheck::check (banner.getData(), banner.getSize(), PictureBound::tile);
    EXPECT_TRUE (forTile.tooLarge);
    EXPECT_TRUE (forTile.problem.contains ("1024 x 1024 bound of the product tile")) << forTile.problem;
}

TEST (PictureCheck, GifsAsRealEncodersCompressThemPass)
{
    using olvane::test::GifBuilder;
    using WhenFull = GifBuilder::WhenFull;

    // Table-filling pictures: the codes widen to 12 bits, then a clear follows or the full table
    // stays in use. Colours vary pseudo-randomly, so the table fills with short strings.
    const struct { int width, height, colours, codeSize; WhenFull whenFull; } cases[] = {
        { 128, 128, 256, 8, WhenFull::keepGoing },
        { 128, 128, 256, 8, WhenFull::clear },
        { 300, 200, 4, 2, WhenFull::keepGoing },
        { 17, 9, 2, 2, WhenFull::keepGoing },
    };

    for (const auto& c : cases)
    {
        std::vector<juce::uint32> colours;
        std::vector<int> indexes;
        juce::Random random (c.width * 7 + c.colours);

        for (int i = 0; i < c.colours; ++i)
            colours.push_back ((juce::uint32) (i * 0x010305));

        for (int i = 0; i < c.width * c.height; ++i)
            indexes.push_back (random.nextInt (c.colours));

        const auto gif = GifBuilder (c.width, c.height, colours)
                             .compressedImage (0, 0, c.width, c.height, indexes, c.codeSize, c.whenFull)
                             .build();
        const auto result = PictureCheck::check (gif.getData(), gif.getSize(), PictureBound::largeView);
        EXPECT_TRUE (result.isOk()) << c.width << " x " << c.height << ", " << c.colours << " colours: " << result.problem;
    }
}
