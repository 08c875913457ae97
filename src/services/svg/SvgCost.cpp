// What JUCE's SVG parser builds from the drawing the program writes, measured in one walk over it:
// the program knows every element, number and reference JUCE will meet.
#include "services/svg/SvgModel.h"

#include <cmath>
#include <map>

namespace olvane::services::svg
{
namespace
{
/** JUCE's SVG parser, per element, looks up about this many style properties; each lookup walks the
    element's ancestors until one names the property. */
constexpr double svgCostLookupsPerElement = 16.0;

/** A reference's walk compares an id at each element, which costs about as much as this many
    characters of a lookup's reading (measured). */
constexpr double svgCostWalkStep = 4.0;

/** The steps JUCE takes, in the unit of maxWork, for each piece of a path it builds (reading its
    data, storing it, flattening, stroking and filling it), for each pair of a gradient's stops (it
    inserts each stop in order), for each letter of a text and for each pixel of an embedded picture
    it decodes again. Measured in a build with the address sanitizer and no optimisation, where a
    piece took about 10 us, a letter drawn about 120 us and a pair of stops about 30 ns; a pixel is
    taken at a PNG decoder's few tens of ns. */
constexpr double svgCostPerPiece = 640.0;
constexpr double svgCostPerStopPair = 4.0;
constexpr double svgCostPerLetter = 8192.0;
constexpr double svgCostPerPixel = 4.0;

/** JUCE flattens a path for its stroke to within this, in the drawing's units (its measuring
    tolerance over the drawables' extra accuracy): a curve of extent e becomes about sqrt (e / it)
    lines. */
constexpr double svgCostFlatness = 0.6 / 4.0;

/** The shortest dash written, as a part of the drawing's size: JUCE's dasher keeps its position in
    a float, and a step lost against it never ends the dashing. */
constexpr double svgShortestDash = 1.0 / 1024.0;

/** How many times the drawing's size letters may be: a font's letters reach past its size, and
    real drawings set a label near the size of the whole (4.4 units in a drawing 4.23 wide). */
constexpr double svgLetterMargin = 4.0;

/** What a shape costs to build: its pieces and the lines its curves flatten into at scale 1. */
struct SvgCostPieces
{
    double pieces = 0.0, curveRoots = 0.0, length = 0.0;

    explicit SvgCostPieces (const juce::Path& path)
    {
        juce::Point<double> at, start;

        for (juce::Path::Iterator it (path); it.next();)
        {
            ++pieces;
            const juce::Point<double> p1 (it.x1, it.y1), p2 (it.x2, it.y2), p3 (it.x3, it.y3);
            const auto from = at;

            switch (it.elementType)
            {
                case juce::Path::Iterator::startNewSubPath: at = start = p1; continue;
                case juce::Path::Iterator::lineTo:          length += at.getDistanceFrom (p1); at = p1; continue;
                case juce::Path::Iterator::closePath:       length += at.getDistanceFrom (start); at = start; continue;
                case juce::Path::Iterator::quadraticTo:     length += from.getDistanceFrom (p1) + p1.getDistanceFrom (p2); at = p2; break;
                case juce::Path::Iterator::cubicTo:         length += from.getDistanceFrom (p1) + p1.getDistanceFrom (p2) + p2.getDistanceFrom (p3); at = p3; break;
            }

            // The extent of the curve's points, the start and end among them.
            const auto last = it.elementType == juce::Path::Iterator::cubicTo ? p3 : p2;
            const auto extent = juce::jmax (juce::jmax (from.x, p1.x, p2.x, last.x) - juce::jmin (from.x, p1.x, p2.x, last.x),
                                            juce::jmax (from.y, p1.y, p2.y, last.y) - juce::jmin (from.y, p1.y, p2.y, last.y));
            curveRoots += std::sqrt (juce::jmax (svgCostFlatness, extent) / svgCostFlatness);
        }
    }
};

/** What an element inherits, as JUCE looks properties up through its ancestors. */
struct SvgCostState
{
    Transform transform;
    Transform inDrawing;                // within the root's view box: its own map and placement left out
    double strokeWidth = 1.0, fontSize = 15.0;
    Item* dashes = nullptr;
    const juce::String* fill = nullptr;
    const juce::String* stroke = nullptr;
    const juce::String* clip = nullptr;
    double ancestorsAttributes = 0.0;
    int references = 0;
};

class SvgCostWalk
{
public:
    explicit SvgCostWalk (Model& m) : model (m)
    {
        shortest = juce::jmax (model.drawingSize * svgShortestDash, 1.0e-3);

        for (auto& child : model.root.children)
            if (child.tag == "defs")
                for (auto& d : child.children)
                    if (auto* id = d.find ("id"))
                        defs[*id] = &d;
    }

