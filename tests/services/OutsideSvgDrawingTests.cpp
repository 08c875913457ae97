// Outside drawings drawn through the program's rewriting and by JUCE's parser from their own text,
// each framed by its view box as the standard shows it, at an icon's size and a large one. A
// fixture draws the same both ways, or differs where the rewriting is the one that draws as the
// standard does: there the points the standard colours are checked in the rewriting's picture.
#include "services/svg/OutsideSvg.h"

#include "OutsideSvgSamples.h"

#include <gtest/gtest.h>

namespace
{
using olvane::services::DrawingFromOutsideSvg;

/** A drawing on white, its view box (JUCE's content area) fitted into a square of `size`. */
juce::Image svgCompareDrawn (const juce::Drawable& drawing, int size)
{
    juce::Image image (juce::Image::RGB, size, size, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);

    auto area = drawing.getDrawableBounds();

    if (auto* composite = dynamic_cast<const juce::DrawableComposite*> (&drawing))
        area = composite->getContentArea();

    drawing.draw (g, 1.0f, juce::RectanglePlacement (juce::RectanglePlacement::centred).getTransformToFit (area, image.getBounds().toFloat()));
    return image;
}

/** Whether two colours differ by more than an eighth in a channel. */
bool svgCompareDiffers (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue())) > 32;
}

int svgCompareDifferingPixels (const juce::Image& a, const juce::Image& b)
{
    int differing = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += svgCompareDiffers (a.getPixelAt (x, y), b.getPixelAt (x, y)) ? 1 : 0;

    return differing;
}

/** A point of the picture, as parts of its side, and the colour the standard gives it. */
struct SvgProbe
{
    float x, y;
    juce::uint32 argb;
};

enum class SvgExpect
{
    same,               // within a two-hundredth of the pixels, along edges and letters
    rewriteCloser       // the probes hold in the rewriting's picture, and at least one fails in JUCE's
};

struct SvgFixture
{
    const char* name;                   // a file of the fixture folder, or a sample's name
    SvgExpect expect;
    std::vector<SvgProbe> probes;
    juce::String text = {};             // a sample's text; a file's is read
};

