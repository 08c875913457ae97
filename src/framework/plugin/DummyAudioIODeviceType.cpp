/*
 * Provides a pretend audio device type for JUCE's device manager, whose single device calls the
 * audio callback from its own thread, with silent inputs and no hardware. An environment variable
 * decides whether the type is added and whether blocks are paced to real time or run flat out.
 * MIDI messages queued with Send reach the handler on the audio thread just before a block's
 * callback, through a source shared by the type and its devices. A device must be opened before it
 * is started. An optional report file logs opening, closing and changes between sound and silence.
 */
#include "framework/plugin/DummyAudioIODeviceType.h"
#include "platform/LibraryThreads.h"

#include <cstdlib>

//==============================================================================
void DummyMidiSource::SetHandler (juce::MidiInputCallback* newHandler)
{
    // Deliver holds this lock during its calls, so a SetHandler from another thread returns only
    // when the old handler is out of use.
    const juce::ScopedLock sl (lock);
    handler = newHandler;
}

void DummyMidiSource::Send (const juce::MidiMessage& message)
{
    const juce::ScopedLock sl (lock);
    queue.push_back (message);
}

void DummyMidiSource::Deliver()
{
    const juce::ScopedLock sl (lock);

    if (queue.empty())
        return;

    // The two vectors keep their capacity, so a steady stream of messages allocates nothing here.
    delivering.swap (queue);
    queue.clear();

    // Messages taken from the queue while no handler is set are dropped, not kept for a later one.
    // Otherwise the delivery time in seconds replaces whatever stamp they came with, and a batch
    // shares one value.
    if (handler != nullptr)
    {
        const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;

        for (auto& message : delivering)
        {
            message.setTimeStamp (now);
            handler->handleIncomingMidiMessage (nullptr, message);
        }
    }

    delivering.clear();
}

//==============================================================================
DummyAudioIODeviceType::DummyAudioIODeviceType (Pace devicePace)
    : juce::AudioIODeviceType (typeName), pace (devicePace)
{
}

std::optional<DummyAudioIODeviceType::Pace> DummyAudioIODeviceType::PaceFromEnvironment()
{
    const auto* value = std::getenv (environmentVariable);
    const juce::String text (value != nullptr ? value : "");

    if (text.equalsIgnoreCase ("realtime"))
        return Pace::realTime;

    if (text.equalsIgnoreCase ("fast"))
        return Pace::asFastAsPossible;

    return std::nullopt;
}

DummyAudioIODeviceType* DummyAudioIODeviceType::AddIfRequested (juce::AudioDeviceManager& manager)
{
    const auto pace = PaceFromEnvironment();

    if (! pace.has_value())
        return nullptr;

    auto type = std::make_unique<DummyAudioIODeviceType> (*pace);
    // The manager takes ownership, so the returned pointer is valid only as long as the manager
    // keeps the type. The type has to be added before it can be selected by name.
    auto* added = type.get();
    manager.addAudioDeviceType (std::move (type));
    manager.setCurrentAudioDeviceType (typeName, true);
    return added;
}

juce::StringArray DummyAudioIODeviceType::getDeviceNames (bool) const
{
    return { deviceName };
}

int DummyAudioIODeviceType::getDefaultDeviceIndex (bool) const
{
    return 0;
}

int DummyAudioIODeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool) const
{
    return device != nullptr && device->getName() == deviceName ? 0 : -1;
}

juce::AudioIODevice* DummyAudioIODeviceType::createDevice (const juce::String& outputDeviceName,
                                                           const juce::String& inputDeviceName)
{
    // An empty name means no device on that side and is accepted.
    const auto known = [] (const juce::String& name) { return name.isEmpty() || name == deviceName; };

    if (! known (outputDeviceName) || ! known (inputDeviceName))
        return nullptr;

    return new DummyAudioIODevice (pace, midi);
}

//==============================================================================
DummyAudioIODevice::DummyAudioIODevice (DummyAudioIODeviceType::Pace devicePace, std::shared_ptr<DummyMidiSource> source)
    : juce::AudioIODevice (DummyAudioIODeviceType::deviceName, DummyAudioIODeviceType::typeName),
      juce::Thread ("Dummy audio"),
      pace (devicePace),
      midi (std::move (source))
{
}

DummyAudioIODevice::~DummyAudioIODevice()
{
    close();
}

juce::String DummyAudioIODevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                       double sampleRate, int bufferSizeSamples)
{
    close();

    const auto onlyOurs = [] (juce::BigInteger bits)
    {
        // Clears the bits from numChannels upward. With numChannels at 2, say, and 5 as the
        // highest set bit, that is 5 + 1 - 2 = 4 bits, 2 to 5; an empty mask has highest bit -1
        // and clears none.
        bits.setRange (numChannels, juce::jmax (0, bits.getHighestBit() + 1 - numChannels), false);
        return bits;
    };

    activeInputs = onlyOurs (inputChannels);
    activeOutputs = onlyOurs (outputChannels);
    // Unsupported requests are replaced, not refused: an unknown rate becomes the default, a block
    // size of 0 or less the default size, 5 becomes 16 and 10000 becomes 8192.
    rate = getAvailableSampleRates().contains (sampleRate) ? sampleRate : defaultSampleRate;
    bufferSize = bufferSizeSamples > 0 ? juce::jlimit (16, 8192, bufferSizeSamples) : defaultBufferSize;
    inputs.setSize (numChannels, bufferSize);
    outputs.setSize (numChannels, bufferSize);
    blocksProcessed = 0;
    opened = true;

    if (const auto* path = std::getenv (DummyAudioIODeviceType::reportVariable); path != nullptr && juce::File::isAbsolutePath (path))
    {
        reportStream = std::make_unique<juce::FileOutputStream> (juce::File (path));

        if (reportStream->failedToOpen())
            reportStream = nullptr;
    }

    reportedSound = false;
    report ("open rate=" + juce::String (juce::roundToInt (rate)) + " block=" + juce::String (bufferSize));
    return {};
}

