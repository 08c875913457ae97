// The processor's blocks around the real test module: MIDI per sample, oversampling, transport,
// silence without a module, and a module reloaded while another thread processes.
#include "framework/plugin/PluginFixture.h"

#include "framework/component/AutoParameter.h"
#include "framework/component/ControlMappingService.h"
#include "framework/component/GuiManager.h"
#include "framework/component/ZTContainer.h"
#include "framework/modular/midi/ControlMappingManager.h"

#include <complex>
#include <thread>

namespace juce
{
// JUCE's own turn of the message loop: serves what is ready and, when asked to, returns instead
// of sleeping.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace olvane::test
{
namespace
{
using ProcessorAudioTest = PluginFixture;

// The position is a sample offset inside the block, so a test with 64-sample blocks has to pass 0
// to 63.
juce::MidiBuffer midiWith (const juce::MidiMessage& message, int position)
{
    juce::MidiBuffer midi;
    midi.addEvent (message, position);
    return midi;
}

/** The magnitude of a filter section's response at `cycles` per sample. */
double magnitudeAt (const BiquadSection& s, double cycles)
{
    // z1 is a delay of one sample on the unit circle. At 0 cycles it is 1, which is direct
    // current; at 0.5 cycles it is -1, the Nyquist frequency of the rate the filter itself runs
    // at.
    const auto z1 = std::polar (1.0, -juce::MathConstants<double>::twoPi * cycles);
    const auto z2 = z1 * z1;
    // The section keeps its leading denominator coefficient normalised to 1 and adds the a terms.
    // A design with subtracted a terms would give wrong magnitudes here.
    return std::abs ((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2));
}
} // namespace

// The module is called once per host sample, so the index of a recorded call is the sample it was
// made for. A note at sample 10 has to show up in call 10 and in none of the other 63.
TEST_F (ProcessorAudioTest, AnEventReachesTheModuleOnlyAtItsOwnSample)
{
    module.setScript ("processMidi", "on");
    auto& processor = makePrepared();
    // Emptying the recording drops what preparation produced, so the count below covers the block
    // alone. The script is set again afterwards so that processMidi is certainly on when the block
    // runs.
    module.reset();
    module.setScript ("processMidi", "on");

    juce::AudioBuffer<float> buffer (2, 64);
    auto midi = midiWith (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
    processor.processBlock (buffer, midi);

    const auto calls = module.linesContaining ("ProcessSample");
    ASSERT_EQ (calls.size(), 64);

    // The bytes are hexadecimal: 90 is note-on for channel 1, 3c is note 60 and 64 is velocity
    // 100. The "at" value is 0 although the event sat at 10 in the block, because the module gets
    // it relative to its own sample.
    for (int i = 0; i < calls.size(); ++i)
        EXPECT_EQ (calls[i], i == 10 ? "slot=7 ProcessSample midi=1 at=0 bytes=90,3c,64" : "slot=7 ProcessSample midi=0") << i;
}

// Oversampling scales both the rate and the block length the module is told: 48000 x 4 = 192000
// and 512 x 4 = 2048. A block of 64 host samples then takes 64 x 4 = 256 module calls.
TEST_F (ProcessorAudioTest, QualityFourRunsFourCallsPerSampleAtFourTimesTheRate)
{
    module.setScript ("processMidi", "on");
    auto& processor = makePrepared (512);
    // Comparing with a list of one line also proves that preparation announces the rate just once.
    EXPECT_EQ (module.linesContaining ("SetSampleRate"), juce::StringArray ("slot=8 SetSampleRate rate=48000 block=512"));
    module.reset();

    // The change is made on an already prepared processor and has to reach the module at once,
    // without another prepareToPlay.
    processor.SetOversamplingQuality (4);
    EXPECT_EQ (module.linesContaining ("SetSampleRate"), juce::StringArray ("slot=8 SetSampleRate rate=192000 block=2048"));
    EXPECT_EQ (processor.GetCore()->GetAudio().moduleSampleRate, 192000.0);

    module.reset();
    module.setScript ("processMidi", "on");
    juce::AudioBuffer<float> buffer (2, 64);
    auto midi = midiWith (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);

    // The note comes with the first sub-sample of its sample and with no other.
    EXPECT_EQ (module.linesContaining ("ProcessSample").size(), 256);
    EXPECT_EQ (module.linesContaining ("midi=1").size(), 1);
    EXPECT_EQ (module.lines()[0], "slot=7 ProcessSample midi=1 at=0 bytes=90,3c,64");

    // The same quality again tells the module nothing new.
    module.reset();
    processor.SetOversamplingQuality (4);
    EXPECT_TRUE (module.lines().isEmpty());
}

// The total is the product of two separately bounded factors, the quality and the module's own
// oversampling. Whichever one changes, the sections of both channels have to match the design for
// the new total.
TEST_F (ProcessorAudioTest, FactorsAreBoundedAndEveryChangeRedesignsAllOutputFilters)
{
    auto& processor = makePrepared (512);

    struct Step
    {
        const char* name;
        // Chooses the setter: true changes the quality, false the module's own factor.
        bool quality;
        int factor;
        double total;
    };

    // The steps build on each other, so their order matters: each changes one factor and inherits
    // the other. With quality 4 in force, module 100 becomes 16 and gives 4 x 16 = 64; quality 0
    // then becomes 1 and leaves 1 x 16 = 16; module -3 becomes 1 and gives 1.
    const Step steps[] = {
        { "quality 4", true, 4, 4.0 },
        { "module 2", false, 2, 8.0 },
        { "module back to 1", false, 1, 4.0 },
        { "module 100 is capped", false, 100, 64.0 },
        { "quality 0 counts as 1", true, 0, 16.0 },
        { "module -3 counts as 1", false, -3, 1.0 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);

        if (step.quality)
            processor.SetOversamplingQuality (step.factor);
        else
            processor.SetModuleOversampling (step.factor);

        EXPECT_EQ (processor.GetTotalOversampling(), step.total);
        // The audio state carries the same total as an integer, and the two must not drift apart.
        EXPECT_EQ (processor.GetCore()->GetAudio().totalOversampling, (int) step.total);

        // The expected coefficients come from the same function with the same total, which is why
        // they can be compared exactly and not within a tolerance.
        const auto design = ZtpluginAudioProcessor::DesignOutputFilter (step.total);

        for (int channel = 0; channel < 2; ++channel)
            for (const auto& section : processor.GetFilterSections (channel))
                EXPECT_TRUE (section.b0 == design.b0 && section.b1 == design.b1 && section.b2 == design.b2
                             && section.a1 == design.a1 && section.a2 == design.a2);
    }

    // The cap is reported with both the factor asked for and the one used.
    EXPECT_TRUE (log.containsSubstring ("factor 100 capped to 16"));
}

// The filter runs at the oversampled rate, so the host's Nyquist lies at 0.5 / factor cycles per
// sample, for example 0.125 at factor 4. Three decibels down means half the power, a magnitude of
// sqrt(0.5), about 0.707.
TEST_F (ProcessorAudioTest, TheOutputFilterPassesDirectCurrentAndIsThreeDecibelsDownAtTheHostsNyquist)
{
    for (const double factor : { 2.0, 4.0, 8.0 })
    {
        SCOPED_TRACE (factor);
        const auto section = ZtpluginAudioProcessor::DesignOutputFilter (factor);

        EXPECT_NEAR (magnitudeAt (section, 0.0), 1.0, 1e-12);
        EXPECT_NEAR (magnitudeAt (section, 0.5 / factor), std::sqrt (0.5), 1e-9);
        // At the top of the oversampled band next to nothing may be left. The bound widens with
        // the factor: 0.04 at 2, 0.08 at 4 and 0.16 at 8.
        EXPECT_LT (magnitudeAt (section, 0.5), 0.02 * factor);
    }

    const auto four = ZtpluginAudioProcessor::DesignOutputFilter (4.0);
    // This checks the design against the closed form of a second-order Butterworth low-pass made
    // with the bilinear transform. The cutoff of 0.125 cycles gives c = 1 / tan(pi / 8), about
    // 2.414, and so b0 = 1 / (1 + 3.414 + 5.828), about 0.0976.
    const double c = 1.0 / std::tan (juce::MathConstants<double>::pi * 0.125);
    EXPECT_NEAR (four.b0, 1.0 / (1.0 + std::sqrt (2.0) * c + c * c), 1e-15);
}

// After a first block of 64 samples at position 0 the next one is due at 64. A small deviation is
// tolerated, a large one in either direction counts as a jump, and the module hears of it through
// code 55.
TEST_F (ProcessorAudioTest, APlayHeadJumpWhilePlayingTellsTheModuleOnce)
{
    struct Case
    {
        const char* name;
        // The play head's position in samples for the second block; 64 continues the first block
        // without a gap.
        juce::int64 secondBlockAt;
        int jumps;
    };

    const Case cases[] = {
        { "in step", 64, 0 },
        { "30 samples off", 64 + 30, 0 },
        { "a second ahead", 64 + 44100, 1 },
        { "back to the start", 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh instance for each case, so that the position reached in the previous case cannot
        // count as a jump in this one.
        processors.clear();
        auto& processor = makePrepared();
        ScriptedPlayHead playHead;
        processor.setPlayHead (&playHead);
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        playHead.at (0);
        processor.processBlock (buffer, midi);
        playHead.at (c.secondBlockAt);
        processor.processBlock (buffer, midi);
        // The third block continues exactly where the second ended. A jump must therefore be
        // reported by the second block alone; a count of 2 would mean the expected position was
        // not moved along.
        playHead.at (c.secondBlockAt + 64);
        processor.processBlock (buffer, midi);

        EXPECT_EQ (countCalls ("code=55"), c.jumps);
        module.reset();
    }
}

// Without a play head the processor supplies its own transport, playing at 120 beats per minute.
// Two blocks of 480 samples at 48000 Hz last 10 ms each.
TEST_F (ProcessorAudioTest, WithoutAPlayHeadTheStandaloneClockAdvancesByTheBlock)
{
    auto& processor = makePrepared (480);
    processor.SetOversamplingQuality (4);   // the clock keeps the host's time, not the module's

    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    processor.processBlock (buffer, midi);

    const auto& audio = processor.GetCore()->GetAudio();
    EXPECT_TRUE (audio.transport.playing);
    EXPECT_EQ (audio.transport.tempo, 120.0);
    // The transport holds the start of the block processed last: the second block began after 480
    // / 48000 = 0.010 seconds. At two beats per second that is 0.02 quarter notes.
    EXPECT_NEAR (audio.transport.timeInSeconds, 0.010, 1e-12);
    EXPECT_NEAR (audio.transport.ppqPosition, 0.02, 1e-12);
    // The running clock has already moved past both blocks, so it reads 20 ms while the transport
    // still shows the second block's start at 10 ms.
    EXPECT_NEAR (audio.standaloneMilliseconds, 20.0, 1e-9);
}

// Whether no module is loaded or the host is marked as loading one, processBlock has to overwrite
// the buffer with zeros. JUCE passes input and output in the same buffer, so returning early
// without clearing it would let the input through.
TEST_F (ProcessorAudioTest, NoModuleOrABusyHostGivesSilenceNotTheInput)
{
    struct Case
    {
        const char* name;
        bool loadModule, busy;
    };

    for (const auto& c : { Case { "no module", false, false }, Case { "busy host table", true, true } })
    {
        SCOPED_TRACE (c.name);
        processors.clear();
        writeModulePreferences (c.loadModule ? OLVANE_TEST_MODULE : "", c.loadModule ? OLVANE_TEST_MODULE_RESOURCE : "");
        auto& processor = makeProcessor();
        processor.prepareToPlay (48000.0, 64);

        // The mark is set only after loading and preparing, so this case has a working module that
        // must not be called for the moment.
        if (c.busy)
            hostOf (processor)->SetModuleLoading (true);

        juce::AudioBuffer<float> buffer (2, 64);
        // A constant non-zero input makes a buffer that was left alone show up as magnitude 0.5.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 64);

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);

        // Lowered again before the instance is destroyed, so that the tear-down meets a host table
        // that is no longer busy.
        if (c.busy)
            hostOf (processor)->SetModuleLoading (false);
    }
}

TEST_F (ProcessorAudioTest, TheDemoModulePlaysItsGainAndItsVoiceThroughTheOversampledPath)
{
    module.setScript ("demo", "on");
    auto& processor = makePrepared();
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer none;

    // processBlock works in place, so the input has to be written anew before each block;
    // otherwise the next one would start from the last output.
    auto fillInput = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.4f, 64);
    };

    fillInput();
    processor.processBlock (buffer, none);
    // An input of 0.4 times the gain of 0.5 gives 0.2. The last sample is read so that anything
    // settling at the start of the block is over.
    EXPECT_NEAR (buffer.getSample (0, 63), 0.2f, 1e-6);   // the knob's gain of 0.5

    // Turning the module's knob reaches its sound.
    auto* knob = processor.GetCore()->GetContainer()->FindComponentByName ("gain");
    ASSERT_NE (knob, nullptr);
    knob->SetValue (0.25, true, true, false);
    fillInput();
    processor.processBlock (buffer, none);
    EXPECT_NEAR (buffer.getSample (0, 63), 0.1f, 1e-6);
    // The gain goes back to 0.5, because the oversampled part below expects the same 0.2 as the
    // plain one.
    knob->SetValue (0.5, true, true, false);

    // Oversampled, a steady input settles at the same level through the output filters.
    processor.SetOversamplingQuality (4);
    // The output filters need some samples to settle after the change of quality. Four blocks give
    // them 256, and the tolerance below is wider than before for what remains.
    for (int block = 0; block < 4; ++block)
    {
        fillInput();
        processor.processBlock (buffer, none);
    }
    EXPECT_NEAR (buffer.getSample (1, 63), 0.2f, 1e-4);

    fillInput();
    auto note = midiWith (juce::MidiMessage::noteOn (1, 81, 1.0f), 0);
    processor.processBlock (buffer, note);
    // The input and the gain alone would hold the output at 0.2, so a clear deviation in the
    // middle of the block can only come from the note.
    EXPECT_GT (std::abs (buffer.getSample (0, 40) - 0.2f), 0.01f);
}

// A parameter written away from the message thread has to reach the widget through a message that
// is ready at once, and through the widget the module. The test would fail if the value only
// arrived with a later timed poll.
TEST_F (ProcessorAudioTest, AHostsWriteOnItsAudioThreadReachesTheKnobAndTheSoundAtTheLoopsNextTurn)
{
    module.setScript ("demo", "on");
    auto& processor = makePrepared();
    auto* gain = dynamic_cast<AutoParameter*> (processor.getParameters()[0]);
    ASSERT_NE (gain, nullptr);
    auto* knob = gain->GetControl();
    ASSERT_NE (knob, nullptr);

    // Passing true makes the dispatcher return when nothing is pending. The limit of 1000 turns
    // keeps the test from hanging if messages go on producing new ones.
    const auto serveWhatIsReady = []
    {
        for (int turn = 0; turn < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++turn) {}
    };

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer none;
    // Plays one block of constant 0.4, so that the last sample divided by 0.4 is the gain the
    // module really applies.
    const auto levelOfABlock = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.4f, 64);