std::vector<SvgFixture> svgFixtures()
{
    const juce::uint32 red = 0xffcc0000, blue = 0xff204a87, mid = 0xff76255e;

    return {
        // Gradients linked for their stops and clip paths whose shapes are clipped again, a few
        // deep: chains thousands long overflow JUCE's own parser and are never handed to it.
        { "reference-chain.svg", SvgExpect::same, {} },

        // The standard draws three tiles. JUCE draws each copy over the tile, in black (it reads
        // neither a use's place nor its target's fill); the rewriting copies a use of a use as the
        // use it names and draws all three.
        { "use-of-use.svg", SvgExpect::rewriteCloser, { { 0.25f, 0.25f, 0xff3465a4 }, { 0.75f, 0.25f, 0xff3465a4 }, { 0.75f, 0.75f, 0xff3465a4 } } },

        // Gradients in user space under a group's translation, one of them written packed as
        // editors write it, and under a shape's own rotation. JUCE takes their coordinates in the
        // drawing's space: the bar is red where the standard runs red to blue, the circle lands
        // far off (JUCE reads the packed translation as one number).
        { "user-space-gradient.svg", SvgExpect::rewriteCloser,
          { { 0.02f, 0.2f, red }, { 0.5f, 0.2f, mid }, { 0.98f, 0.2f, blue }, { 0.25f, 0.75f, red }, { 0.25f, 0.56f, blue } } },

        // A group is no content of a clip path: the standard clips everything away. JUCE clips
        // to the group's square, and so does the rewriting, which takes the group's shapes into
        // the clip: what JUCE drew from such a file still draws.
        { "group-in-clip-path.svg", SvgExpect::same, {} },

        // The later definition of a class is the one that holds (blue) in CSS, JUCE and the
        // standard, and in the rewriting.
        { "class-given-again.svg", SvgExpect::same, { { 0.5f, 0.5f, blue } } },

        // Letters of 12 units in a drawing 16 units wide shown at 512, and a letter's size a
        // little larger than the whole drawing, as a label on a small icon: both draw. (JUCE
        // scales the shapes of a view box placed by preserveAspectRatio into the drawing's size
        // but frames it by the view box: it and the rewriting are as far from the standard.)
        { "letters-at-scale.svg", SvgExpect::same, {} },
        { "letters-larger-than-the-drawing.svg", SvgExpect::same, {} },

        // Real icons JUCE draws as the standard does.
        { "tango/go-up.svg", SvgExpect::same, {} },
        { "tango/edit-undo.svg", SvgExpect::same, {} },

        // A real flag with one rect 7,472,763 wide far above the canvas: the rect is left out, the
        // flag draws as JUCE draws it.
        { "openclipart/finland.svg", SvgExpect::same, {} },

        // Real icons whose gradients are in user space under their groups' transforms, as the
        // editor wrote them: JUCE paints the arrow's face a flatter green and the reply arrow's
        // white highlight in the arrow's blue.
        { "tango/go-down.svg", SvgExpect::rewriteCloser, { { 0.396f, 0.229f, 0xff7ab344 }, { 0.396f, 0.312f, 0xff78b242 } } },
        { "tango/mail-reply-sender.svg", SvgExpect::rewriteCloser, { { 0.396f, 0.229f, 0xfff6f6f6 }, { 0.438f, 0.229f, 0xfff5f5f5 } } },

        // Opacity composed through groups: the standard draws the shadow at 0.4 and the lower half
        // at 0.25, JUCE takes the nearest opacity alone (1 and 0.5).
        { "opacity-through-groups.svg", SvgExpect::rewriteCloser, { { 0.5f, 0.25f, 0xff999999 }, { 0.5f, 0.75f, 0xffbfbfbf } } },

        // A real icon whose page casts shadows from groups under opacity over shapes of their own:
        // JUCE draws the shadow under the page's foot lighter than the standard (its gradients
        // elsewhere), the program without the groups' opacity darker.
        { "elementary/view-reader.svg", SvgExpect::rewriteCloser, { { 0.79f, 0.881f, 0xff87888d } } },

        // The gradient of the Inkscape-like sample lies far above its circle in the circle's own
        // space (its layer is moved 233 up): the standard paints the circle in the last stop's
        // colour, JUCE runs the gradient across it.
        { "Inkscape-like", SvgExpect::rewriteCloser, { { 0.438f, 0.146f, 0xff9fb2c8 }, { 0.521f, 0.146f, 0xff9fb2c8 } },
          olvane::test::InkscapeLikeSvg() },
    };
}
} // namespace

