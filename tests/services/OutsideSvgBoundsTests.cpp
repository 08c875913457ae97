// Outside drawings that hunts found holding the message thread or running out of memory, each read
// and drawn in a child process with limits on its time and memory, so that a hang or a runaway is a
// failure and not a stuck suite; and the program's own drawings and what real tools write, drawn
// the same through the program's rewriting as JUCE draws their text itself.
#include "services/svg/OutsideSvg.h"

#include "OutsideSvgSamples.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define OLVANE_SVG_BOUNDS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OLVANE_SVG_BOUNDS_ASAN 1
#endif
#endif

namespace
{
using olvane::services::DrawingFromOutsideSvg;
using olvane::test::outsideSvgHead;
using olvane::test::outsideSvgRepeated;

/** The processor time a drawing may take to be read and drawn twice in the child, and the memory
    it may add to what the test process holds. The time only stops a runaway, one that goes on for
    minutes or without end: in a build with the sanitizers and no optimisation the costliest drawing
    here takes about three seconds, and a virtual machine whose host is busy counts many times the
    time the same work takes on an idle one (a CI run counted over 20 seconds for that drawing). */
constexpr rlim_t svgBoundsSeconds = 120;
constexpr long svgBoundsExtraKiB = 512 * 1024;

/** How a drawing came out in the child. */
enum SvgChildResult { svgChildLoaded = 10, svgChildRefused = 11 };

/** Reads and draws a drawing in a child process under the limits: the wait status and the child's
    peak memory in KiB. The child cannot outlive the processor time (SIGXCPU, then SIGKILL), nor a
    wall-clock guard far beyond it for a child that stalls without computing. */
std::pair<int, long> svgReadInChild (const juce::String& svg)
{
    rusage before {};
    ::getrusage (RUSAGE_SELF, &before);

    const auto pid = ::fork();

    if (pid == 0)
    {
        rlimit cpu { svgBoundsSeconds, svgBoundsSeconds + 5 };
        ::setrlimit (RLIMIT_CPU, &cpu);
        ::alarm ((unsigned) svgBoundsSeconds * 3);

#if ! OLVANE_SVG_BOUNDS_ASAN
        // The address sanitizer reserves its shadow memory as address space: the limit holds only
        // without it; with it the child's peak memory is compared below.
        const rlim_t space = (rlim_t) (before.ru_maxrss + svgBoundsExtraKiB) * 1024 * 4;
        rlimit as { space, space };
        ::setrlimit (RLIMIT_AS, &as);
#endif

        juce::String problem;
        auto drawing = DrawingFromOutsideSvg (svg.toRawUTF8(), svg.getNumBytesAsUTF8(), problem);

        if (drawing == nullptr)
            ::_exit (svgChildRefused);

        // As a widget draws its picture: small and turned, and at a size of its own.
        for (auto [w, h] : { std::pair { 24, 16 }, { 200, 150 } })
        {
            juce::Image canvas (juce::Image::ARGB, w, h, true);
            juce::Graphics g (canvas);
            g.addTransform (juce::AffineTransform::rotation (0.3f, (float) w / 2.0f, (float) h / 2.0f));
            drawing->drawWithin (g, { 1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f }, juce::RectanglePlacement::centred, 0.7f);
        }

        ::_exit (svgChildLoaded);
    }

    int status = 0;
    rusage usage {};
    ::wait4 (pid, &status, 0, &usage);
    return { status, usage.ru_maxrss - before.ru_maxrss };
}

/** The hunts' drawings of the last round: each one that made JUCE's reader or painter run away. */
std::vector<olvane::test::OutsideSvgCase> svgRunawayCases()
{
    // Letters 10,000 units tall in a drawing 10 wide, set on a tspan, on a tspan reached through a
    // use, on a used text with a transform of its own.
    const auto letters = outsideSvgRepeated ("Ab", 20);
    const auto onTspan = outsideSvgHead + "<text x=\"0\" y=\"9\"><tspan font-size=\"10000\">" + letters + "</tspan></text></svg>";
    const auto tspanUsed = outsideSvgHead + "<defs><text id=\"t\"><tspan id=\"s\" font-size=\"10000\">" + letters
                         + "</tspan></text></defs><use xlink:href=\"#s\"/><use xlink:href=\"#s\" x=\"1\"/></svg>";
    const auto textUsed = outsideSvgHead + "<defs><text id=\"t\" font-size=\"10\" transform=\"scale(1000)\">" + letters
                        + "</text></defs><use xlink:href=\"#t\"/></svg>";

    // 400,000 points without separators, and the same with them.
    const auto packedPoints = outsideSvgHead + "<polygon fill=\"#000\" points=\"" + outsideSvgRepeated ("1-7-5-3-", 200000) + "1\"/></svg>";
    const auto spacedPoints = outsideSvgHead + "<polygon fill=\"#000\" points=\"" + outsideSvgRepeated ("1 -7 -5 -3 ", 200000) + "\"/></svg>";

    // The fuzz target's seed, a long path used several times, and it grown as the fuzz target grew it.
    juce::MemoryBlock seedBytes;
    juce::File (OLVANE_FUZZ_CORPUS).getChildFile ("drawable/long-path-used.svg").loadFileAsData (seedBytes);
    const auto seed = seedBytes.toString();
    const auto grown = seed.replace ("<use xlink:href=\"#p\"/>", outsideSvgRepeated ("<use xlink:href=\"#p\" transform=\"rotate(7)\"/>", 8));

    // Thin bars in a turned group clipped by a clip path, drawn small.
    const auto clippedBars = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\" viewBox=\"0 0 8 8\">"
                             "<clipPath id=\"c\"><rect x=\"1\" y=\"1\" width=\"6\" height=\"6\" rx=\"2\"/></clipPath>"
                             "<g transform=\"rotate(33 4 4)\" clip-path=\"url(#c)\">"
                           + outsideSvgRepeated ("<rect x=\"0\" y=\"0\" width=\"0.05\" height=\"8\"/><g transform=\"translate(0.37 0)\">", 20)
                           + outsideSvgRepeated ("</g>", 20) + "</g></svg>";

    // A text of 5,000 tspans used 700 times: each use copies every tspan.
    const auto tspansUsed = outsideSvgHead + "<defs><text id=\"t\" y=\"5\" font-size=\"1\">" + outsideSvgRepeated ("<tspan>a</tspan>", 5000)
                          + "</text></defs>" + outsideSvgRepeated ("<use xlink:href=\"#t\"/>", 700) + "</svg>";

    // One class defined 7,000 times, used by 7,000 elements.
    const auto classGivenOften = outsideSvgHead + "<style>" + outsideSvgRepeated (".k{fill:#0f0}", 7000) + "</style>"
                               + outsideSvgRepeated ("<rect class=\"k\" width=\"1\" height=\"1\"/>", 7000) + "</svg>";

    // A tutorial page of texts, paths and uses of uses near the work bound, which drew before uses of
    // uses did.
    const auto tutorialPage = juce::File (OLVANE_COMPARED_DRAWINGS).getChildFile ("inkscape/tutorial-interpolate.pt.svg").loadFileAsString();

    return {
        { "a tutorial page near the bound", tutorialPage, nullptr },
        { "a text of 5,000 tspans used 700 times", tspansUsed, "too long to build" },
        { "one class defined 7,000 times, used by 7,000 elements", classGivenOften, nullptr },
        { "a stroke dashed in steps of 1e-9", outsideSvgHead + "<path d=\"M0 0L10 10L0 10z\" fill=\"none\" stroke=\"#000\" stroke-dasharray=\"1e-9\"/></svg>", nullptr },
        { "a stroke dashed in steps of 1e-9 and 0", outsideSvgHead + "<g stroke-dasharray=\"0 1e-9\"><circle cx=\"5\" cy=\"5\" r=\"4\" stroke=\"#000\"/></g></svg>", nullptr },
        { "letters 10,000 tall on a tspan", onTspan, "out of range" },
        { "letters 10,000 tall on a tspan reached through a use", tspanUsed, nullptr },
        { "letters scaled 1,000 times on a used text", textUsed, "out of range" },
        { "400,000 points without separators", packedPoints, "too long to build" },
        { "400,000 points with separators", spacedPoints, "too long to build" },
        { "the fuzz target's seed", seed, nullptr },
        { "the fuzz target's seed grown", grown, nullptr },
        { "thin bars in a turned group clipped by a clip path", clippedBars, nullptr },
    };
}
/** A drawing of `count` links, each `link` with {i} its number and {n} the next's, ending in `last`
    (its {i} the count), and `drawn` after them. */
juce::String svgChain (const char* link, const char* last, const char* drawn, int count)
{
    juce::MemoryOutputStream text;
    text << outsideSvgHead << "<defs>";

    for (int i = 0; i < count; ++i)
        text << juce::String (link).replace ("{i}", juce::String (i)).replace ("{n}", juce::String (i + 1));

    text << juce::String (last).replace ("{i}", juce::String (count)) << "</defs>" << drawn << "</svg>";
    return text.toUTF8();
}

/** Chains of every kind of reference the reader follows, each of a length that ran the stack out
    when it was followed one call deeper per link, also in an optimised build. */
std::vector<olvane::test::OutsideSvgCase> svgChainCases (int count)
{
    const auto rect = "<rect id=\"r{i}\" width=\"10\" height=\"10\"/>";

    return {
        { "gradients whose stop names the next", svgChain ("<linearGradient id=\"g{i}\"><stop offset=\"0\" stop-color=\"url(#g{n})\"/></linearGradient>",
              "<linearGradient id=\"g{i}\"><stop offset=\"0\" stop-color=\"#0f0\"/></linearGradient>", "<rect width=\"10\" height=\"10\" fill=\"url(#g0)\"/>", count), nullptr },
        { "gradients linked to the next", svgChain ("<linearGradient id=\"g{i}\" xlink:href=\"#g{n}\"/>",
              "<linearGradient id=\"g{i}\"><stop offset=\"0\" stop-color=\"#0f0\"/></linearGradient>", "<rect width=\"10\" height=\"10\" fill=\"url(#g0)\"/>", count),
              "too long to read" },
        { "clip paths whose shape names the next", svgChain ("<clipPath id=\"c{i}\"><rect width=\"10\" height=\"10\" clip-path=\"url(#c{n})\"/></clipPath>",
              "<clipPath id=\"c{i}\"><rect width=\"10\" height=\"10\"/></clipPath>", "<rect width=\"10\" height=\"10\" clip-path=\"url(#c0)\"/>", count), nullptr },
        { "clip paths whose group names the next", svgChain ("<clipPath id=\"c{i}\"><g clip-path=\"url(#c{n})\"><rect width=\"10\" height=\"10\"/></g></clipPath>",
              "<clipPath id=\"c{i}\"><rect width=\"10\" height=\"10\"/></clipPath>", "<rect width=\"10\" height=\"10\" clip-path=\"url(#c0)\"/>", count), nullptr },
        { "clip paths whose shape is painted with a gradient whose stop names the next",
              svgChain ("<clipPath id=\"c{i}\"><rect width=\"10\" height=\"10\" fill=\"url(#g{i})\"/></clipPath>"
                        "<linearGradient id=\"g{i}\"><stop offset=\"0\" clip-path=\"url(#c{n})\"/></linearGradient>",
                        "<clipPath id=\"c{i}\"><rect width=\"10\" height=\"10\"/></clipPath>", "<rect width=\"10\" height=\"10\" clip-path=\"url(#c0)\"/>", count), nullptr },
        { "clip paths whose use names a shape clipped by the next",
              svgChain ("<clipPath id=\"c{i}\"><use href=\"#r{i}\"/></clipPath><rect id=\"r{i}\" width=\"10\" height=\"10\" clip-path=\"url(#c{n})\"/>",
                        "<clipPath id=\"c{i}\"><rect width=\"10\" height=\"10\"/></clipPath>", "<rect width=\"10\" height=\"10\" clip-path=\"url(#c0)\"/>", count), nullptr },
        { "shapes used, each clipped by a clip path using the next",
              svgChain ("<rect id=\"r{i}\" width=\"10\" height=\"10\" clip-path=\"url(#c{i})\"/><clipPath id=\"c{i}\"><use href=\"#r{n}\"/></clipPath>",
                        rect, "<use href=\"#r0\"/>", count), nullptr },
        { "uses of uses", svgChain ("<use id=\"r{i}\" href=\"#r{n}\"/>", rect, "<use href=\"#r0\"/><use href=\"#r20\"/>", count), nullptr },
        { "uses of uses, linked as JUCE reads them", svgChain ("<use id=\"r{i}\" xlink:href=\"#r{n}\"/>", rect, "<use xlink:href=\"#r0\"/>", count), "too long to read" },
        { "uses of uses in a clip path", svgChain ("<use id=\"r{i}\" href=\"#r{n}\"/>", rect,
                                                   "<clipPath id=\"c\"><use href=\"#r0\"/></clipPath><rect width=\"10\" height=\"10\" clip-path=\"url(#c)\"/>", count), nullptr },
        { "uses in a circle", svgChain ("<use id=\"r{i}\" href=\"#r{n}\"/>", "<use id=\"r{i}\" href=\"#r0\"/>", "<use href=\"#r0\"/>", count), nullptr },
    };
}
} // namespace

