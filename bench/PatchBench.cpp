// Cable drawing and animation against plain JUCE paths of the same curves.
#include "RatioReporter.h"

#include "framework/component/ZTCore.h"
#include "framework/modular/patch/Cable.h"
#include "framework/modular/patch/CableMgr.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
constexpr int numCables = 500;
constexpr int width = 1200, height = 800;

/** The ends of cable i: spread over the whole area, every length and slope. */
std::pair<juce::Point<float>, juce::Point<float>> endsOf (int i, bool swung = false)
{
    juce::Random random (i + 1);
    const juce::Point<float> a (random.nextFloat() * width, random.nextFloat() * height * 0.8f);
    juce::Point<float> b (random.nextFloat() * width, random.nextFloat() * height * 0.8f);

    if (swung)
        b += { 60.0f, -40.0f };

    return { a, b };
}

/** A manager of 1200 x 800 with 500 connected-looking cables, 3-D and shadows on. */
struct Patch
{
    Patch()
    {
        mgr.setBounds (0, 0, width, height);
        auto& s = mgr.GetCableSettings();
        s.cables3D = true;
        s.cableShadows = true;
        s.animateCables = true;
        mgr.SetSignalAnimationIntensity (0.0, false);

        for (int i = 0; i < numCables; ++i)
        {
            auto* cable = mgr.CreateCable (0);
            cable->SetJacks (1000000 + 2 * i, 1000001 + 2 * i, false);
            const auto [a, b] = endsOf (i);
            cable->SetEndPoints (a, b);
            cable->SetColour (juce::Colour::fromHSV ((float) i / numCables, 0.8f, 0.9f, 1.0f));
        }
    }

    /** Every cable gets new ends and starts to swing toward its new rest bend. */
    void swing (bool toSwungEnds)
    {
        for (int i = 0; i < numCables; ++i)
        {
            const auto [a, b] = endsOf (i, toSwungEnds);
            mgr.GetCables()[i]->SetEndPoints (a, b);
        }
    }

    ZTCore core;
    CableMgr mgr { core };
};

void Patch_FullRepaint (benchmark::State& state)
{
    Patch patch;
    juce::Image image (juce::Image::ARGB, width, height, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        patch.mgr.GetCableDrawer().paint (g);
    }
}

void Baseline_QuadraticStrokes (benchmark::State& state)
{
    Patch patch;
    juce::Image image (juce::Image::ARGB, width, height, true);
    std::vector<std::pair<juce::Path, float>> paths;

    for (auto* cable : patch.mgr.GetCables())
    {
        juce::Path path;
        path.startNewSubPath (cable->GetStartPoint());
        path.quadraticTo (cable->GetBendPoint(), cable->GetEndPoint());
        paths.emplace_back (path, cable->GetThickness());
    }

    for (auto _ : state)
    {
        juce::Graphics g (image);

        for (auto& [path, thickness] : paths)
        {
            g.setColour (juce::Colours::orange.withAlpha (0.8f));
            g.strokePath (path, juce::PathStrokeType (thickness));
        }
    }
}

void Patch_AnimationTick (benchmark::State& state)
{
    Patch patch;
    bool swung = false;
    int ticks = 0;

    for (auto _ : state)
    {
        // Every few ticks the cables are sent swinging again, outside the measurement.
        if (ticks++ % 8 == 0)
        {
            state.PauseTiming();
            patch.swing (swung = ! swung);
            state.ResumeTiming();
        }

        patch.mgr.timerCallback (CableMgr::bendTimer);
    }
}

void Baseline_PathRebuilds (benchmark::State& state)
{
    Patch patch;
    juce::Path path;

    for (auto _ : state)
    {
        for (auto* cable : patch.mgr.GetCables())
        {
            path.clear();
            path.startNewSubPath (cable->GetStartPoint());
            path.quadraticTo (cable->GetBendPoint(), cable->GetEndPoint());
            benchmark::DoNotOptimize (path);
        }
    }
}
} // namespace

BENCHMARK (Patch_FullRepaint)->Unit (benchmark::kMillisecond);
BENCHMARK (Baseline_QuadraticStrokes)->Unit (benchmark::kMillisecond);
BENCHMARK (Patch_AnimationTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (Baseline_PathRebuilds)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    return olvane::bench::RatioReporter::run (argc, argv, {
        { "Patch_FullRepaint", "Baseline_QuadraticStrokes" },
        { "Patch_AnimationTick", "Baseline_PathRebuilds" },
    });
}