        processor.processBlock (buffer, none);
        return buffer.getSample (0, 63);
    };

    // Each write comes while the loop has nothing to do, and the loop then only serves what is
    // ready, never sleeping: no poll of the widgets comes due meanwhile.
    for (const float written : { 0.25f, 0.75f, 0.5f })
    {
        serveWhatIsReady();
        // A separate thread stands in for the host's audio thread. It is joined before the loop
        // turns, so the write is complete and only its delivery is still open.
        std::thread audio ([&] { gain->setValue (written); });
        audio.join();
        serveWhatIsReady();

        // The demo's gain starts at 0.5 and each written value differs from the one before it, so
        // a lost write cannot pass unnoticed. All three are exact in binary floating point.
        EXPECT_FLOAT_EQ ((float) knob->GetNormalisedValue(), written);
        EXPECT_NEAR (levelOfABlock(), 0.4f * written, 1e-6) << "the module plays the host's value";
    }
}

// Notes from the on-screen keyboard enter outside the block's own buffer and are merged in ahead
// of it. A program change goes two ways: on to the module, and as a pending index to the GUI
// manager.
TEST_F (ProcessorAudioTest, KeyboardNotesAndProgramChangesReachTheirPlaces)
{
    module.setScript ("processMidi", "on");
    auto& processor = makePrepared();
    module.reset();
    module.setScript ("processMidi", "on");
    auto* gui = processor.GetCore()->GetGuiManager();
    juce::AudioBuffer<float> buffer (2, 64);

    // Handed over before the block runs. In the recorded bytes it reads 91,40,5a: note-on for
    // channel 2, note 64, velocity 90.
    processor.HandleMidiMessage (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90));
    auto program = midiWith (juce::MidiMessage::programChange (1, 7), 5);
    processor.processBlock (buffer, program);

    // The keyboard's note comes first, at sample 0; the program change stays in the stream.
    EXPECT_EQ (module.linesContaining ("midi=1"),
               juce::StringArray ({ "slot=7 ProcessSample midi=1 at=0 bytes=91,40,5a", "slot=7 ProcessSample midi=1 at=0 bytes=c0,7" }));
    EXPECT_TRUE (gui->programChangePending.load());
    EXPECT_EQ (gui->pendingProgramIndex.load(), 7);
    // No window shows this instance: there is no light to flash.
    EXPECT_FALSE (gui->midiActivityPending.load());

    // The first program change left the flag raised, so it has to be lowered by hand before a
    // second one can show that it stays down.
    gui->programChangePending = false;
    ZTPrefs::SetProgramChangesChangePresets (false);
    program = midiWith (juce::MidiMessage::programChange (1, 3), 0);
    processor.processBlock (buffer, program);
    EXPECT_FALSE (gui->programChangePending.load());
    // The option belongs to the whole process, not to this instance, so it is put back for
    // whatever runs next.
    ZTPrefs::SetProgramChangesChangePresets (true);
}

