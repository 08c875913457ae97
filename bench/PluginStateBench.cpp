// The plug-in's saved state for a module with 500 controls: getStateInformation against
// juce::ValueTree::writeToStream of the same tree, setStateInformation against readFromData of
// the same bytes, and the bounded check plus the read against the plain read. The sound comes
// from a stand-in for the preset manager that writes and reads the 500 control values as a
// preset's "pd" child, the way the module's controls save themselves, each name made into an
// Identifier once, as a control keeps its name.
#include "BenchMachine.h"
#include "RatioReporter.h"
#include "TestModuleProcessor.h"

#include "framework/component/GuiManager.h"
#include "framework/component/PresetService.h"
#include "framework/plugin/ZtpluginAudioProcessor.h"
#include "services/ZTPrefs.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr int numControls = 500;

/** The preset manager as far as the state goes: 500 control values in and out. */
struct ControlsPresetService : PresetService
{
    ControlsPresetService()
    {
        for (int i = 0; i < numControls; ++i)
        {
            names.push_back (juce::Identifier ("control_" + juce::String (i)));
            values.push_back (i / (double) numControls);
        }

        current.name = current.displayName = "Bench Preset";
        current.category = "Leads";
        current.collection = "Factory";
        current.location = "/presets/Bench Preset.preset";
        current.presetID = "bench-preset";
    }

    PresetInfo GetCurrentPreset() override                       { return current; }
    bool SetCurrentPreset (const PresetInfo& preset) override    { current = preset; return true; }
    bool IsLoading() override                                    { return false; }
    bool IsRestoringLastSession() override                       { return false; }
    bool IsFavorite (const juce::String&) override               { return false; }
    void SetFavorite (const juce::String&, bool) override        {}
    void LoadPresetFile (const juce::File&) override             {}
    void LoadAdjacentPreset (int) override                       {}
    bool SavePreset (const PresetInfo&, bool, bool) override     { return true; }
    void ShowSaveDialog() override                               {}
    bool IsDropListShowing() override                            { return false; }
    void ShowDropList (juce::Point<int>) override                {}
    void HideDropList (bool) override                            {}

    bool SavePresetToValueTree (juce::ValueTree& tree, PresetInfo& preset, bool, bool) override
    {
        tree.setProperty ("name", preset.name, nullptr);
        juce::ValueTree controls ("pd");

        for (int i = 0; i < numControls; ++i)
            controls.setProperty (names[(size_t) i], values[(size_t) i], nullptr);

        tree.appendChild (controls, nullptr);
        return true;
    }

    bool LoadPreset (const juce::ValueTree& tree, bool) override
    {
        const auto controls = tree.getChildWithName ("pd");

        for (int i = 0; i < numControls; ++i)
            values[(size_t) i] = controls.getProperty (names[(size_t) i], values[(size_t) i]);

        return controls.isValid();
    }

    PresetInfo current;
    std::vector<juce::Identifier> names;
    std::vector<double> values;
};

/** JUCE, the throw-away machine, and one processor with the test module loaded and the 500
    controls' preset service. */
struct StateMachine
{
    StateMachine()
    {
        processor = olvane::bench::MakeTestModuleProcessor ("bench_plugin_state");

        processor->GetCore()->GetGuiManager()->SetPresetService (&presets);
        processor->getStateInformation (state);
        tree = juce::ValueTree::readFromData (state.getData(), state.getSize());
    }

    ~StateMachine()
    {
        processor->GetCore()->GetGuiManager()->SetPresetService (nullptr);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    BenchMachine machine;
    ControlsPresetService presets;
    std::unique_ptr<ZtpluginAudioProcessor> processor;
    juce::MemoryBlock state;
    juce::ValueTree tree;
};

StateMachine* theMachine = nullptr;   // lives in main

void State_Get (benchmark::State& state)
{
    auto& processor = *theMachine->processor;
    juce::MemoryBlock block;

    for (auto _ : state)
    {
        processor.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }

    state.counters["bytes"] = (double) block.getSize();
}

void Baseline_WriteToStream (benchmark::State& state)
{
    const auto& tree = theMachine->tree;
    juce::MemoryBlock block;

    for (auto _ : state)
    {
        juce::MemoryOutputStream out (block, false);
        tree.writeToStream (out);
        out.flush();
        benchmark::DoNotOptimize (block.getData());
    }
}

void State_Set (benchmark::State& state)
{
    auto& processor = *theMachine->processor;
    const auto& block = theMachine->state;

    for (auto _ : state)
        processor.setStateInformation (block.getData(), (int) block.getSize());
}

void Baseline_ReadFromData (benchmark::State& state)
{
    const auto& block = theMachine->state;

    for (auto _ : state)
    {
        auto tree = juce::ValueTree::readFromData (block.getData(), block.getSize());
        benchmark::DoNotOptimize (tree.getNumChildren());
    }
}

void State_CheckAndRead (benchmark::State& state)
{
    const auto& block = theMachine->state;

    for (auto _ : state)
    {
        auto tree = ZtpluginAudioProcessor::ReadStateBlock (block.getData(), block.getSize());
        benchmark::DoNotOptimize (tree.getNumChildren());
    }
}

BENCHMARK (State_Get);
BENCHMARK (Baseline_WriteToStream);
BENCHMARK (State_Set);
BENCHMARK (State_CheckAndRead);
BENCHMARK (Baseline_ReadFromData);
} // namespace

int main (int argc, char** argv)
{
    StateMachine stateMachine;
    theMachine = &stateMachine;

    const int result = olvane::bench::RatioReporter::run (argc, argv, {
        { "State_Get", "Baseline_WriteToStream" },
        { "State_Set", "Baseline_ReadFromData" },
        { "State_CheckAndRead", "Baseline_ReadFromData" },
    });

    theMachine = nullptr;
    return result;
}
