#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

/** Turns GIF data (GIF87a or GIF89a) into one composed image per image of the file, in file
    order, so an image widget can play an animated GIF with its own timer and play mode. Delays,
    disposal methods and loop counts are not read.

    Every composed frame has the logical screen's size: partial images are drawn over the
    previous frame (their transparent pixels leave it showing), the first one over a transparent
    canvas; an image covering the whole screen is the frame itself. The data is untrusted: frames
    larger than the screen are dropped, a file over the pixel budget is refused, LZW codes that
    point outside the table end the image, and images are clipped to the canvas. A full LZW table
    stays in use until a clear code (encoders may defer the clear).

    One decoder serves one decode; it copies the data and holds no other state between calls.
    Any thread, one at a time. */
class GifFrameDecoder
{
public:
    /** The largest logical screen accepted, in pixels. */
    static constexpr std::int64_t maxScreenPixels = 4096 * 4096;

    /** The pixels all composed frames of one decode may hold together (64 MB: one frame of the
        largest screen, or 64 of 512 x 512); decoding stops there. Each frame is a copy of the one
        before, so a file of a few bytes claiming the largest screen costs a copy of the whole
        screen per image it names. */
    static constexpr std::int64_t maxTotalPixels = 16 * 1024 * 1024;

    GifFrameDecoder (const void* data, size_t size);

    /** Appends the composed frames to `frames`. False when the signature is not "GIF87a" or
        "GIF89a", the logical screen is empty or too large, the header is cut short, or the
        frames the file declares would hold more than maxTotalPixels together (refused with a
        log line before any frame is made); true otherwise, also when no image could be decoded. */
    bool DecodeAllFrames (juce::Array<juce::Image>& frames);

    /** True when the data starts with "GIF": what callers check before handing data over. */
    static bool LooksLikeGif (const void* data, size_t size);

private:
    using Palette = std::array<juce::PixelARGB, 256>;

    struct ImageDescriptor
    {
        int left = 0, top = 0, width = 0, height = 0;
        bool interlaced = false;
    };

    bool readByte (int& value);
    bool readWord (int& value);
    void readColourTable (Palette& table, int flags);
    bool skipSubBlocks();

    /** How many images from `start` on would make a frame, without decoding any. */
    std::int64_t countFramesFrom (size_t start);

    /** Reads one image and appends its composed frame; false when the data ended inside it. */
    bool readImage (juce::Array<juce::Image>& frames, int transparentIndex);

    /** LZW-decodes the pixels into `image`; false when its first byte cannot be read or its code
        size is out of range, so the image is dropped. */
    bool decodePixels (juce::Image& image, const ImageDescriptor& d, const Palette& palette);

    /** The next LZW code from the data sub-blocks, or -1 at their end. */
    int readCode();

    /** Moves past what is left of the current image's data sub-blocks. */
    void finishSubBlocks();

    juce::Image compose (const juce::Image& image, const ImageDescriptor& d);

    juce::MemoryBlock data;
    size_t position = 0;

    int screenWidth = 0, screenHeight = 0;
    Palette globalTable {};
    juce::Image previousFrame;
    std::int64_t pixelsSoFar = 0;

    // Code reader over the current image's data sub-blocks.
    int codeSize = 0;
    std::uint32_t bitBuffer = 0;
    int bitsInBuffer = 0;
    int bytesLeftInBlock = 0;
    bool blocksEnded = false;

    // LZW table and stack, fixed so decoding allocates only the frame images.
    static constexpr int tableSize = 4096;
    static constexpr int stackSize = 8192;
    std::array<std::uint16_t, tableSize> prefix {};
    std::array<std::uint16_t, tableSize> suffix {};
    std::array<std::uint16_t, stackSize> stack {};

    JUCE_DECLARE_NON_COPYABLE (GifFrameDecoder)
};
