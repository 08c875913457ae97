// Module sounds. The sound view's thumbnail of a 60-second 48 kHz stereo clip, until
// juce::AudioThumbnail::isFullyLoaded: a plain juce::AudioThumbnail with a cache of its own that
// never hits (the baseline), our view with the instance's cache cold, and with it warm (a hash
// hit). The thumbnail cache file of 1000 entries, saved and loaded by the sound manager (checked,
// written whole through a temporary file) against juce::AudioThumbnailCache::writeToStream and
// readFromStream on a plain file; the bytes must be equal. The mixer with 1, 8 and 32 sounds
// resampled from 44.1 to 48 kHz at 512 samples against bare JUCE (MixerAudioSource over
// ResamplingAudioSource over MemoryAudioSource), also as a share of the block's 10.667 ms; an
// operator-new hook counts what the mixing thread allocates after its first block.
#include "AllocationCounter.h"
#include "BenchMachine.h"
#include "RatioReporter.h"

#include "framework/component/ZTCore.h"
#include "framework/host/ModuleHostFactory.h"
#include "framework/plugin/ZTSound.h"
#include "framework/plugin/ZTSoundManager.h"
#include "framework/plugin/ZTSoundView.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <new>
#include <thread>

namespace
{
constexpr double hostRate = 48000.0;
constexpr int mixBlock = 512;
// At 48 kHz, 10 ms is 480 source samples, the figure the plain juce::AudioThumbnail objects below
// pass directly. Change both together, or the views and their baseline no longer do the same work.
constexpr int msPerThumbnailSample = 10;

/** A 60-second 48 kHz stereo clip as WAV bytes. */
juce::MemoryBlock makeClip()
{
    const int frames = 60 * 48000;
    juce::AudioBuffer<float> samples (2, frames);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            samples.setSample (ch, i, 0.5f * std::sin ((float) i * (0.05f + 0.01f * (float) ch)));

    // The inner scope ends the writer before the block is returned: its destructor completes the
    // WAV header and deletes the stream, which trims the block to the bytes written. The samples
    // take 2,880,000 frames x 2 channels x 2 bytes = 11,520,000 bytes.
    juce::MemoryBlock bytes;
    {
        auto* stream = new juce::MemoryOutputStream (bytes, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, hostRate, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (samples, 0, frames);
    }
    return bytes;
}

/** A thumbnail's stored bytes, as the cache keeps them: about 20 seconds at 10 ms per point. */
juce::MemoryBlock thumbnailData (int seed)
{
    // No format is registered because the samples arrive through addBlock, not a reader. 960,000
    // samples at 480 per point give 2,000 points per channel.
    juce::AudioFormatManager formats;
    juce::AudioThumbnailCache cache (1);
    juce::AudioThumbnail thumbnail (480, formats, cache);
    const int samples = 48000 * 20;
    juce::AudioBuffer<float> buffer (2, samples);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, std::sin ((float) (i + seed) * 0.01f));

    thumbnail.reset (2, hostRate, samples);
    thumbnail.addBlock (0, buffer, 0, samples);
    juce::MemoryOutputStream out;
    thumbnail.saveTo (out);
    return out.getMemoryBlock();
}

/** JUCE, the throw-away machine and one instance core with a module host and a sound manager. */
struct SoundsMachine
{
    // makeSeams runs before the constructor body and takes the address of hostFactory, so that
    // member must stay declared ahead of core. The same order destroys core first, while the
    // factory it points to still exists.
    SoundsMachine() : core (makeSeams())
    {
        core.CreateHost (9);
        formats.registerBasicFormats();
        clip = makeClip();

        // A full cache file: 1000 entries of thumbnail data, as a cache holds them.
        juce::MemoryOutputStream out;
        // Written by hand in the layout that AudioThumbnailCache::readFromStream parses: a header
        // int, the entry count, then a 64-bit hash, a 64-bit length and the data per entry.
        out.writeInt (0x436D6854);
        out.writeInt (ZTSoundManager::maxThumbnails);
        const auto data = thumbnailData (0);

        for (int i = 0; i < ZTSoundManager::maxThumbnails; ++i)
        {
            // Hashes run from 1 to 1000, so the entries have distinct keys although they share the
            // same bytes.
            out.writeInt64 (i + 1);
            out.writeInt64 ((juce::int64) data.getSize());
            // Streaming a MemoryBlock writes its raw bytes without a length, which is why the size
            // goes out just before it.
            out << data;
        }

        fullCache = out.getMemoryBlock();
    }

