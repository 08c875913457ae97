#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace olvane::test
{
inline const juce::String outsideSvgHead ("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"10\" height=\"10\">");

/** `text` `count` times over. */
inline juce::String outsideSvgRepeated (const juce::String& text, int count)
{
    juce::MemoryOutputStream all;

    for (int i = 0; i < count; ++i)
        all << text;

    return all.toUTF8();
}

/** Path data of `lines` short lines zigzagging down. */
inline juce::String outsideSvgZigzag (int lines)
{
    return "M0 0" + outsideSvgRepeated ("l1 1l-1 1", lines / 2);
}

/** A gradient of `count` stops, in no order. */
inline juce::String outsideSvgGradient (const char* id, int count)
{
    juce::MemoryOutputStream gradient;
    gradient << "<linearGradient id=\"" << id << "\">";

    for (int i = 0; i < count; ++i)
        gradient << "<stop offset=\"" << juce::String ((i * 7919) % count / (double) count) << "\" stop-color=\"#"
                 << juce::String::toHexString (i % 0xffffff).paddedLeft ('0', 6) << "\"/>";

    gradient << "</linearGradient>";
    return gradient.toUTF8();
}

/** A drawing from outside and what its reading must come to: refused with a problem naming
    problemPart, or (null) loaded. */
struct OutsideSvgCase
{
    const char* what;
    juce::String svg;
    const char* problemPart;
};

/** Drawings whose shapes, copies, gradients or coordinates would hold the message thread, found
    by hunts and the fuzz target, with drawings near them that must still load. */
inline std::vector<OutsideSvgCase> HostileSvgCases()
{
    const auto pathUsed = [] (int lines, int uses)
    {
        return outsideSvgHead + "<defs><path id=\"p\" stroke=\"#000\" d=\"" + outsideSvgZigzag (lines) + "\"/></defs>"
             + outsideSvgRepeated ("<use xlink:href=\"#p\"/>", uses) + "</svg>";
    };

    const auto clipUsed = [] (int lines, int clipped)
    {
        return outsideSvgHead + "<clipPath id=\"c\"><path d=\"" + outsideSvgZigzag (lines) + "\"/></clipPath>"
             + outsideSvgRepeated ("<rect width=\"10\" height=\"10\" clip-path=\"url(#c)\"/>", clipped) + "</svg>";
    };

    // A class in the style sheet names the clip path: JUCE applies it to every element of the class.
    const auto clipByClass = outsideSvgHead + "<style>.k{clip-path:url(#c)}</style><clipPath id=\"c\"><path d=\"" + outsideSvgZigzag (40000) + "\"/></clipPath>"
                           + outsideSvgRepeated ("<rect class=\"k\" width=\"10\" height=\"10\"/>", 400) + "</svg>";

    const auto gradientPainting = [] (int stops, int shapes)
    {
        return outsideSvgHead + "<defs>" + outsideSvgGradient ("g", stops) + "</defs>"
             + outsideSvgRepeated ("<rect width=\"10\" height=\"10\" fill=\"url(#g)\"/>", shapes) + "</svg>";
    };

    // A gradient's stops reach its shapes through a link and through an ancestor's fill too.
    const auto linkedGradient = outsideSvgHead + "<defs>" + outsideSvgGradient ("g", 2000) + "<linearGradient id=\"h\" xlink:href=\"#g\" x2=\"1\"/></defs>"
                              "<g fill=\"url(#h)\">" + outsideSvgRepeated ("<rect width=\"10\" height=\"10\"/>", 20) + "</g></svg>";

    const auto floatLimitRectangles = outsideSvgHead
        + outsideSvgRepeated ("<rect x=\"-3.4e38\" y=\"-3.4e38\" width=\"3.4e38\" height=\"3.4e38\" rx=\"3.4e38\" ry=\"3.4e38\" fill=\"none\" stroke=\"#000\" stroke-width=\"1e-30\"/>", 10)
        + "</svg>";

    // Curves a million units wide: each flattens into thousands of lines.
    const auto wideCurves = outsideSvgHead + "<path stroke=\"#000\" d=\"M0 0" + outsideSvgRepeated ("c500000 1000000 1000000 0 0 0", 2000) + "\"/></svg>";

    // Small numbers that multiply past the bound.
    const auto scaledAway = outsideSvgHead + "<g transform=\"scale(100)\"><g transform=\"scale(100)\"><g transform=\"matrix(100 0 0 100 0 0)\">"
                            "<rect width=\"10\" height=\"10\" transform=\"scale(100)\"/></g></g></g></svg>";
    const auto tinyViewBox = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"0 0 1e-6 1e-6\" preserveAspectRatio=\"xMidYMid meet\">"
                             "<circle cx=\"1\" cy=\"1\" r=\"1\"/></svg>";
    // Found by the fuzz target: the font size is taken at JUCE's largest, 10,000, in a drawing 10 wide.
    const auto tallLetters = outsideSvgHead + "<text x=\"1\" y=\"9\" font-size=\"33333333333333*3333333333\">Ab</text></svg>";
    const auto wideStroke = outsideSvgHead + "<path d=\"M0 0L5 5\" stroke=\"#000\" style=\"stroke-width:1e30\"/></svg>";

    return {
        { "a path of 40,000 lines used 400 times", pathUsed (40000, 400), "too long to build" },
        { "a path of 40,000 lines clipping 400 shapes", clipUsed (40000, 400), "too long to build" },
        { "a path of 40,000 lines clipping 400 shapes of a class", clipByClass, "too long to build" },
        { "a gradient of 5,000 stops", gradientPainting (5000, 1), "too long to build" },
        { "a gradient of 1,000 stops painting 100 shapes", gradientPainting (1000, 100), "too long to build" },
        { "a linked gradient of 2,000 stops inherited by 20 shapes", linkedGradient, "too long to build" },
        { "curves a million units wide", wideCurves, "too long to build" },
        { "ten float-limit rounded rectangles with a hairline stroke", floatLimitRectangles, "out of range" },
        { "transforms that multiply past the bound", scaledAway, "out of range" },
        { "a view box that magnifies a million times", tinyViewBox, "out of range" },
        { "a stroke wider than the bound", wideStroke, "out of range" },
        { "letters taller than the drawing", tallLetters, "out of range" },
        // Found by the fuzz target: JUCE's number reader overflows an int on an exponent this long.
        { "a number of a ten-digit exponent", outsideSvgHead + "<path d=\"M0 0L1e1111111111 5\"/></svg>", "exponent is out of range" },

        { "a path of 40,000 lines drawn once", pathUsed (40000, 1), nullptr },
        { "a path of 2,000 lines used 20 times", pathUsed (2000, 20), nullptr },
        { "a path of 2,000 lines clipping 20 shapes", clipUsed (2000, 20), nullptr },
        { "a gradient of 256 stops painting 20 shapes", gradientPainting (256, 20), nullptr },
        { "numbers as editors write them", outsideSvgHead + "<path d=\"M1.5e-05 0L2E+2 5e0l.5e1 1\"/></svg>", nullptr },
        { "a line of letters", outsideSvgHead + "<text x=\"0\" y=\"9\" style=\"font-size:4px\">Drive and Tone</text></svg>", nullptr },
    };
}

/** A drawing as Inkscape writes it: its name spaces and named view, matrices, style lists, a
    gradient linked to another's stops in user space, a clip path, a text. (The potrace drawing is
    tests/services/drawings/potrace-knob.svg: "potrace -s" of a bitmap, a flipped group scaled by a
    tenth, in points, of relative curves.) */
inline juce::String InkscapeLikeSvg()
{
    return juce::String (
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
        "<svg xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:svg=\"http://www.w3.org/2000/svg\" xmlns=\"http://www.w3.org/2000/svg\""
        " xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:sodipodi=\"http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd\""
        " xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" width=\"64mm\" height=\"64mm\" viewBox=\"0 0 64 64\" version=\"1.1\" id=\"svg8\">\n"
        "<defs id=\"defs2\"><linearGradient inkscape:collect=\"always\" id=\"linearGradient833\">"
        "<stop style=\"stop-color:#3b4a5c;stop-opacity:1\" offset=\"0\" id=\"stop829\"/><stop style=\"stop-color:#9fb2c8;stop-opacity:1\" offset=\"1\" id=\"stop831\"/></linearGradient>"
        "<linearGradient inkscape:collect=\"always\" xlink:href=\"#linearGradient833\" id=\"linearGradient835\" x1=\"12.5\" y1=\"14.2\" x2=\"51.7\" y2=\"49.9\""
        " gradientUnits=\"userSpaceOnUse\" gradientTransform=\"matrix(0.99,0,0,0.99,0.32,0.32)\"/>"
        "<clipPath clipPathUnits=\"userSpaceOnUse\" id=\"clipPath841\"><circle style=\"fill:#000000\" id=\"circle839\" cx=\"32\" cy=\"32\" r=\"26.5\"/></clipPath></defs>\n"
        "<sodipodi:namedview id=\"base\" pagecolor=\"#ffffff\" inkscape:zoom=\"2.8\" inkscape:cx=\"120.5\" inkscape:cy=\"130.1\" inkscape:document-units=\"mm\"/>\n"
        "<g inkscape:label=\"Layer 1\" inkscape:groupmode=\"layer\" id=\"layer1\" transform=\"translate(0,-233)\">"
        "<circle style=\"fill:url(#linearGradient835);fill-opacity:1;stroke:#1a1f26;stroke-width:0.79375;stroke-miterlimit:4\" id=\"path10\" cx=\"32\" cy=\"265\" r=\"28\"/>"
        "<path style=\"fill:none;stroke:#e8eef5;stroke-width:1.5875;stroke-linecap:round\" d=\"m 32,243.5 v 12.7 M 20.1,251.2 c 2.9,-3.4 7.1,-5.4 11.9,-5.4\""
        " id=\"path12\" inkscape:connector-curvature=\"0\" sodipodi:nodetypes=\"cc\" clip-path=\"url(#clipPath841)\" transform=\"matrix(1,0,0,1,0,0)\"/>"
        "<text xml:space=\"preserve\" style=\"font-size:4.23333px;line-height:1.25;font-family:sans-serif;fill:#e8eef5;stroke-width:0.26458\" x=\"24.4\" y=\"290.3\" id=\"text16\">"
        "<tspan sodipodi:role=\"line\" id=\"tspan14\" x=\"24.4\" y=\"290.3\">Drive</tspan></text></g></svg>\n");

}
} // namespace olvane::test
