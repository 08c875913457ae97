// SVG text from outside through the check JUCE's SVG parser gets it after: drawings whose shapes,
// copies of them, gradients or coordinates would hold the message thread are refused, while what
// real tools write, and the program's own drawings, still load.
#include "services/svg/OutsideSvg.h"

#include "OutsideSvgSamples.h"
#include "support/CapturingLogger.h"

#include <gtest/gtest.h>

namespace
{
using olvane::services::DrawingFromOutsideSvg;

// Passes the UTF-8 bytes with their count, which leaves out the terminating zero. A null result
// means the drawing was refused, with the reason in problem.
std::unique_ptr<juce::Drawable> outsideSvgDrawing (const juce::String& svg, juce::String& problem)
{
    return DrawingFromOutsideSvg (svg.toRawUTF8(), svg.getNumBytesAsUTF8(), problem);
}

/** A drawing ten units square, drawn at one pixel a unit. */
juce::Image drawnTenSquare (const juce::String& content)
{
    // The viewBox matches the size, so one unit is one pixel and a case's coordinates are also the
    // pixels probed. The xlink prefix has to be declared here because several cases write
    // xlink:href.
    const auto svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"10\" height=\"10\" viewBox=\"0 0 10 10\">"
                   + content + "</svg>";
    juce::String problem;
    const auto drawing = outsideSvgDrawing (svg, problem);
    // Cleared to transparent, so a pixel nothing draws on reads as 0, the value the quarter probes
    // call none.
    juce::Image image (juce::Image::ARGB, 10, 10, true);

    // ADD_FAILURE rather than an ASSERT, since gtest's fatal assertions need a function returning
    // void. The blank image could satisfy a case that expects nothing drawn, but the failure
    // recorded here still fails the test.
    if (drawing == nullptr)
    {
        ADD_FAILURE() << "refused: " << problem;
        return image;
    }

    juce::Graphics g (image);
    drawing->draw (g, 1.0f);
    return image;
}
} // namespace

TEST (OutsideSvg, ShapesThatWouldHoldTheMessageThreadAreRefusedWhatToolsWriteLoads)
{
    for (const auto& c : olvane::test::HostileSvgCases())
    {
        juce::String problem;
        const auto drawing = outsideSvgDrawing (c.svg, problem);
        // Both sides are booleans, so one comparison covers both directions: a case with a
        // problemPart has to be refused, and one whose problemPart is null has to load.
        EXPECT_EQ (drawing == nullptr, c.problemPart != nullptr) << c.what << ": " << problem;

        if (c.problemPart != nullptr)
            EXPECT_TRUE (problem.contains (c.problemPart)) << c.what << ": " << problem;
    }
}

TEST (OutsideSvg, DrawingsRealToolsWriteAndTheProgramsOwnLoad)
{
    juce::StringArray failures;
    int loaded = 0;

    auto load = [&] (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        juce::String problem;

        if (DrawingFromOutsideSvg (bytes.getData(), bytes.getSize(), problem) == nullptr)
            failures.add (name + ": " + problem);
        else
            ++loaded;
    };

    const auto inkscapeLike = olvane::test::InkscapeLikeSvg();
    load ("Inkscape-like", { inkscapeLike.toRawUTF8(), inkscapeLike.getNumBytesAsUTF8() });

    for (const auto& folder : { juce::File (OLVANE_TEST_DRAWINGS), juce::File (OLVANE_RESOURCES) })
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*.svg"))
        {
            juce::MemoryBlock bytes;
            // Fatal, and in the test's body rather than in load, so an unreadable file ends the
            // test instead of being reported as a refused drawing.
            ASSERT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
            load (file.getFileName(), bytes);
        }

    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
    // At least 81 have to load, the Inkscape-like one included. A missing or empty folder yields
    // no files and so no failures; this bound is what catches it.
    EXPECT_GT (loaded, 80);
}

