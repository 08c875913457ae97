// SVG text from outside through the check JUCE's SVG parser gets it after: drawings whose shapes,
// copies of them, gradients or coordinates would hold the message thread are refused, while what
// real tools write, and the program's own drawings, still load.
#include "services/svg/OutsideSvg.h"

#include "OutsideSvgSamples.h"

#include <gtest/gtest.h>

namespace
{
using olvane::services::DrawingFromOutsideSvg;

std::unique_ptr<juce::Drawable> outsideSvgDrawing (const juce::String& svg, juce::String& problem)
{
    return DrawingFromOutsideSvg (svg.toRawUTF8(), svg.getNumBytesAsUTF8(), problem);
}
} // namespace

TEST (OutsideSvg, ShapesThatWouldHoldTheMessageThreadAreRefusedWhatToolsWriteLoads)
{
    for (const auto& c : olvane::test::HostileSvgCases())
    {
        juce::String problem;
        const auto drawing = outsideSvgDrawing (c.svg, problem);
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
            ASSERT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
            load (file.getFileName(), bytes);
        }

    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
    EXPECT_GT (loaded, 80);
}
