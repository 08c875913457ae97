// The plugin window root with 500 knobs the test module made through its host slots: a zoom with
// the layout it causes, and one scroll-animation tick, each against the plain JUCE calls that do
// the same to the same components.
#include "BenchMachine.h"
#include "RatioReporter.h"
#include "TestModuleProcessor.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTContainer.h"
#include "framework/plugin/PluginWindowShell.h"
#include "framework/plugin/ZtpluginAudioProcessor.h"
#include "services/ZTPrefs.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
constexpr int widgetCount = 500;

/** JUCE, the throw-away machine, and one processor whose test module made 500 knobs through its
    host slots, as a dense module panel does, with the editor open. */
struct WindowMachine
{
    WindowMachine()
    {
        ::setenv ("OLVANE_TEST_MODULE_knobGrid", std::to_string (widgetCount).c_str(), 1);
        ::setenv ("OLVANE_TEST_MODULE_quiet", "on", 1);
        processor = olvane::bench::MakeTestModuleProcessor ("bench_window_root");

        editor.reset (processor->createEditorIfNeeded());
        gui().GetZTContainer()->SetContentBounds ({ 0, 0, 700, 450 });
    }

    ~WindowMachine()
    {
        processor->editorBeingDeleted (editor.get());
        editor.reset();
        processor.reset();
    }

    GuiManager& gui()                    { return *processor->GetCore()->GetGuiManager(); }

    /** The module's widgets in the container; a run with fewer measures nothing worth comparing. */
    bool hasAllWidgets()
    {
        return gui().GetZTContainer()->getNumChildComponents() >= widgetCount;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    BenchMachine machine;
    std::unique_ptr<ZtpluginAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

WindowMachine* theMachine = nullptr;   // lives in main

double zoomFor (int64_t round)
{
    return round % 2 == 0 ? 1.5 : 0.75;
}

void WindowRoot_Zoom (benchmark::State& state)
{
    if (! theMachine->hasAllWidgets())
        state.SkipWithError ("the test module's widgets are missing");

    auto& gui = theMachine->gui();
    int64_t round = 0;

    for (auto _ : state)
        gui.SetZoom (zoomFor (round++), false);
}

void Baseline_TransformAndBounds (benchmark::State& state)
{
    if (! theMachine->hasAllWidgets())
        state.SkipWithError ("the test module's widgets are missing");

    auto& container = *theMachine->gui().GetZTContainer();
    int64_t round = 0;

    for (auto _ : state)
    {
        const auto zoom = (float) zoomFor (round++);
        container.setTransform (juce::AffineTransform::scale (zoom));
        container.setBounds (0, 37, (int) (700 * zoom), (int) (450 * zoom));
    }

    container.setTransform ({});
}

void WindowRoot_ScrollTick (benchmark::State& state)
{
    auto& gui = theMachine->gui();
    auto& shell = *theMachine->processor->GetWindowShell();
    shell.ShowViewport (true);
    gui.GetZTContainer()->setSize (4000, 4000);
    int64_t round = 0;

    for (auto _ : state)
    {
        // A new animation every ten ticks, so every tick moves the view.
        if (round++ % 10 == 0)
            gui.ScrollViewportTo (round % 20 == 1 ? 1000 : 0, 0, true);

        gui.AnimateScrollStep();
    }

    shell.ShowViewport (false);
}

void Baseline_SetViewPosition (benchmark::State& state)
{
    auto& shell = *theMachine->processor->GetWindowShell();
    shell.ShowViewport (true);
    theMachine->gui().GetZTContainer()->setSize (4000, 4000);
    auto& viewport = *shell.GetViewport();
    int64_t round = 0;

    for (auto _ : state)
        viewport.setViewPosition ((int) (round++ % 20) * 50, 0);

    shell.ShowViewport (false);
}
} // namespace

BENCHMARK (WindowRoot_Zoom)->Unit (benchmark::kMicrosecond);
BENCHMARK (Baseline_TransformAndBounds)->Unit (benchmark::kMicrosecond);
BENCHMARK (WindowRoot_ScrollTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (Baseline_SetViewPosition)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    WindowMachine shared;
    theMachine = &shared;
    return olvane::bench::RatioReporter::run (argc, argv, { { "WindowRoot_Zoom", "Baseline_TransformAndBounds" },
                                                            { "WindowRoot_ScrollTick", "Baseline_SetViewPosition" } });
}
