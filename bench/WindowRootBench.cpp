// The plugin window root: a zoom with the layout it causes, and one scroll-animation tick, each
// against the plain JUCE calls that do the same to the same components.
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

namespace
{
constexpr int widgetCount = 500;

/** JUCE, the throw-away machine, one processor with the test module loaded and its editor, and
    500 widgets in the module container. */
struct WindowMachine
{
    WindowMachine()
    {
        processor = olvane::bench::MakeTestModuleProcessor ("bench_window_root");

        editor.reset (processor->createEditorIfNeeded());
        auto* container = gui().GetZTContainer();
        container->SetContentBounds ({ 0, 0, 700, 450 });

        for (int i = 0; i < widgetCount; ++i)
        {
            auto& knob = *widgets.add (new juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox));
            knob.setBounds ((i % 25) * 28, (i / 25) * 22, 26, 20);
            container->addAndMakeVisible (knob);
        }
    }

    ~WindowMachine()
    {
        widgets.clear();
        processor->editorBeingDeleted (editor.get());
        editor.reset();
        processor.reset();
    }

    GuiManager& gui()                    { return *processor->GetCore()->GetGuiManager(); }

    juce::ScopedJuceInitialiser_GUI juce;
    BenchMachine machine;
    std::unique_ptr<ZtpluginAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::OwnedArray<juce::Slider> widgets;
};

WindowMachine* theMachine = nullptr;   // lives in main

double zoomFor (int64_t round)
{
    return round % 2 == 0 ? 1.5 : 0.75;
}

void WindowRoot_Zoom (benchmark::State& state)
{
    auto& gui = theMachine->gui();
    int64_t round = 0;

    for (auto _ : state)
        gui.SetZoom (zoomFor (round++), false);
}

void Baseline_TransformAndBounds (benchmark::State& state)
{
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
