#include "services/OutsideSvg.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "services/OutsideText.h"
#include "services/PictureCheck.h"

#include <cmath>
#include <cstring>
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
    scaled to a size within that bound. */
bool svgImageIsSafe (const juce::XmlElement& image)
{
    const auto link = image.getStringAttribute ("xlink:href");
    const auto comma = link.indexOfChar (',');

    if (! link.startsWith ("data:") || comma < 0)
        return false;

    const auto format = link.substring (5, comma).trim();
    const auto semicolon = format.indexOfChar (';');
    const auto type = format.substring (0, juce::jmax (0, semicolon)).trim();

    if (semicolon < 0 || ! format.substring (semicolon + 1).trim().equalsIgnoreCase ("base64")
        || ! (type.equalsIgnoreCase ("image/png") || type.equalsIgnoreCase ("image/jpeg")))
        return false;

    juce::MemoryOutputStream bytes;

    if (! juce::Base64::convertFromBase64 (bytes, link.substring (comma + 1).removeCharacters ("\t\n\r ")))
        return false;

    const auto& bound = PictureBound::artwork;

    if (! PictureCheck::check (bytes.getData(), bytes.getDataSize(), bound).isOk())
        return false;

    // JUCE scales the decoded picture to the size the element names, as an int of each side.
    for (const auto* side : { "width", "height" })
    {
        if (! image.hasAttribute (side))
            continue;

        const auto value = image.getStringAttribute (side).getDoubleValue();

        if (! (value >= 1.0 && value <= (double) juce::jmin (bound.maxWidth, bound.maxHeight)))
            return false;
    }

    return true;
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

        if ((inClipPath && readAgainInClip) || (tag == "image" && ! svgImageIsSafe (*child)))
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

            const auto text = child->getAllSubText();
            chars += text.length() + 1;
            urls += svgUrlsIn (text);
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

    if (! SvgCost (sheet).add (*svg, 0, 0))
    {
        problem = "the drawing's references and styles would take too long to read";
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
