// An outside drawing read by the program and written again for JUCE's SVG parser, against JUCE's
// parse of the same text alone (its XML, then its drawing): the ratio is what the program's own
// reading, measuring and writing cost on top. Drawings: the largest of the program's own, and the
// largest the bounds accept of those the tests hold (a stroked path of 40,000 lines). And hostile
// drawings against ordinary ones of their size: what they cost per byte.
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

/** The hostile drawings: one class defined 7,000 times and used by 7,000 shapes (arg 1), a text of
    5,000 tspans used 700 times (arg 2, refused); and (arg 0) what an ordinary drawing of `bytes`
    holds: shapes of their own paint in groups of 64, as editors group a drawing's layers. Each
    hostile one is compared with an ordinary one of its size: the ratio is its cost per byte
    against a drawing's. */
juce::String svgBenchSized (int64_t which, size_t bytes = 0)
{
    juce::MemoryOutputStream text;
    text << "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"10\" height=\"10\">";

    if (which == 1)
    {
        text << "<style>";

        for (int i = 0; i < 7000; ++i)
            text << ".k{fill:#0f0}";

        text << "</style>";

        for (int i = 0; i < 7000; ++i)
            text << "<rect class=\"k\" width=\"1\" height=\"1\"/>";
    }
    else if (which == 2)
    {
        text << "<defs><text id=\"t\" y=\"5\" font-size=\"1\">";

        for (int i = 0; i < 5000; ++i)
            text << "<tspan>a</tspan>";

        text << "</text></defs>";

        for (int i = 0; i < 700; ++i)
            text << "<use xlink:href=\"#t\"/>";
    }
    else
    {
        while (text.getDataSize() < bytes)
        {
            text << "<g>";

            for (int i = 0; i < 64; ++i)
                text << "<rect x=\"" << (i % 10) << "\" width=\"1\" height=\"1\" fill=\"#0f0\"/>";

            text << "</g>";
        }
    }

    text << "</svg>";
    return text.toString();
}

void svgBenchRead (benchmark::State& state, const juce::String& text)
{
    for (auto _ : state)
    {
        juce::String problem;
        auto drawing = olvane::services::DrawingFromOutsideSvg (text.toRawUTF8(), text.getNumBytesAsUTF8(), problem);
        benchmark::DoNotOptimize (drawing.get());
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * text.getNumBytesAsUTF8());
}

void Baseline_OrdinaryDrawingOfTheSize (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    svgBenchRead (state, svgBenchSized (0, svgBenchSized (state.range (0)).getNumBytesAsUTF8()));
}

void DrawingFromOutsideSvg_HostileOfTheSize (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    svgBenchRead (state, svgBenchSized (state.range (0)));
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
BENCHMARK (Baseline_OrdinaryDrawingOfTheSize)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (DrawingFromOutsideSvg_HostileOfTheSize)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    return olvane::bench::RatioReporter::run (argc, argv, {
        { "DrawingFromOutsideSvg_ReadWrittenParsed", "Baseline_JuceParseAlone" },
        { "DrawingFromOutsideSvg_HostileOfTheSize", "Baseline_OrdinaryDrawingOfTheSize" },
    });
}
