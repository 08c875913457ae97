#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "services/svg/OutsideSvg.h"

#include <memory>
#include <optional>
#include <vector>

/* The small model of an outside drawing that DrawingFromOutsideSvg reads the text into and writes
   the text JUCE's SVG parser reads from: every element, attribute and number in it is one the
   program wrote. Reading (SvgReader.cpp, its styles in SvgStyle.h), numbers (SvgNumbers.cpp), the
   cost of what JUCE builds from it (SvgCost.cpp) and writing (SvgWriter.cpp). Message thread; no
   state of its own. */
namespace olvane::services::svg
{
//==============================================================================
/** An affine map as JUCE's SVG parser keeps its state's (x' = a x + b y + c, y' = d x + e y + f), in
    doubles, so that what would overflow a float shows. */
struct Transform
{
    double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;

    /** This map, then `next`. */
    Transform followedBy (const Transform& n) const noexcept
    {
        return { n.a * a + n.b * d, n.a * b + n.b * e, n.a * c + n.b * f + n.c,
                 n.d * a + n.e * d, n.d * b + n.e * e, n.d * c + n.e * f + n.f };
    }

    bool isIdentity() const noexcept    { return a == 1 && b == 0 && c == 0 && d == 0 && e == 1 && f == 0; }

    /** How many times longer a length becomes at most. */
    double scale() const noexcept       { return juce::jmax (std::abs (a) + std::abs (b), std::abs (d) + std::abs (e)); }

    /** The factor JUCE scales a stroke's width by. */
    double strokeScale() const noexcept { return std::sqrt (std::abs (a * e - b * d)); }

    /** The largest coordinate a rectangle's points reach. */
    double reach (const juce::Rectangle<double>& r) const noexcept
    {
        double most = 0.0;

        for (const auto& p : { r.getTopLeft(), r.getTopRight(), r.getBottomLeft(), r.getBottomRight() })
            most = juce::jmax (most, std::abs (a * p.x + b * p.y + c), std::abs (d * p.x + e * p.y + f));

        return most;
    }
};

//==============================================================================
/** The largest number the model holds: past any coordinate the drawing may reach (maxCoordinate),
    so that one beyond it still shows as out of range, and written without an exponent. */
constexpr double maxNumber = 1.0e9;

/** The numbers a text holds, read as SVG writes them: a sign or a second point starts a new number,
    an exponent belongs to the number before it. Each clamped to maxNumber; one that is not finite
    reads as 0. At most `most` numbers. */
std::vector<double> NumbersIn (const juce::String& text, size_t most = (size_t) -1);

/** The first number of a text, or `otherwise`. */
double FirstNumber (const juce::String& text, double otherwise = 0.0);

/** A length as JUCE reads one: its number, scaled by its unit (in, mm, cm, pc; a percentage of
    `whole`; other units as plain numbers). */
double Length (const juce::String& text, double whole);

/** A transform list (matrix, translate, scale, rotate, skewX, skewY) as one map. */
Transform TransformOf (const juce::String& text);

/** A number in a plain form JUCE reads exactly: digits and a point, no exponent, at most ten
    significant digits; 0 for what is too small to matter. */
juce::String Plain (double n);

/** Numbers in a plain form, separated by spaces. */
juce::String PlainList (const std::vector<double>& numbers);

/** A map as a "matrix(...)" transform. */
juce::String PlainTransform (const Transform& t);

/** Path data re-written by the program: each command letter with its whole groups of numbers
    (a command repeated for each group), arc flags as single digits; an incomplete group and
    anything after a character that is no part of path data are left out. */
juce::String PlainPathData (const juce::String& data);

//==============================================================================
/** One element of the drawing as the program writes it. */
struct Item
{
    juce::String tag;                                           // as written; empty for letters
    std::vector<std::pair<juce::String, juce::String>> attributes;
    juce::String letters;                                       // a piece of a text's letters
    std::vector<Item> children;

    // What the cost pass reads, known when the item was read.
    Transform transform;                                        // its own (identity when none)
    std::shared_ptr<const juce::Path> shape;                    // a shape's outline, as JUCE builds it (shared by copies)
    bool isShape = false;
    std::vector<double> dashes;                                 // its dash list as read, in the drawing's units
    double fontSize = -1.0;                                     // own, when set
    double strokeWidth = -1.0;                                  // own, when set
    juce::String fillId, strokeId, clipId;                      // written ids the item names (own)
    double pixels = 0.0;                                        // an embedded picture's
    int stops = 0;                                              // a gradient's
    bool outOfRange = false;                                    // left out by the cost pass: not written

    void set (const juce::String& name, const juce::String& value) { attributes.emplace_back (name, value); }

    const juce::String* find (const juce::String& name) const
    {
        for (auto& [n, v] : attributes)
            if (n == name)
                return &v;

        return nullptr;
    }
};

/** A drawing read from outside: its root and the state it is drawn in. */
struct Model
{
    Item root;
    double drawingSize = 0.0;               // the larger side of the root's view box
    double linkSteps = 0.0;                 // the links of the text read, in steps of maxWork
    juce::StringArray leftOut;              // what was left out, for the log
};

/** The drawing the program reads from a parsed outside document (the root is an "svg" element):
    the elements and attributes of the allow-list, every "use" replaced by a copy of the element
    it names, every style resolved into attributes. Nothing, with the reason in problem, when
    the copies would pass maxWork before they are measured. */
std::optional<Model> ReadDrawing (const juce::XmlElement& document, juce::String& problem);

/** Gradients in user space as the standard places them: in the space of the shape they paint,
    moved with its transform and its ancestors'. JUCE's parser takes a user-space gradient's
    coordinates in the drawing's own space whatever the shape's transform, so each shape painted
    with one under a transform is painted with a copy of it, its gradientTransform followed by
    that transform: one copy for each gradient and transform, linked to the gradient's stops.
    Elements left out are passed over. The count of paints that now name a copy. */
size_t PlaceUserSpaceGradients (Model& model);

/** What the cost pass finds. */
enum class Verdict { fits, tooLong, outOfRange };

/** The cost of what JUCE builds from the written drawing in one walk of it: its lookups and references, its shapes again for each clip path that clips
    them, their curves, gradients' stops, letters and pixels; and whether its shapes, strokes and
    letters stay within maxCoordinate and (letters) a few times the drawing's size. A shape,
    text or picture beyond them is taken out of the model, and so is an element whose clip path
    reaches beyond them (counted in leftOut); outOfRange when nothing that draws is left. Dash
    patterns that would make more than maxDashes pieces are taken out of the model (noted in
    leftOut). In a drawing that fits, user-space gradients are then placed (with the lookups
    that adds). */
Verdict MeasureDrawing (Model& model);

/** The document JUCE's SVG parser reads, written from the model. */
std::unique_ptr<juce::XmlElement> WriteDrawing (const Model& model);

/** The pixels of an embedded picture JUCE would draw safely, and the bytes re-encoded by the
    program ("data:image/...;base64,..."); nothing for any other. */
std::optional<std::pair<double, juce::String>> EmbeddedPicture (const juce::XmlElement& image);
} // namespace olvane::services::svg