    ZTCore::Seams makeSeams()
    {
        ZTCore::Seams seams;
        seams.hostFactory = &hostFactory;
        seams.createSoundManager = [] (ZTCore& c) -> std::unique_ptr<juce::AudioSource> { return std::make_unique<ZTSoundManager> (c); };
        return seams;
    }

    ZTSoundManager& manager() { return *ZTSoundManager::Of (&core); }

    // Declared first so that JUCE is initialised before the other members are built and shut down
    // after they are destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    BenchMachine machine;
    ModuleHostFactory hostFactory;
    ZTCore core;
    juce::AudioFormatManager formats;
    juce::MemoryBlock clip, fullCache;
};

// Benchmarks are registered before main starts, so they reach the machine through this pointer. It
// is set only while they can run, and machine() dereferences it without a check.
SoundsMachine* theMachine = nullptr;   // lives in main

SoundsMachine& machine()
{
    return *theMachine;
}

// Loading proceeds on the thumbnail cache's background thread. Yielding instead of sleeping keeps
// a sleep interval from being added to the measured time.
void waitUntilLoaded (juce::AudioThumbnail& thumbnail)
{
    while (! thumbnail.isFullyLoaded())
        std::this_thread::yield();
}

//==============================================================================
void Baseline_PlainThumbnail (benchmark::State& state)
{
    auto& m = machine();
    juce::AudioThumbnailCache cache (ZTSoundManager::maxThumbnails);
    juce::int64 hash = 1;

    for (auto _ : state)
    {
        juce::AudioThumbnail thumbnail (480, m.formats, cache);
        // The pre-increment gives hashes 2, 3, 4 and so on, so no iteration finds an earlier one's
        // data. Passing true makes the stream copy the clip, so that copy is part of the measured
        // time, as is destroying the thumbnail at the end of the loop body.
        thumbnail.setReader (m.formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (m.clip, true)), ++hash);
        waitUntilLoaded (thumbnail);
        state.PauseTiming();
        cache.clear();
        state.ResumeTiming();
    }
}

void Thumbnail_ViewColdCache (benchmark::State& state)
{
    auto& m = machine();

    for (auto _ : state)
    {
        ZTSoundView view (&m.core, true, msPerThumbnailSample);
        view.LoadFromData (m.clip.getData(), m.clip.getSize());
        waitUntilLoaded (*view.GetThumbnail());
        state.PauseTiming();
        // The clip is the same in each iteration, so data left in the manager's cache would turn
        // the next load into a hit. Clearing happens with the timer paused.
        m.manager().GetThumbnailCache().clear();
        state.ResumeTiming();
    }
}

void Thumbnail_ViewWarmCache (benchmark::State& state)
{
    // A first view fills the manager's cache before timing starts. It is gone by the time the loop
    // runs, so only the cached data carries over.
    auto& m = machine();
    {
        ZTSoundView first (&m.core, true, msPerThumbnailSample);
        first.LoadFromData (m.clip.getData(), m.clip.getSize());
        waitUntilLoaded (*first.GetThumbnail());
    }

    for (auto _ : state)
    {
        ZTSoundView view (&m.core, true, msPerThumbnailSample);
        view.LoadFromData (m.clip.getData(), m.clip.getSize());
        waitUntilLoaded (*view.GetThumbnail());
    }

    // The cache belongs to the shared machine, so it is emptied here to keep a later cold run
    // cold.
    m.manager().GetThumbnailCache().clear();
}

// Real time is needed because the waiting thread's CPU time would leave out the work done on the
// loading thread.
BENCHMARK (Baseline_PlainThumbnail)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (Thumbnail_ViewColdCache)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (Thumbnail_ViewWarmCache)->Unit (benchmark::kMillisecond)->UseRealTime();

//==============================================================================
juce::File cacheFileIn (const char* name)
{
    return machine().machine.folder.getChildFile (name);
}

void loadFullCache (juce::AudioThumbnailCache& cache)
{
    // The stream reads fullCache in place, which is fine because the machine outlives it.
    // readFromStream replaces whatever the cache held.
    juce::MemoryInputStream in (machine().fullCache, false);
    cache.readFromStream (in);
}

