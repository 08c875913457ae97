#include "services/OutsideSvg.h"

#include "services/OutsideText.h"
#include "services/PictureCheck.h"

#include <cstring>
#include <map>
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

/** Takes out the images JUCE would mishandle, and what JUCE would read again whenever a clip path is
    applied: containers (whose own clip paths it reads, so a clip path could hold itself) and style
    sheets and definitions (whose styles it would add once more each time). */
void removeUnsafeSvgElements (juce::XmlElement& parent, bool inClipPath)
{
    std::vector<juce::XmlElement*> unsafe;

    for (auto* child : parent.getChildIterator())
    {
        if (child->isTextElement())
            continue;

        const auto tag = child->getTagNameWithoutNamespace();
        const bool readAgainInClip = tag == "g" || tag == "svg" || tag == "a" || tag == "switch" || tag == "style" || tag == "defs";

        if ((inClipPath && readAgainInClip) || (tag == "image" && ! svgImageIsSafe (*child)))
            unsafe.push_back (child);
        else
            removeUnsafeSvgElements (*child, inClipPath || child->hasTagNameIgnoringNamespace ("clipPath"));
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

/** What JUCE's lookups cost: every reference (a "url(" in an attribute, a link) walks the whole
    document, and every style lookup walks the element's ancestors, reading each one's attributes,
    its style list, and the whole style sheet for an ancestor styled by class alone. */
class SvgCost
{
public:
    explicit SvgCost (juce::int64 styleSheetChars) : sheet (styleSheetChars) {}

    /** False once the cost passes svg::maxWork. */
    bool add (const juce::XmlElement& e, juce::int64 ancestorsCost)
    {
        const auto style = e.getStringAttribute ("style").length();
        const auto own = (juce::int64) e.getNumAttributes() + style + (style == 0 && e.hasAttribute ("class") ? sheet : 0);

        ++elements;
        lookups += ancestorsCost + own;
        references += svgTagIs (e, "use") ? 3 : 0;

        for (int i = 0; i < e.getNumAttributes(); ++i)
        {
            const auto& value = e.getAttributeValue (i);
            references += value.startsWithChar ('#') ? 1 : 0;

            for (int at = value.indexOf ("url("); at >= 0; at = value.indexOf (at + 4, "url("))
                ++references;
        }

        if (! withinBound())
            return false;

        for (auto* child : e.getChildIterator())
            if (! child->isTextElement() && ! add (*child, ancestorsCost + own))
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
    juce::int64 sheet;
    juce::int64 elements = 0, references = 0, lookups = 0;
};

/** The characters of every style sheet ("style" elements), which JUCE reads into one text. */
juce::int64 svgStyleSheetChars (const juce::XmlElement& e)
{
    juce::int64 chars = 0;

    for (auto* child : e.getChildIterator())
        if (! child->isTextElement())
            chars += svgTagIs (*child, "style") ? child->getAllSubText().length() + 1 : svgStyleSheetChars (*child);

    return chars;
}
} // namespace

std::unique_ptr<juce::XmlElement> ParseOutsideSvg (const void* data, size_t size, juce::String& problem)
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

    removeUnsafeSvgElements (*svg, false);
    removeUsesOfUses (*svg);

    if (! SvgCost (svgStyleSheetChars (*svg)).add (*svg, 0))
    {
        problem = "the drawing's references and styles would take too long to read";
        return {};
    }

    return svg;
}

} // namespace olvane::services
