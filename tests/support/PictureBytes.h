#pragma once

#include <juce_graphics/juce_graphics.h>

#include <zlib.h>

#include <functional>

namespace olvane::test
{
/** Picture files for the tests of picture checking: good ones written by JUCE, PNGs assembled
    chunk by chunk (so a test can damage one part and keep the CRCs right), and the damaged files
    that crashed JUCE's PNG reader. */
struct PictureBytes
{
    static juce::MemoryBlock written (juce::ImageFileFormat& format, int width, int height)
    {
        juce::Image picture (juce::Image::ARGB, width, height, true);
        picture.clear ({ 0, 0, width, height / 2 + 1 }, juce::Colours::teal);
        juce::MemoryOutputStream out;
        format.writeImageToStream (picture, out);
        return out.getMemoryBlock();
    }

    static juce::MemoryBlock png (int width, int height)    { juce::PNGImageFormat f; return written (f, width, height); }
    static juce::MemoryBlock jpeg (int width, int height)   { juce::JPEGImageFormat f; return written (f, width, height); }

    /** A 1 x 1 GIF with a graphic control extension (JUCE writes no GIFs); the screen's and the
        image's size may be set, which leaves the pixel data as it is. */
    static juce::MemoryBlock gif (int width = 1, int height = 1)
    {
        juce::uint8 b[] = { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff, 0xff, 0, 0, 0,
                            0x21, 0xf9, 4, 1, 0, 0, 0, 0, 0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3b };
        b[6] = b[32] = (juce::uint8) width;
        b[7] = b[33] = (juce::uint8) (width >> 8);
        b[8] = b[34] = (juce::uint8) height;
        b[9] = b[35] = (juce::uint8) (height >> 8);
        return { b, sizeof (b) };
    }

    //==============================================================================
    static void appendBigEndian (juce::MemoryOutputStream& out, juce::uint32 v)
    {
        const juce::uint8 b[] = { (juce::uint8) (v >> 24), (juce::uint8) (v >> 16), (juce::uint8) (v >> 8), (juce::uint8) v };
        out.write (b, 4);
    }

    static void appendChunk (juce::MemoryOutputStream& out, const char* type, const juce::MemoryBlock& body)
    {
        appendBigEndian (out, (juce::uint32) body.getSize());
        juce::MemoryBlock typed (type, 4);
        typed.append (body.getData(), body.getSize());
        out.write (typed.getData(), typed.getSize());
        appendBigEndian (out, (juce::uint32) crc32 (crc32 (0, nullptr, 0), (const Bytef*) typed.getData(), (uInt) typed.getSize()));
    }

    static juce::MemoryBlock deflated (const juce::MemoryBlock& raw)
    {
        auto bound = compressBound ((uLong) raw.getSize());
        juce::MemoryBlock out ((size_t) bound);
        auto size = bound;
        compress2 ((Bytef*) out.getData(), &size, (const Bytef*) raw.getData(), (uLong) raw.getSize(), 6);
        out.setSize ((size_t) size);
        return out;
    }

    /** An 8-bit grey PNG whose scanlines (filter byte 0, then the pixels) are made by rows, which
        a test may shorten, lengthen or damage; interlaced files take their passes' rows. */
    static juce::MemoryBlock greyPng (juce::uint32 width, juce::uint32 height, int interlace,
                                      const juce::MemoryBlock& scanlines,
                                      std::function<void (juce::MemoryOutputStream&)> extraBeforeData = {})
    {
        juce::MemoryOutputStream out;
        out.write ("\x89PNG\r\n\x1a\n", 8);
        juce::MemoryOutputStream header;
        appendBigEndian (header, width);
        appendBigEndian (header, height);
        const juce::uint8 rest[] = { 8, 0, 0, 0, (juce::uint8) interlace };
        header.write (rest, 5);
        appendChunk (out, "IHDR", header.getMemoryBlock());

        if (extraBeforeData)
            extraBeforeData (out);

        appendChunk (out, "IDAT", deflated (scanlines));
        appendChunk (out, "IEND", {});
        return out.getMemoryBlock();
    }

    /** Scanlines of a non-interlaced 8-bit grey picture: each row a zero filter byte and its pixels. */
    static juce::MemoryBlock greyScanlines (juce::uint32 width, juce::uint32 height)
    {
        juce::MemoryBlock raw ((size_t) (width + 1) * height, true);

        for (juce::uint32 y = 0; y < height; ++y)
            for (juce::uint32 x = 0; x < width; ++x)
                raw[(size_t) y * (width + 1) + 1 + x] = (char) (x * 16 + y);

        return raw;
    }

    //==============================================================================
    /** The three files that crashed the program at every start. */
    static juce::MemoryBlock truncatedPng()       { auto b = png (40, 30); b.setSize (b.getSize() / 2); return b; }
    static juce::MemoryBlock signatureOnlyPng()   { return { "\x89PNG\r\n\x1a\n", 8 }; }

    static juce::MemoryBlock pngWithFlippedDataByte()
    {
        auto b = png (40, 30);
        size_t at = 0;

        for (size_t i = 0; i + 4 < b.getSize(); ++i)
            if (std::memcmp ((const char*) b.getData() + i, "IDAT", 4) == 0)
            {
                at = i;
                break;
            }

        b[at + 4 + 10] ^= 0x01;
        return b;
    }
};
} // namespace olvane::test
