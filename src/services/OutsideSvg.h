#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace olvane::services
{
/** SVG text from outside (a skin's picture, a module's image resource) as a drawing of JUCE's SVG
    parser (juce::Drawable::createFromSVG), once the text is safe for it to read; null, with the
    reason in problem, when refused.

    The bytes pass the shared text and XML checks (TextFromUTF8 after a UTF-8 byte-order mark,
    IsParsableXml) before JUCE's XML parser sees them, and the root must be an "svg" element; a
    number whose exponent has more than eight digits (JUCE's number reader overflows an int on it)
    refuses the drawing. In
    the parsed document, what JUCE's SVG parser would mishandle is taken out: an "image" whose
    picture is not a PNG or JPEG within the artwork bound held in the text itself (JUCE decodes it
    unchecked, scales it to any size it names, and reads a named file from the disk); a "use" that
    leads to another "use" (JUCE follows a loop of them until the stack runs out); a group, an
    "svg", a link, a switch, a style sheet or definitions inside a "clipPath" (JUCE reads them again
    each time the clip path is applied, so a clip path could hold itself); and a horizontal or
    vertical line command without its coordinate at the end of path data (JUCE reads past the
    text's end after it). A document is refused whole when its references and class styles would
    make JUCE's lookups cost more than maxWork steps (each walks the document, or the style sheet
    for every styled ancestor), with what JUCE builds counted in: every shape again for each "use"
    of it and for each element its clip path clips (JUCE reads the content anew each time), its
    curves by the lines they flatten into, every gradient's stops squared for each shape painted
    with it, letters and embedded pixels. So is one whose shapes or strokes reach beyond
    maxCoordinate through their transforms (JUCE's flattening of a curve that large, in floats,
    never comes within its tolerance), or whose letters are taller than the drawing (JUCE builds
    each letter's edges over its whole height, also off screen). Dash patterns that would cut the drawing's paths into more
    than maxDashes pieces are left out (logged), and those strokes drawn solid.

    Message thread (JUCE's drawables); no state of its own. */
std::unique_ptr<juce::Drawable> DrawingFromOutsideSvg (const void* data, size_t size, juce::String& problem);

namespace svg
{
/** Nesting JUCE's SVG parser meets: it recurses a few times per level. */
constexpr int maxDepth = 64;

/** The steps of JUCE's lookups and building a drawing may cost: about a second in a build with the
    address sanitizer and no optimisation, a small part of that in the program's; a drawing of a
    thousand elements styled by class, of thousands of references, or of paths of a few hundred
    thousand pieces in all stays within it. */
constexpr juce::int64 maxWork = (juce::int64) 1 << 26;

/** The largest coordinate a shape or a stroke's width may reach in the drawing: far beyond any
    page, and where a float still holds steps finer than JUCE's flattening tolerance. */
constexpr double maxCoordinate = 1 << 20;

/** Pieces JUCE's dasher may make of a drawing's paths: the ticks of a dial's scale come to a few
    hundred. */
constexpr double maxDashes = 65536.0;
} // namespace svg

} // namespace olvane::services
