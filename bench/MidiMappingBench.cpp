// MIDI mapping on the audio thread: ProcessMidiMessage per event with 0 to 1,000 mappings in a
// container of 500 controls, against a plain hash-map look-up per event; the longest wait of an
// audio-like thread on the manager's lock while the message thread runs the deferred update and
// saves the controllers file, against the same thread while the same bytes are written without the
// manager; and the audio thread's longest event while the message thread refreshes a mapping
// table of 40 rows, against the same while it refreshes the table of another manager.
#include "BenchMachine.h"
#include "RatioReporter.h"

#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/modular/midi/ControlMappingManager.h"
#include "platform/AtomicFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <unordered_map>

namespace
{
constexpr int numControls = 500;

/** A control that keeps its normalised value and nothing else. */
struct BenchControl : juce::Component, ZTComponent
{
    explicit BenchControl (ZTCore* instanceCore) : ZTComponent (instanceCore, this) {}
    void SetNormalisedValue (double v, bool, bool, bool) override { value = v; }
    double value = 0.0;
};

/** An instance with 500 registered controls and `mappings` controller mappings spread over them
    and over the 128 controller numbers. */
struct MappedInstance
{
    explicit MappedInstance (int mappings)
    {
        for (int i = 0; i < numControls; ++i)
        {
            auto* c = controls.add (new BenchControl (&core));
            c->SetName ("control " + juce::String (i));
            core.GetContainer()->RegisterComponent (c);
        }

        for (int i = 0; i < mappings; ++i)
        {
            MappingData d;
            d.type = MappingData::midi;
            d.midiMessage = juce::MidiMessage::controllerEvent (1, i % 128, 0);
            d.target.controlName = "control " + juce::String ((i * 7) % numControls);
            manager().AddMappingFromData (d);
        }
    }

    ControlMappingManager& manager() { return *static_cast<ControlMappingManager*> (core.GetControlMapping()); }

    static ZTCore::Seams seams()
    {
        ZTCore::Seams s;
        s.createControlMapping = [] (ZTCore& c) { return std::make_unique<ControlMappingManager> (c); };
        return s;
    }

    ZTCore core { seams() };
    juce::OwnedArray<BenchControl> controls;
};

/** The stream of events: controllers 0..127 with changing values. */
juce::MidiMessage eventAt (int i)
{
    return juce::MidiMessage::controllerEvent (1 + (i % 16), i % 128, (i * 5) % 128);
}

void Mapping_ProcessMidiMessage (benchmark::State& state)
{
    BenchMachine machine;
    MappedInstance instance ((int) state.range (0));
    auto& manager = instance.manager();
    int i = 0;

    for (auto _ : state)
        benchmark::DoNotOptimize (manager.ProcessMidiMessage (eventAt (i++)));

    state.SetItemsProcessed (state.iterations());
}

/** What a mapping look-up costs at least: the controller number finds its targets in a hash map. */
void Baseline_HashMapLookup (benchmark::State& state)
{
    std::unordered_multimap<int, double*> targets;
    std::vector<double> values ((size_t) numControls);

    for (int i = 0; i < (int) state.range (0); ++i)
        targets.emplace (i % 128, &values[(size_t) ((i * 7) % numControls)]);

    int i = 0;

    for (auto _ : state)
    {
        const auto m = eventAt (i++);
        const auto range = targets.equal_range (m.getControllerNumber());

        for (auto it = range.first; it != range.second; ++it)
            *it->second = m.getControllerValue() / 127.0;

        benchmark::DoNotOptimize (values.data());
    }

    state.SetItemsProcessed (state.iterations());
}

/** One batch of events on the benchmark thread (standing for the audio thread) while another
    thread keeps the message thread's work going; the iteration's time is the longest single event
    of the batch, lock wait included. */
template <typename MessageThreadWork>
void measureLongestWait (benchmark::State& state, MappedInstance& instance, MessageThreadWork work)
{
    auto& manager = instance.manager();
    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 };

    std::thread messageThread ([&]
    {
        while (! stop.load())
        {
            work();
            rounds.fetch_add (1);
        }
    });

    // Both sides run before anything is measured.
    while (rounds.load() == 0)
        std::this_thread::yield();

    int i = 0;
    double longest = 0.0;

    for (auto _ : state)
    {
        double batchLongest = 0.0;

        for (int n = 0; n < 2000; ++n)
        {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize (manager.ProcessMidiMessage (eventAt (i++)));
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            batchLongest = std::max (batchLongest, took.count());
        }

        longest = std::max (longest, batchLongest);
        state.SetIterationTime (batchLongest);
    }

    stop = true;
    messageThread.join();
    state.counters["longest_us"] = longest * 1.0e6;
    state.counters["saves"] = rounds.load();
}

void Mapping_LongestWait_DeferredUpdateAndSave (benchmark::State& state)
{
    BenchMachine machine;
    MappedInstance instance ((int) state.range (0));
    auto& manager = instance.manager();

    // Read once (there is none), so that the manager writes it.
    manager.LoadControllersFile (true);

    measureLongestWait (state, instance, [&manager]
    {
        manager.OnDeferredUpdate();
        manager.SaveControllersFile (true);
    });
}

