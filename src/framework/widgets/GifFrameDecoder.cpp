/*
 * Decodes GIF bytes into a list of frames of the logical screen's size. DecodeAllFrames checks the
 * header, counts the frames in advance against a pixel budget, then walks the blocks: a graphic
 * control extension sets the transparent index for the next image, and readImage turns that image
 * into a frame. There decodePixels takes LZW codes from readCode, and compose lays a partial image
 * over previousFrame. The readers share one cursor, position, which must stand behind an image's
 * data blocks before the next block is read. When the data breaks off, the frames made so far are
 * kept.
 */
#include "framework/widgets/GifFrameDecoder.h"

#include <cstring>

namespace
{
constexpr int trailer = 0x3B;
constexpr int extensionIntroducer = 0x21;
constexpr int imageSeparator = 0x2C;
constexpr int graphicControlLabel = 0xF9;

// Rows of an interlaced image come in four passes: every 8th from 0, every 8th from 4, every 4th
// from 2, then every 2nd from 1.
constexpr int interlaceStart[] = { 0, 4, 2, 1 };
constexpr int interlaceStep[]  = { 8, 8, 4, 2 };

juce::Image makeImage (juce::Image::PixelFormat format, int width, int height)
{
    // The image starts cleared, so pixels that a broken-off decode never reaches stay black in RGB
    // and transparent in ARGB. The software type keeps the pixels in plain memory.
    return juce::Image (format, width, height, true, juce::SoftwareImageType());
}

void markAlpha (juce::Image& image)
{
    image.getProperties()->set ("originalImageHadAlpha", image.hasAlphaChannel());
}
} // namespace

GifFrameDecoder::GifFrameDecoder (const void* source, size_t size)
{
    if (source != nullptr && size > 0)
        data.append (source, size);
}

bool GifFrameDecoder::LooksLikeGif (const void* source, size_t size)
{
    return source != nullptr && size >= 4 && std::memcmp (source, "GIF", 3) == 0;
}

//==============================================================================
bool GifFrameDecoder::readByte (int& value)
{
    // At the end of the data neither the cursor nor the value changes, so callers that ignore the
    // result keep the value they initialised.
    if (position >= data.getSize())
        return false;

    value = static_cast<const std::uint8_t*> (data.getData())[position++];
    return true;
}

bool GifFrameDecoder::readWord (int& value)
{
    int low = 0, high = 0;

    if (! readByte (low) || ! readByte (high))
        return false;

    // The low byte comes first: 0x2C then 0x01 gives 44 + 256 = 300.
    value = low | (high << 8);
    return true;
}

void GifFrameDecoder::readColourTable (Palette& table, int flags)
{
    // The low three bits give 2 to 256 entries, which always fits the palette: a field of 2 means
    // 8 entries, or 24 bytes. Entries beyond the table keep their former colours.
    const int entries = 2 << (flags & 7);

    // A table cut short leaves its missing entries black.
    for (int i = 0; i < entries; ++i)
    {
        int r = 0, g = 0, b = 0;
        readByte (r);
        readByte (g);
        readByte (b);
        table[(size_t) i] = juce::PixelARGB (255, (juce::uint8) r, (juce::uint8) g, (juce::uint8) b);
    }
}

// Sub-blocks are a length byte followed by that many bytes, and a length of 0 closes the chain. A
// block that claims more than is left moves the cursor to the end, so later reads fail as well.
bool GifFrameDecoder::skipSubBlocks()
{
    for (;;)
    {
        int length = 0;

        if (! readByte (length))
            return false;

        if (length == 0)
            return true;

        if (position + (size_t) length > data.getSize())
        {
            position = data.getSize();
            return false;
        }

        position += (size_t) length;
    }
}

