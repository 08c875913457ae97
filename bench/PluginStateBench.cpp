// The plug-in's saved state for a module with 500 controls: getStateInformation against
// juce::ValueTree::writeToStream of the same tree, setStateInformation against readFromData of
// the same bytes, and the bounded check plus the read against the plain read. The sound comes
// from a stand-in for the preset manager that writes and reads the 500 control values as a
// preset's "pd" child, the way the module's controls save themselves, each name made into an
// Identifier once, as a control keeps its name. And a state above the bound, which loses its
// largest values: written with as many values left out (4, 64, 513) against one plain write of
// the same tree; the ratio stays the same whatever the number left out.
#include "BenchMachine.h"
#include "RatioReporter.h"
#include "TestModuleProcessor.h"

#include "framework/component/GuiManager.h"
#include "framework/component/PresetService.h"
#include "framework/plugin/HostStateBound.h"
#include "framework/plugin/ZtpluginAudioProcessor.h"
#include "services/ZTPrefs.h"

#include <cstdio>
#include <map>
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

/** A saved state whose widgets' values of 64 KiB fill the bound, and `dropped` more: writing it
    leaves out that many values (each 64 KiB value takes a few bytes more than 64 KiB). */
const juce::ValueTree& treeAboveTheBound (int dropped)
{
    static std::map<int, juce::ValueTree> trees;
    auto& tree = trees[dropped];

    if (! tree.isValid())
    {
        constexpr size_t valueBytes = 64 * 1024;
        const int values = (int) (olvane::plugin::maxHostStateBytes / valueBytes) + dropped;
        juce::ValueTree widgets ("w");

        for (int i = 0; i < values; ++i)
            widgets.setProperty ("v" + juce::String (i), juce::MemoryBlock (valueBytes, true), nullptr);

        juce::ValueTree sound ("pt");
        sound.appendChild (widgets, nullptr);
        tree = juce::ValueTree ("savedState");
        tree.appendChild (sound, nullptr);
    }

    return tree;
}

void State_WriteAboveBound (benchmark::State& state)
{
    const auto& tree = treeAboveTheBound ((int) state.range (0));
    juce::MemoryBlock block;

    for (auto _ : state)
    {
        ZtpluginAudioProcessor::WriteStateBlock (tree, block);
        benchmark::DoNotOptimize (block.getData());
    }

    state.counters["bytes"] = (double) block.getSize();
}

void Baseline_WriteAboveBound (benchmark::State& state)
{
    const auto& tree = treeAboveTheBound ((int) state.range (0));
    juce::MemoryBlock block;

    for (auto _ : state)
    {
        block.reset();
        juce::MemoryOutputStream out (block, false);
        tree.writeToStream (out);
        out.flush();
        benchmark::DoNotOptimize (block.getData());
    }
}

BENCHMARK (State_Get);
BENCHMARK (Baseline_WriteToStream);
BENCHMARK (State_Set);
BENCHMARK (State_CheckAndRead);
BENCHMARK (Baseline_ReadFromData);
BENCHMARK (State_WriteAboveBound)->Arg (4)->Arg (64)->Arg (513)->Unit (benchmark::kMillisecond);
BENCHMARK (Baseline_WriteAboveBound)->Arg (4)->Arg (64)->Arg (513)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    StateMachine stateMachine;
    theMachine = &stateMachine;

    const int result = olvane::bench::RatioReporter::run (argc, argv, {
        { "State_Get", "Baseline_WriteToStream" },
        { "State_Set", "Baseline_ReadFromData" },
        { "State_CheckAndRead", "Baseline_ReadFromData" },
        { "State_WriteAboveBound", "Baseline_WriteAboveBound" },
    });

    theMachine = nullptr;
    return result;
}
