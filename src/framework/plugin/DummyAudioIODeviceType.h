#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

/** A sound card that is not there: one stereo device whose own thread calls the audio callback
    with silent input, either at the pace a real card would (one block per block length) or as
    fast as the callback returns. Machines without a sound or MIDI device (test machines, CI)
    run the standalone plug-in with it.

    MIDI has no device either: DummyMidiSource takes messages from any thread and hands them to a
    MIDI input handler (the standalone player) on the device thread, before the next block, as a
    MIDI input's own thread would. */
class DummyMidiSource
{
public:
    /** The handler gets every message sent from now on; null stops delivery. Once this returns,
        the old handler is not called again. Any thread. */
    void SetHandler (juce::MidiInputCallback* newHandler);

    /** Queues a message for the next block. Any thread. */
    void Send (const juce::MidiMessage& message);

    /** Hands the queued messages to the handler, time-stamped now. The device thread. */
    void Deliver();

private:
    // `lock` guards the queue and the handler; it is held while the handler runs, which is why
    // SetHandler can promise the old handler is done with.
    juce::CriticalSection lock;
    std::vector<juce::MidiMessage> queue, delivering;
    juce::MidiInputCallback* handler = nullptr;
};

//==============================================================================
class DummyAudioIODeviceType : public juce::AudioIODeviceType
{
public:
    enum class Pace
    {
        realTime,           // one block per block length of wall-clock time
        asFastAsPossible    // the next block as soon as the callback returns
    };

    explicit DummyAudioIODeviceType (Pace pace);

    static constexpr const char* typeName = "Dummy Audio";
    static constexpr const char* deviceName = "Dummy Audio Device";

    /** The switch: "realtime" or "fast" in this variable adds the type. */
    static constexpr const char* environmentVariable = "OLVANE_DUMMY_AUDIO";

    /** A test switch: a file path here makes every device append what its output did to that
        file ("open", "sound" and "silence" with their block, "close" with the block count), so
        a test outside the process hears whether sound reached the device. */
    static constexpr const char* reportVariable = "OLVANE_DUMMY_AUDIO_REPORT";

    /** The pace the environment asks for; nothing when the switch is off or unknown. */
    static std::optional<Pace> PaceFromEnvironment();

    /** Adds the type to the manager and makes it the current one when the environment asks for
        it; the type added, or null. Message thread. */
    static DummyAudioIODeviceType* AddIfRequested (juce::AudioDeviceManager& manager);

    /** The MIDI every device of this type delivers. */
    DummyMidiSource& GetMidiSource() noexcept                  { return *midi; }

    void scanForDevices() override                               {}
    juce::StringArray getDeviceNames (bool wantInputNames = false) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override           { return false; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    Pace pace;
    std::shared_ptr<DummyMidiSource> midi = std::make_shared<DummyMidiSource>();
};

//==============================================================================
/** The device itself. Threads: the message thread opens, starts, stops and closes it (the
    AudioDeviceManager's calls); the device thread runs only between start and stop and alone
    uses the buffers. `callbackLock` guards the callback pointer. */
class DummyAudioIODevice : public juce::AudioIODevice,
                           private juce::Thread
{
public:
    DummyAudioIODevice (DummyAudioIODeviceType::Pace pace, std::shared_ptr<DummyMidiSource> midi);
    ~DummyAudioIODevice() override;

    static constexpr int numChannels = 2;
    static constexpr int defaultBufferSize = 512;
    static constexpr double defaultSampleRate = 44100.0;

    juce::StringArray getOutputChannelNames() override          { return { "Output 1", "Output 2" }; }
    juce::StringArray getInputChannelNames() override           { return { "Input 1", "Input 2" }; }
    juce::Array<double> getAvailableSampleRates() override      { return { 44100.0, 48000.0, 88200.0, 96000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override         { return { 64, 128, 256, 512, 1024, 2048 }; }
    int getDefaultBufferSize() override                         { return defaultBufferSize; }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override                                      { return opened; }
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override                                   { return isThreadRunning(); }
    juce::String getLastError() override                        { return {}; }

    int getCurrentBufferSizeSamples() override                  { return bufferSize; }
    double getCurrentSampleRate() override                      { return rate; }
    int getCurrentBitDepth() override                           { return 32; }
    juce::BigInteger getActiveOutputChannels() const override   { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override    { return activeInputs; }
    int getOutputLatencyInSamples() override                    { return 0; }
    int getInputLatencyInSamples() override                     { return 0; }

    /** Blocks handed to the callback since the device was opened. Any thread. */
    juce::int64 GetBlocksProcessed() const noexcept             { return blocksProcessed.load(); }

    /** Output at or below this peak counts as silence in the report. */
    static constexpr float silenceLevel = 1.0e-4f;

private:
    void run() override;
    void reportOutput (juce::int64 block, float* const* outputPointers, int numOutputs);
    void report (const juce::String& line);

    DummyAudioIODeviceType::Pace pace;
    std::shared_ptr<DummyMidiSource> midi;
    juce::BigInteger activeInputs, activeOutputs;
    double rate = defaultSampleRate;
    int bufferSize = defaultBufferSize;
    bool opened = false;
    juce::AudioBuffer<float> inputs, outputs;
    std::atomic<juce::int64> blocksProcessed { 0 };

    // The report's stream: the message thread uses it while the device thread is not running.
    std::unique_ptr<juce::FileOutputStream> reportStream;
    bool reportedSound = false;

    juce::CriticalSection callbackLock;
    juce::AudioIODeviceCallback* callback = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DummyAudioIODevice)
};
