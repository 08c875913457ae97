#include "framework/widgets/GifFrameDecoder.h"
#include "GifBuilder.h"

#include <gtest/gtest.h>

#include <random>

namespace olvane::test
{
namespace
{
constexpr juce::uint32 red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF, white = 0xFFFFFF;

struct Decoded
{
    bool ok = false;
    juce::Array<juce::Image> frames;
};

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
    std::vector<juce::uint32> result;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            result.push_back (image.getPixelAt (x, y).getARGB());

    return result;
}

constexpr juce::uint32 R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF, T = 0;
} // namespace

TEST (GifFrameDecoder, HandBuiltFilesGiveTheirFrames)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock gif;
        bool ok;
        std::vector<std::vector<juce::uint32>> frames;
        std::vector<bool> alpha;
    };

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
        ASSERT_EQ (d.frames.size(), (int) c.frames.size());

        for (int i = 0; i < d.frames.size(); ++i)
        {
            EXPECT_EQ (pixelsOf (d.frames[i]), c.frames[(size_t) i]) << "frame " << i;
            EXPECT_EQ (d.frames[i].hasAlphaChannel(), c.alpha[(size_t) i]) << "frame " << i;
            EXPECT_EQ ((bool) d.frames[i].getProperties()->getWithDefault ("originalImageHadAlpha", ! c.alpha[(size_t) i]),
                       (bool) c.alpha[(size_t) i]);
        }
    }
}

TEST (GifFrameDecoder, HostileInputsEndCleanly)
{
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
    ASSERT_EQ (corrupt.frames.size(), 1);
    EXPECT_EQ (pixelsOf (corrupt.frames[0]), (std::vector<juce::uint32> { G, 0xFF000000, 0xFF000000, 0xFF000000 }));
}

TEST (GifFrameDecoder, EveryCutAndMutationOfAFileDecodesWithoutHarm)
{
    const auto gif = GifBuilder (8, 8, { red, green, blue, white })
                         .graphicControl (2)
                         .image (0, 0, 8, 8, std::vector<int> (64, 1))
                         .image (2, 2, 4, 4, std::vector<int> (16, 3), { white, blue }, true)
                         .build();

    for (size_t length = 0; length <= gif.getSize(); ++length)
        decode (juce::MemoryBlock (gif.getData(), length));

    std::mt19937 random (31);

    for (int round = 0; round < 300; ++round)
    {
        juce::MemoryBlock mutated (gif);

        for (int i = 0; i < 4; ++i)
            mutated[(int) (random() % (mutated.getSize() - 6)) + 6] = (char) random();

        const auto d = decode (mutated);

        for (auto& frame : d.frames)
            EXPECT_TRUE (frame.isValid());
    }
}

} // namespace olvane::test
