// The device that stands in for a sound card: the environment switch, a plain AudioDeviceManager
// driving the real processor through a player from the device's own thread, MIDI reaching the
// module through the player's MIDI input handler, and the real-time pace.
#include "framework/plugin/PluginFixture.h"

#include "framework/plugin/DummyAudioIODeviceType.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <cstdlib>

namespace olvane::test
{
namespace
{
/** Sets the device switch for one test and puts the old value back. */
struct DummyAudioSwitch
{
    // The old value is copied into a string before the variable changes, because the pointer from
    // getenv may not outlive a setenv.
    explicit DummyAudioSwitch (const char* value)
    {
        const auto* old = std::getenv (DummyAudioIODeviceType::environmentVariable);
        hadValue = old != nullptr;
        previous = hadValue ? old : "";
        set (value);
    }

    ~DummyAudioSwitch() { set (hadValue ? previous.toRawUTF8() : nullptr); }

    // Null removes the variable, while an empty string sets it to an empty value; the tests tell
    // these two states apart.
    static void set (const char* value)
    {
        if (value != nullptr)
            setenv (DummyAudioIODeviceType::environmentVariable, value, 1);
        else
            unsetenv (DummyAudioIODeviceType::environmentVariable);
    }

    juce::String previous;
    // Separates a variable that was unset from one that was set but empty, since previous is an
    // empty string in both cases.
    bool hadValue = false;
};

// Waits on the message thread without blocking it: the condition is tested first, then messages
// run for 2 ms at a time. A condition that already holds returns at once, and a timeout returns
// false.
bool dummyAudioWaitUntil (const std::function<bool()>& done, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}

// Null when no device is current or when the current one is of another type.
DummyAudioIODevice* dummyDeviceOf (juce::AudioDeviceManager& manager)
{
    return dynamic_cast<DummyAudioIODevice*> (manager.getCurrentAudioDevice());
}

using DummyAudioDeviceTest = PluginFixture;
} // namespace

TEST_F (DummyAudioDeviceTest, TheEnvironmentSwitchChoosesThePace)
{
    using Pace = DummyAudioIODeviceType::Pace;

    // Unset, empty and unknown values all choose no pace, and the upper-case entry shows that case
    // does not matter.
    const std::pair<const char*, std::optional<Pace>> cases[] = {
        { nullptr, std::nullopt },
        { "", std::nullopt },
        { "realtime", Pace::realTime },
        { "FAST", Pace::asFastAsPossible },
        { "loud", std::nullopt },
    };

    for (const auto& [value, pace] : cases)
    {
        // Lives for one turn of the loop, so the old value is back before the next case sets its
        // own.
        DummyAudioSwitch on (value);
        EXPECT_EQ (DummyAudioIODeviceType::PaceFromEnvironment(), pace) << (value != nullptr ? value : "(unset)");
    }

    {
        // With the variable unset no type is added. The block ends this switch before the next one
        // is made, so the two never overlap.
        DummyAudioSwitch off (nullptr);
        juce::AudioDeviceManager manager;
        EXPECT_EQ (DummyAudioIODeviceType::AddIfRequested (manager), nullptr);
    }

    // Declared before the manager, so it is destroyed after it and the variable stays set for as
    // long as the device exists.
    DummyAudioSwitch fast ("fast");
    juce::AudioDeviceManager manager;
    ASSERT_NE (DummyAudioIODeviceType::AddIfRequested (manager), nullptr);
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), DummyAudioIODeviceType::typeName);

    // Adding the type has already opened the device: the test makes no set-up call, yet finds two
    // outputs at 44.1 kHz with 512 samples to a block.
    auto* device = dummyDeviceOf (manager);
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (device->isOpen());
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
    EXPECT_DOUBLE_EQ (device->getCurrentSampleRate(), 44100.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 512);
}

TEST_F (DummyAudioDeviceTest, TheDeviceThreadDrivesTheProcessorAndMidiReachesTheModule)
{
    module.setScript ("processMidi", "on");
    useTestModule();
    auto& processor = makeProcessor();
    ASSERT_NE (processor.GetModule(), nullptr);

    // At real-time pace: the module records every sample, and a free-running device would fill
    // the memory with records.
    DummyAudioSwitch realTime ("realtime");
    juce::AudioDeviceManager manager;
    auto* type = DummyAudioIODeviceType::AddIfRequested (manager);
    ASSERT_NE (type, nullptr);

    // The player links the device's thread to the processor. It gets its processor before it is
    // added as a callback, so the first block it receives already has one to run.
    juce::AudioProcessorPlayer player;
    player.setProcessor (&processor);
    type->GetMidiSource().SetHandler (&player);
    manager.addAudioCallback (&player);

    auto* device = dummyDeviceOf (manager);
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (dummyAudioWaitUntil ([&] { return device->GetBlocksProcessed() >= 2; }));

    // The module logs the message in hexadecimal: 90 is a note-on for channel 1, 3c is key 60 and
    // 64 is velocity 100.
    type->GetMidiSource().Send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    const bool arrived = dummyAudioWaitUntil ([&] { return ! module.linesContaining ("bytes=90,3c,64").isEmpty(); });

    // The player is declared after the manager and so is destroyed first; the MIDI source and the
    // device must both have let go of it by then. The processor is taken out last, when no more
    // blocks arrive.
    type->GetMidiSource().SetHandler (nullptr);
    manager.removeAudioCallback (&player);
    player.setProcessor (nullptr);

    EXPECT_TRUE (arrived);
    // The module writes a record for each sample, so two blocks make 1024. It is a lower bound
    // because the device goes on running while the note is awaited.
    EXPECT_GE (module.linesContaining ("ProcessSample").size(), 2 * 512);
}