TEST (OutsideSvgBounds, ChainsOfReferencesOfEveryKindLoadWithinTheBoundsOrAreRefused)
{
    for (const auto& c : svgChainCases (40000))
    {
        const auto [status, extraKiB] = svgReadInChild (c.svg);

        EXPECT_TRUE (WIFEXITED (status)) << c.what << ": ended by signal " << (WIFSIGNALED (status) ? WTERMSIG (status) : 0)
                                         << " (" << SIGXCPU << " is the time limit)";

        if (WIFEXITED (status))
            EXPECT_EQ (WEXITSTATUS (status), c.problemPart != nullptr ? svgChildRefused : svgChildLoaded) << c.what;
        EXPECT_LT (extraKiB, svgBoundsExtraKiB) << c.what;
    }
}

TEST (OutsideSvgBounds, EveryHostileDrawingLoadsWithinItsBoundsOrIsRefused)
{
    auto cases = svgRunawayCases();

    for (auto& c : olvane::test::HostileSvgCases())
        cases.push_back (c);

    for (const auto& c : cases)
    {
        const auto [status, extraKiB] = svgReadInChild (c.svg);

        EXPECT_TRUE (WIFEXITED (status)) << c.what << ": ended by signal " << (WIFSIGNALED (status) ? WTERMSIG (status) : 0)
                                         << " (" << SIGXCPU << " is the time limit)";

        if (WIFEXITED (status))
            EXPECT_EQ (WEXITSTATUS (status), c.problemPart != nullptr ? svgChildRefused : svgChildLoaded) << c.what;
        EXPECT_LT (extraKiB, svgBoundsExtraKiB) << c.what;
    }
}