    Verdict measure()
    {
        // The text's links are bounded where it is read (linkSteps): JUCE follows none of them in
        // the written drawing, where each use is a copy whose building is counted here.
        walk (model.root, {}, {}, true);

        if (verdict != Verdict::fits)
            return verdict;

        // What one element breaks leaves out that element; a drawing of nothing else is refused.
        if (outOfRange > 0)
        {
            if (drawn == 0)
                return Verdict::outOfRange;

            model.leftOut.add (juce::String (outOfRange) + (outOfRange == 1 ? " element" : " elements") + " out of range");
        }

        // Every reference walks the whole written document.
        steps += svgCostWalkStep * elements * references;

        if (! (steps <= (double) maxWork))
            return Verdict::tooLong;

        // Dashes that would cut the paths into too many pieces are left out, and the strokes drawn solid.
        const bool dashesFit = dashPieces <= maxDashes;

        if (! dashesFit && ! dashed.empty())
            model.leftOut.add ("dashes: paths in " + juce::String (dashPieces) + " pieces");

        for (auto* item : dashed)
            for (auto& [name, value] : item->attributes)
                if (name == "stroke-dasharray")
                    value = dashesFit ? PlainList (dashesOf (*item)) : juce::String ("none");

        // Placed last, in a drawing known to fit: a copy's stops cost what its gradient's did, and
        // each shape painted with one looks up the stops it links to.
        steps += svgCostWalkStep * elements * (double) PlaceUserSpaceGradients (model);

        if (! (steps <= (double) maxWork))
            return Verdict::tooLong;

        return verdict;
    }

private:
    /** A dash list as written: no dash shorter than the shortest; none for a single one of 0 or less,
        as JUCE draws it. */
    std::vector<double> dashesOf (const Item& item) const
    {
        if (item.dashes.size() == 1 && item.dashes[0] <= 0.0)
            return {};

        std::vector<double> written;

        for (auto d : item.dashes)
            written.push_back (juce::jlimit (shortest, maxCoordinate, d));

        return written;
    }

    void fail (Verdict v) { if (verdict == Verdict::fits) verdict = v; }

    /** An element beyond the bounds: left out, or in a clip path the element it clips. */
    void leaveOut (Item& item)
    {
        auto& out = clipOwner != nullptr ? *clipOwner : item;

        if (! out.outOfRange)
        {
            out.outOfRange = true;
            ++outOfRange;
        }
    }

    void add (double moreSteps)
    {
        steps += moreSteps;

        if (! (steps <= (double) maxWork))
            fail (Verdict::tooLong);
    }

    double stopsOf (const juce::String* paint) const
    {
        if (paint == nullptr)
            return 0.0;

        const auto found = defs.find (*paint);
        return found != defs.end() ? (double) found->second->stops : 0.0;
    }

    /** A shape: false when it is left out. */
    bool shape (Item& item, const SvgCostState& state)
    {
        const auto& t = state.transform;
        const auto scale = t.scale();
        auto known = pieces.find (item.shape.get());

        if (known == pieces.end())
            known = pieces.emplace (item.shape.get(), SvgCostPieces (*item.shape)).first;

        const auto& built = known->second;
        const auto stops = stopsOf (state.fill) + stopsOf (state.stroke);

        if (! (t.reach (item.shape->getBounds().toDouble()) <= maxCoordinate && t.strokeScale() * state.strokeWidth <= maxCoordinate))
        {
            leaveOut (item);
            return false;
        }

        add (svgCostPerPiece * (built.pieces + std::sqrt (scale) * built.curveRoots) + svgCostPerStopPair * stops * stops);

        if (state.dashes != nullptr)
        {
            const auto list = dashesOf (*state.dashes);

            if (! list.empty())
                dashPieces += built.length * scale / *std::min_element (list.begin(), list.end());
        }

        return true;
    }

