// The first blocks of a VST3 instance, where the host's own threads meet the plug-in's first
// telling of its parameters: a write from the host's UI thread, and a restore, made while the
// block that tells runs. The host hands the plug-in's output changes to its controller after
// every process call, as VST3 hosts do.
#include "Vst3Instance.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace foreign_host
{
namespace
{
/** The host's UI thread and audio thread around an active instance. The audio thread runs the
    blocks and, after each, hands its output changes to the UI thread and waits until they were
    applied to the controller. The UI thread (the one that calls run) applies them, writes
    parameters as hosts write them (to the controller at once, queued for the processor's next
    block) and restores states. A gate in one of the audio thread's calls out of a running process
    call (handToUi) gives the UI thread work and holds the process call until the work lets it go.

    Threads: everything below `lock` is guarded by it; the instance's controller is called on the
    UI thread only, its processor on the audio thread only. */
class FirstBlocks
{
public:
    using Release = std::function<void()>;
    using Gates = std::function<void (int block, ChangeList& automation, ChangeList& changes)>;

    FirstBlocks (Vst3Instance& instanceToRun, bool playingTransport)
        : instance (instanceToRun), playing (playingTransport) {}

    /** On the audio thread, from a gate: runs `work` on the UI thread and returns once it called
        its Release (or ended). */
    void handToUi (std::function<void (const Release&)> work)
    {
        auto released = std::make_shared<bool> (false);
        std::unique_lock<std::mutex> held (lock);
        uiWork = [this, work = std::move (work), released]
        {
            const Release release = [this, released]
            {
                const std::lock_guard<std::mutex> relocked (lock);
                *released = true;
                changed.notify_all();
            };

            work (release);
            release();
        };
        changed.notify_all();
        changed.wait (held, [&] { return *released; });
    }

    /** On the UI thread: a host's write, to the controller now and to the processor with the
        next block. */
    void write (Vst::ParamID id, double value)
    {
        instance.controller->setParamNormalized (id, value);
        const std::lock_guard<std::mutex> held (lock);
        queued.emplace_back (id, value);
    }

    /** Runs up to `blocks` blocks; `gates` sets a block's gates on the audio thread before it
        runs, `enough` (on the UI thread, after a block's changes were applied) may end the run
        sooner. The run also ends after 30 s, a guard against a hang. */
    void run (int blocks, const Gates& gates, const std::function<bool()>& enough = {})
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        std::thread audio ([&] { playBlocks (blocks, gates); });

        for (std::unique_lock<std::mutex> held (lock);;)
        {
            changed.wait (held, [&] { return uiWork != nullptr || outputs.has_value() || audioDone; });

            if (uiWork != nullptr)
            {
                auto work = std::exchange (uiWork, nullptr);
                held.unlock();
                work();
                held.lock();
            }
            else if (outputs.has_value())
            {
                const auto told = *outputs;
                held.unlock();

                for (const auto& [id, value] : told)
                {
                    instance.heard[id] = value;
                    instance.controller->setParamNormalized (id, value);
                }

                const bool stop = (enough != nullptr && enough()) || std::chrono::steady_clock::now() > end;
                held.lock();
                outputs.reset();
                stopping = stop;
                changed.notify_all();
            }
            else
            {
                break;
            }
        }

        audio.join();
    }

private:
    void playBlocks (int blocks, const Gates& gates)
    {
        std::vector<float> in[2], out[2];
        float* inPointers[2];
        float* outPointers[2];

        for (int c = 0; c < 2; ++c)
        {
            in[c].assign (blockLength, inputLevel);
            out[c].assign (blockLength, 0.0f);
            inPointers[c] = in[c].data();
            outPointers[c] = out[c].data();
        }

        Vst::AudioBusBuffers inputBuses, outputBuses;
        inputBuses.numChannels = outputBuses.numChannels = 2;
        inputBuses.channelBuffers32 = inPointers;
        outputBuses.channelBuffers32 = outPointers;

        Vst::ProcessContext context {};
        context.state = Vst::ProcessContext::kPlaying;
        context.sampleRate = sampleRate;

        auto* notes = new NoteList();
        instance.processor->setProcessing (true);

        for (int block = 0; block < blocks; ++block)
        {
            auto* automation = new ChangeList();
            auto* changes = new ChangeList();

            {
                const std::lock_guard<std::mutex> held (lock);

                for (const auto& [id, value] : queued)
                {
                    int32 index = 0, point = 0;
                    automation->addParameterData (id, index)->addPoint (0, value, point);
                }

                queued.clear();
            }

            gates (block, *automation, *changes);

            Vst::ProcessData data;
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = blockLength;
            data.numInputs = data.numOutputs = 1;
            data.inputs = &inputBuses;
            data.outputs = &outputBuses;
            data.inputEvents = notes;
            data.inputParameterChanges = automation;
            data.outputParameterChanges = changes;
            data.processContext = playing ? &context : nullptr;
            instance.processor->process (data);
            context.projectTimeSamples += blockLength;

            std::map<Vst::ParamID, double> told;
            changes->readInto (told);
            automation->release();
            changes->release();

            std::unique_lock<std::mutex> held (lock);
            outputs = std::move (told);
            changed.notify_all();
            changed.wait (held, [&] { return ! outputs.has_value(); });

            if (stopping)
                break;

            // The next block comes at the pace of a sound card, roughly.
            held.unlock();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        instance.processor->setProcessing (false);
        notes->release();

        const std::lock_guard<std::mutex> held (lock);
        audioDone = true;
        changed.notify_all();
    }

    Vst3Instance& instance;
    const bool playing;

    std::mutex lock;
    std::condition_variable changed;
    std::function<void()> uiWork;
    std::optional<std::map<Vst::ParamID, double>> outputs;
    std::vector<std::pair<Vst::ParamID, double>> queued;
    bool stopping = false, audioDone = false;
};

/** The host writes the first parameter from its UI thread while the plug-in's first telling of
    it is on its way: the process call is held where the plug-in adds that parameter's output
    change, the UI thread writes, and only then does the block end and its changes reach the
    controller. The host's write wins, in the controller (what the host shows) and in the
    processor (what plays), with the transport stopped (JUCE's controller passes every value it
    is given on to the processor) and playing (the processor hears the write with the next
    block only). */
bool aWriteWhileTheFirstTellingIsOnItsWayWins (IPluginFactory& factory, bool playing)
{
    constexpr double written = 0.25;
    Vst3Instance instance (factory);
    const auto gain = instance.parameterId (0);
    instance.syncController();
    instance.activate (true);

    FirstBlocks blocks (instance, playing);
    bool wrote = false;
    blocks.run (24, [&] (int, ChangeList&, ChangeList& changes)
    {
        changes.onAdd = [&] (Vst::ParamID id)
        {
            if (id != gain || std::exchange (wrote, true))
                return;

            blocks.handToUi ([&] (const FirstBlocks::Release&) { blocks.write (gain, written); });
        };
    });

    const auto shown = instance.controller->getParamNormalized (gain);
    const auto played = instance.processorValueOf (gain);
    instance.activate (false);
    return step ("vst3", std::string ("a write while the first telling is on its way wins, transport ") + (playing ? "playing" : "stopped"),
                 wrote && shown == written && played == written,
                 std::string (wrote ? "" : "no telling of the parameter; ") + "controller " + std::to_string (shown)
                     + ", processor " + std::to_string (played));
}

/** The host restores a state (gain 0) from its UI thread while the first block runs: the
    process call is held where the plug-in reads the host's changes until the plug-in has read
    the whole state and goes on to set it; the block then runs beside the setting. The plug-in
    tells the restored value, every time, and the controller and the processor hold it. The host
    hands the controller the component's state only once the blocks told it (as the checks do):
    JUCE's controller is also written by the plug-in's own message thread as the state is
    applied there, and this host's UI thread is not that thread. */
bool aRestoreDuringTheFirstBlockIsTold (IPluginFactory& factory, const std::vector<char>& silentState)
{
    Vst3Instance instance (factory);
    const auto gain = instance.parameterId (0);
    instance.syncController();
    instance.activate (true);

    FirstBlocks blocks (instance, false);
    bool restored = false;
    const auto toldTheRestoredValue = [&] { return instance.heard.count (gain) != 0 && instance.heard[gain] == 0.0; };
    blocks.run (100000, [&] (int block, ChangeList& automation, ChangeList&)
    {
        if (block != 0)
            return;

        automation.onRead = [&]
        {
            blocks.handToUi ([&] (const FirstBlocks::Release& release)
            {
                auto* stream = new MemoryStream();
                stream->bytes = silentState;
                stream->atEnd = release;
                restored = instance.component->setState (stream) == kResultOk;
                stream->release();
            });
        };
    }, toldTheRestoredValue);

    const bool told = toldTheRestoredValue();
    const auto shown = instance.controller->getParamNormalized (gain);
    const auto played = instance.processorValueOf (gain);
    instance.activate (false);
    return step ("vst3", "a restore during the first block is told", restored && told && shown == 0.0 && played == 0.0,
                 std::string (told ? "told 0" : instance.heard.count (gain) != 0 ? "told " + std::to_string (instance.heard[gain]) : "never told")
                     + ", controller " + std::to_string (shown) + ", processor " + std::to_string (played));
}
} // namespace

int runVst3FirstBlock (IPluginFactory& factory)
{
    // How often each step runs, each time with a fresh instance: the threads meet differently.
    constexpr int rounds = 4;
    bool passed = true;

    std::vector<char> silentState;
    {
        Vst3Instance instance (factory);
        instance.syncController();
        passed &= silencedByWritingZero (instance);
        silentState = instance.saveState();
    }

    for (int round = 0; round < rounds; ++round)
    {
        passed &= aWriteWhileTheFirstTellingIsOnItsWayWins (factory, false);
        passed &= aWriteWhileTheFirstTellingIsOnItsWayWins (factory, true);
        passed &= aRestoreDuringTheFirstBlockIsTold (factory, silentState);
    }

    return passed ? 0 : 1;
}
} // namespace foreign_host