//==============================================================================
bool GifFrameDecoder::DecodeAllFrames (juce::Array<juce::Image>& frames)
{
    position = 0;
    previousFrame = {};
    pixelsSoFar = 0;

    // The signature takes 6 bytes and the screen description 7.
    if (data.getSize() < 13)
        return false;

    const auto* bytes = static_cast<const char*> (data.getData());

    if (std::memcmp (bytes, "GIF87a", 6) != 0 && std::memcmp (bytes, "GIF89a", 6) != 0)
        return false;

    position = 6;
    int flags = 0, background = 0, aspect = 0;

    if (! readWord (screenWidth) || ! readWord (screenHeight)
        || ! readByte (flags) || ! readByte (background) || ! readByte (aspect))
        return false;

    // The sides are 16-bit numbers, so their product can pass the 32-bit range (65535 x 65535) and
    // is formed in 64 bits.
    if (screenWidth == 0 || screenHeight == 0 || (std::int64_t) screenWidth * screenHeight > maxScreenPixels)
        return false;

    // Black is the fallback for a file that brings no global table.
    globalTable.fill (juce::PixelARGB (255, 0, 0, 0));

    if ((flags & 0x80) != 0)
        readColourTable (globalTable, flags);

    // A few bytes can declare frames worth gigabytes: such a file is refused before any is made.
    const auto frameCount = countFramesFrom (position);
    const auto screenPixels = (std::int64_t) screenWidth * screenHeight;

    // Sixteen frames of 1024 x 1024 use up the budget exactly and pass; a seventeenth has the file
    // refused.
    if (frameCount * screenPixels > maxTotalPixels)
    {
        juce::Logger::writeToLog ("GIF refused: " + juce::String (frameCount) + " frames of " + juce::String (screenWidth)
                                  + " x " + juce::String (screenHeight) + " pixels exceed the budget of "
                                  + juce::String (maxTotalPixels / (1024 * 1024)) + " megapixels");
        return false;
    }

    int transparentIndex = -1;

    for (;;)
    {
        int introducer = 0;

        if (! readByte (introducer) || introducer == trailer)
            return true;

        // A byte that is neither a trailer, an extension nor an image is passed over, and the loop
        // tries the next one.
        if (introducer == extensionIntroducer)
        {
            int label = 0;

            if (! readByte (label))
                return true;

            if (label == graphicControlLabel)
            {
                int length = 0;

                if (! readByte (length))
                    continue;

                int block[4] = {};

                // Bytes after the fourth are read but not stored, to keep the cursor in step with
                // the declared length.
                for (int i = 0; i < length; ++i)
                {
                    int b = 0;

                    if (! readByte (b))
                        break;

                    if (i < 4)
                        block[i] = b;
                }

                // Bit 0 of the first byte says whether a transparent colour is given, and the
                // fourth byte is its index. The skip below then consumes the closing zero length.
                transparentIndex = (length >= 4 && (block[0] & 1) != 0) ? block[3] : -1;
            }

            if (! skipSubBlocks())
                return true;
        }
        else if (introducer == imageSeparator)
        {
            const bool more = readImage (frames, transparentIndex);
            // The index holds for one image only; the next needs its own graphic control block.
            transparentIndex = -1;

            if (! more)
                return true;
        }
    }
}

std::int64_t GifFrameDecoder::countFramesFrom (size_t start)
{
    // The count runs ahead on the shared cursor, which is put back at the end so that decoding
    // starts from the same place.
    const auto saved = position;
    position = start;
    std::int64_t count = 0;

    for (;;)
    {
        int introducer = 0;

        if (! readByte (introducer) || introducer == trailer)
            break;

        if (introducer == extensionIntroducer)
        {
            int label = 0;

            if (! readByte (label) || ! skipSubBlocks())
                break;
        }
        else if (introducer == imageSeparator)
        {
            int left = 0, top = 0, width = 0, height = 0, flags = 0, minimumCodeSize = 0;

            if (! readWord (left) || ! readWord (top) || ! readWord (width) || ! readWord (height) || ! readByte (flags))
                break;

            // The local colour table is jumped over, 3 bytes an entry, without passing the end of
            // the data.
            if ((flags & 0x80) != 0)
                position = juce::jmin (data.getSize(), position + 3 * (size_t) (2 << (flags & 7)));

            // Counted as readImage will treat it: only images that fit make a frame.
            if (width > 0 && height > 0 && width <= screenWidth && height <= screenHeight)
                ++count;

            if (! readByte (minimumCodeSize) || ! skipSubBlocks())
                break;
        }
    }

    position = saved;
    return count;
}

bool GifFrameDecoder::readImage (juce::Array<juce::Image>& frames, int transparentIndex)
{
    ImageDescriptor d;
    int flags = 0;

    if (! readWord (d.left) || ! readWord (d.top) || ! readWord (d.width) || ! readWord (d.height) || ! readByte (flags))
        return false;

    // This is a copy, so neither a local table nor the transparent entry carries over to later
    // images.
    Palette palette = globalTable;

    if ((flags & 0x80) != 0)
        readColourTable (palette, flags);

    if (transparentIndex >= 0)
        palette[(size_t) transparentIndex] = juce::PixelARGB (0, 0, 0, 0);

    d.interlaced = (flags & 0x40) != 0;

    const auto screenPixels = (std::int64_t) screenWidth * screenHeight;

    // The budget ends the decode: a file of endless frames would otherwise fill the memory.
    if (pixelsSoFar + screenPixels > maxTotalPixels)
        return false;

    const bool fits = d.width > 0 && d.height > 0 && d.width <= screenWidth && d.height <= screenHeight;

    // An image that is dropped still has its code size and data blocks read past, or their bytes
    // would be taken for the next blocks.
    if (! fits)
    {
        int minimumCodeSize = 0;
        return readByte (minimumCodeSize) && skipSubBlocks();
    }

    auto image = makeImage (transparentIndex >= 0 ? juce::Image::ARGB : juce::Image::RGB, d.width, d.height);

    // An unusable code size costs just this image, as its blocks have been skipped; decoding stops
    // if nothing is left to read.
    if (! decodePixels (image, d, palette))
        return position < data.getSize();

    auto frame = compose (image, d);
    markAlpha (frame);
    frames.add (frame);
    previousFrame = frame;
    pixelsSoFar += screenPixels;
    return true;
}