// The first half makes the audio thread's read of the option overlap with writes from the message
// thread. The second half checks, with a single thread, that the value set last is the one obeyed.
TEST_F (ProcessorAudioTest, TheProgramChangeOptionIsReadByTheAudioThreadWhileTheUserSwitchesIt)
{
    auto& processor = makePrepared();
    auto* gui = processor.GetCore()->GetGuiManager();
    std::atomic<int> blocks { 0 };
    std::atomic<bool> stop { false };

    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        while (! stop.load())
        {
            // The same buffer serves every block, so it is emptied first and each block carries
            // exactly one program change.
            midi.clear();
            midi.addEvent (juce::MidiMessage::programChange (1, 5), 0);
            processor.processBlock (buffer, midi);
            blocks.fetch_add (1);
        }
    });

    // The preference page's toggle on the message thread, while blocks run.
    for (int round = 0; round < 300; ++round)
    {
        ZTPrefs::SetProgramChangesChangePresets (round % 2 == 0);

        // Waits until at least one more block has finished after the toggle. Without this all 300
        // rounds could be over before the audio thread had run beside them.
        for (const int seen = blocks.load(); blocks.load() == seen;)
            std::this_thread::yield();
    }

    stop = true;
    // Joined before the checks below, which call processBlock from this thread; two threads must
    // not process the same instance.
    audioThread.join();

    juce::AudioBuffer<float> buffer (2, 64);

    // The order false, then true also leaves the option switched on at the end.
    for (const bool on : { false, true })
    {
        ZTPrefs::SetProgramChangesChangePresets (on);
        gui->programChangePending = false;
        auto program = midiWith (juce::MidiMessage::programChange (1, 9), 0);
        processor.processBlock (buffer, program);
        EXPECT_EQ (gui->programChangePending.load(), on);
        EXPECT_EQ (ZTPrefs::GetInterfaceOptions()->programChangesChangePresets, on) << "the option follows too";
    }
}

