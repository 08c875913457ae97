// An outside drawing read into the program's model: the allow-list of elements and attributes,
// styles (attributes, style lists, a style sheet's classes) resolved as JUCE's SVG parser finds
// them into attributes the program writes, every number re-written, every "use" replaced by a copy
// of the shape, text, picture or use it names. No chain of references in the text deepens the
// reader's stack: a gradient or clip path named is given its written id at once and read from a
// queue afterwards, and a chain of uses is followed no deeper than svgMaxUseChain.
#include "services/svg/SvgModel.h"
#include "services/svg/SvgStyle.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace olvane::services::svg
{
namespace
{
/** The items a drawing may come to, copies of used elements counted: far more than a drawing of
    maxWork steps can hold (each item costs JUCE a few hundred), so that copying stops well before
    memory runs short. */
constexpr size_t svgMaxItems = 1 << 18;

/** The uses a use may reach through uses before a shape, text or picture: far more than drawing
    tools nest, and each one a group in the written drawing. A longer chain, or a circle of uses,
    leaves the use out. */
constexpr int svgMaxUseChain = 16;

/** The references of an element's properties the reader follows. JUCE follows neither a stop's
    references (its colour is a colour or black) nor those of what a clip path holds (it clips
    with their outlines alone), so those are written as JUCE reads them and never read. */
enum class SvgReferences { all, paintsOnly, none };

/** The style properties JUCE's parser reads, the ones the program writes again. */
const char* const svgProperties[] = { "fill", "fill-opacity", "fill-rule", "stroke", "stroke-opacity", "stroke-width",
                                      "stroke-linejoin", "stroke-linecap", "stroke-dasharray", "opacity", "clip-path",
                                      "display", "font-family", "font-size", "font-style", "font-weight", "text-anchor",
                                      "stop-color", "stop-opacity" };

bool svgReaderTagIs (const juce::XmlElement& e, const char* tag)   { return e.getTagNameWithoutNamespace() == tag; }

bool svgIsShapeTag (const juce::String& tag)
{
    return tag == "path" || tag == "rect" || tag == "circle" || tag == "ellipse" || tag == "line" || tag == "polygon" || tag == "polyline";
}

/** The sizes lengths in percent are taken of, and the map of an "svg" element, as JUCE keeps them. */
struct SvgViewState
{
    double width = 512.0, height = 512.0, viewBoxW = 0.0, viewBoxH = 0.0;
};

//==============================================================================
class SvgReader
{
public:
    SvgReader (const juce::XmlElement& document, Model& m)
        : top (document), model (m), sheet (std::set<juce::String> (std::begin (svgProperties), std::end (svgProperties)))
    {
        sheet.addSheetsIn (top);
        index (top);
    }

    bool read()
    {
        // Links are bounded as they were when JUCE followed them, walking the document for each: a
        // drawing of thousands of links to its end is refused, as before.
        model.linkSteps = 4.0 * elements * links;

        if (! (model.linkSteps <= (double) maxWork))
            return false;

        model.root = svgItem (top, {}, true);
        carryOpacity (model.root, 1.0, nullptr);

        // The gradients and clip paths named, each read once; reading one may name more, which
        // join the end of the queue.
        for (size_t next = 0; next < pending.size() && items <= svgMaxItems; ++next)
        {
            const auto* e = pending[next];
            defs.push_back (svgReaderTagIs (*e, "clipPath") ? clipPathItem (*e) : gradientItem (*e));
        }

        hideWhatClipsAway();

        if (! defs.empty())
        {
            Item d;
            d.tag = "defs";
            d.children = std::move (defs);
            model.root.children.insert (model.root.children.begin(), std::move (d));
        }

        return items <= svgMaxItems;
    }

private:
    /** The element each id names, as JUCE finds it: the first below the root that is not "defs". */
    void index (const juce::XmlElement& e)
    {
        for (auto* child : e.getChildIterator())
        {
            if (child->isTextElement())
                continue;

            if (child->hasAttribute ("id") && ! child->hasTagName ("defs"))
                byId.emplace (child->getStringAttribute ("id"), child);

            ++elements;

            if (child->getStringAttribute ("xlink:href").startsWithChar ('#'))
                links += svgReaderTagIs (*child, "use") ? 3.0 : 1.0;

            index (*child);
        }
    }

    const juce::XmlElement* find (const juce::String& id) const
    {
        const auto found = byId.find (id);
        return found != byId.end() ? found->second : nullptr;
    }

    /** A property as JUCE finds it on the element itself: its attribute, else its style list, else
        (with no style list) its class. */
    juce::String own (const juce::XmlElement& e, const juce::String& name) const
    {
        if (e.hasAttribute (name))
            return e.getStringAttribute (name).trim();

        const auto style = e.getStringAttribute ("style");

        if (style.isNotEmpty())
        {
            const auto list = StyleSheet::StyleList (style);
            const auto found = list.find (name);
            return found != list.end() ? found->second : juce::String();
        }

        return e.hasAttribute ("class") && ! sheet.isEmpty() ? sheet.valueFor (e.getStringAttribute ("class"), name) : juce::String();
    }

    void leaveOut (const juce::String& what)
    {
        if (! model.leftOut.contains (what))
            model.leftOut.add (what);
    }

    /** The properties an element sets itself, written again, following the references `follow` allows. */
    void properties (const juce::XmlElement& e, Item& item, const SvgViewState& view, SvgReferences follow)
    {
        // The element's attributes and style list read once, then looked up per property.
        std::map<juce::String, juce::String> attributes, styleList;

        for (int i = 0; i < e.getNumAttributes(); ++i)
            attributes.emplace (e.getAttributeName (i), e.getAttributeValue (i));

        const auto style = attributes.find ("style");
        const bool hasStyle = style != attributes.end() && style->second.isNotEmpty();
        const auto classAttribute = attributes.find ("class");
        const auto classes = classAttribute != attributes.end() && ! hasStyle && ! sheet.isEmpty() ? StyleSheet::ClassesOf (classAttribute->second)
                                                                                                 : juce::StringArray();

        if (hasStyle)
            styleList = StyleSheet::StyleList (style->second);

        for (auto* name : svgProperties)
        {
            const juce::String n (name);
            juce::String value;

            if (auto a = attributes.find (n); a != attributes.end())
                value = a->second.trim();
            else if (hasStyle)
                value = styleList.count (n) > 0 ? styleList[n] : juce::String();
            else if (! classes.isEmpty())
                value = sheet.valueFor (classes, n);

            if (value.isEmpty())
                continue;


            if (n == "fill" || n == "stroke" || n == "stop-color")
            {
                auto paint = Paint (value, [this, &item, &n, follow] (const juce::String& id) -> juce::String
                {
                    // A stop's colour is no paint: JUCE, as the standard, takes a reference there for black.
                    const auto written = follow == SvgReferences::none || n == "stop-color" ? juce::String() : gradient (id);

                    if (written.isNotEmpty())
                        (n == "stroke" ? item.strokeId : item.fillId) = written;

                    return written.isNotEmpty() ? "url(#" + written + ")" : juce::String ("unknown");
                });
                item.set (n, paint);
            }
            else if (n.endsWith ("opacity"))
            {
                item.set (n, Plain (juce::jlimit (0.0, 1.0, FirstNumber (value, 1.0))));
            }
            else if (n == "fill-rule")
            {
                item.set (n, Keyword (value, { "evenodd", "nonzero" }, "nonzero"));
            }
            else if (n == "stroke-width")
            {
                item.strokeWidth = std::abs (Length (value, view.viewBoxW));
                item.set (n, Plain (item.strokeWidth));
            }
            else if (n == "stroke-linejoin")
            {
                item.set (n, Keyword (value, { "round", "bevel", "miter" }, "miter"));
            }
            else if (n == "stroke-linecap")
            {
                item.set (n, Keyword (value, { "round", "square", "butt" }, "butt"));
            }
            else if (n == "stroke-dasharray")
            {
                // Written by the cost pass, which knows the shapes the dashes cut.
                const auto none = value.equalsIgnoreCase ("none") || value.equalsIgnoreCase ("null");
                item.dashes = none ? std::vector<double>() : LengthList (value, view.viewBoxW);
                item.set (n, "none");
            }
            else if (n == "clip-path")
            {
                const auto id = value.fromFirstOccurrenceOf ("#", false, false).upToLastOccurrenceOf (")", false, false).trim();
                item.clipId = value.startsWithIgnoreCase ("url") && follow == SvgReferences::all ? clipPath (id) : juce::String();
                item.set (n, item.clipId.isNotEmpty() ? "url(#" + item.clipId + ")" : juce::String ("none"));
            }
            else if (n == "display")
            {
                item.set (n, value.equalsIgnoreCase ("none") ? "none" : "inline");
            }
            else if (n == "font-family")
            {
                item.set (n, value.unquoted().retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -_").substring (0, 64));
            }
            else if (n == "font-size")
            {
                item.fontSize = juce::jlimit (0.0, 10000.0, std::abs (Length (value, 1.0)));
                item.set (n, Plain (item.fontSize));
            }
            else if (n == "font-style")
            {
                item.set (n, value.containsIgnoreCase ("italic") ? "italic" : "normal");
            }
            else if (n == "font-weight")
            {
                item.set (n, value.containsIgnoreCase ("bold") ? "bold" : "normal");
            }
            else if (n == "text-anchor")
            {
                item.set (n, Keyword (value, { "start", "middle", "end" }, "start"));
            }
        }
    }

    /** The written id of a gradient or clip path, given when it is first named; the element joins
        the queue of those read after the drawing. */
    juce::String writtenId (const juce::XmlElement& e)
    {
        if (auto known = writtenIds.find (&e); known != writtenIds.end())
            return known->second;

        const auto name = "o" + juce::String ((int) writtenIds.size() + 1);
        writtenIds[&e] = name;
        pending.push_back (&e);
        return name;
    }

    /** The written id of a gradient an id names; empty when it names none. */
    juce::String gradient (const juce::String& id)
    {
        auto* g = find (id);

        if (g == nullptr || ! (svgReaderTagIs (*g, "linearGradient") || svgReaderTagIs (*g, "radialGradient")))
            return {};

        return writtenId (*g);
    }

    /** A gradient as written, with its stops. */
    Item gradientItem (const juce::XmlElement& gradientElement)
    {
        auto* g = &gradientElement;
        Item item;
        item.tag = g->getTagNameWithoutNamespace();
        item.set ("id", writtenIds[g]);

        if (g->getStringAttribute ("gradientUnits").trim().equalsIgnoreCase ("userSpaceOnUse"))
            item.set ("gradientUnits", "userSpaceOnUse");

        for (auto* coordinate : { "x1", "y1", "x2", "y2", "cx", "cy", "r", "fx", "fy" })
        {
            if (! g->hasAttribute (coordinate))
                continue;

            const auto value = g->getStringAttribute (coordinate).trim();
            const bool percent = value.endsWithChar ('%');
            item.set (coordinate, Plain (juce::jlimit (-maxCoordinate, maxCoordinate, percent ? FirstNumber (value) : Length (value, 0.0)))
                                      + (percent ? "%" : ""));
        }

        if (g->hasAttribute ("gradientTransform"))
            item.set ("gradientTransform", PlainTransform (TransformOf (g->getStringAttribute ("gradientTransform"))));

        // JUCE reads the stops of the gradient a gradient links to, then its own: both are written.
        const auto link = g->getStringAttribute ("xlink:href");
        auto* linked = link.startsWithChar ('#') ? find (link.substring (1)) : nullptr;

        for (auto* source : { linked, g })
        {
            if (source == nullptr)
                continue;

            for (auto* s : source->getChildWithTagNameIterator ("stop"))
            {
                Item stop;
                stop.tag = "stop";
                const auto offset = s->getStringAttribute ("offset");
                stop.set ("offset", Plain (juce::jlimit (0.0, 1.0, FirstNumber (offset) * (offset.containsChar ('%') ? 0.01 : 1.0))));
                properties (*s, stop, {}, SvgReferences::none);
                item.children.push_back (std::move (stop));
                ++item.stops;
                ++items;
            }
        }

        return item;
    }

    /** The written id of a clip path an id names; empty when it names none. */
    juce::String clipPath (const juce::String& id)
    {
        auto* c = find (id);

        if (c == nullptr || ! svgReaderTagIs (*c, "clipPath"))
            return {};

        return writtenId (*c);
    }

    /** A clip path as written: shapes and letters only, as JUCE reads it again for every element
        it clips; the shapes of groups within it moved by the groups' transforms. */
    Item clipPathItem (const juce::XmlElement& c)
    {
        Item item;
        item.tag = "clipPath";
        item.set ("id", writtenIds[&c]);
        readingClipPath = true;
        clipContent (c, {}, item);
        readingClipPath = false;
        return item;
    }

    /** What a clip path that comes to no outline clips draws nothing: JUCE would ignore the clip
        path and draw it whole. Each such element is hidden. */
    void hideWhatClipsAway()
    {
        std::set<juce::String> clipsAway;

        for (auto& d : defs)
            if (d.tag == "clipPath" && std::none_of (d.children.begin(), d.children.end(), [] (const Item& i)
                                                     { return i.tag == "text" || (i.isShape && ! i.shape->isEmpty()); }))
                clipsAway.insert (*d.find ("id"));

        if (clipsAway.empty())
            return;

        for (std::vector<Item*> toVisit { &model.root }; ! toVisit.empty();)
        {
            auto* item = toVisit.back();
            toVisit.pop_back();

            if (item->clipId.isNotEmpty() && clipsAway.count (item->clipId) > 0)
            {
                for (auto& [name, value] : item->attributes)
                    if (name == "display")
                        value = "none";

                if (item->find ("display") == nullptr)
                    item->set ("display", "none");

                continue;
            }

            for (auto& child : item->children)
                toVisit.push_back (&child);
        }
    }

    /** Opacity composed through groups as the standard composes it. JUCE takes an element's opacity
        from the nearest element that sets one: each element that sets one is given the product of
        its own and its ancestors', which those that set none then find. JUCE draws letters at their
        fill's opacity alone: a text's opacity is carried into its and its tspans' fill opacity.
        `fill` is the nearest fill opacity set above. Nested no deeper than the model. */
    static void carryOpacity (Item& item, double above, const juce::String* fill)
    {
        auto opacity = above;

        for (auto& [name, value] : item.attributes)
            if (name == "opacity")
            {
                opacity = above * FirstNumber (value, 1.0);
                value = Plain (opacity);
            }

        if (item.tag == "text" && opacity < 1.0)
        {
            const auto* own = item.find ("fill-opacity");
            const auto base = own != nullptr ? FirstNumber (*own, 1.0) : fill != nullptr ? FirstNumber (*fill, 1.0) : 1.0;
            fadeLetters (item, opacity);

            if (own == nullptr)
                item.set ("fill-opacity", Plain (base * opacity));

            return;
        }

        for (auto& [name, value] : item.attributes)
            if (name == "fill-opacity")
                fill = &value;

        for (auto& child : item.children)
            carryOpacity (child, opacity, fill);
    }

    /** The fill opacities a text and its tspans set, multiplied by `opacity`. */
    static void fadeLetters (Item& item, double opacity)
    {
        for (auto& [name, value] : item.attributes)
            if (name == "fill-opacity")
                value = Plain (FirstNumber (value, 1.0) * opacity);

        for (auto& child : item.children)
            if (child.tag == "tspan")
                fadeLetters (child, opacity);
    }

    /** What an element of a clip path holds, into the clip path, each moved by `place` (the
        transforms of the groups it lies in). Nested no deeper than the document. */
    void clipContent (const juce::XmlElement& parent, const Transform& place, Item& clip)
    {
        SvgViewState view { 512.0, 512.0, model.drawingSize, model.drawingSize };

        for (auto* child : parent.getChildIterator())
        {
            if (child->isTextElement() || items > svgMaxItems)
                continue;

            const auto tag = child->getTagNameWithoutNamespace();
            std::optional<Item> content;

            if (svgIsShapeTag (tag) || tag == "text")
                content = svgItem (*child, view, false);
            else if (tag == "use")
                content = use (*child, view, true);
            else if (tag == "g" || tag == "a")
            {
                if (! own (*child, "display").equalsIgnoreCase ("none"))
                    clipContent (*child, TransformOf (child->getStringAttribute ("transform")).followedBy (place), clip);
            }
            else if (! (tag == "title" || tag == "desc" || tag == "metadata" || child->getTagName().containsChar (':')))
                leaveOut ("in a clip path: " + tag);

            if (! content)
                continue;

            if (! place.isIdentity())
            {
                content->transform = content->transform.followedBy (place);
                setTransform (*content);
            }

            clip.children.push_back (std::move (*content));
        }
    }

    /** A "use" as a copy of the shape, text, picture or use it names: within a group of its place
        and properties, or (in a clip path, which holds no groups) the element itself moved there.
        `depth` counts the uses that led here; a chain longer than svgMaxUseChain, as a circle is,
        leaves the first use out. */
    std::optional<Item> use (const juce::XmlElement& e, const SvgViewState& view, bool inClipPath, int depth = 1)
    {
        auto link = e.getStringAttribute ("xlink:href", e.getStringAttribute ("href"));
        auto* target = link.startsWithChar ('#') ? find (link.substring (1)) : nullptr;

        if (target == nullptr)
            return std::nullopt;

        const auto tag = target->getTagNameWithoutNamespace();

        if (! (svgIsShapeTag (tag) || tag == "text" || tag == "image" || tag == "use"))
        {
            leaveOut ("use of " + tag);
            return std::nullopt;
        }

        std::optional<Item> copy;

        if (tag == "use")
        {
            if (depth >= svgMaxUseChain)
            {
                leaveOut ("uses of uses more than " + juce::String (svgMaxUseChain) + " deep, or in a circle");
                return std::nullopt;
            }

            copy = use (*target, view, inClipPath, depth + 1);

            if (! copy)
                return std::nullopt;
        }
        else
        {
            // Read once however often it is used: a copy shares its outline, and counts its
            // items (a text's every tspan and piece of letters) against the bound before it is made.
            auto known = used.find ({ target, readingClipPath });

            if (known == used.end())
            {
                const auto before = items;
                auto read = svgItem (*target, view, false);
                known = used.emplace (std::pair { target, readingClipPath }, std::pair { std::move (read), items - before }).first;
            }
            else
            {
                items += known->second.second;
            }

            if (items > svgMaxItems)
                return std::nullopt;

            copy = known->second.first;
        }

        const Transform place { 1, 0, Length (e.getStringAttribute ("x"), view.viewBoxW), 0, 1, Length (e.getStringAttribute ("y"), view.viewBoxH) };
        const auto toUse = place.followedBy (TransformOf (e.getStringAttribute ("transform")));

        if (inClipPath)
        {
            copy->transform = copy->transform.followedBy (toUse);
            setTransform (*copy);
            return copy;
        }

        Item group;
        group.tag = "g";
        group.transform = toUse;
        setTransform (group);
        properties (e, group, view, SvgReferences::all);
        if (group.clipId.isNotEmpty() && copy->find ("clip-path") == nullptr)
            copy->set ("clip-path", "none");

        group.children.push_back (std::move (*copy));
        ++items;
        return group;
    }

    static void setTransform (Item& item)
    {
        for (auto i = item.attributes.begin(); i != item.attributes.end(); ++i)
            if (i->first == "transform")
            {
                item.attributes.erase (i);
                break;
            }

        if (! item.transform.isIdentity())
            item.set ("transform", PlainTransform (item.transform));
    }

    void shape (const juce::XmlElement& e, Item& item, const SvgViewState& view)
    {
        auto path = std::make_shared<juce::Path>();
        const double w = view.viewBoxW, h = view.viewBoxH;
        auto length = [&e] (const char* name, double whole) { return Length (e.getStringAttribute (name), whole); };
        auto plainLength = [&] (const char* name, double whole) { item.set (name, Plain (length (name, whole))); };
        const auto tag = item.tag;

        if (tag == "path")
        {
            const auto d = PlainPathData (e.getStringAttribute ("d"));
            item.set ("d", d);
            *path = juce::Drawable::parseSVGPath (d);

            if (own (e, "fill-rule").equalsIgnoreCase ("evenodd"))
                path->setUsingNonZeroWinding (false);
        }
        else if (tag == "rect")
        {
            for (auto [name, whole] : { std::pair { "x", w }, { "y", h }, { "width", w }, { "height", h } })
                plainLength (name, whole);

            const bool hasRx = e.hasAttribute ("rx"), hasRy = e.hasAttribute ("ry");
            auto rx = length ("rx", w), ry = length ("ry", h);
            rx = hasRx ? rx : ry;
            ry = hasRy ? ry : rx;

            if (hasRx || hasRy)
            {
                item.set ("rx", Plain (rx));
                item.set ("ry", Plain (ry));
                path->addRoundedRectangle ((float) length ("x", w), (float) length ("y", h), (float) length ("width", w), (float) length ("height", h),
                                           (float) rx, (float) ry);
            }
            else
            {
                path->addRectangle ((float) length ("x", w), (float) length ("y", h), (float) length ("width", w), (float) length ("height", h));
            }
        }
        else if (tag == "circle" || tag == "ellipse")
        {
            plainLength ("cx", w);
            plainLength ("cy", h);
            const auto rx = tag == "circle" ? length ("r", w) : length ("rx", w);
            const auto ry = tag == "circle" ? rx : length ("ry", h);

            if (tag == "circle")
                item.set ("r", Plain (rx));
            else
                item.set ("rx", Plain (rx)), item.set ("ry", Plain (ry));

            path->addEllipse ((float) (length ("cx", w) - rx), (float) (length ("cy", h) - ry), (float) (rx * 2.0), (float) (ry * 2.0));
        }
        else if (tag == "line")
        {
            for (auto [name, whole] : { std::pair { "x1", w }, { "y1", h }, { "x2", w }, { "y2", h } })
                plainLength (name, whole);

            path->startNewSubPath ((float) length ("x1", w), (float) length ("y1", h));
            path->lineTo ((float) length ("x2", w), (float) length ("y2", h));
        }
        else
        {
            auto numbers = NumbersIn (e.getStringAttribute ("points"));
            numbers.resize (numbers.size() & ~(size_t) 1);
            item.set ("points", PlainList (numbers));

            for (size_t i = 0; i < numbers.size(); i += 2)
            {
                const juce::Point<float> p ((float) numbers[i], (float) numbers[i + 1]);

                if (i == 0)
                    path->startNewSubPath (p);
                else
                    path->lineTo (p);
            }

            const bool closes = numbers.size() >= 2 && numbers[0] == numbers[numbers.size() - 2] && numbers[1] == numbers.back();

            if (! numbers.empty() && (tag == "polygon" || closes))
                path->closeSubPath();
        }

        item.shape = path;
        item.isShape = true;
    }

    void text (const juce::XmlElement& e, Item& item, const SvgViewState& view)
    {
        for (auto* name : { "x", "y", "dx", "dy" })
            if (e.hasAttribute (name))
                item.set (name, PlainList (LengthList (e.getStringAttribute (name), view.viewBoxW)));

        for (auto* child : e.getChildIterator())
        {
            if (child->isTextElement())
            {
                Item letters;
                letters.letters = child->getText();
                item.children.push_back (std::move (letters));
                ++items;
            }
            else if (svgReaderTagIs (*child, "tspan"))
            {
                item.children.push_back (svgItem (*child, view, false));
            }
        }
    }

    SvgViewState svgView (const juce::XmlElement& e, const SvgViewState& outer, Item& item)
    {
        SvgViewState in = outer;
        in.width = Length (e.getStringAttribute ("width", juce::String (outer.width)), outer.viewBoxW);
        in.height = Length (e.getStringAttribute ("height", juce::String (outer.height)), outer.viewBoxH);
        in.width = in.width > 0.0 ? juce::jmin (in.width, maxCoordinate) : 100.0;
        in.height = in.height > 0.0 ? juce::jmin (in.height, maxCoordinate) : 100.0;
        item.set ("width", Plain (in.width));
        item.set ("height", Plain (in.height));

        Transform fit;
        const auto box = NumbersIn (e.getStringAttribute ("viewBox"), 4);

        if (! e.hasAttribute ("viewBox"))
        {
            in.viewBoxW = outer.viewBoxW == 0.0 ? in.width : in.viewBoxW;
            in.viewBoxH = outer.viewBoxH == 0.0 ? in.height : in.viewBoxH;
        }
        else if (box.size() == 4 && box[2] > 0.0 && box[3] > 0.0)
        {
            in.viewBoxW = box[2];
            in.viewBoxH = box[3];
            item.set ("viewBox", PlainList (box));

            const auto align = e.getStringAttribute ("preserveAspectRatio").trim();

            if (align.isNotEmpty())
            {
                const auto none = align.equalsIgnoreCase ("none");
                const auto slice = align.containsIgnoreCase ("slice");
                const juce::String x = none || align.containsIgnoreCase ("xMin") ? "xMin" : align.containsIgnoreCase ("xMax") ? "xMax" : "xMid";
                const juce::String y = none || align.containsIgnoreCase ("YMin") ? "YMin" : align.containsIgnoreCase ("YMax") ? "YMax" : "YMid";
                item.set ("preserveAspectRatio", none ? juce::String ("none") : x + y + (slice ? " slice" : " meet"));

                // The view box placed in the element's size, as JUCE's placement does it.
                auto sx = in.width / box[2], sy = in.height / box[3];

                if (! none)
                    sx = sy = slice ? juce::jmax (sx, sy) : juce::jmin (sx, sy);

                auto share = [] (const juce::String& at) { return at.endsWith ("Min") ? 0.0 : at.endsWith ("Max") ? 1.0 : 0.5; };
                fit = { sx, 0, -box[0] * sx + share (x) * (in.width - box[2] * sx), 0, sy, -box[1] * sy + share (y) * (in.height - box[3] * sy) };
            }
        }

        item.transform = fit.followedBy (item.transform);
        return in;
    }

    /** An element of the allow-list read with its properties and content. */
    Item svgItem (const juce::XmlElement& e, const SvgViewState& view, bool isRoot)
    {
        ++items;
        Item item;
        item.tag = e.getTagNameWithoutNamespace();

        if (item.tag == "a" || item.tag == "switch")
            item.tag = "g";

        // The root's transform JUCE applies too; its clip path it does not.
        if (e.hasAttribute ("transform"))
        {
            item.transform = TransformOf (e.getStringAttribute ("transform"));
            item.set ("transform", PlainTransform (item.transform));
        }

        auto inner = view;

        if (item.tag == "svg")
        {
            inner = svgView (e, view, item);

            // The drawing is drawn to fit its view box (or its size) into the place it is shown in.
            if (isRoot)
                model.drawingSize = juce::jmax (inner.viewBoxW, inner.viewBoxH);
        }

        properties (e, item, inner, readingClipPath ? SvgReferences::paintsOnly : SvgReferences::all);

        if (isRoot)
            for (auto i = item.attributes.begin(); i != item.attributes.end(); ++i)
                if (i->first == "clip-path")
                {
                    item.attributes.erase (i);
                    item.clipId = {};
                    break;
                }

        if (svgIsShapeTag (item.tag))
            shape (e, item, inner);
        else if (item.tag == "text" || item.tag == "tspan")
            text (e, item, inner);
        else if (item.tag == "image")
            if (auto picture = EmbeddedPicture (e))
            {
                for (auto* name : { "x", "y", "width", "height" })
                    if (e.hasAttribute (name))
                        item.set (name, Plain (FirstNumber (e.getStringAttribute (name))));

                // JUCE places a picture without one differently from any it names.
                const auto align = e.getStringAttribute ("preserveAspectRatio").trim();

                if (align.isNotEmpty())
                    item.set ("preserveAspectRatio", align.equalsIgnoreCase ("none") ? juce::String ("none")
                                                     : (align.containsIgnoreCase ("xMin") ? "xMin" : align.containsIgnoreCase ("xMax") ? "xMax" : "xMid")
                                                         + juce::String (align.containsIgnoreCase ("yMin") ? "YMin" : align.containsIgnoreCase ("yMax") ? "YMax" : "YMid")
                                                         + (align.containsIgnoreCase ("slice") ? " slice" : " meet"));
                item.set ("xlink:href", picture->second);
                item.pixels = picture->first;
            }

        if (item.tag != "svg" && item.tag != "g")
            return item;

        // A switch draws its first group.
        const bool isSwitch = svgReaderTagIs (e, "switch");

        for (auto* child : e.getChildIterator())
        {
            if (child->isTextElement() || items > svgMaxItems)
                continue;

            const auto tag = child->getTagNameWithoutNamespace();

            if (isSwitch && tag != "g")
                continue;

            if (svgIsShapeTag (tag) || tag == "g" || tag == "svg" || tag == "a" || tag == "switch" || tag == "text")
            {
                item.children.push_back (svgItem (*child, inner, false));
            }
            else if (tag == "image")
            {
                if (EmbeddedPicture (*child))
                    item.children.push_back (svgItem (*child, inner, false));
                else
                    leaveOut ("a picture that is not an embedded PNG or JPEG within bounds");
            }
            else if (tag == "use")
            {
                if (auto copy = use (*child, inner, false))
                    item.children.push_back (std::move (*copy));
            }
            else if (! (tag == "defs" || tag == "style" || tag == "linearGradient" || tag == "radialGradient" || tag == "clipPath"
                        || tag == "title" || tag == "desc" || tag == "metadata" || child->getTagName().containsChar (':')))
            {
                leaveOut (tag);
            }

            if (isSwitch)
                break;
        }

        // A clip path clips the element that names it, not each element within it again (JUCE
        // looks it up as it looks up a colour): each one has none of its own unless it names one.
        // Clipping a shape twice, the second time in its own turned space, is also what reaches
        // the overlapping copy in JUCE's edge tables (EdgeTable::intersectWithEdgeTableLine).
        if (item.clipId.isNotEmpty())
            for (auto& child : item.children)
                if (child.find ("clip-path") == nullptr)
                    child.set ("clip-path", "none");

        return item;
    }

    const juce::XmlElement& top;
    Model& model;
    StyleSheet sheet;
    std::map<juce::String, const juce::XmlElement*> byId;
    std::map<const juce::XmlElement*, juce::String> writtenIds;    // the ids of gradients and clip paths
    std::map<std::pair<const juce::XmlElement*, bool>, std::pair<Item, size_t>> used;   // each element a use names, as read (in a clip path or not), with its items
    std::vector<const juce::XmlElement*> pending;               // gradients and clip paths named, in the order named
    bool readingClipPath = false;
    std::vector<Item> defs;
    size_t items = 0;
    double elements = 0.0, links = 0.0;                         // of the text read
};
} // namespace

std::optional<Model> ReadDrawing (const juce::XmlElement& document, juce::String& problem)
{
    Model model;

    if (! SvgReader (document, model).read())
    {
        problem = model.linkSteps > (double) maxWork ? "the drawing's references and styles would take too long to read"
                                                     : "the drawing's shapes, their copies and gradients would take too long to build";
        return std::nullopt;
    }

    return model;
}
} // namespace olvane::services::svg
