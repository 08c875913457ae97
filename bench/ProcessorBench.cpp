// The plug-in processor around the demo module (a gain, a sine voice, a knob) against a bare JUCE
// processor doing the same gain and sine inline: 64-sample blocks at 48 kHz with 0 to 512 MIDI
// events per block, and at four-times oversampling also against juce::dsp::Oversampling around
// the same DSP; and with program changes among the events, which the processor passes to the
// window as requests. Times are per block; the summary gives each one per host sample and the
// extra time as a share of the block's 1.333 ms. An operator-new hook counts what the audio
// thread allocates after its first block; with a host's automation, also what its writes of a
// parameter allocate on the host's thread.
#include "AllocationCounter.h"
#include "BenchMachine.h"
#include "RatioReporter.h"
#include "TestModuleProcessor.h"

#include "framework/plugin/ZtpluginAudioProcessor.h"
#include "services/ZTPrefs.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <semaphore>
#include <thread>

namespace juce
{
// JUCE's own turn of the message loop: serves what is ready and, when asked to, returns instead
// of sleeping.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce


namespace
{
constexpr int blockLength = 64;
constexpr double hostRate = 48000.0;

/** The same sound as the demo module: input times the gain plus one sine voice. */
struct DemoVoice
{
    void reset() noexcept { on = false; phase = 0.0; }

    void handle (const juce::MidiMessage& message, double rate) noexcept
    {
        if (message.isNoteOn())
        {
            note = message.getNoteNumber();
            level = message.getFloatVelocity();
            step = juce::MathConstants<double>::twoPi * juce::MidiMessage::getMidiNoteInHertz (note) / rate;
            on = true;
        }
        else if (message.isNoteOff() && message.getNoteNumber() == note)
        {
            on = false;
        }
    }

    double next() noexcept
    {
        if (! on)
            return 0.0;

        const double value = level * std::sin (phase);
        phase += step;

        if (phase >= juce::MathConstants<double>::twoPi)
            phase -= juce::MathConstants<double>::twoPi;

        return value;
    }

    double gain = 0.5, phase = 0.0, step = 0.0, level = 0.0;
    int note = -1;
    bool on = false;
};

/** A bare JUCE processor with the demo's DSP inline. */
class BareProcessor : public juce::AudioProcessor
{
public:
    BareProcessor()
        : juce::AudioProcessor (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo(), true)
                                                 .withOutput ("Out", juce::AudioChannelSet::stereo(), true)) {}

    const juce::String getName() const override              { return "Bare"; }
    void prepareToPlay (double rate, int) override           { sampleRate = rate; voice.reset(); }
    void releaseResources() override                         {}
    double getTailLengthSeconds() const override             { return 0.0; }
    bool acceptsMidi() const override                        { return true; }
    bool producesMidi() const override                       { return false; }
    juce::AudioProcessorEditor* createEditor() override      { return nullptr; }
    bool hasEditor() const override                          { return false; }
    int getNumPrograms() override                            { return 1; }
    int getCurrentProgram() override                         { return 0; }
    void setCurrentProgram (int) override                    {}
    const juce::String getProgramName (int) override         { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override   {}
    void setStateInformation (const void*, int) override     {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        render (buffer, midi, sampleRate);
    }

    /** The demo's DSP over a buffer at `rate`, MIDI taken at each event's sample. */
    void render (juce::dsp::AudioBlock<float> block, const juce::MidiBuffer& midi, double rate, int midiStride = 1)
    {
        auto next = midi.begin();
        auto* left = block.getChannelPointer (0);
        auto* right = block.getChannelPointer (1);

        for (int i = 0; i < (int) block.getNumSamples(); ++i)
        {
            for (; next != midi.end() && (*next).samplePosition * midiStride <= i; ++next)
                voice.handle ((*next).getMessage(), rate);

            const double v = voice.next() * 0.2;
            left[i] = (float) (left[i] * voice.gain + v);
            right[i] = (float) (right[i] * voice.gain + v);
        }
    }

    void render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, double rate)
    {
        render (juce::dsp::AudioBlock<float> (buffer), midi, rate);
    }