// A message the mapping service claims is taken out of the stream before the module sees it, while
// another event at the same sample still passes.
TEST_F (ProcessorAudioTest, AMappedControllerNeverReachesTheModule)
{
    /** Consumes controller 7, as a mapping learned for it does. */
    struct MappingDouble : ControlMappingService
    {
        bool IsLearning() override                                 { return false; }
        void SetLearning (bool) override                           {}
        bool SetLearnTarget (ZTComponent*, bool) override          { return false; }
        void UnlearnControl (ZTComponent*) override                {}
        void UnlearnAll() override                                 {}
        juce::String GetMappingDescription (ZTComponent*) override { return {}; }
        void PaintLearnHighlight (juce::Graphics&, juce::Component&) override {}

        // Returning true means the message is used up; false lets it go on to the module.
        bool ProcessMidiMessage (const juce::MidiMessage& message) override
        {
            return message.isControllerOfType (7);
        }
    };

    module.setScript ("processMidi", "on");
    // The module is loaded while the processor is constructed, so its preferences have to be in
    // place before makeProcessor.
    useTestModule();
    ZtpluginAudioProcessor::Options options;
    // The factory puts the double in place of the real mapping service when the core is built.
    options.createControlMapping = [] (ZTCore&) { return std::make_unique<MappingDouble>(); };
    auto& processor = makeProcessor (std::move (options));
    processor.prepareToPlay (48000.0, 64);
    module.reset();
    module.setScript ("processMidi", "on");

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    // Both controllers sit at sample 3, so removing the first must not take its neighbour along.
    // What remains is b0,1,40: controller 1 with value 64.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 3);
    processor.processBlock (buffer, midi);

    EXPECT_EQ (module.linesContaining ("midi=1"), juce::StringArray ("slot=7 ProcessSample midi=1 at=0 bytes=b0,1,40"));
}