TEST (OutsideSvgBounds, TheProgramsOwnDrawingsAndWhatToolsWriteDrawAsJuceDrawsTheirText)
{
    // The Inkscape-like sample is not among them: its gradient lies in user space under a
    // transform, which JUCE leaves where it was and the program moves with its shape, as the
    // standard does (the comparison with the standard's drawing in OutsideSvgDrawingTests holds it).
    std::vector<std::pair<juce::String, juce::String>> drawings;

    for (const auto& folder : { juce::File (OLVANE_TEST_DRAWINGS), juce::File (OLVANE_RESOURCES) })
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*.svg"))
            drawings.emplace_back (file.getFileName(), file.loadFileAsString());

    // Each at two sizes; a pixel differs when a channel differs by more than an eighth, and a few
    // may along edges where the program's plain numbers round a float differently.
    juce::StringArray differences;

    for (const auto& [name, text] : drawings)
    {
        const auto document = juce::parseXML (text);
        ASSERT_NE (document, nullptr) << name;
        const auto reference = juce::Drawable::createFromSVG (*document);
        juce::String problem;
        const auto rewritten = DrawingFromOutsideSvg (text.toRawUTF8(), text.getNumBytesAsUTF8(), problem);
        ASSERT_NE (reference, nullptr) << name;
        ASSERT_NE (rewritten, nullptr) << name << ": " << problem;

        for (const int size : { 24, 97 })
        {
            auto draw = [size] (const juce::Drawable& d)
            {
                juce::Image image (juce::Image::ARGB, size, size, true);
                juce::Graphics g (image);
                d.drawWithin (g, { 0.0f, 0.0f, (float) size, (float) size }, juce::RectanglePlacement::centred, 1.0f);
                return image;
            };

            const auto expected = draw (*reference), actual = draw (*rewritten);
            int differing = 0;

            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                {
                    const auto a = expected.getPixelAt (x, y), b = actual.getPixelAt (x, y);
                    const auto most = juce::jmax (std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()),
                                                  std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()));
                    differing += most > 32 ? 1 : 0;
                }

            if (differing > size * size / 200)
                differences.add (name + " at " + juce::String (size) + ": " + juce::String (differing) + " pixels differ");
        }
    }

    EXPECT_TRUE (differences.isEmpty()) << differences.joinIntoString ("\n");
    EXPECT_GT (drawings.size(), 80u);
}