void DummyAudioIODevice::close()
{
    // The thread writes to reportStream and counts blocks, so it has to end before the total is
    // final and the stream can be released.
    stop();

    if (opened)
        report ("close blocks=" + juce::String (blocksProcessed.load()));

    reportStream = nullptr;
    opened = false;
}

void DummyAudioIODevice::report (const juce::String& line)
{
    if (reportStream == nullptr)
        return;

    reportStream->writeText (line + "\n", false, false, nullptr);
    reportStream->flush();
}

void DummyAudioIODevice::reportOutput (juce::int64 block, float* const* outputPointers, int numOutputs)
{
    // Read through the callback's pointers: the buffer still thinks itself cleared.
    float peak = 0.0f;

    for (int channel = 0; channel < numOutputs; ++channel)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (outputPointers[channel], bufferSize);
        peak = juce::jmax (peak, std::abs (range.getStart()), std::abs (range.getEnd()));
    }

    // Only the changes are written, so the file stays small however long the device runs.
    const bool sounding = peak > silenceLevel;

    if (sounding == reportedSound)
        return;

    reportedSound = sounding;
    report (sounding ? "sound block=" + juce::String (block) + " peak=" + juce::String (peak, 4)
                     : "silence block=" + juce::String (block));
}

void DummyAudioIODevice::start (juce::AudioIODeviceCallback* newCallback)
{
    if (! opened || newCallback == nullptr || isThreadRunning())
        return;

    // The callback prepares before the thread starts, so no block can reach it earlier.
    newCallback->audioDeviceAboutToStart (this);

    {
        const juce::ScopedLock sl (callbackLock);
        callback = newCallback;
    }

    startThread (juce::Thread::Priority::highest);
}

void DummyAudioIODevice::stop()
{
    if (isThreadRunning())
    {
        // notify ends a pacing wait early, and the timeout of -1 waits without limit, so a block
        // in progress finishes and the thread is not killed.
        signalThreadShouldExit();
        notify();
        stopThread (-1);
    }

    juce::AudioIODeviceCallback* old = nullptr;

    {
        const juce::ScopedLock sl (callbackLock);
        // Taking the pointer out under the lock means a repeated stop finds null and does not call
        // audioDeviceStopped again.
        std::swap (old, callback);
    }

    if (old != nullptr)
        old->audioDeviceStopped();
}

void DummyAudioIODevice::run()
{
    olvane::platform::markLibraryThread();
    const int numInputs = activeInputs.countNumberOfSetBits();
    const int numOutputs = activeOutputs.countNumberOfSetBits();
    const float* inputPointers[numChannels] {};
    float* outputPointers[numChannels] {};

    inputs.clear();

    // Active channels are packed to the front: if channel 1 alone is active, the callback gets one
    // pointer, to buffer channel 0.
    for (int i = 0; i < numInputs; ++i)
        inputPointers[i] = inputs.getReadPointer (i);

    for (int i = 0; i < numOutputs; ++i)
        outputPointers[i] = outputs.getWritePointer (i);

    // For example, 512 samples at 48000 Hz make 10.67 ms, so the third block is due to end 32 ms
    // after the start.
    const double blockMilliseconds = 1000.0 * bufferSize / rate;
    const double started = juce::Time::getMillisecondCounterHiRes();
    juce::int64 blocks = 0;

    while (! threadShouldExit())
    {
        midi->Deliver();
        outputs.clear();

        {
            const juce::ScopedLock sl (callbackLock);

            if (callback != nullptr)
                callback->audioDeviceIOCallbackWithContext (inputPointers, numInputs, outputPointers, numOutputs,
                                                            bufferSize, {});
        }

        if (reportStream != nullptr)
            reportOutput (blocks, outputPointers, numOutputs);

        ++blocks;
        blocksProcessed = blocks;

        if (pace == DummyAudioIODeviceType::Pace::realTime)
        {
            // Paced from the start, not from the last block, so the callback's own time does not
            // make the clock drift.
            const double due = started + blocks * blockMilliseconds;
            // Running late makes this negative, and blocks then follow without a pause until the
            // clock is caught up. The cast below drops the fraction, so 10.67 waits 10 ms; the
            // next due time absorbs the rest.
            const double wait = due - juce::Time::getMillisecondCounterHiRes();

            if (wait >= 1.0)
                Thread::wait ((int) wait);
        }
    }
}
