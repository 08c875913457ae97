// An outside drawing read by the program and written again for JUCE's SVG parser, against JUCE's
// parse of the same text alone (its XML, then its drawing): the ratio is what the program's own
// reading, measuring and writing cost on top. Drawings: the largest of the program's own, and the
// largest the bounds accept of those the tests hold (a stroked path of 40,000 lines).
#include "RatioReporter.h"
#include "services/svg/OutsideSvg.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
juce::String svgBenchDrawing (int64_t which)
{
    if (which == 0)
    {
        juce::File largest;

        for (const auto& file : juce::File (OLVANE_RESOURCES).findChildFiles (juce::File::findFiles, true, "*.svg"))
            if (file.getSize() > largest.getSize())
                largest = file;

        return largest.loadFileAsString();
    }

    juce::MemoryOutputStream path;
    path << "M0 0";

    for (int i = 0; i < 20000; ++i)
        path << "l1 1l-1 1";

    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><path stroke=\"#000\" fill=\"none\" d=\""
         + path.toString() + "\"/></svg>";
}

void Baseline_JuceParseAlone (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto text = svgBenchDrawing (state.range (0));

    for (auto _ : state)
    {
        auto xml = juce::parseXML (text);
        auto drawing = juce::Drawable::createFromSVG (*xml);
        benchmark::DoNotOptimize (drawing.get());
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * text.getNumBytesAsUTF8());
}

void DrawingFromOutsideSvg_ReadWrittenParsed (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto text = svgBenchDrawing (state.range (0));

    for (auto _ : state)
    {
        juce::String problem;
        auto drawing = olvane::services::DrawingFromOutsideSvg (text.toRawUTF8(), text.getNumBytesAsUTF8(), problem);

        if (drawing == nullptr)
            state.SkipWithError (problem.toRawUTF8());

        benchmark::DoNotOptimize (drawing.get());
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * text.getNumBytesAsUTF8());
}
} // namespace

BENCHMARK (Baseline_JuceParseAlone)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (DrawingFromOutsideSvg_ReadWrittenParsed)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    return olvane::bench::RatioReporter::run (argc, argv, {
        { "DrawingFromOutsideSvg_ReadWrittenParsed", "Baseline_JuceParseAlone" },
    });
}
