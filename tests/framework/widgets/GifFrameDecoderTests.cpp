/*
 * Feeds GIF files built in memory to GifFrameDecoder and compares the frames, pixel by pixel where
 * the content matters. Small handwritten files pin down composition, transparency and clipping;
 * generated pictures with full LZW compression are checked against both JUCE's loader and the
 * indexes they were made from. The remaining tests cover the pixel budget, malformed data, and
 * files cut short or altered at random. Random data comes from fixed seeds, so a failure repeats
 * on the next run.
 */
#include "framework/widgets/GifFrameDecoder.h"
#include "GifBuilder.h"

#include "support/CapturingLogger.h"

#include <gtest/gtest.h>

#include <random>

namespace olvane::test
{
namespace
{
// Palette colours for the builder, without alpha; the one-letter constants further down are the
// decoded pixels, with alpha.
constexpr juce::uint32 red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF, white = 0xFFFFFF;

// The result and the frames are kept apart because a file can decode successfully and still yield
// no frame.
struct Decoded
{
    bool ok = false;
    juce::Array<juce::Image> frames;
};

// The decoder works on the caller's bytes and is finished before this returns, so a temporary
// block may be passed.
Decoded decode (const juce::MemoryBlock& gif)
{
    Decoded d;
    GifFrameDecoder decoder (gif.getData(), gif.getSize());
    d.ok = decoder.DecodeAllFrames (d.frames);
    return d;
}

/** The frame's pixels as 0xAARRGGBB, row by row. */
std::vector<juce::uint32> pixelsOf (const juce::Image& image)
{
    // Reads plain, not premultiplied, ARGB; a fully transparent pixel is expected as 0.
    std::vector<juce::uint32> result;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            result.push_back (image.getPixelAt (x, y).getARGB());

    return result;
}

constexpr juce::uint32 R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF, T = 0;

/** `count` distinct 0xRRGGBB colours. */
std::vector<juce::uint32> palette (int count)
{
    // Blue is the index itself, so the colours differ for counts up to 256, and a wrong index
    // always shows as a wrong pixel.
    std::vector<juce::uint32> colours;

    for (int i = 0; i < count; ++i)
        colours.push_back ((juce::uint32) ((i * 0x3D) & 0xFF) << 16 | (juce::uint32) ((i * 0x95 + 7) & 0xFF) << 8 | (juce::uint32) i);

    return colours;
}

/** Indexes below `colours` with runs and repeats, so the LZW table both grows and fills. */
std::vector<int> picture (int width, int height, int colours, unsigned seed)
{
    // The same seed gives the same picture on every run.
    std::mt19937 random (seed);
    std::vector<int> indexes ((size_t) (width * height));

    // About one pixel in four copies its left neighbour in the list, which makes runs; the first
    // has none and takes a random index.
    for (size_t i = 0; i < indexes.size(); ++i)
        indexes[i] = (random() % 4 == 0 && i > 0) ? indexes[i - 1] : (int) (random() % (unsigned) colours);

    return indexes;
}

/** The pixels the indexes stand for, as 0xAARRGGBB. */
std::vector<juce::uint32> expectedPixels (const std::vector<int>& indexes, const std::vector<juce::uint32>& colours, int transparent = -1)
{
    std::vector<juce::uint32> result;

    // The transparent index becomes 0, whatever colour the table holds for it; the default of -1
    // matches no index.
    for (auto i : indexes)
        result.push_back (i == transparent ? 0u : 0xFF000000 | colours[(size_t) i]);

    return result;
}

// JUCE's own loader serves as an independent second opinion. The stream does not copy the data, so
// gif must outlive it.
juce::Image decodeWithJuce (const juce::MemoryBlock& gif)
{
    juce::MemoryInputStream in (gif, false);
    return juce::GIFImageFormat().decodeImage (in);
}
} // namespace

TEST (GifFrameDecoder, HandBuiltFilesGiveTheirFrames)
{
    // frames holds the canvas after each image, not the image alone, and alpha says whether that
    // whole canvas is expected to have an alpha channel.
    struct Case
    {
        const char* name;
        juce::MemoryBlock gif;
        bool ok;
        std::vector<std::vector<juce::uint32>> frames;
        std::vector<bool> alpha;
    };

    // Each image is laid over the canvas left by the one before. In the partial frame, the 2 x 2
    // patch { 2, 3, 3, 1 } at (1, 0) has 3 as transparent, so only blue at (1, 0) and green at (2,
    // 1) change. Its frame still counts as opaque, because red shows through the gaps.
    const std::vector<Case> cases = {
        { "two full frames",
          GifBuilder (2, 2, { red, green, blue, white })
              .image (0, 0, 2, 2, { 0, 1, 2, 3 })
              .image (0, 0, 2, 2, { 3, 3, 0, 0 }).build(),
          true, { { R, G, B, W }, { W, W, R, R } }, { false, false } },

        { "a partial transparent frame over the first",
          GifBuilder (3, 2, { red, green, blue, white })
              .image (0, 0, 3, 2, { 0, 0, 0, 0, 0, 0 })
              .graphicControl (3)
              .image (1, 0, 2, 2, { 2, 3, 3, 1 }).build(),
          true, { { R, R, R, R, R, R }, { R, B, R, R, R, G } }, { false, false } },

        { "a local table, then the global one again",
          GifBuilder (1, 2, { red, green })
              .image (0, 0, 1, 2, { 0, 1 }, { blue, white })
              .image (0, 0, 1, 2, { 0, 1 }).build(),
          true, { { B, W }, { R, G } }, { false, false } },

        { "transparency on the first image only",
          GifBuilder (2, 1, { red, green })
              .graphicControl (1)
              .image (0, 0, 2, 1, { 0, 1 })
              .graphicControl (-1)
              .image (0, 0, 2, 1, { 0, 1 }).build(),
          true, { { R, T }, { R, G } }, { true, false } },

        { "no trailer",
          GifBuilder (1, 1, { red, green })
              .image (0, 0, 1, 1, { 0 })
              .image (0, 0, 1, 1, { 1 }).build (false),
          true, { { R }, { G } }, { false, false } },

        { "a first image smaller than the screen lies on a transparent canvas",
          GifBuilder (2, 2, { red, green })
              .image (1, 1, 1, 1, { 0 })
              .image (0, 0, 1, 1, { 1 }).build(),
          true, { { T, T, T, R }, { G, T, T, R } }, { true, true } },

        { "interlaced rows",
          GifBuilder (1, 5, { red, green, blue, white })
              .image (0, 0, 1, 5, { 0, 1, 2, 3, 0 }, {}, true).build(),
          true, { { R, G, B, W, R } }, { false } },

        { "an image past the screen's edge is clipped",
          GifBuilder (2, 2, { red, green })
              .image (0, 0, 2, 2, { 0, 0, 0, 0 })
              .image (1, 1, 2, 2, { 1, 1, 1, 1 }).build(),
          true, { { R, R, R, R }, { R, R, R, G } }, { false, false } },

        { "bad signature", GifBuilder (1, 1, { red }, "GIF90a").image (0, 0, 1, 1, { 0 }).build(), false, {}, {} },
        { "width 0",       GifBuilder (0, 1, { red }).image (0, 0, 1, 1, { 0 }).build(), false, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto d = decode (c.gif);
        EXPECT_EQ (d.ok, c.ok);
        // Stops the test on a mismatch, as the loop below indexes the expected lists by the
        // decoded frame number.
        ASSERT_EQ (d.frames.size(), (int) c.frames.size());

        for (int i = 0; i < d.frames.size(); ++i)
        {
            EXPECT_EQ (pixelsOf (d.frames[i]), c.frames[(size_t) i]) << "frame " << i;
            EXPECT_EQ (d.frames[i].hasAlphaChannel(), c.alpha[(size_t) i]) << "frame " << i;
            // The fallback is the opposite of the expected value, so a missing property fails
            // instead of passing by chance.
            EXPECT_EQ ((bool) d.frames[i].getProperties()->getWithDefault ("originalImageHadAlpha", ! c.alpha[(size_t) i]),
                       (bool) c.alpha[(size_t) i]);
        }
    }
}

TEST (GifFrameDecoder, RealCompressionDecodesAsJucesOwnLoaderDoes)
{
    using WhenFull = GifBuilder::WhenFull;

    // fillsTable states whether the encoder must have sent codes with a full table, so the test
    // can prove that a case reaches that path.
    struct Case
    {
        const char* name;
        int width, height, colours, codeSize;
        WhenFull whenFull;
        bool interlaced;
        int transparent;
        bool fillsTable;
    };

    // A 256-colour picture of 128 x 128 fills the 4096-entry table many times over.
    const Case cases[] = {
        { "256 colours, deferred clear", 128, 128, 256, 8, WhenFull::keepGoing, false, -1, true },
        { "256 colours, clear when full", 128, 128, 256, 8, WhenFull::clear, false, -1, false },
        { "4 colours, codes widen from 3 bits to 12", 300, 200, 4, 2, WhenFull::keepGoing, false, -1, true },
        { "16 colours interlaced", 37, 45, 16, 4, WhenFull::keepGoing, true, -1, false },
        { "32 colours with a transparent index", 40, 30, 32, 5, WhenFull::clear, false, 3, false },
        { "2 colours at the smallest code size", 17, 9, 2, 2, WhenFull::keepGoing, false, -1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto colours = palette (c.colours);
        // The width doubles as the seed, which is enough to keep each picture repeatable.
        const auto indexes = picture (c.width, c.height, c.colours, (unsigned) c.width);

        GifBuilder builder (c.width, c.height, colours);

        // A graphic control extension applies to the image after it, so it has to be written
        // first.
        if (c.transparent >= 0)
            builder.graphicControl (c.transparent);

        builder.compressedImage (0, 0, c.width, c.height, indexes, c.codeSize, c.whenFull, {}, c.interlaced);
        // Checks the test data, not the decoder. With WhenFull::clear the table is emptied as soon
        // as it fills, so no code is ever sent with it full and the count stays 0.
        EXPECT_EQ (builder.codesWithFullTable() > 0, c.fillsTable);
        const auto gif = builder.build();

        const auto d = decode (gif);
        ASSERT_TRUE (d.ok);
        ASSERT_EQ (d.frames.size(), 1);
        const auto juceImage = decodeWithJuce (gif);
        ASSERT_TRUE (juceImage.isValid());

        const auto ours = pixelsOf (d.frames[0]);
        EXPECT_EQ (ours, pixelsOf (juceImage));
        // Comparing with the source indexes as well catches a mistake that both decoders might
        // share.
        EXPECT_EQ (ours, expectedPixels (indexes, colours, c.transparent));
    }
}

TEST (GifFrameDecoder, RealCompressionAnimationsComposePartialFramesOverTheLastOne)
{
    using WhenFull = GifBuilder::WhenFull;
    const auto colours = palette (256);
    const auto first = picture (64, 48, 256, 1);
    const auto patch = picture (20, 10, 256, 2);
    // Eight colours match the minimum code size of 3 given for this image below, as 1 << 3 = 8.
    const auto local = palette (8);
    const auto small = picture (5, 7, 8, 3);
    constexpr int transparent = 9;

    // The second image is stored interlaced but its indexes are given in display order, so the
    // expected pixels need no reordering.
    const auto gif = GifBuilder (64, 48, colours)
                         .compressedImage (0, 0, 64, 48, first, 8, WhenFull::keepGoing)
                         .graphicControl (transparent)
                         .compressedImage (30, 5, 20, 10, patch, 8, WhenFull::clear, {}, true)
                         .compressedImage (60, 45, 5, 7, small, 3, WhenFull::keepGoing, local)   // runs off the canvas
                         .build();

    auto expected1 = expectedPixels (first, colours);
    auto expected2 = expected1;

    // Patch pixel (x, y) lands at column 30 + x of row 5 + y on the 64 pixel wide canvas;
    // transparent pixels leave the first frame visible.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            if (const int i = patch[(size_t) (y * 20 + x)]; i != transparent)
                expected2[(size_t) ((5 + y) * 64 + 30 + x)] = 0xFF000000 | colours[(size_t) i];

    auto expected3 = expected2;

    // Of the 5 x 7 image at (60, 45) only 64 - 60 = 4 columns and 48 - 45 = 3 rows lie on the
    // canvas. The source rows are still 5 wide, hence y * 5 + x.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            expected3[(size_t) ((45 + y) * 64 + 60 + x)] = 0xFF000000 | local[(size_t) small[(size_t) (y * 5 + x)]];

    const auto d = decode (gif);
    ASSERT_TRUE (d.ok);
    ASSERT_EQ (d.frames.size(), 3);
    EXPECT_EQ (pixelsOf (d.frames[0]), expected1);
    EXPECT_EQ (pixelsOf (d.frames[1]), expected2);
    EXPECT_EQ (pixelsOf (d.frames[2]), expected3);
}

TEST (GifFrameDecoder, AFileWhoseFramesWouldExceedThePixelBudgetIsRefusedBeforeDecoding)
{
    // 1 x 1 images on a large screen: a file of a few hundred bytes declaring a frame of the
    // screen's size each. The budget holds one frame of the largest screen, or 64 of 512 x 512.
    const struct { int side, images; bool ok; } cases[] = {
        { 4096, 1, true },
        { 4096, 2, false },
        { 512, 64, true },
        { 512, 65, false },
    };

    // The cases sit on both sides of the limit: 4096 * 4096 = 16777216 pixels, the same as 64 *
    // 512 * 512, and one more image goes over.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.images) + " images of " + juce::String (c.side));
        GifBuilder builder (c.side, c.side, { red, green });

        // Each image is a single pixel on the diagonal, so the cost comes from the frames of
        // screen size and not from the pixel data.
        for (int i = 0; i < c.images; ++i)
            builder.image (i, i, 1, 1, { i % 2 });

        const auto gif = builder.build();
        EXPECT_LT (gif.getSize(), 2000u);

        // A new logger for each case, so a refusal logged earlier cannot satisfy the check.
        CapturingLogger log;
        const auto d = decode (gif);
        EXPECT_EQ (d.ok, c.ok);
        EXPECT_EQ (d.frames.size(), c.ok ? c.images : 0);
        // The message must appear exactly when the file is refused.
        EXPECT_EQ (log.containsSubstring ("GIF refused: " + juce::String (c.images) + " frames of "
                                          + juce::String (c.side) + " x " + juce::String (c.side)), ! c.ok);
    }

    // Images too large for the screen make no frame and do not count.
    CapturingLogger log;
    // The first image is 65 pixels wide on a 64 pixel screen and is skipped; the second gives the
    // only frame.
    const auto fits = decode (GifBuilder (64, 64, { red }).image (0, 0, 65, 1, { 0 }).image (0, 0, 1, 1, { 0 }).build());
    EXPECT_TRUE (fits.ok);
    EXPECT_EQ (fits.frames.size(), 1);
    EXPECT_TRUE (log.getLines().isEmpty());
}

TEST (GifFrameDecoder, HostileInputsEndCleanly)
{
    // A bad image does not have to fail the file: ok can be true with 0 frames. A minimum code
    // size of 12 would need codes of 13 bits, more than the 12 that GIF allows, so that image
    // gives no frame.
    struct Case
    {
        const char* name;
        juce::MemoryBlock gif;
        bool ok;
        int frames;
    };

    // Minimum code size 2: clear 4, end 5, first free code 6; codes are 3 bits.
    const std::vector<Case> cases = {
        { "a huge logical screen", GifBuilder (65535, 65535, { red }).image (0, 0, 1, 1, { 0 }).build(), false, 0 },
        { "a frame larger than the screen",
          GifBuilder (4, 4, { red }).image (0, 0, 60000, 60000, { 0 }).image (0, 0, 4, 4, std::vector<int> (16, 0)).build(),
          true, 1 },
        { "a frame of width 0", GifBuilder (4, 4, { red }).image (0, 0, 0, 4, {}).build(), true, 0 },
        { "code size 12", GifBuilder (2, 1, { red }).imageHeader (0, 0, 2, 1).rawCodes (12, { 4096, 0, 0, 4097 }).build(), true, 0 },
        { "a code past the next free one keeps what came before",
          GifBuilder (4, 1, { red, green }).imageHeader (0, 0, 4, 1).rawCodes (2, { 4, 1, 7, 0, 0 }).build(), true, 1 },
        { "a first code that refers to the table", GifBuilder (2, 1, { red }).imageHeader (0, 0, 2, 1).rawCodes (2, { 4, 6, 6 }).build(), true, 1 },
        { "a block that claims more bytes than there are", GifBuilder (2, 2, { red }).bytes ({ 0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 200, 1, 2 }).build (false), true, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto d = decode (c.gif);
        EXPECT_EQ (d.ok, c.ok);
        EXPECT_EQ (d.frames.size(), c.frames);
    }

    // The kept part of a corrupt image: green at 0, the rest as the image began (black).
    const auto corrupt = decode (GifBuilder (4, 1, { red, green }).imageHeader (0, 0, 4, 1).rawCodes (2, { 4, 1, 7, 0, 0 }).build());
    // pixelsOf below reads frame 0, so the test stops here if there is none.
    ASSERT_EQ (corrupt.frames.size(), 1);
    // After the clear (4), code 1 writes one green pixel. The next free code is then 6, so 7 is
    // invalid and decoding of the image ends. The other three pixels are opaque black, not
    // transparent.
    EXPECT_EQ (pixelsOf (corrupt.frames[0]), (std::vector<juce::uint32> { G, 0xFF000000, 0xFF000000, 0xFF000000 }));
}

TEST (GifFrameDecoder, EveryCutAndMutationOfAFileDecodesWithoutHarm)
{
    // Combines a control extension, a local table and an interlaced image, so cuts and changes can
    // hit each of these structures.
    const auto gif = GifBuilder (8, 8, { red, green, blue, white })
                         .graphicControl (2)
                         .image (0, 0, 8, 8, std::vector<int> (64, 1))
                         .image (2, 2, 4, 4, std::vector<int> (16, 3), { white, blue }, true)
                         .build();

    // Tries every length from the empty file to the whole one. Each cut is copied into a block of
    // exactly that size, so a memory checker can notice a read past its end. The result is
    // ignored, as finishing is all that is asked.
    for (size_t length = 0; length <= gif.getSize(); ++length)
        decode (juce::MemoryBlock (gif.getData(), length));

    // Fixed, so that a failing round can be repeated.
    std::mt19937 random (31);

    for (int round = 0; round < 300; ++round)
    {
        juce::MemoryBlock mutated (gif);

        // Changes up to four bytes, as an offset can come up twice. Offsets start at 6, which
        // keeps the signature intact; otherwise many files would be refused before the parsing
        // under test.
        for (int i = 0; i < 4; ++i)
            mutated[(int) (random() % (mutated.getSize() - 6)) + 6] = (char) random();

        const auto d = decode (mutated);

        // Either result is fine and there may be no frames at all, but a frame that is handed out
        // must be a valid image.
        for (auto& frame : d.frames)
            EXPECT_TRUE (frame.isValid());
    }
}

} // namespace olvane::test
