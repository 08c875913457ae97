// Cable drawing, animation, pointer moves and drag steps against plain JUCE paths of the same
// curves and a repaint of the whole manager.
#include "RatioReporter.h"

#include "framework/component/ZTCore.h"
#include "framework/modular/patch/Cable.h"
#include "framework/modular/patch/CableMgr.h"
#include "framework/modular/patch/ZTJack.h"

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
/** A pointer move over the panel with the cables swerving away: every cable measures its
    distance to the pointer, and those near it (or still swerved) move. */
void Patch_PointerMove (benchmark::State& state)
{
    Patch patch;
    patch.mgr.GetCableSettings().cablesMoveAway = true;
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    int move = 0;

    for (auto _ : state)
    {
        const juce::Point<float> p ((float) (move * 37 % width), (float) (move * 53 % height));
        ++move;
        const juce::MouseEvent e (source, p, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &patch.mgr, &patch.mgr,
                                  juce::Time(), p, juce::Time(), 0, false);
        patch.mgr.HandleMouseMove (e);
    }
}

void Baseline_NearestPoints (benchmark::State& state)
{
    Patch patch;
    int move = 0;

    for (auto _ : state)
    {
        const juce::Point<float> p ((float) (move * 37 % width), (float) (move * 53 % height));
        ++move;

        for (auto* cable : patch.mgr.GetCables())
        {
            juce::Point<float> nearest;
            benchmark::DoNotOptimize (cable->GetMainPath().getNearestPoint (p, nearest));
        }
    }
}

/** One step of a cable drag over the full patch: the free end follows the pointer, the areas it
    left and entered are invalidated, and the drag drawer paints them. */
void Patch_DragStep (benchmark::State& state)
{
    Patch patch;
    juce::Component panel;
    panel.setBounds (0, 0, width, height);
    panel.addAndMakeVisible (patch.mgr);

    ZTJack jack (&patch.core, 0);
    jack.setBounds (100, 100, 20, 20);
    panel.addAndMakeVisible (jack);
    patch.mgr.AddJack (&jack);

    patch.mgr.BeginCableDrag (jack, { 110.0f, 110.0f }, false);
    auto* cable = patch.mgr.GetDraggedCable();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    juce::Image image (juce::Image::ARGB, width, height, true);
    int step = 0;

    for (auto _ : state)
    {
        const juce::Point<float> p ((float) (200 + step % 400), (float) (150 + (step * 7) % 300));
        ++step;
        const auto before = cable->GetBounds();
        const juce::MouseEvent e (source, p, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &jack, &jack, juce::Time(), { 110.0f, 110.0f }, juce::Time(), 1, true);
        patch.mgr.ContinueCableDrag (p, e);

        juce::Graphics g (image);
        g.reduceClipRegion (before.getUnion (cable->GetBounds()));
        patch.mgr.GetDragDrawer().paint (g);
    }

    patch.mgr.EndCableDrag ({ 700.0f, 700.0f });
    patch.mgr.RemoveJack (&jack);
}
} // namespace

BENCHMARK (Patch_FullRepaint)->Unit (benchmark::kMillisecond);
BENCHMARK (Baseline_QuadraticStrokes)->Unit (benchmark::kMillisecond);
BENCHMARK (Patch_AnimationTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (Baseline_PathRebuilds)->Unit (benchmark::kMicrosecond);
BENCHMARK (Patch_PointerMove)->Unit (benchmark::kMicrosecond);
BENCHMARK (Baseline_NearestPoints)->Unit (benchmark::kMicrosecond);
BENCHMARK (Patch_DragStep)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    return olvane::bench::RatioReporter::run (argc, argv, {
        { "Patch_FullRepaint", "Baseline_QuadraticStrokes" },
        { "Patch_AnimationTick", "Baseline_PathRebuilds" },
        { "Patch_PointerMove", "Baseline_NearestPoints" },
        { "Patch_DragStep", "Patch_FullRepaint" },
    });
}
