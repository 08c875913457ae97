/*
 * Builds pictures as SVG text and turns such text into drawables. A drawing function converts its
 * colours with hex, splices them into a body of shapes and passes that with a view box to
 * document, which adds the outer element; parse later makes a Drawable of the result. No state is
 * shared between calls, so the same arguments give the same text. Shapes are painted in the order
 * they are written, so moving one within a body can hide it or uncover another.
 */
#include "views/ChromeArtwork.h"

namespace ChromeArtwork
{
namespace
{
// The view box has to be four numbers parted by single spaces and starting at 0 0, because the
// width and height are cut out of it by position and the frame is drawn from the origin.
juce::String document (const juce::String& viewBox, const juce::String& body)
{
    // For "0 0 160 32" the tokens at 2 and 3 are "160" and "32", which become both the document's
    // size and the frame's.
    auto parts = juce::StringArray::fromTokens (viewBox, " ", {});
    // An empty frame the size of the view box comes first, so that a drawing's bounds are always
    // its view box, however far its shapes reach.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" + viewBox + "\" width=\"" + parts[2]
         + "\" height=\"" + parts[3] + "\"><rect x=\"0\" y=\"0\" width=\"" + parts[2] + "\" height=\"" + parts[3]
         + "\" fill=\"none\"/>" + body + "</svg>";
}

juce::String dark()     { return "#1e1f20"; }

// Makes text fit to stand between tags. Quotes are left as they are, so the result does not suit
// an attribute value.
juce::String escaped (const juce::String& text)
{
    // The ampersand goes first: done last, it would also catch the one in a fresh "&lt;" and turn
    // it into "&amp;lt;".
    return text.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;");
}
} // namespace

// The caller owns the drawable and has to check for null before using it.
std::unique_ptr<juce::Drawable> parse (const juce::String& svg)
{
    auto xml = juce::parseXML (svg);

    // Malformed XML gives a null pointer, and the tag test turns away well-formed XML of another
    // kind before it reaches the SVG reader.
    if (xml == nullptr || ! xml->hasTagName ("svg"))
        return {};

    return juce::Drawable::createFromSVG (*xml);
}

juce::String hex (juce::Colour colour)
{
    // Passing false drops the alpha digits, so a half-transparent red, 0x80ff0000, gives "#ff0000"
    // just as an opaque one does.
    return "#" + colour.toDisplayString (false).toLowerCase();
}

//==============================================================================
juce::String refresh (juce::Colour arrows)
{
    const auto c = hex (arrows);
    // The second arc and arrowhead are the first pair turned half round about 35,35: the corner at
    // 58,10 becomes 12,60. Move one pair and the other has to follow. The arcs need fill "none",
    // since SVG fills a path black by default.
    return document ("0 0 70 70",
        "<path fill=\"none\" stroke=\"" + c + "\" stroke-width=\"6\" d=\"M56 35a21 21 0 0 1-36.5 14.2\"/>"
        "<path fill=\"none\" stroke=\"" + c + "\" stroke-width=\"6\" d=\"M14 35a21 21 0 0 1 36.5-14.2\"/>"
        "<path fill=\"" + c + "\" d=\"M58 10v20H38z\"/>"
        "<path fill=\"" + c + "\" d=\"M12 60V40h20z\"/>");
}

juce::String bulkPlate (juce::Colour plate)
{
    return document ("0 0 160 32", "<rect x=\"0\" y=\"0\" width=\"160\" height=\"32\" rx=\"5\" ry=\"5\" fill=\"" + hex (plate) + "\"/>");
}

juce::String menuDots (juce::Colour dots)
{
    const auto c = hex (dots);
    return document ("0 0 30 30",
        "<rect width=\"30\" height=\"30\" rx=\"5\" ry=\"5\" fill=\"" + dark() + "\"/>"
        "<circle cx=\"15\" cy=\"8\" r=\"2.6\" fill=\"" + c + "\"/>"
        "<circle cx=\"15\" cy=\"15\" r=\"2.6\" fill=\"" + c + "\"/>"
        "<circle cx=\"15\" cy=\"22\" r=\"2.6\" fill=\"" + c + "\"/>");
}

//==============================================================================
juce::Rectangle<float> viewIconBox (int view)
{
    // The height leaves room below the caption whose baseline viewIcon sets: Instruments sits at
    // 41 in a box of 44, All at 58 in a box of 62. Change a caption's position and its height here
    // together.
    switch (view)
    {
        case 3:  return { 0, 0, 70, 44 };
        case 4:  return { 0, 0, 70, 49 };
        case 5:  return { 0, 0, 70, 65 };
        case 7:  return { 0, 0, 70, 57.5f };
        case 8:  return { 0, 0, 70, 63 };
        default: return { 0, 0, 70, 62 };
    }
}

// Takes its view box from viewIconBox, so both switches need the same cases; a view that is
// missing from both, such as 1, gets the four tiles in a 70 by 62 box.
juce::String viewIcon (int view, juce::Colour colour)
{
    const auto c = hex (colour);
    const auto box = viewIconBox (view);
    const auto viewBox = "0 0 70 " + juce::String (box.getHeight());
    const auto caption = [&c] (const juce::String& text, float y)
    {
        // The x of 35 is half the common width of 70 and the anchor centres the text on it; y is
        // the baseline, not the top. The text goes in unescaped, which suits the plain words
        // passed below.
        return "<text x=\"35\" y=\"" + juce::String (y) + "\" text-anchor=\"middle\" font-family=\"sans-serif\" "
               "font-size=\"11\" fill=\"" + c + "\">" + text + "</text>";
    };

    switch (view)
    {
        case 3:     // a keyboard
            return document (viewBox,
                "<rect x=\"17\" y=\"2\" width=\"36\" height=\"24\" rx=\"3\" fill=\"none\" stroke=\"" + c + "\" stroke-width=\"2.5\"/>"
                "<path fill=\"" + c + "\" d=\"M25 3h3v13h-3zM33.5 3h3v13h-3zM42 3h3v13h-3z\"/>" + caption ("Instruments", 41));
        case 4:     // three sliders
            return document (viewBox,
                "<path stroke=\"" + c + "\" stroke-width=\"2.5\" d=\"M22 3v26M35 3v26M48 3v26\"/>"
                "<rect x=\"18\" y=\"16\" width=\"8\" height=\"5\" fill=\"" + c + "\"/>"
                "<rect x=\"31\" y=\"7\" width=\"8\" height=\"5\" fill=\"" + c + "\"/>"
                "<rect x=\"44\" y=\"20\" width=\"8\" height=\"5\" fill=\"" + c + "\"/>" + caption ("Effects", 46));
        case 5:     // an arrow into a tray
            return document (viewBox,
                "<path fill=\"none\" stroke=\"" + c + "\" stroke-width=\"3\" d=\"M18 30v14h34V30\"/>"
                "<path fill=\"" + c + "\" d=\"M32 4h6v22h8L35 38 24 26h8z\"/>" + caption ("Updates", 62));
        case 7:     // a shop front
            return document (viewBox,
                "<path fill=\"" + c + "\" d=\"M16 4h38l4 12H12z\"/>"
                "<path fill=\"none\" stroke=\"" + c + "\" stroke-width=\"2.5\" d=\"M16 18v20h38V18\"/>"
                "<rect x=\"30\" y=\"26\" width=\"10\" height=\"12\" fill=\"" + c + "\"/>" + caption ("Store", 54.5f));
        case 8:     // a price tag
            // The tag's hole is a black disc painted over the shape, not an opening that shows
            // what lies behind.
            return document (viewBox,
                "<path fill=\"" + c + "\" d=\"M20 6h18l16 16-18 18-16-16z\"/>"
                "<circle cx=\"27\" cy=\"13\" r=\"3\" fill=\"#000000\"/>" + caption ("Sales", 60));
        default:    // four tiles
            return document (viewBox,
                "<rect x=\"19\" y=\"4\" width=\"14\" height=\"14\" rx=\"2\" fill=\"" + c + "\"/>"
                "<rect x=\"37\" y=\"4\" width=\"14\" height=\"14\" rx=\"2\" fill=\"" + c + "\"/>"
                "<rect x=\"19\" y=\"22\" width=\"14\" height=\"14\" rx=\"2\" fill=\"" + c + "\"/>"
                "<rect x=\"37\" y=\"22\" width=\"14\" height=\"14\" rx=\"2\" fill=\"" + c + "\"/>" + caption ("All", 58));
    }
}

//==============================================================================
juce::String emblem()
{
    return document ("0 0 50 86",
        "<path fill=\"#3b1466\" d=\"M25 0 50 14v58L25 86 0 72V14z\"/>"
        "<path fill=\"#f2f0f5\" d=\"M25 12 40 20v46L25 74 10 66V20z\"/>"
        "<path fill=\"#ffffff\" d=\"M25 24 32 28v30l-7 4-7-4V28z\"/>"
        "<path fill=\"#3b1466\" d=\"M25 32 28 34v20l-3 2-3-2V34z\"/>");
}

juce::String wordmark()
{
    return document ("0 0 238 28",
        "<rect x=\"0\" y=\"4\" width=\"20\" height=\"20\" rx=\"10\" fill=\"#aa00ff\"/>"
        "<text x=\"28\" y=\"23\" font-family=\"sans-serif\" font-weight=\"bold\" font-size=\"24\" fill=\"#fdfeff\">OLVANE</text>");
}

juce::String gear (juce::Colour colour)
{
    const auto c = hex (colour);
    juce::String teeth;

    // One tooth at the top is repeated every 45 degrees about the centre, so eight of them close
    // the circle; the one for i = 2 is turned 90 degrees and points right.
    for (int i = 0; i < 8; ++i)
        teeth << "<rect x=\"31\" y=\"6\" width=\"8\" height=\"14\" fill=\"" << c << "\" transform=\"rotate("
              << (i * 45) << " 35 35)\"/>";

    // The teeth reach inward to 15 from the centre and the disc out to 19, so they overlap and
    // leave no gap. The hub is a disc of fixed colour and does not follow the argument.
    return document ("0 0 70 70", teeth
        + "<circle cx=\"35\" cy=\"35\" r=\"19\" fill=\"" + c + "\"/>"
          "<circle cx=\"35\" cy=\"35\" r=\"8\" fill=\"#291f33\"/>");
}

juce::String help (juce::Colour colour)
{
    const auto c = hex (colour);
    return document ("0 0 70 70",
        "<circle cx=\"35\" cy=\"35\" r=\"28\" fill=\"none\" stroke=\"" + c + "\" stroke-width=\"5\"/>"
        "<path fill=\"none\" stroke=\"" + c + "\" stroke-width=\"6\" d=\"M25 27a10 10 0 1 1 14 9c-3 1.5-4 3-4 7v2\"/>"
        "<circle cx=\"35\" cy=\"53\" r=\"4\" fill=\"" + c + "\"/>");
}

juce::String cart (juce::Colour colour)
{
    const auto c = hex (colour);
    return document ("0 0 70 70",
        "<path fill=\"none\" stroke=\"" + c + "\" stroke-width=\"5\" d=\"M4 12h10l8 32h32l6-22H18\"/>"
        "<circle cx=\"26\" cy=\"56\" r=\"5\" fill=\"" + c + "\"/>"
        "<circle cx=\"50\" cy=\"56\" r=\"5\" fill=\"" + c + "\"/>");
}

juce::String user (juce::Colour colour)
{
    const auto c = hex (colour);
    return document ("0 0 70 70",
        "<circle cx=\"35\" cy=\"22\" r=\"13\" fill=\"" + c + "\"/>"
        "<path fill=\"" + c + "\" d=\"M10 64c0-16 11-24 25-24s25 8 25 24z\"/>");
}

juce::String updatePill (juce::Colour plate, juce::Colour letters)
{
    return document ("0 0 100 29.83",
        "<rect width=\"100\" height=\"29.83\" rx=\"5\" ry=\"5\" fill=\"" + hex (plate) + "\"/>"
        "<text x=\"50\" y=\"19.5\" text-anchor=\"middle\" font-family=\"sans-serif\" font-weight=\"bold\" "
        "font-size=\"11\" fill=\"" + hex (letters) + "\">UPDATE OLVANE</text>");
}

//==============================================================================
juce::String bannerClose (juce::Colour mark)
{
    const auto c = hex (mark);
    return document ("0 0 30 30",
        "<rect width=\"30\" height=\"30\" rx=\"5\" ry=\"5\" fill=\"" + dark() + "\"/>"
        "<circle cx=\"15\" cy=\"15\" r=\"9\" fill=\"none\" stroke=\"" + c + "\" stroke-width=\"2.5\"/>"
        "<path stroke=\"" + c + "\" stroke-width=\"2.5\" d=\"M11 11l8 8M19 11l-8 8\"/>");
}

juce::String arrow (bool pointsLeft, juce::Colour colour)
{
    // The two triangles mirror each other about x = 15: the left one's tip is at 6, the right
    // one's at 24.
    return document ("0 0 30 30", "<path fill=\"" + hex (colour) + "\" d=\""
                                  + (pointsLeft ? "M22 4v22L6 15z" : "M8 4v22l16-11z") + "\"/>");
}

// The text may hold markup characters because it is escaped; a raw "&" would make the document
// malformed and parse would return null. It is set on one line and neither wrapped nor shrunk to
// the plate.
juce::String textPlate (const juce::String& text, juce::Colour plate, juce::Colour letters)
{
    return document ("0 0 160 32",
        "<rect width=\"160\" height=\"32\" rx=\"5\" ry=\"5\" fill=\"" + hex (plate) + "\"/>"
        "<text x=\"80\" y=\"21\" text-anchor=\"middle\" font-family=\"sans-serif\" font-weight=\"bold\" "
        "font-size=\"14\" fill=\"" + hex (letters) + "\">" + escaped (text) + "</text>");
}

//==============================================================================
juce::String sceneBackground()
{
    // The gradient is centred on the 784 by 468 scene. Its radius of 420 passes the side edges,
    // 392 away, but not the corners, about 456 away, which take the last stop's colour.
    return document ("0 0 784 468",
        "<defs><radialGradient id=\"glow\" cx=\"392\" cy=\"234\" r=\"420\" gradientUnits=\"userSpaceOnUse\">"
        "<stop offset=\"0\" stop-color=\"#5a1f6e\"/><stop offset=\"0.55\" stop-color=\"#24103a\"/>"
        "<stop offset=\"1\" stop-color=\"#07030d\"/></radialGradient></defs>"
        "<rect width=\"784\" height=\"468\" fill=\"url(#glow)\"/>");
}

juce::String sceneGrid()
{
    // Lines from the vanishing point in the middle of the horizon out to the bottom edge, each a
    // thin polygon that widens toward the viewer.
    juce::String body;

    for (int i = -5; i <= 5; ++i)
    {
        // Feet stand 70 apart, from 42 for i = -5 to 742 for i = 5, while the tops are only 0.6
        // apart, from 389 to 395.
        const auto bottom = 392.0f + (float) i * 70.0f;
        // The points run top left, top right, bottom right, bottom left, so the edges don't cross;
        // the width grows from 0.8 to 6.
        body << "<polygon fill=\"red\" points=\"" << (392.0f + (float) i * 0.6f) << ",0 "
             << (392.0f + (float) i * 0.6f + 0.8f) << ",0 " << (bottom + 3.0f) << ",468 " << (bottom - 3.0f) << ",468\"/>";
    }

    return document ("0 0 784 468", body);
}

juce::String sceneStars()
{
    // A fixed scatter, so every run shows the same sky.
    juce::Random random (1981);
    juce::String body;

    for (int i = 0; i < 90; ++i)
    {
        // The draws come in the order x, y, size, and adding or swapping one changes the whole
        // sky. Centres keep 4 from the edges and the size stays below 3.5, so no star is cut off.
        const auto x = 4.0f + random.nextFloat() * 776.0f, y = 4.0f + random.nextFloat() * 460.0f;
        const auto s = 1.0f + random.nextFloat() * 2.5f;
        // Four tips at distance s alternate with four inner corners at 0.3 of it on both axes; for
        // s = 2 the corners lie 0.6 across and 0.6 down from the centre.
        body << "<polygon fill=\"#ccc\" points=\"" << x << "," << (y - s) << " " << (x + s * 0.3f) << "," << (y - s * 0.3f)
             << " " << (x + s) << "," << y << " " << (x + s * 0.3f) << "," << (y + s * 0.3f) << " " << x << "," << (y + s)
             << " " << (x - s * 0.3f) << "," << (y + s * 0.3f) << " " << (x - s) << "," << y << " " << (x - s * 0.3f)
             << "," << (y - s * 0.3f) << "\"/>";
    }

    return document ("0 0 784 468", body);
}

juce::String sceneEmblem()
{
    // The disc has the gradient's own radius of 220, so the last stop's colour falls on its rim.
    // The outer hexagon shares its centre at 392,234 and stays inside it, its farthest tips 174
    // away.
    return document ("0 0 784 468",
        "<defs><radialGradient id=\"sun\" cx=\"392\" cy=\"234\" r=\"220\" gradientUnits=\"userSpaceOnUse\">"
        "<stop offset=\"0\" stop-color=\"#ffd23f\"/><stop offset=\"0.6\" stop-color=\"#ff3f8e\"/>"
        "<stop offset=\"1\" stop-color=\"#7a1fd6\"/></radialGradient></defs>"
        "<circle cx=\"392\" cy=\"234\" r=\"220\" fill=\"url(#sun)\"/>"
        "<path fill=\"#3b1466\" d=\"M392 60 512 130v208L392 408 272 338V130z\"/>"
        "<path fill=\"#f2f0f5\" d=\"M392 112 467 154v128L392 324 317 282V154z\"/>"
        "<path fill=\"#3b1466\" d=\"M392 170 418 186v64L392 266 366 250v-64z\"/>");
}
} // namespace ChromeArtwork
