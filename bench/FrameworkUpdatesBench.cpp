// Widget changes made off the message thread: the framework's update queue against one
// juce::MessageManager::callAsync per change, in the same run. Eight threads set values on 64
// widgets in bursts; the producer side (how long the threads take to hand their changes over) and
// the message thread's side (how long it takes to apply them) are measured apart. The queue keeps
// one pending change per widget, so its drain applies 64 changes where callAsync delivers them all.
//
// Each round starts its eight threads afresh; the runs have a fixed count of rounds because the
// drain's share of a round is small.
//
// Also: the cost of one more change to a widget while 10, 1,000 or 10,000 widgets have changes
// queued, made off the message thread, against a std::atomic store: a value change (kept in the
// widget's pending slot, so its cost should not grow with the queue) and, for contrast, an
// enabling change (the queue still searches for one it replaces).
//
// Also: loading a large skin (hundreds of items, each a registered resource) into ZTSkin, against
// juce::ValueTree::readFromData of the same bytes, the parse alone.
#include "RatioReporter.h"

#include "framework/component/ZTComponent.h"
#include "framework/component/ZTCore.h"
#include "framework/component/ZTSkin.h"
#include "ui/ResourceManager.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace
{
constexpr int numThreads = 8;
constexpr int numWidgets = 64;
constexpr int burstsPerThread = 8;
constexpr int updatesPerRound = numThreads * numWidgets * burstsPerThread;

class Widget : public juce::Component,
               public ZTComponent
{
public:
    explicit Widget (ZTCore* instanceCore) : ZTComponent (instanceCore, this) {}

    void SetValue (double value, bool updateWidget, bool, bool) override
    {
        if (updateWidget)
            shown = value;

        ++applied;
    }

    double shown = 0.0;
    static inline std::atomic<int> applied { 0 };
};

struct Instance
{
    Instance()
    {
        for (int i = 0; i < numWidgets; ++i)
            widgets.push_back (std::make_unique<Widget> (&core));
    }

    /** Every thread sets a value on every widget, burst after burst. */
    template <typename SetFn>
    void produce (SetFn&& set)
    {
        std::vector<std::thread> threads;

        for (int t = 0; t < numThreads; ++t)
            threads.emplace_back ([this, t, &set]
            {
                for (int burst = 0; burst < burstsPerThread; ++burst)
                    for (auto& w : widgets)
                        set (*w, t * 1000 + burst);
            });

        for (auto& thread : threads)
            thread.join();
    }

    ZTCore core;
    std::vector<std::unique_ptr<Widget>> widgets;
};

void queueSet (Widget& w, double v)
{
    w.SetValueThreadSafe (v, true, false, false, false);
}

void callAsyncSet (Widget& w, double v)
{
    juce::MessageManager::callAsync ([target = juce::WeakReference<ZTComponent> (&w), v]
    {
        if (auto* c = target.get())
            c->SetValue (v, true, false, false);
    });
}

void drainQueue (ZTCore& core)
{
    core.GetGuiManager()->GetUpdateManager().ApplyPending();
}

void drainCallAsync (int expected)
{
    while (Widget::applied.load() < expected)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
}

//==============================================================================
void Baseline_CallAsyncProducers (benchmark::State& state)
{
    Instance instance;

    for (auto _ : state)
    {
        Widget::applied = 0;
        instance.produce (callAsyncSet);

        state.PauseTiming();
        drainCallAsync (updatesPerRound);
        state.ResumeTiming();
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * updatesPerRound);
}

void Updates_QueueProducers (benchmark::State& state)
{
    Instance instance;

    for (auto _ : state)
    {
        instance.produce (queueSet);

        state.PauseTiming();
        drainQueue (instance.core);
        state.ResumeTiming();
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * updatesPerRound);
}

void Baseline_CallAsyncDrain (benchmark::State& state)
{
    Instance instance;

    for (auto _ : state)
    {
        state.PauseTiming();
        Widget::applied = 0;
        instance.produce (callAsyncSet);
        state.ResumeTiming();

        drainCallAsync (updatesPerRound);
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * updatesPerRound);
}

void Updates_QueueDrain (benchmark::State& state)
{
    Instance instance;

    for (auto _ : state)
    {
        state.PauseTiming();
        instance.produce (queueSet);
        state.ResumeTiming();

        drainQueue (instance.core);
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * updatesPerRound);
}

//==============================================================================
/** While alive, another thread is JUCE's message thread, so the thread-safe setters called here
    take their off-thread path; the main thread is the message thread again afterwards. */
struct OffTheMessageThread
{
    OffTheMessageThread()  { std::thread ([] { juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread(); }).join(); }
    ~OffTheMessageThread() { juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread(); }
};

/** `depth` widgets with a value change and an enabling change queued each, and one more widget
    with both queued too, whose changes the benchmarks repeat. */
struct QueuedInstance
{
    explicit QueuedInstance (int depth)
    {
        for (int i = 0; i <= depth; ++i)
            widgets.push_back (std::make_unique<Widget> (&core));
    }

    void fill()
    {
        for (auto& w : widgets)
        {
            w->SetValueThreadSafe (0.5, true, false, false, false);
            w->SetEnabled (false);
        }
    }

    Widget& target() { return *widgets.back(); }

    ZTCore core;
    std::vector<std::unique_ptr<Widget>> widgets;
};

void Baseline_AtomicStore (benchmark::State& state)
{
    std::atomic<double> slot { 0.0 };
    double v = 0.0;

    for (auto _ : state)
        slot.store (v += 1.0);

    benchmark::DoNotOptimize (slot.load());
}

void Updates_RepeatedValueAtQueueDepth (benchmark::State& state)
{
    QueuedInstance instance ((int) state.range (0));

    {
        OffTheMessageThread off;
        instance.fill();
        double v = 0.0;

        for (auto _ : state)
            instance.target().SetValueThreadSafe (v += 1.0, true, false, false, false);
    }

    drainQueue (instance.core);
}

void Updates_RepeatedEnableAtQueueDepth (benchmark::State& state)
{
    QueuedInstance instance ((int) state.range (0));

    {
        OffTheMessageThread off;
        instance.fill();
        bool on = false;

        for (auto _ : state)
            instance.target().SetEnabled (on = ! on);
    }

    drainQueue (instance.core);
}

//==============================================================================
/** A skin of `numItems` image items in sections of 20, every item a registered resource. */
juce::MemoryBlock makeLargeSkin (int numItems)
{
    juce::ValueTree skin ("skin"), sections ("Sections"), resources ("resources");
    const juce::Uuid skinId;
    skin.setProperty ("ID", skinId.toString(), nullptr);
    skin.setProperty ("Name", "large", nullptr);
    skin.setProperty ("defaultSize", "120,80", nullptr);

    for (int i = 0; i < numItems; ++i)
    {
        if (i % 20 == 0)
            sections.appendChild (juce::ValueTree (juce::Identifier ("section" + juce::String (i / 20))), nullptr);

        const juce::Uuid itemId;
        juce::ValueTree item (juce::Identifier ("item" + juce::String (i)));
        item.setProperty ("ID", itemId.toString(), nullptr);
        item.setProperty ("Type", "image", nullptr);
        item.setProperty ("Data", "picture" + juce::String (i) + ".png", nullptr);
        sections.getChild (sections.getNumChildren() - 1).appendChild (item, nullptr);

        juce::ValueTree r ("resource");
        r.setProperty ("id", itemId.toString(), nullptr);
        r.setProperty ("type", 1, nullptr);
        r.setProperty ("data", juce::MemoryBlock (16, true), nullptr);
        resources.appendChild (r, nullptr);
    }

    skin.appendChild (sections, nullptr);
    ResourceManager::LoadModuleResources (resources);

    juce::MemoryOutputStream out;
    skin.writeToStream (out);
    return out.getMemoryBlock();
}

void Baseline_ReadValueTree (benchmark::State& state)
{
    const auto bytes = makeLargeSkin ((int) state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (juce::ValueTree::readFromData (bytes.getData(), bytes.getSize()));
}

void Skin_LoadFromValueTree (benchmark::State& state)
{
    const auto bytes = makeLargeSkin ((int) state.range (0));
    ZTSkin skin;

    // Each load gives back the uses of the one before, as a widget switching skins does.
    for (auto _ : state)
        benchmark::DoNotOptimize (skin.LoadFromValueTree (juce::ValueTree::readFromData (bytes.getData(), bytes.getSize())));
}
} // namespace

BENCHMARK (Baseline_CallAsyncProducers)->Iterations (20)->UseRealTime()->MeasureProcessCPUTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (Updates_QueueProducers)->Iterations (20)->UseRealTime()->MeasureProcessCPUTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (Baseline_CallAsyncDrain)->Iterations (20)->UseRealTime()->MeasureProcessCPUTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (Updates_QueueDrain)->Iterations (20)->UseRealTime()->MeasureProcessCPUTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (Baseline_AtomicStore)->Arg (10)->Arg (1000)->Arg (10000)->Unit (benchmark::kNanosecond);
BENCHMARK (Updates_RepeatedValueAtQueueDepth)->Arg (10)->Arg (1000)->Arg (10000)->Unit (benchmark::kNanosecond);
BENCHMARK (Updates_RepeatedEnableAtQueueDepth)->Arg (10)->Arg (1000)->Arg (10000)->Unit (benchmark::kNanosecond);
BENCHMARK (Baseline_ReadValueTree)->Arg (400)->Unit (benchmark::kMicrosecond);
BENCHMARK (Skin_LoadFromValueTree)->Arg (400)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ResourceManager::AddUser();

    const int result = olvane::bench::RatioReporter::run (argc, argv, {
        { "Updates_QueueProducers", "Baseline_CallAsyncProducers" },
        { "Updates_QueueDrain", "Baseline_CallAsyncDrain" },
        { "Updates_RepeatedValueAtQueueDepth", "Baseline_AtomicStore" },
        { "Updates_RepeatedEnableAtQueueDepth", "Baseline_AtomicStore" },
        { "Skin_LoadFromValueTree", "Baseline_ReadValueTree" },
    });

    ResourceManager::RemoveUser();
    return result;
}
