// The first blocks of a VST3 instance, where the host's own threads meet the plug-in's: writes
// and restores from the host's UI thread inside and just after a block, the first one and those
// that follow it, while the host hands the plug-in's output changes to its controller at once,
// 2 ms or 20 ms after the block, as hosts that move them to a UI timer do. Whatever the order,
// the controller (what the host shows) and the processor (what plays) end on the host's last
// word.
#include "Vst3Instance.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace foreign_host
{
namespace
{
using Clock = std::chrono::steady_clock;

/** The host's UI thread and audio thread around an active instance. The audio thread runs the
    blocks and, after each, hands its output changes to the UI thread and waits until the UI
    thread took them (and, when they are applied at once, applied them). The UI thread (the one
    that calls run) applies each block's changes to the controller `outputDelay` after the block,
    in order; it writes parameters as hosts write them (to the controller at once, queued for the
    processor's next block) and restores states. A gate in one of the audio thread's calls out of
    a running process call (handToUi) gives the UI thread work and holds the process call until
    the work lets it go.

    Threads: everything below `lock` is guarded by it; the instance's controller and component
    are called on the UI thread only, its processor on the audio thread only. */
class HostThreads
{
public:
    using Release = std::function<void()>;
    using Gates = std::function<void (int block, ChangeList& automation)>;

    HostThreads (Vst3Instance& instanceToRun, bool playingTransport, std::chrono::milliseconds delay)
        : instance (instanceToRun), playing (playingTransport), outputDelay (delay) {}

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

    /** Runs `blocks` blocks; `gates` sets a block's gates on the audio thread before it runs,
        `afterBlock` runs on the UI thread once a block's changes were handed over (after they
        were applied when that is at once, before otherwise). Returns once every change was
        applied; a guard against a hang ends the blocks after 30 s. */
    void run (int blocks, const Gates& gates, const std::function<void (int)>& afterBlock)
    {
        const auto end = Clock::now() + std::chrono::seconds (30);
        std::thread audio ([&] { playBlocks (blocks, gates, end); });
        std::unique_lock<std::mutex> held (lock);

        for (;;)
        {
            const auto due = late.empty() ? Clock::time_point::max() : late.front().first;
            changed.wait_until (held, due, [&]
                                { return uiWork != nullptr || handed.has_value() || (audioDone && late.empty()) || Clock::now() >= due; });

            if (uiWork != nullptr)
            {
                auto work = std::exchange (uiWork, nullptr);
                held.unlock();
                work();
                held.lock();
            }
            else if (handed.has_value())
            {
                auto [block, told] = std::move (*handed);
                handed.reset();
                held.unlock();

                if (outputDelay.count() == 0)
                    apply (told);
                else
                    late.emplace_back (Clock::now() + outputDelay, std::move (told));

                if (afterBlock != nullptr)
                    afterBlock (block);

                held.lock();
                taken = true;
                changed.notify_all();
            }
            else if (! late.empty() && Clock::now() >= late.front().first)
            {
                auto told = std::move (late.front().second);
                late.pop_front();
                held.unlock();
                apply (told);
                held.lock();
            }
            else if (audioDone && late.empty())
            {
                break;
            }
        }

        held.unlock();
        audio.join();
    }

private:
    void apply (const std::map<Vst::ParamID, double>& told)
    {
        for (const auto& [id, value] : told)
        {
            instance.heard[id] = value;
            instance.controller->setParamNormalized (id, value);
        }
    }

    void playBlocks (int blocks, const Gates& gates, Clock::time_point end)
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

        for (int block = 0; block < blocks && Clock::now() < end; ++block)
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

            gates (block, *automation);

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
            handed.emplace (block, std::move (told));
            taken = false;
            changed.notify_all();
            changed.wait (held, [&] { return taken; });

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
    const std::chrono::milliseconds outputDelay;

    std::mutex lock;
    std::condition_variable changed;
    std::function<void()> uiWork;
    std::optional<std::pair<int, std::map<Vst::ParamID, double>>> handed;
    std::deque<std::pair<Clock::time_point, std::map<Vst::ParamID, double>>> late;
    std::vector<std::pair<Vst::ParamID, double>> queued;
    bool taken = false, audioDone = false;
};

/** The states the host restores: the module's knob as it starts (0.5), and turned down (0). */
struct States
{
    std::vector<char> start, silent;
};

/** What the host does, and where: inside a block (its process call held where the plug-in reads
    the host's changes, the process call going on beside a restore once the plug-in has read the
    whole state) or just after it (before that block's changes reach the controller when they
    come late). */
struct HostWord
{
    enum Kind { write, restore, restoreTwice } kind;
    int block;
    bool inside;

    std::string describe() const
    {
        const char* what = kind == write ? "a write" : kind == restore ? "a restore" : "a restore after activation and one";
        return std::string (what) + (inside ? " inside block " : " after block ") + std::to_string (block);
    }
};

constexpr double written = 0.25;

/** The host's restore as hosts make it: the component's state, then the controller synced. The
    component's part alone when `release` is given, which lets the held process call go once the
    plug-in has read the whole state. */
void restoreOnUi (Vst3Instance& instance, const std::vector<char>& bytes, const HostThreads::Release* release = nullptr)
{
    auto* stream = new MemoryStream();
    stream->bytes = bytes;

    if (release != nullptr)
        stream->atEnd = *release;

    instance.component->setState (stream);
    stream->rewind();
    instance.controller->setComponentState (stream);
    stream->release();
}

/** One round of one word on an instance that is not active: the module's starting state
    restored and the controller synced, activated (the plug-in prepares anew, as after the
    instance was made), 16 blocks with the host's word among them. The controller and the
    processor both hold the word's value at the end, once every output change reached the
    controller. */
bool theHostsLastWordHolds (Vst3Instance& instance, const States& states, const HostWord& word, bool playing,
                            std::chrono::milliseconds outputDelay)
{
    const auto gain = instance.parameterId (0);
    restoreOnUi (instance, states.start);
    instance.heard.clear();
    instance.activate (true);

    const double expected = word.kind == HostWord::write ? written : 0.0;

    if (word.kind == HostWord::restoreTwice)
        restoreOnUi (instance, states.start);

    HostThreads threads (instance, playing, outputDelay);
    bool spoke = false;
    const auto speak = [&] (const HostThreads::Release* release)
    {
        spoke = true;

        if (word.kind == HostWord::write)
            threads.write (gain, written);
        else
            restoreOnUi (instance, states.silent, release);
    };

    threads.run (16, [&] (int block, ChangeList& automation)
    {
        if (block != word.block || ! word.inside)
            return;

        automation.onRead = [&]
        {
            threads.handToUi ([&] (const HostThreads::Release& release) { speak (&release); });
        };
    },
    [&] (int block)
    {
        if (block == word.block && ! word.inside)
            speak (nullptr);
    });

    const auto shown = instance.controller->getParamNormalized (gain);
    const auto played = instance.processorValueOf (gain);
    instance.activate (false);

    const bool passed = spoke && shown == expected && played == expected;
    return step ("vst3", word.describe() + " holds, transport " + (playing ? "playing" : "stopped") + ", output changes "
                     + (outputDelay.count() == 0 ? "at once" : std::to_string (outputDelay.count()) + " ms late"),
                 passed,
                 passed ? std::string() : std::string (spoke ? "" : "the host never spoke; ") + "expected " + std::to_string (expected)
                                              + ", controller " + std::to_string (shown) + ", processor " + std::to_string (played));
}
} // namespace

int runVst3FirstBlock (IPluginFactory& factory)
{
    // How often each case runs, each time with a fresh instance: the threads meet differently.
    constexpr int rounds = 3;
    bool passed = true;

    States states;
    {
        Vst3Instance instance (factory);
        instance.syncController();
        states.start = instance.saveState();
        passed &= silencedByWritingZero (instance);
        states.silent = instance.saveState();
    }

    const HostWord words[] = {
        { HostWord::restore, 0, true },       { HostWord::restore, 0, false },     { HostWord::restore, 7, false },
        { HostWord::restoreTwice, 0, true },  { HostWord::restoreTwice, 0, false },
        { HostWord::write, 0, true },         { HostWord::write, 0, false },       { HostWord::write, 7, false },
        { HostWord::write, 8, true },
    };

    // A fresh instance for each round and transport: making one costs far more than a round.
    for (int round = 0; round < rounds; ++round)
        for (const bool playing : { false, true })
        {
            Vst3Instance instance (factory);
            instance.syncController();

            for (const auto& word : words)
                for (const int delay : { 0, 2, 20 })
                    passed &= theHostsLastWordHolds (instance, states, word, playing, std::chrono::milliseconds (delay));
        }

    return passed ? 0 : 1;
}
} // namespace foreign_host
