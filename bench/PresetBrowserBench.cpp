// The preset browser's columns with one category of 20,000 presets (834 columns of 24 rows in a
// 740 x 600 list, as the browser lays it out).
//
// BM_RefreshAll: what the browser's RefreshLists does to the preset list: every column rebuilt
//   (one juce::ListBox and one window model per column) and every column's content updated.
// BM_ResizeAll: one resize of the list (the window grew or shrank by 20 pixels), which rebuilds
//   the columns the same way.
// BM_PaintAll: one paint of the visible area into an image.
// Baselines BM_...InView: the same list making list boxes only for the columns in view (made as
//   the view scrolls to them); the picture is the same.
// Arguments: the number of presets (2,000 and 20,000).
#include "RatioReporter.h"
#include "framework/presets/MultiColumnListBox.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
/** Rows painted the way the preset list paints them: a fill and a name. */
struct PresetBrowserBenchModel : juce::ListBoxModel
{
    explicit PresetBrowserBenchModel (int count)
    {
        for (int i = 0; i < count; ++i)
            names.add ("Preset " + juce::String (i));
    }

    int getNumRows() override                                   { return names.size(); }

    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool) override
    {
        g.setColour (juce::Colour (row % 7 == 0 ? 0xFFE4D3FF : 0xFF282828));
        g.fillRect (0, 0, width, height);
        g.setColour (juce::Colours::white);
        g.drawText (names[row], 14, 0, width - 18, height, juce::Justification::centredLeft, true);
    }

    juce::StringArray names;
};

struct PresetBrowserBenchList
{
    PresetBrowserBenchList (int count, bool lazy) : model (count), list (model)
    {
        list.margin = 1;
        list.SetLazyColumns (lazy);
        list.setSize (740, 600);
        list.SelectRow (count / 2, false);
    }

    PresetBrowserBenchModel model;
    MultiColumnListBox list;
};

void presetBrowserRefresh (benchmark::State& state, bool lazy)
{
    PresetBrowserBenchList bench ((int) state.range (0), lazy);

    for (auto _ : state)
    {
        bench.list.UpdateColumns (true);
        benchmark::DoNotOptimize (bench.list.GetNumColumns());
    }

    state.counters["columns"] = bench.list.GetNumColumns();
}

void presetBrowserResize (benchmark::State& state, bool lazy)
{
    PresetBrowserBenchList bench ((int) state.range (0), lazy);
    bool wide = false;

    for (auto _ : state)
    {
        wide = ! wide;
        bench.list.setSize (wide ? 760 : 740, 600);
    }
}

void presetBrowserPaint (benchmark::State& state, bool lazy)
{
    PresetBrowserBenchList bench ((int) state.range (0), lazy);
    juce::Image image (juce::Image::ARGB, 740, 600, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        bench.list.paintEntireComponent (g, false);
    }
}

void BM_RefreshAll (benchmark::State& state)     { presetBrowserRefresh (state, false); }
void BM_RefreshInView (benchmark::State& state)  { presetBrowserRefresh (state, true); }
void BM_ResizeAll (benchmark::State& state)      { presetBrowserResize (state, false); }
void BM_ResizeInView (benchmark::State& state)   { presetBrowserResize (state, true); }
void BM_PaintAll (benchmark::State& state)       { presetBrowserPaint (state, false); }
void BM_PaintInView (benchmark::State& state)    { presetBrowserPaint (state, true); }
} // namespace

BENCHMARK (BM_RefreshAll)->Arg (2000)->Arg (20000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RefreshInView)->Arg (2000)->Arg (20000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ResizeAll)->Arg (2000)->Arg (20000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ResizeInView)->Arg (2000)->Arg (20000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PaintAll)->Arg (2000)->Arg (20000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PaintInView)->Arg (2000)->Arg (20000)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    return olvane::bench::RatioReporter::run (argc, argv, {
        { "BM_RefreshAll", "BM_RefreshInView" },
        { "BM_ResizeAll", "BM_ResizeInView" },
        { "BM_PaintAll", "BM_PaintInView" },
    });
}