void Baseline_JuceCacheSave (benchmark::State& state)
{
    juce::AudioThumbnailCache cache (ZTSoundManager::maxThumbnails);
    loadFullCache (cache);
    const auto file = cacheFileIn ("juce.db");

    for (auto _ : state)
    {
        // juce::FileOutputStream appends to an existing file, so without the delete the file would
        // grow by a full cache per iteration. The delete is inside the measured time.
        file.deleteFile();
        juce::FileOutputStream out (file, 16384);
        cache.writeToStream (out);
        out.flush();
    }

    state.counters["file_bytes"] = (double) file.getSize();
}

void Cache_ManagerSave (benchmark::State& state)
{
    auto& manager = machine().manager();
    loadFullCache (manager.GetThumbnailCache());
    const auto file = cacheFileIn ("ours.db");

    for (auto _ : state)
        manager.SaveThumbnailCacheTo (file);

    state.counters["file_bytes"] = (double) file.getSize();

    // Compares with the file left by Baseline_JuceCacheSave, which therefore has to run first. The
    // emptiness test keeps two missing files from counting as equal.
    juce::MemoryBlock ours, theirs;
    file.loadFileAsData (ours);
    cacheFileIn ("juce.db").loadFileAsData (theirs);
    state.counters["bytes_equal_juce"] = ours == theirs && ! ours.isEmpty() ? 1.0 : 0.0;
}

void Baseline_JuceCacheLoad (benchmark::State& state)
{
    juce::AudioThumbnailCache cache (ZTSoundManager::maxThumbnails);
    const auto file = cacheFileIn ("juce.db");

    for (auto _ : state)
    {
        juce::FileInputStream in (file);
        cache.readFromStream (in);
    }
}

void Cache_ManagerLoad (benchmark::State& state)
{
    auto& manager = machine().manager();
    const auto file = cacheFileIn ("ours.db");

    for (auto _ : state)
        manager.LoadThumbnailCacheFrom (file);
}

// Registration order matters: the saves leave juce.db and ours.db, which the loads then read. A
// filter that selects a load must select its save too.
BENCHMARK (Baseline_JuceCacheSave)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (Cache_ManagerSave)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (Baseline_JuceCacheLoad)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (Cache_ManagerLoad)->Unit (benchmark::kMillisecond)->UseRealTime();

//==============================================================================
/** Ten seconds of a looping sine at 44.1 kHz, per sound. */
juce::AudioBuffer<float> mixerClip (int seed)
{
    // At 44.1 kHz a 512-sample output block uses 512 x 0.91875 = 470.4 source frames, so the
    // 441,000 frames last about 937 blocks before looping.
    juce::AudioBuffer<float> clip (2, 441000);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < clip.getNumSamples(); ++i)
            clip.setSample (ch, i, 0.1f * std::sin ((float) (i + seed) * 0.03f));

    return clip;
}

// Counting is switched on only around block(), so allocations by the benchmark loop stay out. The
// first call is left out as warm-up, and the counter reports the sum over the remaining blocks,
// not an average.
template <typename Block>
void runMixBlocks (benchmark::State& state, Block&& block)
{
    olvane::bench::countedAllocations = 0;
    bool first = true;

    for (auto _ : state)
    {
        olvane::bench::countingAllocations = ! first;
        block();
        olvane::bench::countingAllocations = false;
        first = false;
    }

    state.counters["allocs_after_first"] = (double) olvane::bench::countedAllocations.load();
}

void Mixer_Sounds (benchmark::State& state)
{
    auto& m = machine();
    auto& manager = m.manager();
    std::vector<std::unique_ptr<ZTSound>> sounds;

    for (int i = 0; i < state.range (0); ++i)
    {
        auto& sound = *sounds.emplace_back (std::make_unique<ZTSound> (&m.core));
        const auto clip = mixerClip (i * 100);
        sound.SetSoundData (clip, clip.getNumSamples(), 44100.0, hostRate);
        // A run can last longer than the clip's roughly 937 blocks; without looping, the later
        // blocks would have nothing left to mix.
        sound.SetLooping (true);
        sound.Play (false);
    }

    manager.prepareToPlay (mixBlock, hostRate);
    juce::AudioBuffer<float> block (2, mixBlock);

    runMixBlocks (state, [&]
    {
        manager.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, mixBlock));
        benchmark::DoNotOptimize (block.getReadPointer (0));
    });

    // The manager is shared between runs, so the sounds are stopped before they are destroyed and
    // before the next count starts.
    for (auto& sound : sounds)
        sound->Stop();

    manager.releaseResources();
}

