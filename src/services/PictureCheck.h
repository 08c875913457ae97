#pragma once

#include <juce_graphics/juce_graphics.h>

namespace olvane::services
{
/** The largest picture a place that shows pictures decodes. Each side is bounded, so a picture of a
    sane size on disk cannot ask for a gigabyte of pixels. */
struct PictureBound
{
    int maxWidth = 0;
    int maxHeight = 0;
    const char* shownBy = "";

    /** A product tile shows its picture in 180 x 93 pixels; this leaves room for high-density
        screens and the square artwork the store sends. */
    static const PictureBound tile;

    /** The banner and the product close-up show larger pictures. Pictures are stored for every
        place that shows them, so this is also the bound of what the catalog keeps. */
    static const PictureBound largeView;

    /** Pictures of a skin: backgrounds and the tall strips of a knob's frames. */
    static const PictureBound artwork;
};

//==============================================================================
/** Decides whether picture bytes from outside (the store, the cache on disk, a skin) are safe to
    hand to JUCE's decoders, which trust what they read: JUCE's PNG path jumps into a dead stack
    frame on any libpng error, its JPEG error handler returns where libjpeg expects it not to, and
    every decoder allocates whatever size the header names.

    PNG is checked in full (chunk order and CRCs, header fields, IDAT inflating to exactly the size
    the header names with valid row filters, IEND), so libpng meets no error. JPEG and GIF are
    walked segment by segment and block by block, bounds-checked, up to their end marker.

    Stateless; any thread. */
class PictureCheck
{
public:
    enum class Format { unknown, png, jpeg, gif };

    struct Result
    {
        Format format = Format::unknown;
        int width = 0;
        int height = 0;
        bool tooLarge = false;     // well formed as far as read, but beyond the bound
        juce::String problem;      // empty when the picture may be decoded

        bool isOk() const noexcept      { return problem.isEmpty(); }
    };

    /** The format by its first bytes, without checking anything else. */
    static Format formatOf (const void* data, size_t size) noexcept;

    /** Reads the header first and refuses a picture beyond the bound before looking further. */
    static Result check (const void* data, size_t size, const PictureBound& bound);

    /** Checks, then decodes with JUCE; an invalid image when the check fails (why in problem). */
    static juce::Image decode (const void* data, size_t size, const PictureBound& bound, Result& result);

    /** The largest picture file read from disk: far above what a picture within the bounds
        takes, and the file is read whole to be checked. */
    static constexpr juce::int64 maxFileSize = 32 * 1024 * 1024;
};
} // namespace olvane::services