// What the standard draws: each drawing's quarters (top left, top right, bottom left, bottom right)
// probed at their middles, 0 where nothing is drawn.
TEST (OutsideSvg, UsesOfUsesClipPathsOfGroupsAndLaterStylesDrawAsTheStandardDoes)
{
    const juce::uint32 none = 0, red = 0xffff0000, green = 0xff00ff00;
    // Left open: a case appends further attributes, such as a clip-path or an id, and then closes
    // the tag itself.
    const juce::String square ("<rect width=\"10\" height=\"10\" fill=\"#f00\"");

    struct Case { const char* what; juce::String content; juce::uint32 quarters[4]; };
    // In the first case the 4 x 4 rectangle moves 5 right by the inner use and 5 down by the outer
    // one, so it covers 5 to 9 both ways and only the probe at 7, 7 hits it; it is green because
    // the inner use's fill is nearer than the outer's red. In the second, the placements add up to
    // 5 - 5 = 0 across and 5 down, which leaves the bottom left quarter.
    const Case cases[] {
        // Each use places what it names; the nearer one's paint wins.
        { "a use of a use", "<defs><rect id=\"r\" width=\"4\" height=\"4\"/><use id=\"u\" xlink:href=\"#r\" x=\"5\" fill=\"#0f0\"/></defs>"
                            "<use xlink:href=\"#u\" y=\"5\" fill=\"#f00\"/>", { none, none, none, green } },
        { "a use of a use of a use, written with plain links", "<defs><rect id=\"r\" width=\"4\" height=\"4\" fill=\"#0f0\"/><use id=\"u\" href=\"#r\" x=\"5\"/>"
                            "<use id=\"v\" href=\"#u\" y=\"5\"/></defs><use href=\"#v\" transform=\"translate(-5 0)\"/>", { none, none, green, none } },
        { "a clip path of a use of a use", "<defs><rect id=\"r\" width=\"5\" height=\"5\"/><use id=\"u\" xlink:href=\"#r\" x=\"5\"/></defs>"
                            "<clipPath id=\"c\"><use xlink:href=\"#u\" y=\"5\"/></clipPath>" + square + " clip-path=\"url(#c)\"/>", { none, none, none, red } },
        { "uses in a circle, beside what draws", "<use id=\"a\" xlink:href=\"#b\"/><use id=\"b\" xlink:href=\"#a\"/>" + square + "/>", { red, red, red, red } },

        // A group's shapes clip, moved by its transform; a clip path of nothing clips everything.
        { "a clip path of a turned group", "<clipPath id=\"c\"><g transform=\"translate(5 0)\"><g transform=\"translate(0 5)\"><rect width=\"5\" height=\"5\"/></g></g></clipPath>"
                            + square + " clip-path=\"url(#c)\"/>", { none, none, none, red } },
        { "a clip path of a group and a shape", "<clipPath id=\"c\"><rect width=\"5\" height=\"5\"/><g transform=\"translate(5 5)\"><rect width=\"5\" height=\"5\"/></g></clipPath>"
                            + square + " clip-path=\"url(#c)\"/>", { red, none, none, red } },
        { "a clip path of an empty group", "<clipPath id=\"c\"><g/></clipPath>" + square + " clip-path=\"url(#c)\"/>", { none, none, none, none } },
        { "a clip path of nothing, on a group", "<clipPath id=\"c\"/><g clip-path=\"url(#c)\">" + square + "/></g>", { none, none, none, none } },
        { "a clip path of nothing, on a use", "<defs>" + square + " id=\"r\"/></defs><clipPath id=\"c\"/><use xlink:href=\"#r\" clip-path=\"url(#c)\"/>",
              { none, none, none, none } },
        { "a clip path of what is left out", "<clipPath id=\"c\"><mask/><use xlink:href=\"#nowhere\"/></clipPath>" + square + " clip-path=\"url(#c)\"/>",
              { none, none, none, none } },

        // The later definition of a class wins, in a later sheet or the same one, of either class.
        { "a class given again in a later sheet", "<style>.k{fill:#f00}</style><style>.k{fill:#0f0}</style><rect class=\"k\" width=\"10\" height=\"10\"/>",
              { green, green, green, green } },
        { "a class given again in one sheet", "<style>.k{fill:#f00} .j{stroke:none} .k{fill:#0f0}</style><rect class=\"k\" width=\"10\" height=\"10\"/>",
              { green, green, green, green } },
        { "the later of two classes", "<style>.b{fill:#f00}.a{fill:#0f0}</style><rect class=\"a b\" width=\"10\" height=\"10\"/>"
                                      "<rect class=\"b a\" y=\"5\" width=\"10\" height=\"5\"/>", { green, green, green, green } },
        { "a later sheet that names another property", "<style>.k{fill:#0f0}</style><style>.k{stroke:none}</style><rect class=\"k\" width=\"10\" height=\"10\"/>",
              { green, green, green, green } },
    };

    for (const auto& c : cases)
    {
        const auto image = drawnTenSquare (c.content);
        int quarter = 0;

        // The points run in the order of quarters, and quarter++ steps along with them, as gtest
        // evaluates the argument once. Coordinates 2 and 7 lie well inside shapes spanning 0 to 4
        // or 5 to 9, so no antialiased edge disturbs the exact colour comparison.
        for (const auto& [x, y] : { std::pair { 2, 2 }, { 7, 2 }, { 2, 7 }, { 7, 7 } })
            EXPECT_EQ (image.getPixelAt (x, y).getARGB(), c.quarters[quarter++]) << c.what << " at " << x << ", " << y;
    }
}