void Baseline_BareMixer (benchmark::State& state)
{
    juce::MixerAudioSource mixer;
    std::vector<std::unique_ptr<juce::MemoryAudioSource>> sources;
    std::vector<std::unique_ptr<juce::ResamplingAudioSource>> resamplers;

    for (int i = 0; i < state.range (0); ++i)
    {
        auto clip = mixerClip (i * 100);
        // The first true makes the source copy the samples, since clip ends with this loop pass;
        // the second makes it loop.
        auto& source = *sources.emplace_back (std::make_unique<juce::MemoryAudioSource> (clip, true, true));
        auto& resampler = *resamplers.emplace_back (std::make_unique<juce::ResamplingAudioSource> (&source, false, 2));
        // The ratio is source samples per output sample: 44100 / 48000 = 0.91875.
        resampler.setResamplingRatio (44100.0 / hostRate);
        mixer.addInputSource (&resampler, false);
    }

    mixer.prepareToPlay (mixBlock, hostRate);
    juce::AudioBuffer<float> block (2, mixBlock);

    runMixBlocks (state, [&]
    {
        mixer.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, mixBlock));
        benchmark::DoNotOptimize (block.getReadPointer (0));
    });

    // The mixer was declared first and so is destroyed last. It owns none of its inputs, so its
    // pointers are dropped before the resamplers and sources go.
    mixer.removeAllInputs();
}

// Mixing runs entirely on the calling thread, so the default CPU time is the right measure here.
BENCHMARK (Mixer_Sounds)->Arg (1)->Arg (8)->Arg (32);
BENCHMARK (Baseline_BareMixer)->Arg (1)->Arg (8)->Arg (32);

/** The ratios, then each mixer's time as a share of the block's budget. */
class BudgetReporter : public olvane::bench::RatioReporter
{
public:
    using RatioReporter::RatioReporter;

    // Keeps only plain iterations of the two mixers, leaving out failed runs and aggregates. The
    // adjusted time is in the run's own unit, so dividing by the multiplier gives seconds: 5,000
    // ns / 1e9 = 5 us. A repeated run overwrites the earlier value of the same name.
    void ReportRuns (const std::vector<Run>& runs) override
    {
        RatioReporter::ReportRuns (runs);

        for (auto& run : runs)
            if (! run.error_occurred && run.run_type == Run::RT_Iteration
                && (run.benchmark_name().rfind ("Mixer_", 0) == 0 || run.benchmark_name().rfind ("Baseline_BareMixer", 0) == 0))
                seconds[run.benchmark_name()] = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier (run.time_unit);
    }

    void Finalize() override
    {
        RatioReporter::Finalize();
        // 512 / 48000 = 0.010667 s; a block that takes 53.3 us would print as 0.500 %.
        const double budget = mixBlock / hostRate;
        std::printf ("\nThe mixer's time per %d-sample block as a share of its %.3f ms budget:\n", mixBlock, budget * 1.0e3);

        for (const auto& [name, time] : seconds)
            std::printf ("  %-28s %8.2f us  %6.3f %% of the budget\n", name.c_str(), time * 1.0e6, 100.0 * time / budget);
    }

private:
    // Sorted by name as text, so the count 32 is printed before 8.
    std::map<std::string, double> seconds;
};
} // namespace

int main (int argc, char** argv)
{
    // Built before the arguments are parsed, so the whole setup runs even when a filter selects a
    // single benchmark.
    SoundsMachine soundsMachine;
    theMachine = &soundsMachine;
    benchmark::Initialize (&argc, argv);

    BudgetReporter reporter ({ { "Thumbnail_ViewColdCache", "Baseline_PlainThumbnail" },
                               { "Thumbnail_ViewWarmCache", "Baseline_PlainThumbnail" },
                               { "Cache_ManagerSave", "Baseline_JuceCacheSave" },
                               { "Cache_ManagerLoad", "Baseline_JuceCacheLoad" },
                               { "Mixer_Sounds", "Baseline_BareMixer" } },
                             true);
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    theMachine = nullptr;
    return 0;
}