TEST_F (ProcessorAudioTest, ALargeBlockReachesTheModuleWithoutItsMappedNotesInOrderAtItsSamples)
{
    // More events than the block buffer held before (about 1,800): the notes a mapping takes go,
    // the rest keeps its order and its samples.
    module.setScript ("processMidi", "on");
    auto& processor = makePrepared();
    auto* mapping = dynamic_cast<ControlMappingManager*> (processor.GetCore()->GetControlMapping());
    ASSERT_NE (mapping, nullptr);
    MappingData record;
    record.type = MappingData::midi;
    // The mapping is recorded for channel 1 and velocity 100, yet the loop below expects note 7 to
    // be taken on other channels and at other velocities too. The note number decides.
    record.midiMessage = juce::MidiMessage::noteOn (1, 7, (juce::uint8) 100);
    record.target.controlName = "knob";
    mapping->AddMappingFromData (record);

    // Writes a message the way the module records it, lower-case hexadecimal bytes joined by
    // commas, so that the two lists can be compared as text.
    auto recorded = [] (const juce::MidiMessage& m)
    {
        juce::StringArray bytes;

        for (int k = 0; k < m.getRawDataSize(); ++k)
            bytes.add (juce::String::toHexString ((int) m.getRawData()[k]));

        return "bytes=" + bytes.joinIntoString (",");
    };

    juce::MidiBuffer midi;
    juce::StringArray expected;
    constexpr int count = 4000;

    for (int i = 0; i < count; ++i)
    {
        const int channel = 1 + i % 16;
        // Runs from 1 to 127 and never reaches 0, because a note-on with velocity 0 counts as a
        // note-off.
        const auto velocity = (juce::uint8) (1 + i % 127);
        // Half the events are the mapped note. The others are notes 8 to 107, which never hit 7,
        // and controller 7, which shares the mapped number but is a different kind of message and
        // must pass.
        const auto event = i % 2 == 0 ? juce::MidiMessage::noteOn (channel, 7, velocity)              // mapped: taken
                         : i % 4 == 1 ? juce::MidiMessage::noteOn (channel, 8 + i % 100, velocity)
                                      : juce::MidiMessage::controllerEvent (channel, 7, i % 128);
        // Spreads the events evenly and in rising order over the 64 samples: events 0 to 62 fall
        // on sample 0, event 63 is the first on sample 1, and event 3999 lands on 63.
        const int position = i * 64 / count;
        midi.addEvent (event, position);

        if (i % 2 != 0)
            expected.add (juce::String (position) + " " + recorded (event));
    }

    module.reset();
    module.setScript ("processMidi", "on");
    juce::AudioBuffer<float> buffer (2, 64);
    processor.processBlock (buffer, midi);

    const auto samples = module.linesContaining ("ProcessSample midi=");
    ASSERT_EQ (samples.size(), 64);
    juce::StringArray seen;

    // One call per sample makes the line index the sample number. A line carries several events,
    // so each of its bytes tokens becomes an entry of its own, in the order the module received
    // them.
    for (int index = 0; index < samples.size(); ++index)
        for (const auto& token : juce::StringArray::fromTokens (samples[index], " ", ""))
            if (token.startsWith ("bytes="))
                seen.add (juce::String (index) + " " + token);

    EXPECT_EQ (seen.size(), count / 2);
    EXPECT_EQ (seen, expected);
}