TEST (OutsideSvg, WhatAClipPathOrAChainOfUsesCannotHoldIsLogged)
{
    olvane::test::CapturingLogger log;
    // The image is ignored, but the drawing still has to load, as a refusal would add a failure.
    // It holds two separate problems: a mask inside a clip path, and two uses that name each
    // other.
    drawnTenSquare ("<clipPath id=\"c\"><mask/><g><rect width=\"5\" height=\"5\"/></g></clipPath><rect width=\"10\" height=\"10\" clip-path=\"url(#c)\"/>"
                    "<use id=\"a\" xlink:href=\"#b\"/><use id=\"b\" xlink:href=\"#a\"/>");

    EXPECT_TRUE (log.containsSubstring ("in a clip path: mask")) << log.getLines().joinIntoString (" / ");
    EXPECT_TRUE (log.containsSubstring ("in a circle")) << log.getLines().joinIntoString (" / ");
    // The group stands in the same clip path as the mask, so this tells an element that is left
    // out from one whose shapes are used.
    EXPECT_FALSE (log.containsSubstring ("in a clip path: g")) << log.getLines().joinIntoString (" / ");
}

// A group's opacity multiplies its content's, as the standard composes it: through groups, uses and
// nested drawings, into a shape's own, and into letters' fill.
TEST (OutsideSvg, OpacityIsComposedThroughGroupsUsesAndTexts)
{
    // No fill is given, so the shape has SVG's default opaque black and its alpha comes from the
    // opacities alone.
    const juce::String square ("<rect width=\"10\" height=\"10\"");

    struct Case { const char* what; juce::String content; float alpha; };
    // The expected alpha is the product along the path to the shape: 0.8 x 0.5 x 0.5 = 0.2 in the
    // third case. Where an opacity of 1 sits inside a fainter group, the result would be 1 if the
    // inner value replaced the outer one.
    const Case cases[] {
        { "a shape of opacity 1 in a group of 0.4", "<g style=\"opacity:0.4\">" + square + " style=\"opacity:1\"/></g>", 0.4f },
        { "a shape in groups of 0.5 and 0.5", "<g opacity=\"0.5\"><g opacity=\"0.5\">" + square + "/></g></g>", 0.25f },
        { "a shape of 0.5 in a group of 0.5, in a drawing of 0.8",
              "<svg opacity=\"0.8\"><g opacity=\"0.5\">" + square + " opacity=\"0.5\"/></g></svg>", 0.2f },
        { "a use of 0.5 of a shape of 0.5", "<defs>" + square + " id=\"r\" opacity=\"0.5\"/></defs><use xlink:href=\"#r\" opacity=\"0.5\"/>", 0.25f },
        { "a shape filled at 0.5 in a group of 0.5", "<g opacity=\"0.5\">" + square + " fill-opacity=\"0.5\"/></g>", 0.25f },
        { "a group of 1 in a group of 0.5", "<g opacity=\"0.5\"><g opacity=\"1\">" + square + "/></g></g>", 0.5f },
    };

    // An 8-bit alpha can't hold these values exactly, 0.25 becoming 64 / 255 = 0.251, so the
    // comparison allows 0.01.
    for (const auto& c : cases)
        EXPECT_NEAR (drawnTenSquare (c.content).getPixelAt (5, 5).getFloatAlpha(), c.alpha, 0.01f) << c.what;

    // Letters, which JUCE draws at their fill's opacity alone.
    struct TextCase { const char* what; juce::String content; float alpha; };
    const TextCase texts[] {
        { "a text in a group of 0.5", "<g opacity=\"0.5\"><text y=\"8\">A</text></g>", 0.5f },
        { "a text of 0.5 filled at 0.5 by its group", "<g fill-opacity=\"0.5\"><text y=\"8\" opacity=\"0.5\">A</text></g>", 0.25f },
        { "a tspan filled at 0.5 in a text of 0.5", "<text y=\"8\" opacity=\"0.5\"><tspan fill-opacity=\"0.5\">A</tspan></text>", 0.25f },
    };

    // Reads the alpha from the text's colour rather than from pixels, since where a glyph covers a
    // pixel fully depends on the font.
    for (const auto& c : texts)
    {
        const auto svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">" + c.content + "</svg>";
        juce::String problem;
        const auto drawing = outsideSvgDrawing (svg, problem);
        ASSERT_NE (drawing, nullptr) << c.what << ": " << problem;

        std::vector<const juce::DrawableText*> letters;
        // Starts at the drawing itself and walks down with an explicit stack, so a text is found
        // at whatever depth it is nested.
        std::vector<const juce::Component*> toVisit { drawing.get() };

        while (! toVisit.empty())
        {
            const auto* component = toVisit.back();
            toVisit.pop_back();

            if (auto* text = dynamic_cast<const juce::DrawableText*> (component))
                letters.push_back (text);

            for (auto* child : component->getChildren())
                toVisit.push_back (child);
        }

        // Has to be fatal: front() on an empty vector is undefined. More than one text would also
        // leave it unclear whose alpha is compared.
        ASSERT_EQ (letters.size(), 1u) << c.what;
        EXPECT_NEAR (letters.front()->getColour().getFloatAlpha(), c.alpha, 0.01f) << c.what;
    }
}
