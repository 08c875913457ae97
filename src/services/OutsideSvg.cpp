#include "services/OutsideSvg.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "services/OutsideText.h"
#include "services/PictureCheck.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace olvane::services
{
namespace
{
/** JUCE's SVG parser, per element, looks up about this many style properties; each lookup walks the
    element's ancestors until one names the property. */
constexpr juce::int64 svgLookupsPerElement = 16;

/** A reference's walk compares an id at each element, which costs about as much as this many
    characters of a lookup's reading (measured). */
constexpr juce::int64 svgWalkStepCost = 4;

bool svgTagIs (const juce::XmlElement& e, const char* tag)
{
    return e.getTagNameWithoutNamespace() == tag;
}

/** Whether JUCE would draw the "image" safely: a base64 PNG or JPEG held in the link (anything else
    JUCE reads from the disk, or not at all) that passes the picture check within the artwork bound,
    scaled to a size within that bound. The pixels JUCE decodes each time it reads it when safe. */
std::optional<double> svgImagePixels (const juce::XmlElement& image)
{
    const auto link = image.getStringAttribute ("xlink:href");
    const auto comma = link.indexOfChar (',');

    if (! link.startsWith ("data:") || comma < 0)
        return std::nullopt;

    const auto format = link.substring (5, comma).trim();
    const auto semicolon = format.indexOfChar (';');
    const auto type = format.substring (0, juce::jmax (0, semicolon)).trim();

    if (semicolon < 0 || ! format.substring (semicolon + 1).trim().equalsIgnoreCase ("base64")
        || ! (type.equalsIgnoreCase ("image/png") || type.equalsIgnoreCase ("image/jpeg")))
        return std::nullopt;

    juce::MemoryOutputStream bytes;

    if (! juce::Base64::convertFromBase64 (bytes, link.substring (comma + 1).removeCharacters ("\t\n\r ")))
        return std::nullopt;

    const auto& bound = PictureBound::artwork;

    const auto picture = PictureCheck::check (bytes.getData(), bytes.getDataSize(), bound);

    if (! picture.isOk())
        return std::nullopt;

    // JUCE scales the decoded picture to the size the element names, as an int of each side.
    for (const auto* side : { "width", "height" })
    {
        if (! image.hasAttribute (side))
            continue;

        const auto value = image.getStringAttribute (side).getDoubleValue();

        if (! (value >= 1.0 && value <= (double) juce::jmin (bound.maxWidth, bound.maxHeight)))
            return std::nullopt;
    }

    return (double) picture.width * (double) picture.height;
}

/** Path data JUCE reads within it. After a horizontal or vertical line command whose coordinate is
    missing, JUCE steps over one character, and at the end of the text that is its terminating
    zero: it then reads on past the text. Such a command at the end, with the spaces and commas
    after it, draws nothing, so it is left out. */
juce::String svgPathDataWithinItself (const juce::String& data)
{
    const auto start = data.getCharPointer();
    auto end = start.findTerminatingNull();

    while (end > start)
    {
        auto before = end;
        const auto c = *--before;

        if (! (juce::CharacterFunctions::isWhitespace (c) || c == ',' || c == 'H' || c == 'h' || c == 'V' || c == 'v'))
            break;

        end = before;
    }

    return juce::String (start, end);
}

/** Takes out the images JUCE would mishandle, and what JUCE would read again whenever a clip path is
    applied: containers (whose own clip paths it reads, so a clip path could hold itself) and style
    sheets and definitions (whose styles it would add once more each time). Path data is made safe
    to read. */
void makeSvgSafe (juce::XmlElement& parent, bool inClipPath)
{
    std::vector<juce::XmlElement*> unsafe;

    for (auto* child : parent.getChildIterator())
    {
        if (child->isTextElement())
            continue;

        const auto tag = child->getTagNameWithoutNamespace();
        const bool readAgainInClip = tag == "g" || tag == "svg" || tag == "a" || tag == "switch" || tag == "style" || tag == "defs";

        if ((inClipPath && readAgainInClip) || (tag == "image" && ! svgImagePixels (*child)))
        {
            unsafe.push_back (child);
            continue;
        }

        if (child->hasAttribute ("d"))
            child->setAttribute ("d", svgPathDataWithinItself (child->getStringAttribute ("d")));

        makeSvgSafe (*child, inClipPath || child->hasTagNameIgnoringNamespace ("clipPath"));
    }

    for (auto* child : unsafe)
        parent.removeChildElement (child, true);
}

/** Every element below the root, with its parent, in the order JUCE searches them for an id. */
void collectSvgElements (juce::XmlElement& parent, std::vector<std::pair<juce::XmlElement*, juce::XmlElement*>>& found)
{
    for (auto* child : parent.getChildIterator())
    {
        if (child->isTextElement())
            continue;

        found.emplace_back (&parent, child);
        collectSvgElements (*child, found);
    }
}

/** Takes out every "use" that leads to another: JUCE follows such links without end when they
    loop. The element an id names is the first in document order that is not "defs", as JUCE
    finds it. */
void removeUsesOfUses (juce::XmlElement& root)
{
    std::vector<std::pair<juce::XmlElement*, juce::XmlElement*>> elements;
    collectSvgElements (root, elements);

    std::map<juce::String, const juce::XmlElement*> byId;

    for (auto& [parent, e] : elements)
        if (e->hasAttribute ("id") && ! e->hasTagName ("defs"))
            byId.emplace (e->getStringAttribute ("id"), e);

    std::vector<std::pair<juce::XmlElement*, juce::XmlElement*>> loops;

    for (auto& [parent, e] : elements)
    {
        const auto link = e->getStringAttribute ("xlink:href");

        if (! svgTagIs (*e, "use") || ! link.startsWithChar ('#'))
            continue;

        const auto target = byId.find (link.substring (1));

        if (target != byId.end() && svgTagIs (*target->second, "use"))
            loops.emplace_back (parent, e);
    }

    // Children first: a use removed with its parent is gone already.
    for (auto i = loops.rbegin(); i != loops.rend(); ++i)
        i->first->removeChildElement (i->second, true);
}

/** How often "url(" occurs in a text. */
juce::int64 svgUrlsIn (const juce::String& text)
{
    juce::int64 count = 0;

    for (int at = text.indexOf ("url("); at >= 0; at = text.indexOf (at + 4, "url("))
        ++count;

    return count;
}

/** Every style sheet ("style" elements), which JUCE reads into one text: its characters and its
    references. */
struct SvgStyleSheet
{
    juce::int64 chars = 0, urls = 0;
    juce::String text;

    void addSheetsIn (const juce::XmlElement& e)
    {
        for (auto* child : e.getChildIterator())
        {
            if (child->isTextElement())
                continue;

            if (! svgTagIs (*child, "style"))
            {
                addSheetsIn (*child);
                continue;
            }

            const auto sheetText = child->getAllSubText();
            chars += sheetText.length() + 1;
            urls += svgUrlsIn (sheetText);
            text << sheetText << "\n";
        }
    }
};

/** What JUCE's lookups cost. Every reference walks the whole document: a link, and each "url(" an
    element's fill, stroke or clip path names, whether on itself, on an ancestor (JUCE looks up
    every style property in the ancestors too) or through its class. Every style lookup walks the
    element's ancestors, reading each one's attributes, its style list, and the whole style sheet
    for an ancestor styled by class alone. */
class SvgCost
{
public:
    explicit SvgCost (const SvgStyleSheet& styleSheet) : sheet (styleSheet) {}

    /** False once the cost passes svg::maxWork. */
    bool add (const juce::XmlElement& e, juce::int64 ancestorsCost, juce::int64 ancestorsUrls)
    {
        const auto style = e.getStringAttribute ("style").length();
        const bool byClass = style == 0 && e.hasAttribute ("class");
        const auto own = (juce::int64) e.getNumAttributes() + style + (byClass ? sheet.chars : 0);
        auto urls = ancestorsUrls + (byClass ? sheet.urls : 0);

        for (int i = 0; i < e.getNumAttributes(); ++i)
            urls += svgUrlsIn (e.getAttributeValue (i));

        ++elements;
        lookups += ancestorsCost + own;

        // The fill, the stroke and the clip path: at most three looked up per element.
        references += juce::jmin ((juce::int64) 3, urls);

        // A use is looked up as a path, a text and a picture; a gradient's link once.
        if (e.getStringAttribute ("xlink:href").startsWithChar ('#'))
            references += svgTagIs (e, "use") ? 3 : 1;

        if (! withinBound())
            return false;

        for (auto* child : e.getChildIterator())
            if (! child->isTextElement() && ! add (*child, ancestorsCost + own, juce::jmin ((juce::int64) 3, urls)))
                return false;

        return true;
    }

    /** The steps of the lookups so far. */
    double steps() const noexcept
    {
        return (double) (svgLookupsPerElement * lookups + svgWalkStepCost * elements * references);
    }

    bool withinBound() const noexcept
    {
        // Each factor stays far below the bound it is compared with, so nothing overflows.
        return lookups <= svg::maxWork && references <= svg::maxWork && elements <= svg::maxWork
            && svgLookupsPerElement * lookups + svgWalkStepCost * elements * references <= svg::maxWork;
    }

private:
    const SvgStyleSheet& sheet;
    juce::int64 elements = 0, references = 0, lookups = 0;
};

//==============================================================================
/** The steps JUCE takes, in the unit of svg::maxWork, for each piece of a path it builds (reading
    its data, storing it, flattening, stroking and filling it), for each pair of a gradient's stops
    (it inserts each stop in order), for each letter of a text and for each pixel of an embedded
    picture it decodes again. Measured in a build with the address sanitizer and no optimisation,
    where a piece took about 10 us, a letter drawn about 120 us and a pair of stops about 30 ns; a
    pixel is taken at a PNG decoder's few tens of ns. */
constexpr double svgStepsPerPiece = 640.0;
constexpr double svgStepsPerStopPair = 4.0;
constexpr double svgStepsPerLetter = 8192.0;
constexpr double svgStepsPerPixel = 4.0;

/** JUCE flattens a path for its stroke to within this, in the drawing's units (its measuring
    tolerance over the drawables' extra accuracy): a curve of extent e becomes about sqrt (e / it)
    lines. */
constexpr double svgFlatness = 0.6 / 4.0;

/** An affine map as JUCE's SVG parser keeps its state's (x' = a x + b y + c, y' = d x + e y + f), in
    doubles, so that what would overflow a float shows. */
struct SvgTransform
{
    double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;

    /** This map, then `next`. */
    SvgTransform followedBy (const SvgTransform& n) const noexcept
    {
        return { n.a * a + n.b * d, n.a * b + n.b * e, n.a * c + n.b * f + n.c,
                 n.d * a + n.e * d, n.d * b + n.e * e, n.d * c + n.e * f + n.f };
    }

    /** How many times longer a length becomes at most. */
    double scale() const noexcept      { return juce::jmax (std::abs (a) + std::abs (b), std::abs (d) + std::abs (e)); }

    /** The factor JUCE scales a stroke's width by. */
    double strokeScale() const noexcept    { return std::sqrt (std::abs (a * e - b * d)); }

    /** The largest coordinate a rectangle's points reach. */
    double reach (const juce::Rectangle<double>& r) const noexcept
    {
        double most = 0.0;

        for (const auto& p : { r.getTopLeft(), r.getTopRight(), r.getBottomLeft(), r.getBottomRight() })
            most = juce::jmax (most, std::abs (a * p.x + b * p.y + c), std::abs (d * p.x + e * p.y + f));

        return most;
    }
};

/** A number as JUCE's SVG parser reads one: a float, and 0 for one that is not finite. */
double svgSafeNumber (const juce::String& text)
{
    const auto n = text.getFloatValue();
    return std::isfinite (n) ? (double) n : 0.0;
}

/** A length with its unit, as JUCE reads it; a percentage of `whole`. */
double svgLength (const juce::String& text, double whole)
{
    const auto n = svgSafeNumber (text);
    const auto unit = text.getLastCharacters (2);

    if (text.length() <= 2)       return n;
    if (unit == "in")             return n * 96.0;
    if (unit == "mm")             return n * 96.0 / 25.4;
    if (unit == "cm")             return n * 96.0 / 2.54;
    if (unit == "pc")             return n * 15.0;
    if (unit.endsWithChar ('%'))  return n * 0.01 * whole;

    return n;
}

/** A transform attribute as JUCE's SVG parser reads it. */
SvgTransform svgTransformOf (juce::String t)
{
    SvgTransform result;

    while (t.isNotEmpty())
    {
        juce::StringArray tokens;
        tokens.addTokens (t.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false), ", ", "");
        tokens.removeEmptyStrings (true);

        double n[6];

        for (int i = 0; i < 6; ++i)
            n[i] = svgSafeNumber (tokens[i]);

        SvgTransform step;
        const auto angle = (double) juce::degreesToRadians ((float) n[0]);

        if (t.startsWithIgnoreCase ("matrix"))
            step = { n[0], n[2], n[4], n[1], n[3], n[5] };
        else if (t.startsWithIgnoreCase ("translate"))
            step = { 1, 0, n[0], 0, 1, n[1] };
        else if (t.startsWithIgnoreCase ("scale"))
            step = { n[0], 0, 0, 0, n[tokens.size() > 1 ? 1 : 0], 0 };
        else if (t.startsWithIgnoreCase ("rotate"))
            step = { std::cos (angle), -std::sin (angle), n[1] - std::cos (angle) * n[1] + std::sin (angle) * n[2],
                     std::sin (angle), std::cos (angle), n[2] - std::sin (angle) * n[1] - std::cos (angle) * n[2] };
        else if (t.startsWithIgnoreCase ("skewX"))
            step = { 1, std::tan (angle), 0, 0, 1, 0 };
        else if (t.startsWithIgnoreCase ("skewY"))
            step = { 1, 0, 0, std::tan (angle), 1, 0 };

        result = step.followedBy (result);
        t = t.fromFirstOccurrenceOf (")", false, false).trimStart();
    }

    return result;
}

/** A style property as JUCE looks it up on one element: its attribute, else its style list, else
    (with no style list) the style sheet for its class. Nothing when the element does not name it;
    "?" when a class may, which the cost then takes at its most. */
std::optional<juce::String> svgOwnProperty (const juce::XmlElement& e, const juce::String& name, const juce::String& sheet)
{
    if (e.hasAttribute (name))
        return e.getStringAttribute (name);

    const auto style = e.getStringAttribute ("style");

    if (style.isNotEmpty())
    {
        auto isNamePart = [] (juce::juce_wchar c) { return juce::CharacterFunctions::isLetter (c) || c == '-'; };

        for (int i = style.indexOf (name); i >= 0; i = style.indexOf (i + 1, name))
        {
            if ((i > 0 && isNamePart (style[i - 1])) || isNamePart (style[i + name.length()]))
                continue;

            const auto colon = style.indexOfChar (i, ':');

            if (colon < 0)
                break;

            const auto value = style.substring (colon + 1).upToFirstOccurrenceOf (";", false, false).trim();
            return value.isNotEmpty() ? std::optional<juce::String> (value) : std::nullopt;
        }

        return std::nullopt;
    }

    if (e.hasAttribute ("class") && sheet.contains (name))
        return juce::String ("?");

    return std::nullopt;
}

/** The id a property's "url(#id)" names; empty for none. */
juce::String svgUrlId (const juce::String& value)
{
    return value.startsWithIgnoreCase ("url") ? value.fromFirstOccurrenceOf ("#", false, false).upToLastOccurrenceOf (")", false, false).trim()
                                              : juce::String();
}

/** The style properties that change what JUCE builds, as an element has them (its own, else its
    ancestors'). */
struct SvgProperties
{
    juce::String fill, stroke, clipPath, strokeWidth, fontSize;
};

/** The state JUCE's SVG parser keeps while it reads: the map to the drawing, and the sizes that
    lengths in percent are taken of. */
struct SvgState
{
    SvgTransform transform;
    double width = 512.0, height = 512.0, viewBoxW = 0.0, viewBoxH = 0.0;

    /** The state inside an "svg" element, as JUCE makes it. */
    SvgState inside (const juce::XmlElement& svg) const
    {
        auto in = *this;

        if (svg.hasAttribute ("transform"))
            in.transform = svgTransformOf (svg.getStringAttribute ("transform")).followedBy (in.transform);

        in.width = svgLength (svg.getStringAttribute ("width", juce::String (width)), viewBoxW);
        in.height = svgLength (svg.getStringAttribute ("height", juce::String (height)), viewBoxH);
        in.width = in.width > 0.0 ? in.width : 100.0;
        in.height = in.height > 0.0 ? in.height : 100.0;

        juce::StringArray box;
        box.addTokens (svg.getStringAttribute ("viewBox"), ", \t\r\n", "");
        box.removeEmptyStrings (true);

        if (! svg.hasAttribute ("viewBox"))
        {
            in.viewBoxW = viewBoxW == 0.0 ? in.width : in.viewBoxW;
            in.viewBoxH = viewBoxH == 0.0 ? in.height : in.viewBoxH;
            return in;
        }

        if (box.size() < 4 || ! (svgSafeNumber (box[2]) > 0.0 && svgSafeNumber (box[3]) > 0.0))
            return in;

        const double x = svgSafeNumber (box[0]), y = svgSafeNumber (box[1]), w = svgSafeNumber (box[2]), h = svgSafeNumber (box[3]);
        in.viewBoxW = w;
        in.viewBoxH = h;

        const auto align = svg.getStringAttribute ("preserveAspectRatio").trim();

        if (align.isEmpty())
            return in;

        // The view box placed in the element's size, as JUCE's placement does it.
        auto sx = in.width / w, sy = in.height / h;

        if (! align.equalsIgnoreCase ("none"))
            sx = sy = align.containsIgnoreCase ("slice") ? juce::jmax (sx, sy) : juce::jmin (sx, sy);

        auto share = [&align] (const char* low, const char* high)
        {
            return align.equalsIgnoreCase ("none") || align.containsIgnoreCase (low) ? 0.0 : align.containsIgnoreCase (high) ? 1.0 : 0.5;
        };

        const SvgTransform fit { sx, 0, -x * sx + share ("xMin", "xMax") * (in.width - w * sx),
                                 0, sy, -y * sy + share ("yMin", "yMax") * (in.height - h * sy) };
        in.transform = fit.followedBy (in.transform);
        return in;
    }
};

/** What JUCE builds each time it reads a shape, in the shape's own units: its pieces, the sum of
    sqrt (extent / svgFlatness) over its curves (the lines a stroke flattens them into, at scale
    1), the box of its points, and the work that does not grow with its size (letters, pixels). */
struct SvgShape
{
    double pieces = 0.0, curveRoots = 0.0, fixedSteps = 0.0;
    double letterHeight = 0.0;      // a text's font size
    juce::Rectangle<double> box;

    void addPath (const juce::Path& path)
    {
        box = path.getBounds().toDouble();
        juce::Point<double> at;

        for (juce::Path::Iterator it (path); it.next();)
        {
            ++pieces;

            const juce::Point<double> p1 (it.x1, it.y1), p2 (it.x2, it.y2), p3 (it.x3, it.y3);
            const auto start = at;

            switch (it.elementType)
            {
                case juce::Path::Iterator::startNewSubPath:
                case juce::Path::Iterator::lineTo:          at = p1; continue;
                case juce::Path::Iterator::closePath:       continue;
                case juce::Path::Iterator::quadraticTo:     at = p2; break;
                case juce::Path::Iterator::cubicTo:         at = p3; break;
            }

            // The extent of the curve's points, the start and end among them.
            const auto last = it.elementType == juce::Path::Iterator::cubicTo ? p3 : p2;
            const auto extent = juce::jmax (juce::jmax (start.x, p1.x, p2.x, last.x) - juce::jmin (start.x, p1.x, p2.x, last.x),
                                            juce::jmax (start.y, p1.y, p2.y, last.y) - juce::jmin (start.y, p1.y, p2.y, last.y));
            curveRoots += std::sqrt (juce::jmax (svgFlatness, extent) / svgFlatness);
        }
    }
};

/** What JUCE builds from a document, and whether its coordinates stay within svg::maxCoordinate:
    every shape in the drawing, again for every "use" of it, and the content of a clip path for
    every element that it clips (own or inherited); every gradient's stops for every shape filled
    or stroked with it. Walked as JUCE reads the document. */
class SvgDrawingCost
{
public:
    enum class Verdict { fits, tooLong, outOfRange };

    SvgDrawingCost (const juce::XmlElement& document, const juce::String& styleSheet, double stepsBefore)
        : top (document), sheet (styleSheet), steps (stepsBefore)
    {
        learn (top, {});
    }

    Verdict measure()
    {
        read (top, {}, true);
        return verdict;
    }

private:
    /** The ids, the properties and the gradients' stops of every element, before the walk. */
    void learn (const juce::XmlElement& e, const SvgProperties& inherited)
    {
        using Field = juce::String SvgProperties::*;
        const std::pair<const char*, Field> fields[] = { { "fill", &SvgProperties::fill }, { "stroke", &SvgProperties::stroke },
                                                         { "clip-path", &SvgProperties::clipPath },
                                                         { "stroke-width", &SvgProperties::strokeWidth },
                                                         { "font-size", &SvgProperties::fontSize } };
        auto own = inherited;

        for (const auto& [name, field] : fields)
            if (auto value = svgOwnProperty (e, name, sheet))
                own.*field = *value;

        properties[&e] = own;

        if (&e != &top && e.hasAttribute ("id") && ! e.hasTagName ("defs"))
            byId.emplace (e.getStringAttribute ("id"), &e);

        for (auto* child : e.getChildIterator())
            if (! child->isTextElement())
                learn (*child, own);
    }

    const juce::XmlElement* find (const juce::String& id) const
    {
        const auto found = byId.find (id);
        return found != byId.end() ? found->second : nullptr;
    }

    /** The stops JUCE reads for a gradient: its own, and those of the gradient it links to. */
    double stopsOf (const juce::XmlElement* gradient) const
    {
        if (gradient == nullptr || ! (gradient->hasTagNameIgnoringNamespace ("linearGradient") || gradient->hasTagNameIgnoringNamespace ("radialGradient")))
            return 0.0;

        auto count = [] (const juce::XmlElement* g)
        {
            double stops = 0.0;

            if (g != nullptr)
                for (auto* stop : g->getChildWithTagNameIterator ("stop"))
                    stops += stop != nullptr ? 1.0 : 0.0;

            return stops;
        };

        const auto link = gradient->getStringAttribute ("xlink:href");
        return count (gradient) + (link.startsWithChar ('#') ? count (find (link.substring (1))) : 0.0);
    }

    /** The stops a fill or stroke property costs; a property a class may set costs the most. */
    double stopsFor (const juce::String& value)
    {
        if (value != "?")
            return stopsOf (find (svgUrlId (value)));

        if (! mostStops)
        {
            mostStops = 0.0;

            for (auto& [id, e] : byId)
                mostStops = juce::jmax (*mostStops, stopsOf (e));
        }

        return *mostStops;
    }

    /** The clip path whose content costs most at scale 1: the one a class may name. */
    const juce::XmlElement* heaviestClipPath()
    {
        if (! heaviestClip)
        {
            heaviestClip = nullptr;
            double most = -1.0;

            for (auto& [id, candidate] : byId)
            {
                if (! candidate->hasTagNameIgnoringNamespace ("clipPath"))
                    continue;

                double weight = 0.0;

                for (auto* child : candidate->getChildIterator())
                {
                    const auto link = child->getStringAttribute ("xlink:href");
                    const auto* shaped = svgTagIs (*child, "use") && link.startsWithChar ('#') ? find (link.substring (1)) : child;

                    if (auto shape = shaped != nullptr ? shapeOf (*shaped, {}) : std::nullopt)
                        weight += shape->pieces + shape->curveRoots + shape->fixedSteps;
                }

                if (weight > most)
                {
                    most = weight;
                    heaviestClip = candidate;
                }
            }
        }

        return *heaviestClip;
    }

    /** The shape JUCE builds from an element read in a state, when it builds one. */
    std::optional<SvgShape> shapeOf (const juce::XmlElement& e, const SvgState& state)
    {
        SvgShape shape;
        juce::Path path;
        // As floats, as JUCE keeps them; one beyond a float's range becomes its largest.
        auto length = [&e] (const char* name, double whole)
        {
            const auto value = svgLength (e.getStringAttribute (name), whole);
            return (float) juce::jlimit ((double) -std::numeric_limits<float>::max(), (double) std::numeric_limits<float>::max(), value);
        };
        const double w = state.viewBoxW, h = state.viewBoxH;

        if (svgTagIs (e, "path"))
        {
            // The same element is read for every use of it: its path is made once here.
            if (auto known = paths.find (&e); known != paths.end())
                return known->second;

            shape.addPath (juce::Drawable::parseSVGPath (e.getStringAttribute ("d")));
            return paths[&e] = shape;
        }

        if (svgTagIs (e, "rect"))
        {
            const bool rounded = e.hasAttribute ("rx") || e.hasAttribute ("ry");
            auto rx = length ("rx", w), ry = length ("ry", h);
            rx = e.hasAttribute ("rx") ? rx : ry;
            ry = e.hasAttribute ("ry") ? ry : rx;

            if (rounded)
                path.addRoundedRectangle (length ("x", w), length ("y", h), length ("width", w), length ("height", h), rx, ry);
            else
                path.addRectangle (length ("x", w), length ("y", h), length ("width", w), length ("height", h));
        }
        else if (svgTagIs (e, "circle"))
        {
            const auto r = length ("r", w);
            path.addEllipse (length ("cx", w) - r, length ("cy", h) - r, r * 2.0f, r * 2.0f);
        }
        else if (svgTagIs (e, "ellipse"))
        {
            const auto rx = length ("rx", w), ry = length ("ry", h);
            path.addEllipse (length ("cx", w) - rx, length ("cy", h) - ry, rx * 2.0f, ry * 2.0f);
        }
        else if (svgTagIs (e, "line"))
        {
            path.startNewSubPath (length ("x1", w), length ("y1", h));
            path.lineTo (length ("x2", w), length ("y2", h));
        }
        else if (svgTagIs (e, "polygon") || svgTagIs (e, "polyline"))
        {
            // Straight lines only: their count and reach, without building them.
            juce::StringArray numbers;
            numbers.addTokens (e.getStringAttribute ("points"), ", \t\r\n", "");
            numbers.removeEmptyStrings (true);
            double most = 0.0;

            for (auto& n : numbers)
                most = juce::jmax (most, std::abs (svgSafeNumber (n)));

            shape.pieces = numbers.size() / 2 + 1;
            shape.box = { -most, -most, 2.0 * most, 2.0 * most };
            return shape;
        }
        else if (svgTagIs (e, "text"))
        {
            // Letters laid out from the text's place at its font's size (JUCE's fonts stop at 10,000).
            const auto letters = (double) e.getAllSubText().length();
            const auto value = properties[&e].fontSize;
            const auto size = value == "?" ? 10000.0 : juce::jlimit (0.0, 10000.0, std::abs (svgLength (value.isEmpty() ? "15" : value, 1.0)));
            double most = 0.0;

            for (auto* name : { "x", "y", "dx", "dy" })
            {
                juce::StringArray numbers;
                numbers.addTokens (e.getStringAttribute (name), ", \t\r\n", "");

                for (auto& n : numbers)
                    most = juce::jmax (most, std::abs (svgLength (n, juce::jmax (w, h))));
            }

            most += size * (letters + 1.0);
            shape.fixedSteps = svgStepsPerLetter * letters;
            shape.letterHeight = size;
            shape.box = { -most, -most, 2.0 * most, 2.0 * most };
            return shape;
        }
        else if (svgTagIs (e, "image"))
        {
            shape.box = { svgSafeNumber (e.getStringAttribute ("x")), svgSafeNumber (e.getStringAttribute ("y")),
                          svgSafeNumber (e.getStringAttribute ("width")), svgSafeNumber (e.getStringAttribute ("height")) };
            return shape;
        }
        else
        {
            return std::nullopt;
        }

        shape.addPath (path);
        return shape;
    }

    /** One shape built in a state, styled by `styled` (the element JUCE takes its styles from). */
    void build (const SvgShape& shape, const SvgState& state, const juce::XmlElement& styled)
    {
        const auto& style = properties[&styled];
        const auto scale = state.transform.scale();
        const auto stops = stopsFor (style.fill) + stopsFor (style.stroke);
        const auto strokeWidth = style.strokeWidth == "?" ? 0.0 : std::abs (svgLength (style.strokeWidth, state.viewBoxW));

        // JUCE draws each letter through a table of every line of its height, not only of the lines
        // on screen: a letter taller than the whole drawing is refused with the coordinates.
        if (! (state.transform.reach (shape.box) <= svg::maxCoordinate && state.transform.strokeScale() * strokeWidth <= svg::maxCoordinate
               && shape.letterHeight * scale <= drawingSize))
        {
            verdict = Verdict::outOfRange;
            return;
        }

        steps += svgStepsPerPiece * (shape.pieces + std::sqrt (scale) * shape.curveRoots) + shape.fixedSteps
               + svgStepsPerStopPair * stops * stops;

        if (! (steps <= (double) svg::maxWork))
            verdict = Verdict::tooLong;
    }

    /** An element JUCE reads in a state: the shape it builds (a use builds its target's), and the
        content of its clip path. */
    /** An embedded picture's pixels, checked once however often it is used. */
    double pixelsOf (const juce::XmlElement& image)
    {
        if (auto known = pictures.find (&image); known != pictures.end())
            return known->second;

        return pictures[&image] = svgImagePixels (image).value_or (0.0);
    }

    void readOne (const juce::XmlElement& e, const SvgState& state, const SvgState& parentState, bool clipped)
    {
        if (auto shape = shapeOf (e, state))
        {
            build (*shape, state, e);
        }
        else if (svgTagIs (e, "use"))
        {
            const auto link = e.getStringAttribute ("xlink:href");

            if (auto* target = link.startsWithChar ('#') ? find (link.substring (1)) : nullptr)
                if (auto targetShape = shapeOf (*target, state))
                {
                    // An embedded picture's own decoding is the picture check's to bound; each use
                    // of it decodes it again.
                    if (svgTagIs (*target, "image"))
                        targetShape->fixedSteps = svgStepsPerPixel * pixelsOf (*target);

                    build (*targetShape, state, svgTagIs (*target, "text") || svgTagIs (*target, "image") ? *target : e);
                }
        }

        if (! clipped || verdict != Verdict::fits)
            return;

        // The clip path's content, read in the state of the element's parent for each element it clips.
        const auto& clip = properties[&e].clipPath;
        std::vector<const juce::XmlElement*> clips;

        if (clip == "?")
        {
            if (auto* heaviest = heaviestClipPath())
                clips.push_back (heaviest);
        }
        else if (auto* named = find (svgUrlId (clip)); named != nullptr && named->hasTagNameIgnoringNamespace ("clipPath"))
        {
            clips.push_back (named);
        }

        for (auto* c : clips)
            for (auto* child : c->getChildIterator())
                if (! child->isTextElement() && verdict == Verdict::fits)
                    readOne (*child, stateOf (*child, parentState), parentState, false);
    }

    static SvgState stateOf (const juce::XmlElement& e, const SvgState& parentState)
    {
        if (svgTagIs (e, "svg"))
            return parentState.inside (e);

        auto state = parentState;

        if (e.hasAttribute ("transform"))
            state.transform = svgTransformOf (e.getStringAttribute ("transform")).followedBy (state.transform);

        return state;
    }

    /** The elements JUCE draws: the root, and what "svg", "g", "a" and "switch" elements hold. */
    void read (const juce::XmlElement& e, const SvgState& parentState, bool isRoot)
    {
        const auto state = stateOf (e, parentState);

        // The drawing is drawn to fit its view box (or its size) into the place it is shown in.
        if (isRoot)
            drawingSize = juce::jmax (state.viewBoxW, state.viewBoxH);

        if (! isRoot)
            readOne (e, state, parentState, true);

        if (! (svgTagIs (e, "svg") || svgTagIs (e, "g") || svgTagIs (e, "a") || svgTagIs (e, "switch")))
            return;

        for (auto* child : e.getChildIterator())
            if (! child->isTextElement() && verdict == Verdict::fits)
                read (*child, state, false);
    }

    const juce::XmlElement& top;
    const juce::String& sheet;
    std::map<const juce::XmlElement*, SvgProperties> properties;
    std::map<juce::String, const juce::XmlElement*> byId;
    std::map<const juce::XmlElement*, SvgShape> paths;
    std::map<const juce::XmlElement*, double> pictures;   // pixels of each embedded picture used
    std::optional<double> mostStops;
    std::optional<const juce::XmlElement*> heaviestClip;
    double steps, drawingSize = 0.0;
    Verdict verdict = Verdict::fits;
};

/** Whether a text holds a number whose exponent has more than eight digits: JUCE's number reader
    keeps the exponent in an int, which overflows past nine. */
bool svgHasOverlongExponent (const char* text, size_t size)
{
    for (size_t i = 1; i < size; ++i)
    {
        if ((text[i] != 'e' && text[i] != 'E') || ! (juce::CharacterFunctions::isDigit (text[i - 1]) || text[i - 1] == '.'))
            continue;

        auto j = i + 1;

        if (j < size && (text[j] == '+' || text[j] == '-'))
            ++j;

        while (j < size && text[j] == '0')
            ++j;

        size_t digits = 0;

        for (; j < size && juce::CharacterFunctions::isDigit (text[j]); ++j)
            ++digits;

        if (digits > 8)
            return true;
    }

    return false;
}

/** The document JUCE's SVG parser may read: the shared checks, then what it mishandles taken out. */
std::unique_ptr<juce::XmlElement> safeSvgDocument (const void* data, size_t size, juce::String& problem)
{
    auto* bytes = static_cast<const char*> (data);

    // A byte-order mark, as some editors write it, is no part of the text.
    if (bytes != nullptr && size >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0)
    {
        bytes += 3;
        size -= 3;
    }

    const auto text = TextFromUTF8 (bytes, size);

    if (! text)
    {
        problem = "the drawing is not UTF-8 text";
        return {};
    }

    if (svgHasOverlongExponent (bytes, size))
    {
        problem = "the drawing holds a number whose exponent is out of range";
        return {};
    }

    auto svg = ParseOutsideXml (*text, svg::maxDepth, problem);

    if (svg == nullptr)
        return {};

    if (! svg->hasTagNameIgnoringNamespace ("svg"))
    {
        problem = "the document is not a drawing";
        return {};
    }

    makeSvgSafe (*svg, false);
    removeUsesOfUses (*svg);

    SvgStyleSheet sheet;
    sheet.addSheetsIn (*svg);

    SvgCost lookups (sheet);

    if (! lookups.add (*svg, 0, 0))
    {
        problem = "the drawing's references and styles would take too long to read";
        return {};
    }

    switch (SvgDrawingCost (*svg, sheet.text, lookups.steps()).measure())
    {
        case SvgDrawingCost::Verdict::fits:
            break;

        case SvgDrawingCost::Verdict::tooLong:
            problem = "the drawing's shapes, their copies and gradients would take too long to build";
            return {};

        case SvgDrawingCost::Verdict::outOfRange:
            problem = "the drawing's coordinates lie out of range";
            return {};
    }

    return svg;
}

//==============================================================================
const juce::String svgDashProperty ("stroke-dasharray");

/** The smallest step JUCE's dasher can take for the dash lists in a text (a style list, a style
    sheet, an attribute's value): each number, and 0.001 where JUCE puts that for one of 0 or less
    (or one it cannot read). Units only make a step longer. Nothing when the text names no step. */
std::optional<double> smallestSvgDashIn (const juce::String& list)
{
    std::optional<double> smallest;
    auto p = list.getCharPointer();

    while (! p.isEmpty())
    {
        if (! (p.isDigit() || *p == '-' || *p == '+' || *p == '.'))
        {
            ++p;
            continue;
        }

        const auto start = p;

        while (p.isDigit() || *p == '-' || *p == '+' || *p == '.' || *p == 'e' || *p == 'E')
            ++p;

        const auto value = juce::String (start, p).getDoubleValue();
        const auto step = std::isfinite (value) && value > 0.001 ? value : 0.001;
        smallest = juce::jmin (smallest.value_or (step), step);
    }

    return smallest;
}

/** The dash lists of a document: the property's attributes, and the property in style lists and
    style sheets. With `remove`, each is made one JUCE does not find (the strokes are then solid). */
std::optional<double> smallestSvgDash (juce::XmlElement& e, bool remove)
{
    std::optional<double> smallest;
    auto take = [&smallest] (std::optional<double> step)
    {
        if (step)
            smallest = juce::jmin (smallest.value_or (*step), *step);
    };

    auto inText = [&take, remove] (juce::String& text)
    {
        for (int at = text.indexOf (svgDashProperty); at >= 0; at = text.indexOf (at + 1, svgDashProperty))
        {
            const auto rest = text.substring (at + svgDashProperty.length());
            take (smallestSvgDashIn (rest.upToFirstOccurrenceOf (";", false, false).upToFirstOccurrenceOf ("}", false, false)));
        }

        if (remove)
            text = text.replace (svgDashProperty, "stroke-dasharray-ignored");
    };

    if (e.isTextElement())
    {
        auto text = e.getText();
        inText (text);

        if (remove)
            e.setText (text);

        return smallest;
    }

    if (e.hasAttribute (svgDashProperty))
    {
        const auto value = e.getStringAttribute (svgDashProperty);

        if (! (value.trim().equalsIgnoreCase ("none") || value.trim().equalsIgnoreCase ("null")))
            take (smallestSvgDashIn (value));

        if (remove)
            e.removeAttribute (svgDashProperty);
    }

    if (e.hasAttribute ("style"))
    {
        auto style = e.getStringAttribute ("style");
        inText (style);

        if (remove)
            e.setAttribute ("style", style);
    }

    for (auto* child : e.getChildIterator())
        take (smallestSvgDash (*child, remove));

    return smallest;
}

/** The length of every path in a drawing, at most: a curve is no longer than its control points'
    line. */
double svgPathsLength (const juce::Drawable& drawing)
{
    double length = 0.0;

    if (auto* shape = dynamic_cast<const juce::DrawablePath*> (&drawing))
    {
        juce::Path::Iterator it (shape->getPath());
        juce::Point<double> at, start;

        auto to = [&] (float x, float y)
        {
            const juce::Point<double> next (x, y);
            length += at.getDistanceFrom (next);
            at = next;
        };

        while (it.next())
        {
            switch (it.elementType)
            {
                case juce::Path::Iterator::startNewSubPath: at = start = { it.x1, it.y1 }; break;
                case juce::Path::Iterator::lineTo:          to (it.x1, it.y1); break;
                case juce::Path::Iterator::quadraticTo:     to (it.x1, it.y1); to (it.x2, it.y2); break;
                case juce::Path::Iterator::cubicTo:         to (it.x1, it.y1); to (it.x2, it.y2); to (it.x3, it.y3); break;
                case juce::Path::Iterator::closePath:       to ((float) start.x, (float) start.y); break;
            }
        }
    }

    for (auto* child : drawing.getChildren())
        if (auto* childDrawing = dynamic_cast<const juce::Drawable*> (child))
            length += svgPathsLength (*childDrawing);

    return length;
}
} // namespace

std::unique_ptr<juce::Drawable> DrawingFromOutsideSvg (const void* data, size_t size, juce::String& problem)
{
    auto svg = safeSvgDocument (data, size, problem);

    if (svg == nullptr)
        return {};

    // JUCE's dasher makes one piece per dash, however many the lengths make, and with float
    // positions it never ends once a step is lost against the length. The drawing is measured
    // without its dashes first; dashes that would make too many pieces are left out, with a log
    // line, and the strokes drawn solid.
    juce::XmlElement plain (*svg);
    const auto step = smallestSvgDash (plain, true);
    auto drawing = juce::Drawable::createFromSVG (plain);

    if (! step || drawing == nullptr)
        return drawing;

    const auto length = svgPathsLength (*drawing);

    if (! (length / *step <= (double) svg::maxDashes))
    {
        juce::Logger::writeToLog ("Drawing: dashes left out: paths of " + juce::String (length) + " units in steps of "
                                  + juce::String (*step));
        return drawing;
    }

    return juce::Drawable::createFromSVG (*svg);
}

} // namespace olvane::services