// A switched-off main input or output is accepted as well. A mono input is refused even when the
// output would be fine, and so are surround sets on either side.
TEST_F (ProcessorAudioTest, BusLayoutsTakeAStereoMainInputAndAMonoOrStereoMainOutputAndFillTheBusTables)
{
    auto& processor = makePrepared();

    struct Case
    {
        juce::AudioChannelSet input, output;
        bool supported;
    };

    const Case cases[] = {
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), true },
        { juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false },
        { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::mono(), false },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled(), true },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::create5point0(), false },
    };

    for (const auto& c : cases)
    {
        // Each layout has a single bus per direction, so the answer depends on the main buses
        // alone.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.supported) << c.output.getDescription();
    }

    const auto& audio = processor.GetCore()->GetAudio();
    EXPECT_EQ (audio.inputBuses[0].numChannels, 2);
    EXPECT_EQ (audio.outputBuses[0].numChannels, 2);
    // An entry of the table without a bus behind it reports zero channels.
    EXPECT_EQ (audio.outputBuses[1].numChannels, 0);
}

// Unloading and loading happen on this thread while blocks keep running on the other. Processing
// has to go on without the module and pick it up again once it is back.
TEST_F (ProcessorAudioTest, AModuleReloadedWhileAnotherThreadProcessesIsNeverCalledWhileGone)
{
    module.setScript ("demo", "on");
    auto& processor = makePrepared();
    std::atomic<int> blocks { 0 };
    std::atomic<bool> stop { false };

    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        while (! stop)
        {
            processor.processBlock (buffer, midi);
            ++blocks;
        }
    });

    // Gives up after ten seconds, so a stalled audio thread fails the test and does not hang it.
    auto waitForBlocks = [&] (int count)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;

        while (blocks < count && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();
    };

    // The first unload must meet a thread that is already processing.
    waitForBlocks (1);

    for (int round = 0; round < 20; ++round)
    {
        // Each time the library closes; a block still inside it would crash the process.
        processor.UnloadModule();
        // Read after the unload, so that the block waited for finishes while the module is still
        // gone.
        const int seen = blocks;
        waitForBlocks (seen + 1);
        ASSERT_TRUE (processor.LoadPluginModule());
        waitForBlocks (blocks + 1);
    }

    stop = true;
    audioThread.join();
    // Each of the 20 rounds waits for two further blocks, and one ran before them: 1 + 20 x 2 = 41
    // at the least.
    EXPECT_GT (blocks.load(), 40);
    // One shutdown per unload. The module loaded in the last round is still alive at this point.
    EXPECT_EQ (countCalls ("Shutdown"), 20);
}

} // namespace olvane::test