    double sampleRate = hostRate;
    DemoVoice voice;
};

/** Note-ons and note-offs spread over the block, `count` of them; with programChanges every
    fourth event is a program change instead, which the processor hands to the window. */
juce::MidiBuffer makeEvents (int count, bool programChanges = false)
{
    juce::MidiBuffer events;

    for (int i = 0; i < count; ++i)
    {
        const int position = (i * blockLength) / juce::jmax (1, count);

        if (programChanges && i % 4 == 3)
            events.addEvent (juce::MidiMessage::programChange (1, i % 128), position);
        else
            events.addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1, 60 + i % 24, (juce::uint8) 100)
                                        : juce::MidiMessage::noteOff (1, 60 + (i - 1) % 24), position);
    }

    return events;
}

void fillInput (juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, buffer.getNumSamples());
}

/** JUCE, the throw-away machine, and one processor with the demo module loaded. */
struct ProcessorMachine
{
    ProcessorMachine()
    {
        ::setenv ("OLVANE_TEST_MODULE_demo", "on", 1);
        processor = olvane::bench::MakeTestModuleProcessor ("bench_processor");
    }

    juce::ScopedJuceInitialiser_GUI gui;
    BenchMachine machine;
    std::unique_ptr<ZtpluginAudioProcessor> processor;
};

ProcessorMachine* theMachine = nullptr;   // lives in main

ProcessorMachine& machine()
{
    return *theMachine;
}

/** Runs `block` once per iteration; allocations (new, malloc, calloc, realloc) and mutex locks
    are counted from the second block on. */
template <typename Block>
void runBlocks (benchmark::State& state, Block&& block)
{
    olvane::bench::countedAllocations = 0;
    olvane::bench::countedLocks = 0;
    bool first = true;

    for (auto _ : state)
    {
        olvane::bench::countingAllocations = ! first;
        block();
        olvane::bench::countingAllocations = false;
        first = false;
    }

    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * blockLength,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_after_first"] = (double) olvane::bench::countedAllocations.load();
    state.counters["locks_per_block"] = (double) olvane::bench::countedLocks.load()
                                        / (double) juce::jmax ((benchmark::IterationCount) 1, state.iterations() - 1);
}

void Processor (benchmark::State& state, int quality, bool programChanges = false)
{
    auto& processor = *machine().processor;

    if (programChanges)
        ZTPrefs::GetInterfaceOptions()->programChangesChangePresets = true;

    processor.SetOversamplingQuality (quality);
    processor.prepareToPlay (hostRate, blockLength);

    juce::AudioBuffer<float> buffer (2, blockLength);
    const auto events = makeEvents ((int) state.range (0), programChanges);
    juce::MidiBuffer midi;
    midi.ensureSize (16384);

    runBlocks (state, [&]
    {
        fillInput (buffer);
        midi.clear();
        midi.addEvents (events, 0, -1, 0);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    });
}

void runBareProcessor (benchmark::State& state, bool programChanges)
{
    BareProcessor processor;
    processor.prepareToPlay (hostRate, blockLength);
    juce::AudioBuffer<float> buffer (2, blockLength);
    const auto events = makeEvents ((int) state.range (0), programChanges);
    juce::MidiBuffer midi;
    midi.ensureSize (16384);

    runBlocks (state, [&]
    {
        fillInput (buffer);
        midi.clear();
        midi.addEvents (events, 0, -1, 0);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    });
}