juce::Image GifFrameDecoder::compose (const juce::Image& image, const ImageDescriptor& d)
{
    if (d.left == 0 && d.top == 0 && d.width == screenWidth && d.height == screenHeight)
        return image;

    // Image objects share their pixels when assigned, and the previous frame is already in the
    // caller's list. Drawing without this copy would alter that earlier frame.
    auto frame = previousFrame.isValid() ? previousFrame.createCopy()
                                         : makeImage (juce::Image::ARGB, screenWidth, screenHeight);

    const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (frame, juce::Image::BitmapData::readWrite);

    // Only the rows and columns of the partial image are touched, a row at a time.
    const int rows = juce::jmin (d.height, screenHeight - d.top);
    // With a screen 100 wide, an image 20 wide at left 90 draws 10 columns. From left 100 on the
    // count is zero or negative and the inner loop does not run.
    const int columns = juce::jmin (d.width, screenWidth - d.left);
    const bool sourceHasAlpha = image.hasAlphaChannel();
    // The copied frame may be RGB, when the previous image covered the screen without
    // transparency, so source and target formats are handled separately.
    const bool targetHasAlpha = frame.hasAlphaChannel();

    for (int y = 0; y < rows; ++y)
    {
        const auto* in = source.getLinePointer (y);
        auto* out = target.getPixelPointer (d.left, d.top + y);

        for (int x = 0; x < columns; ++x, in += source.pixelStride, out += target.pixelStride)
        {
            juce::PixelARGB colour;

            if (sourceHasAlpha)
            {
                colour = *reinterpret_cast<const juce::PixelARGB*> (in);

                if (colour.getAlpha() == 0)
                    continue;
            }
            else
            {
                colour.set (*reinterpret_cast<const juce::PixelRGB*> (in));
            }

            if (targetHasAlpha)
                reinterpret_cast<juce::PixelARGB*> (out)->set (colour);
            else
                reinterpret_cast<juce::PixelRGB*> (out)->set (colour);
        }
    }

    return frame;
}

//==============================================================================
int GifFrameDecoder::readCode()
{
    // Codes are packed from the lowest bit up and may straddle bytes and sub-blocks. With 3 bits
    // held and 9 wanted, one byte makes 11 and leaves 2 for the next code. At most 11 + 8 = 19
    // bits are held, well within the 32-bit buffer.
    while (bitsInBuffer < codeSize)
    {
        if (bytesLeftInBlock == 0)
        {
            int length = 0;

            if (blocksEnded || ! readByte (length) || length == 0)
            {
                // The closing zero length is consumed here, and the flag keeps later calls from
                // reading into the next block.
                blocksEnded = true;
                return -1;
            }

            bytesLeftInBlock = length;
        }

        int b = 0;

        if (! readByte (b))
        {
            blocksEnded = true;
            bytesLeftInBlock = 0;
            return -1;
        }

        --bytesLeftInBlock;
        bitBuffer |= (std::uint32_t) b << bitsInBuffer;
        bitsInBuffer += 8;
    }

    const int code = (int) (bitBuffer & ((1u << codeSize) - 1));
    bitBuffer >>= codeSize;
    bitsInBuffer -= codeSize;
    return code;
}

void GifFrameDecoder::finishSubBlocks()
{
    // The chain has already been read to its close; skipping again would swallow whatever follows
    // the image.
    if (blocksEnded)
        return;

    position = juce::jmin (data.getSize(), position + (size_t) bytesLeftInBlock);
    bytesLeftInBlock = 0;
    skipSubBlocks();
    blocksEnded = true;
}