TEST_F (DummyAudioDeviceTest, RealTimePaceTakesAtLeastTheBlocksLength)
{
    DummyAudioSwitch realTime ("realtime");
    juce::AudioDeviceManager manager;
    ASSERT_NE (DummyAudioIODeviceType::AddIfRequested (manager), nullptr);

    // Runs on the device's thread while the test's thread reads the counters, hence the atomics.
    struct CountingCallback : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override
        {
            for (int ch = 0; ch < numOutputs; ++ch)
                juce::FloatVectorOperations::fill (outputs[ch], 0.5f, numSamples);

            ++blocks;
        }

        void audioDeviceAboutToStart (juce::AudioIODevice*) override { started = true; }
        void audioDeviceStopped() override {}

        std::atomic<int> blocks { 0 };
        std::atomic<bool> started { false };
    } callback;

    // Taken before the callback is added, so the measured span cannot be shorter than the time
    // between the first and the fifth block.
    const double begin = juce::Time::getMillisecondCounterHiRes();
    manager.addAudioCallback (&callback);
    ASSERT_TRUE (dummyAudioWaitUntil ([&] { return callback.blocks.load() >= 5; }));
    const double elapsed = juce::Time::getMillisecondCounterHiRes() - begin;
    manager.removeAudioCallback (&callback);

    // Five blocks of 512 samples at 44.1 kHz: the fifth starts four block lengths after the first.
    EXPECT_TRUE (callback.started.load());
    // Four blocks last 4 * 512 / 44100 seconds, about 46.4 ms, and 1 ms is allowed for the clocks.
    // There is no upper bound, since a busy machine may take longer.
    EXPECT_GE (elapsed, 4 * 1000.0 * 512 / 44100.0 - 1.0);
}

TEST_F (DummyAudioDeviceTest, TheReportSwitchWritesWhenTheOutputStartsAndStopsSounding)
{
    const juce::TemporaryFile reportFile ("dummy-report.txt");
    // The variable is set only while the type is added, so the device must have taken the path by
    // the time it is unset again.
    setenv (DummyAudioIODeviceType::reportVariable, reportFile.getFile().getFullPathName().toRawUTF8(), 1);
    DummyAudioSwitch fast ("fast");
    juce::AudioDeviceManager manager;
    ASSERT_NE (DummyAudioIODeviceType::AddIfRequested (manager), nullptr);
    unsetenv (DummyAudioIODeviceType::reportVariable);

    // Blocks 2 and 3 sound, at a peak below the silence level in block 4 they count as silent.
    struct BurstCallback : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override
        {
            // The value before the increment is this block's number, counted from 0.
            const int block = blocks++;
            // Block 4 plays exactly at the silence level, which checks the edge: a peak equal to
            // the level must not count as sound.
            const float level = block == 2 || block == 3 ? 0.25f : (block == 4 ? DummyAudioIODevice::silenceLevel : 0.0f);

            for (int ch = 0; ch < numOutputs; ++ch)
                juce::FloatVectorOperations::fill (outputs[ch], level, numSamples);
        }

        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}

        std::atomic<int> blocks { 0 };
    } callback;

    manager.addAudioCallback (&callback);
    // Eight blocks go well past block 4, so both the sound and the silence have been played before
    // the callback is removed.
    ASSERT_TRUE (dummyAudioWaitUntil ([&] { return callback.blocks.load() >= 8; }));
    manager.removeAudioCallback (&callback);
    // Closing the device adds the report's last line, so it comes before the file is read.
    manager.closeAudioDevice();

    auto lines = juce::StringArray::fromLines (reportFile.getFile().loadFileAsString().trim());
    // Open, sound, silence and close make four lines; the checks below index into them, so fewer
    // ends the test here.
    ASSERT_GE (lines.size(), 4) << lines.joinIntoString ("\n");
    EXPECT_EQ (lines[0], "open rate=44100 block=512");
    // The device counts its blocks from its start, the callback from when it was added.
    const auto soundAt = lines[1].fromFirstOccurrenceOf ("block=", false, false).getLargeIntValue();
    EXPECT_EQ (lines[1], "sound block=" + juce::String (soundAt) + " peak=0.2500");
    EXPECT_EQ (lines[2], "silence block=" + juce::String (soundAt + 2));
    EXPECT_TRUE (lines[lines.size() - 1].startsWith ("close blocks=")) << lines.joinIntoString ("\n");
}

} // namespace olvane::test