    /** A text or tspan: its letters laid out from its place at its font's size. JUCE builds each
        letter's edges over its whole height, also off screen: letters taller than a few times the
        drawing, both measured within its view box, are left out as coordinates beyond the bound
        are. The count of its letters; -1 when it is left out. */
    double letters (Item& item, const SvgCostState& state)
    {
        double letterCount = 0.0, most = 0.0;

        for (auto& child : item.children)
            if (child.tag.isEmpty())
                letterCount += child.letters.trim().length();

        for (auto* name : { "x", "y", "dx", "dy" })
            if (auto* value = item.find (name))
                for (auto n : NumbersIn (*value))
                    most = juce::jmax (most, std::abs (n));

        most += state.fontSize * (letterCount + 1.0);

        if (! (state.transform.reach ({ -most, -most, 2.0 * most, 2.0 * most }) <= maxCoordinate
               && state.fontSize * state.inDrawing.scale() <= svgLetterMargin * model.drawingSize))
        {
            leaveOut (item);
            return -1.0;
        }

        add (svgCostPerLetter * letterCount + svgCostPerStopPair * stopsOf (state.fill) * stopsOf (state.fill));
        return letterCount;
    }

    /** An embedded picture: decoded again each time it is read, and placed in its box. False when
        it is left out. */
    bool picture (Item& item, const SvgCostState& state)
    {
        auto number = [&item] (const char* name) { auto* v = item.find (name); return v != nullptr ? FirstNumber (*v) : 0.0; };

        if (! (state.transform.reach ({ number ("x"), number ("y"), number ("width"), number ("height") }) <= maxCoordinate))
        {
            leaveOut (item);
            return false;
        }

        add (svgCostPerPixel * item.pixels);
        return true;
    }

    /** An element and its content; with `clipped`, the clip path it names or inherits is read again
        in its parent's state, as JUCE does for each element it clips. */
    void walk (Item& item, const SvgCostState& parent, const SvgCostState& parentOfParent, bool isRoot)
    {
        if (verdict != Verdict::fits || item.tag.isEmpty())
            return;

        auto state = parent;
        state.transform = item.transform.followedBy (parent.transform);
        state.inDrawing = isRoot ? Transform() : item.transform.followedBy (parent.inDrawing);

        if (item.strokeWidth >= 0.0) state.strokeWidth = item.strokeWidth;
        if (item.fontSize >= 0.0)    state.fontSize = item.fontSize;

        if (item.find ("stroke-dasharray") != nullptr)
        {
            state.dashes = item.dashes.empty() ? nullptr : &item;

            if (state.dashes != nullptr)
                dashed.push_back (&item);
        }

        for (auto& [name, value] : item.attributes)
        {
            const bool isUrl = value.startsWith ("url(");

            if (name == "fill")           state.fill = isUrl ? &item.fillId : nullptr;
            else if (name == "stroke")    state.stroke = isUrl ? &item.strokeId : nullptr;
            else if (name == "clip-path") state.clip = isUrl ? &item.clipId : nullptr;
        }

        // Each lookup walks the ancestors; each reference (fill, stroke, clip path) the document.
        ++elements;
        state.ancestorsAttributes += (double) item.attributes.size();
        state.references = (state.fill != nullptr) + (state.stroke != nullptr) + (state.clip != nullptr);
        add (svgCostLookupsPerElement * state.ancestorsAttributes);
        references += state.references;

        // What it draws itself, outside clip paths, counts towards what is left of the drawing.
        bool draws = false;

        if (item.isShape)
            draws = shape (item, state);
        else if (item.tag == "text" || item.tag == "tspan")
            draws = letters (item, state) > 0.0;
        else if (item.tag == "image")
            draws = picture (item, state);

        if (! isRoot && item.tag != "tspan" && state.clip != nullptr && clipOwner == nullptr)
            if (auto found = defs.find (*state.clip); found != defs.end())
            {
                clipOwner = &item;

                for (auto& content : found->second->children)
                    walk (content, parent, parentOfParent, false);

                clipOwner = nullptr;
            }

        // Nothing within an element left out is written.
        if (item.outOfRange)
            return;

        if (draws && clipOwner == nullptr)
            ++drawn;

        if (item.tag == "svg" || item.tag == "g" || item.tag == "text" || item.tag == "tspan")
            for (auto& child : item.children)
                walk (child, state, parent, false);
    }

    Model& model;
    std::map<juce::String, Item*> defs;
    std::vector<Item*> dashed;
    std::map<const juce::Path*, SvgCostPieces> pieces;          // a copy's outline is measured once
    double steps = 0.0, elements = 0.0, references = 0.0, dashPieces = 0.0, shortest = 1.0e-3;
    Item* clipOwner = nullptr;                                  // the element whose clip path is walked
    int outOfRange = 0, drawn = 0;
    Verdict verdict = Verdict::fits;
};
} // namespace

Verdict MeasureDrawing (Model& model)
{
    return SvgCostWalk (model).measure();
}
} // namespace olvane::services::svg