bool GifFrameDecoder::decodePixels (juce::Image& image, const ImageDescriptor& d, const Palette& palette)
{
    int minimumCodeSize = 0;

    if (! readByte (minimumCodeSize))
        return false;

    bitBuffer = 0;
    bitsInBuffer = 0;
    bytesLeftInBlock = 0;
    blocksEnded = false;

    // Codes are at most 12 bits, and the first one after a clear is one bit wider than this.
    if (minimumCodeSize > 11)
    {
        // The data is skipped even though the image is dropped, so that the next one can still be
        // found.
        finishSubBlocks();
        return false;
    }

    // Codes below this one are colours, then come clear, end and the first free entry. A minimum
    // size of 8 gives 256, 257 and 258, read with 9 bits.
    const int clearCode = 1 << minimumCodeSize;
    const int endCode = clearCode + 1;
    int nextFree = clearCode + 2;
    codeSize = minimumCodeSize + 1;

    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
    const bool withAlpha = image.hasAlphaChannel();
    int x = 0, y = 0, pass = 0;
    bool allRowsFilled = false;

    // Writes one pixel and moves on, setting allRowsFilled after the last row. It writes before it
    // tests, so the image must have at least one pixel, which readImage checks beforehand.
    auto put = [&] (int index)
    {
        // Indexes past the colour table (code sizes above 8) have no colour: transparent black.
        auto colour = index < 256 ? palette[(size_t) index] : juce::PixelARGB (0, 0, 0, 0);
        auto* pixel = bitmap.getPixelPointer (x, y);

        if (withAlpha)
            reinterpret_cast<juce::PixelARGB*> (pixel)->set (colour);
        else
            reinterpret_cast<juce::PixelRGB*> (pixel)->set (colour);

        if (++x < d.width)
            return;

        x = 0;

        if (! d.interlaced)
        {
            allRowsFilled = ++y >= d.height;
            return;
        }

        y += interlaceStep[pass];

        // Passes that have no row in a low image are stepped over. Five rows are filled in the
        // order 0, 4, 2, 1, 3; the next step gives 5 in the last pass and ends the image.
        while (y >= d.height && pass < 3)
            y = interlaceStart[++pass];

        allRowsFilled = y >= d.height;
    };

    int previous = -1;
    int first = 0;

    while (! allRowsFilled)
    {
        const int code = readCode();

        if (code < 0 || code == endCode)
            break;

        if (code == clearCode)
        {
            // Resetting nextFree is enough to forget the table, since a code above it is refused
            // and entries are rewritten as it grows again.
            codeSize = minimumCodeSize + 1;
            nextFree = clearCode + 2;
            previous = -1;
            continue;
        }

        if (previous < 0)
        {
            // Right after a clear only a single colour can follow.
            if (code >= clearCode)
                break;

            first = code;
            previous = code;
            put (code);
            continue;
        }

        // Corrupt: past the next free code. A full table is not: an encoder may go on with
        // 12-bit codes and clear later (a deferred clear), and the table then stays as it is.
        if (code > nextFree || (code == nextFree && nextFree >= tableSize))
            break;

        int top = 0;
        int current = code;

        // This code names the entry about to be made: the previous string plus that string's own
        // first colour. With a minimum size of 2, code 1 followed by 6 gives one pixel of colour
        // 1, then two more.
        if (code == nextFree)
        {
            stack[(size_t) top++] = (std::uint16_t) first;
            current = previous;
        }

        // Each entry's prefix is an older code, so the chain ends; the stack bounds it anyway.
        while (current > endCode && top < stackSize - 1)
        {
            stack[(size_t) top++] = suffix[(size_t) current];
            current = prefix[(size_t) current];
        }

        if (current > endCode)
            break;

        // Following the prefixes yields a string from its last colour to its first, so the end of
        // the chain is the first colour. The stack turns the order round again.
        first = current;
        stack[(size_t) top++] = (std::uint16_t) first;

        if (nextFree < tableSize)
        {
            // The new entry is the previous string extended by the first colour of the current
            // one.
            prefix[(size_t) nextFree] = (std::uint16_t) previous;
            suffix[(size_t) nextFree] = (std::uint16_t) first;
            ++nextFree;

            // The width grows once the next entry needs another bit: at 512 entries, codes go from
            // 9 to 10 bits. It stops at 12, where the table is full.
            if (nextFree == (1 << codeSize) && codeSize < 12)
                ++codeSize;
        }

        previous = code;

        // Pixels beyond the last row are discarded.
        while (top > 0 && ! allRowsFilled)
            put (stack[(size_t) --top]);
    }

    // Codes may remain after the last row, or the loop may have stopped early; either way the
    // cursor moves behind this image. What was decoded so far still counts as an image.
    finishSubBlocks();
    return true;
}