/** The same disk work (two atomic writes of the same bytes) without the manager and its lock. */
void Baseline_LongestWait_SameWritesWithoutTheManager (benchmark::State& state)
{
    BenchMachine machine;
    MappedInstance instance ((int) state.range (0));
    juce::ValueTree tree ("mappings");
    instance.manager().SaveMappings (tree, 1);
    const auto file = ControlMappingManager::GetControllersFile (true);
    file.getParentDirectory().createDirectory();

    measureLongestWait (state, instance, [&]
    {
        for (int n = 0; n < 2; ++n)
            olvane::platform::writeFileAtomically (file, [&tree] (juce::OutputStream& out) { tree.writeToStream (out); return true; });
    });
}
/** The mapping tab's table (seven columns, 36-pixel rows) tall enough to show every row, so each
    refresh makes or updates every cell: a Type combo, a Value combo of 128 names, the preset
    toggle, two knobs and the curve per controller row. */
struct MappingTable
{
    explicit MappingTable (ControlMappingManager& manager)
    {
        for (int column = ControlMappingManager::nameColumn; column <= ControlMappingManager::curveColumn; ++column)
            table.getHeader().addColumn (juce::String (column), column, 70);

        table.setRowHeight (36);
        table.setModel (&manager);
        table.setBounds (0, 0, 600, 36 * (manager.GetNumMappings() + 2));
        manager.SetTable (&table);
        owner = &manager;
    }

    ~MappingTable() { owner->SetTable (nullptr); }

    /** The components below the table's rows: its cells and their parts. */
    int countCells() const
    {
        std::function<int (const juce::Component&)> below = [&below] (const juce::Component& c)
        {
            int n = 0;

            for (auto* child : c.getChildren())
                n += 1 + below (*child);

            return n;
        };

        return below (*table.getViewport()->getViewedComponent());
    }

    juce::TableListBox table;
    ControlMappingManager* owner = nullptr;
};

/** The benchmark's thread is the message thread and refreshes `tableSide`'s table (its deferred
    update) five times per iteration, while an audio thread sends events through `audioSide` without
    a pause; the iteration's time is the longest single event of the audio thread meanwhile. */
void measureWaitDuringTableRefresh (benchmark::State& state, ControlMappingManager& audioSide, ControlMappingManager& tableSide)
{
    std::atomic<bool> stop { false };
    std::atomic<long long> longestNs { 0 };
    std::atomic<long> events { 0 };

    std::thread audio ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize (audioSide.ProcessMidiMessage (eventAt (i)));
            const long long took = std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - start).count();

            for (auto seen = longestNs.load(); took > seen && ! longestNs.compare_exchange_weak (seen, took);)
                ;

            events.fetch_add (1);
        }
    });

    while (events.load() == 0)
        std::this_thread::yield();

    double longest = 0.0, refreshing = 0.0;
    int refreshes = 0;

    for (auto _ : state)
    {
        longestNs = 0;
        const auto start = std::chrono::steady_clock::now();

        for (int n = 0; n < 5; ++n, ++refreshes)
            tableSide.OnDeferredUpdate();

        refreshing += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        const double wait = (double) longestNs.load() * 1.0e-9;
        longest = std::max (longest, wait);
        state.SetIterationTime (wait);
    }

    stop = true;
    audio.join();
    state.counters["longest_us"] = longest * 1.0e6;
    state.counters["refresh_ms"] = refreshes > 0 ? refreshing / refreshes * 1.0e3 : 0.0;
}

void Mapping_LongestWait_TableRefresh (benchmark::State& state)
{
    BenchMachine machine;
    MappedInstance instance ((int) state.range (0));
    MappingTable table (instance.manager());
    measureWaitDuringTableRefresh (state, instance.manager(), instance.manager());
    state.counters["cells"] = table.countCells();
}

/** The same refreshes of a table whose manager the audio thread does not use. */
void Baseline_LongestWait_OtherManagersTableRefresh (benchmark::State& state)
{
    BenchMachine machine;
    MappedInstance audioSide ((int) state.range (0)), tableSide ((int) state.range (0));
    MappingTable table (tableSide.manager());
    measureWaitDuringTableRefresh (state, audioSide.manager(), tableSide.manager());
}
} // namespace

BENCHMARK (Mapping_ProcessMidiMessage)->Arg (0)->Arg (10)->Arg (100)->Arg (1000);
BENCHMARK (Baseline_HashMapLookup)->Arg (0)->Arg (10)->Arg (100)->Arg (1000);
BENCHMARK (Mapping_LongestWait_DeferredUpdateAndSave)->Arg (1000)->UseManualTime()->Iterations (20)->Unit (benchmark::kMicrosecond);
BENCHMARK (Baseline_LongestWait_SameWritesWithoutTheManager)->Arg (1000)->UseManualTime()->Iterations (20)->Unit (benchmark::kMicrosecond);
BENCHMARK (Mapping_LongestWait_TableRefresh)->Arg (40)->UseManualTime()->Iterations (20)->Unit (benchmark::kMicrosecond);
BENCHMARK (Baseline_LongestWait_OtherManagersTableRefresh)->Arg (40)->UseManualTime()->Iterations (20)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    // Wall-clock time: the waits are time spent blocked, which CPU time would not count.
    return olvane::bench::RatioReporter::run (argc, argv, {
        { "Mapping_ProcessMidiMessage", "Baseline_HashMapLookup" },
        { "Mapping_LongestWait_DeferredUpdateAndSave", "Baseline_LongestWait_SameWritesWithoutTheManager" },
        { "Mapping_LongestWait_TableRefresh", "Baseline_LongestWait_OtherManagersTableRefresh" },
    }, true);
}