void Baseline_JuceOversampling (benchmark::State& state)
{
    BareProcessor processor;
    juce::dsp::Oversampling<float> oversampling (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR);
    oversampling.initProcessing ((size_t) blockLength);
    juce::AudioBuffer<float> buffer (2, blockLength);
    const auto events = makeEvents ((int) state.range (0));
    juce::MidiBuffer midi;
    midi.ensureSize (16384);

    runBlocks (state, [&]
    {
        fillInput (buffer);
        midi.clear();
        midi.addEvents (events, 0, -1, 0);
        juce::dsp::AudioBlock<float> block (buffer);
        auto up = oversampling.processSamplesUp (block);
        processor.render (up, midi, hostRate * 4.0, 4);
        oversampling.processSamplesDown (block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    });
}

void Baseline_BareProcessor (benchmark::State& state)  { runBareProcessor (state, false); }
void Processor_Plain (benchmark::State& state)        { Processor (state, 1); }
void Processor_Oversampled (benchmark::State& state)  { Processor (state, 4); }
void Baseline_BareOversampled (benchmark::State& state) { Baseline_JuceOversampling (state); }

// Program changes ask the window for a preset and every block with MIDI signals the window's MIDI
// light: both are requests from the audio thread, which must stay free of locks and allocations.
void Processor_WindowRequests (benchmark::State& state)    { Processor (state, 1, true); }
void Baseline_BareWindowRequests (benchmark::State& state) { runBareProcessor (state, true); }

// A host's automation: before every block the host's audio thread writes the demo's gain (the
// first parameter), which wakes the message thread to show it; the message thread serves the
// wake between blocks. Allocations and locks are counted on both the writing thread and the
// block's, from the second block on. Its argument, 0, pairs it with the bare processor's blocks
// without MIDI.
void Processor_HostWrites (benchmark::State& state)
{
    auto& processor = *machine().processor;
    processor.SetOversamplingQuality (1);
    processor.prepareToPlay (hostRate, blockLength);
    auto* gain = processor.getParameters()[0];

    std::binary_semaphore go { 0 }, written { 0 };
    std::atomic<bool> counting { false }, quit { false };
    float value = 0.25f;

    std::thread host ([&]
    {
        for (;;)
        {
            go.acquire();

            if (quit.load())
                return;

            olvane::bench::countingAllocations = counting.load();
            gain->setValue (value);
            olvane::bench::countingAllocations = false;
            written.release();
        }
    });

    juce::AudioBuffer<float> buffer (2, blockLength);
    juce::MidiBuffer none;
    bool first = true;

    runBlocks (state, [&]
    {
        // The hand-over to the writing thread and the message thread's turn are this program's,
        // not the processor's: uncounted here (the writing thread counts its write itself).
        const bool countingBlock = olvane::bench::countingAllocations;
        olvane::bench::countingAllocations = false;
        value = value == 0.25f ? 0.75f : 0.25f;
        counting = ! first;
        first = false;
        go.release();
        written.acquire();

        olvane::bench::countingAllocations = countingBlock;
        fillInput (buffer);
        processor.processBlock (buffer, none);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        olvane::bench::countingAllocations = false;

        // The knob takes the value the wake announced.
        while (juce::dispatchNextMessageOnSystemQueue (true)) {}

        olvane::bench::countingAllocations = countingBlock;
    });

    quit = true;
    go.release();
    host.join();
}

// A block with thousands of MIDI events: the filter and the per-sample delivery cost time linear in
// the events (the 4,000-event block about twice the 2,000-event one) and allocate nothing.
void runLargeMidiBlock (benchmark::State& state, int count)
{
    auto& processor = *machine().processor;
    processor.SetOversamplingQuality (1);
    processor.prepareToPlay (hostRate, blockLength);

    juce::AudioBuffer<float> buffer (2, blockLength);
    const auto events = makeEvents (count);
    juce::MidiBuffer midi;
    midi.ensureSize ((size_t) events.data.size());

    runBlocks (state, [&]
    {
        fillInput (buffer);

        // The host's block refilled by a copy of its bytes: adding the events one by one would
        // itself cost time quadratic in their number.
        midi.data.clearQuick();
        midi.data.addArray (events.data);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    });
}

void Processor_LargeMidiBlock (benchmark::State& state)      { runLargeMidiBlock (state, (int) state.range (0)); }
void Processor_HalfTheLargeMidiBlock (benchmark::State& state) { runLargeMidiBlock (state, (int) state.range (0) / 2); }

BENCHMARK (Processor_Plain)->Arg (0)->Arg (8)->Arg (64)->Arg (512);
BENCHMARK (Baseline_BareProcessor)->Arg (0)->Arg (8)->Arg (64)->Arg (512);
BENCHMARK (Processor_Oversampled)->Arg (0)->Arg (64)->Arg (512);
BENCHMARK (Baseline_BareOversampled)->Arg (0)->Arg (64)->Arg (512);
BENCHMARK (Processor_WindowRequests)->Arg (8)->Arg (64)->Arg (512);
BENCHMARK (Baseline_BareWindowRequests)->Arg (8)->Arg (64)->Arg (512);
BENCHMARK (Processor_HostWrites)->Arg (0);
BENCHMARK (Processor_LargeMidiBlock)->Arg (4000);
BENCHMARK (Processor_HalfTheLargeMidiBlock)->Arg (4000);

/** The ratios, then each measured time per host sample and its extra time over the baseline as
    a share of the block's real-time budget. */
class BudgetReporter : public olvane::bench::RatioReporter
{
public:
    using RatioReporter::RatioReporter;

    void ReportRuns (const std::vector<Run>& runs) override
    {
        RatioReporter::ReportRuns (runs);

        for (auto& run : runs)
            if (! run.error_occurred && run.run_type == Run::RT_Iteration)
                nanoseconds[run.benchmark_name()] = run.GetAdjustedCPUTime() * toNanoseconds (run.time_unit);
    }

    void Finalize() override
    {
        RatioReporter::Finalize();
        const double budget = blockLength / hostRate * 1.0e9;
        std::printf ("\nPer host sample, and the extra time per block as a share of its %.3f ms budget:\n", budget * 1.0e-6);

        for (const auto& [ours, baseline] : comparisons)
            for (const auto& [name, time] : nanoseconds)
            {
                if (name.rfind (ours + "/", 0) != 0)
                    continue;

                const auto base = nanoseconds.find (baseline + name.substr (ours.size()));

                if (base == nanoseconds.end())
                    continue;

                std::printf ("  %-28s %8.1f ns/sample, baseline %8.1f ns/sample, overhead %6.2f %% of the budget\n",
                             name.c_str(), time / blockLength, base->second / blockLength,
                             100.0 * (time - base->second) / budget);
            }
    }

    std::vector<std::pair<std::string, std::string>> comparisons;

private:
    static double toNanoseconds (benchmark::TimeUnit unit)
    {
        switch (unit)
        {
            case benchmark::kSecond:      return 1.0e9;
            case benchmark::kMillisecond: return 1.0e6;
            case benchmark::kMicrosecond: return 1.0e3;
            default:                      return 1.0;
        }
    }

    std::map<std::string, double> nanoseconds;
};
} // namespace

int main (int argc, char** argv)
{
    ProcessorMachine processorMachine;
    theMachine = &processorMachine;
    benchmark::Initialize (&argc, argv);

    const std::vector<std::pair<std::string, std::string>> pairs {
        { "Processor_Plain", "Baseline_BareProcessor" },
        { "Processor_Oversampled", "Baseline_BareOversampled" },
        { "Processor_WindowRequests", "Baseline_BareWindowRequests" },
        { "Processor_HostWrites", "Baseline_BareProcessor" },
        { "Processor_LargeMidiBlock", "Processor_HalfTheLargeMidiBlock" },
    };

    BudgetReporter reporter (pairs);
    reporter.comparisons = pairs;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    theMachine = nullptr;
    return 0;
}
