#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace olvane::services
{
/** SVG text from outside (a skin's picture, a module's image resource) as a drawing of JUCE's SVG
    parser (juce::Drawable::createFromSVG); null, with the reason in problem, when refused. JUCE's
    SVG parser never reads the outside text: it reads a document the program wrote.

    The bytes pass the shared text and XML checks (TextFromUTF8 after a UTF-8 byte-order mark,
    IsParsableXml) before JUCE's XML parser sees them, and the root must be an "svg" element; a
    number whose exponent has more than eight digits refuses the drawing. The program then reads
    the document into its own model of what it draws (services/svg/SvgModel.h), with an allow-list of
    elements (groups, nested drawings, links and switches as groups, paths and basic shapes,
    gradients and their stops, clip paths of shapes, letters and the shapes of groups, texts and
    tspans, embedded PNG or JPEG pictures within the artwork bound, and "use" of a shape, text,
    picture or use, which becomes a copy of it, up to a chain of sixteen uses) and of style
    properties, resolved from attributes, style lists and the style sheets (a class given again
    later takes its later definition). What is outside the list is left out, with a log line.
    Every number is written again in a plain form (no exponent, separated), every colour, keyword
    and reference by the program; a clip path clips the element that names it, not each one inside
    it again, and one that comes to no outline hides it. Opacity is multiplied through groups,
    uses and nested drawings into what they hold, and into letters' fill opacity (JUCE takes only
    the nearest opacity, and none for letters). No chain of references in the text is followed
    one call deeper per link. The style sheets are indexed once, by class and property.

    The cost of what JUCE builds is measured in one walk over the written drawing: every shape
    again for each copy of it and for each element its clip path clips, its curves by the lines
    they flatten into, every gradient's stops squared for each shape painted with it, letters and
    embedded pixels, and the lookups and references JUCE makes; past maxWork the drawing is
    refused. So is one whose text holds more links (uses, linked gradients) than JUCE could follow
    within maxWork, each walking the document as it did when JUCE read the text itself; those are
    no part of the building's cost, since JUCE follows none of them in the written drawing. What
    a use copies counts against the reader's bound on items as it is copied. An element whose shapes or strokes reach beyond
    maxCoordinate through their transforms (JUCE's flattening of a curve that large, in floats,
    never comes within its tolerance), or whose letters (on a text, a tspan, or a used text with
    its own transform) are more than four times the drawing's size, both within its view box (JUCE
    builds each letter's edges over its whole height, also off screen), is left out, logged; the
    drawing is refused only when nothing else is left. No dash is written shorter than a 1024th of the drawing's size;
    dash patterns that would cut the drawing's paths into more than maxDashes pieces are left out
    (logged), and those strokes drawn solid.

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