TEST (OutsideSvgDrawing, EachFixtureDrawsAsJuceDoesOrWhereItDiffersAsTheStandardDoes)
{
    const juce::File folder (OLVANE_COMPARED_DRAWINGS);
    juce::StringArray faults;

    for (const auto& fixture : svgFixtures())
    {
        const auto text = fixture.text.isNotEmpty() ? fixture.text : folder.getChildFile (fixture.name).loadFileAsString();
        ASSERT_TRUE (text.isNotEmpty()) << fixture.name;

        juce::String problem;
        const auto rewritten = DrawingFromOutsideSvg (text.toRawUTF8(), text.getNumBytesAsUTF8(), problem);

        if (rewritten == nullptr)
        {
            faults.add (juce::String (fixture.name) + ": refused: " + problem);
            continue;
        }

        const auto document = juce::parseXML (text);
        ASSERT_NE (document, nullptr) << fixture.name;
        const auto reference = juce::Drawable::createFromSVG (*document);
        ASSERT_NE (reference, nullptr) << fixture.name;

        for (const int size : { 24, 128 })
        {
            const auto juce = svgCompareDrawn (*reference, size), ours = svgCompareDrawn (*rewritten, size);
            const auto differing = svgCompareDifferingPixels (juce, ours);
            const auto where = juce::String (fixture.name) + " at " + juce::String (size) + ": ";

            if (fixture.expect == SvgExpect::same && differing > size * size / 200)
                faults.add (where + juce::String (differing) + " pixels differ from JUCE's");

            if (fixture.expect != SvgExpect::rewriteCloser)
                continue;

            bool juceMissesOne = false;

            for (const auto& probe : fixture.probes)
            {
                const auto x = juce::jlimit (0, size - 1, (int) (probe.x * (float) size)), y = juce::jlimit (0, size - 1, (int) (probe.y * (float) size));
                const juce::Colour expected (probe.argb);

                if (svgCompareDiffers (ours.getPixelAt (x, y), expected))
                    faults.add (where + "at " + juce::String (x) + "," + juce::String (y) + " " + ours.getPixelAt (x, y).toDisplayString (false)
                                + " where the standard has " + expected.toDisplayString (false));

                juceMissesOne = juceMissesOne || svgCompareDiffers (juce.getPixelAt (x, y), expected);
            }

            if (! juceMissesOne || differing == 0)
                faults.add (where + "JUCE draws it as the standard does: expected to be the same");
        }
    }

    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

TEST (OutsideSvgDrawing, AnElementBeyondTheBoundsIsLeftOutAndTheRestDraws)
{
    using olvane::test::outsideSvgHead;
    const juce::String flag = "<rect width=\"10\" height=\"6\" fill=\"#0062da\"/><rect y=\"2\" width=\"10\" height=\"2\" fill=\"#fff\"/>";

    struct Case
    {
        const char* what;
        juce::String svg;
        juce::Rectangle<float> drawn;       // the drawing's bounds; empty when it is refused
    };

    const Case cases[] = {
        { "a rect 7,472,763 wide far off the canvas", outsideSvgHead + flag + "<rect x=\"0\" y=\"-2800456\" width=\"7472763\" height=\"66033\"/></svg>", { 0, 0, 10, 6 } },
        { "letters a thousand times the drawing's size", outsideSvgHead + flag + "<text x=\"1\" y=\"9\" font-size=\"10000\">Ab</text></svg>", { 0, 0, 10, 6 } },
        { "a shape whose clip path reaches past the bound",
          outsideSvgHead + "<clipPath id=\"c\"><rect width=\"3e9\" height=\"3e9\"/></clipPath>" + flag + "<circle cx=\"5\" cy=\"8\" r=\"2\" clip-path=\"url(#c)\"/></svg>",
          { 0, 0, 10, 6 } },
        { "a shape scaled past the bound in a group",
          outsideSvgHead + "<g>" + flag + "<g transform=\"scale(1e7)\"><rect width=\"1\" height=\"1\"/></g></g></svg>", { 0, 0, 10, 6 } },
        { "nothing but a rect far off the canvas", outsideSvgHead + "<rect y=\"-2800456\" width=\"7472763\" height=\"66033\"/></svg>", {} },
    };

    for (const auto& c : cases)
    {
        juce::String problem;
        const auto drawing = DrawingFromOutsideSvg (c.svg.toRawUTF8(), c.svg.getNumBytesAsUTF8(), problem);

        if (c.drawn.isEmpty())
        {
            EXPECT_EQ (drawing, nullptr) << c.what;
            EXPECT_TRUE (problem.contains ("out of range")) << c.what << ": " << problem;
            continue;
        }

        ASSERT_NE (drawing, nullptr) << c.what << ": " << problem;
        EXPECT_EQ (drawing->getDrawableBounds(), c.drawn) << c.what;
    }
}

TEST (OutsideSvgDrawing, UserSpaceGradientsPlacedForEachTransformCostTheirStopsEachTime)
{
    using olvane::test::outsideSvgHead;

    auto shapes = [] (int stops, int count)
    {
        juce::MemoryOutputStream svg;
        svg << outsideSvgHead << "<defs>" << olvane::test::outsideSvgGradient ("s", stops)
            << "<linearGradient id=\"g\" xlink:href=\"#s\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" x2=\"10\"/></defs>";

        for (int i = 0; i < count; ++i)
            svg << "<rect width=\"10\" height=\"10\" fill=\"url(#g)\" transform=\"translate(" << i << " 0)\"/>";

        svg << "</svg>";
        return svg.toUTF8();
    };

    juce::String problem;
    const auto few = shapes (256, 20);
    EXPECT_NE (DrawingFromOutsideSvg (few.toRawUTF8(), few.getNumBytesAsUTF8(), problem), nullptr) << problem;

    const auto many = shapes (1000, 100);
    EXPECT_EQ (DrawingFromOutsideSvg (many.toRawUTF8(), many.getNumBytesAsUTF8(), problem), nullptr);
    EXPECT_TRUE (problem.contains ("too long to build")) << problem;
}
