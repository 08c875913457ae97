// The real-time side of the processor: preparing, the blocks, the MIDI on its way to the module,
// the per-sample drive and oversampling.
#include "framework/plugin/ZtpluginAudioProcessor.h"

#include "framework/component/AutoParameter.h"
#include "framework/component/ControlMappingService.h"
#include "framework/component/ZTComponent.h"
#include "framework/host/InstanceModuleLoader.h"
#include "framework/host/ModuleHost.h"
#include "framework/host/ZTModule.h"
#include "framework/plugin/HostStateHandOff.h"
#include "services/ZTPrefs.h"

#include <cmath>
#include <cstring>

namespace ZtpluginAudioProcessorAudio
{
/** Room for the MIDI of one sample, and of one block (about 7,000 short events), reserved off
    the audio thread. */
constexpr int sampleMidiBytes = 2048;
constexpr int blockMidiBytes = 65536;

bool isProgramChange (const juce::uint8* data, int size) noexcept
{
    return size >= 2 && (data[0] & 0xF0) == 0xC0;
}

/** Appends an event behind every event the buffer holds, where addEvent would put it when its
    position is not below theirs, without addEvent's walk from the first event: a buffer filled
    in order costs time linear in its events. It writes juce::MidiBuffer's own record (position,
    size, bytes); the buffer's storage, once reserved, is reused. */
void appendInOrder (juce::MidiBuffer& buffer, const juce::uint8* bytes, int numBytes, int position) noexcept
{
    jassert (numBytes > 0 && numBytes <= 0xFFFF);

    constexpr int header = (int) (sizeof (juce::int32) + sizeof (juce::uint16));
    auto& data = buffer.data;
    const int start = data.size();
    data.resize (start + header + numBytes);

    auto* d = data.begin() + start;
    juce::writeUnaligned<juce::int32> (d, position);
    juce::writeUnaligned<juce::uint16> (d + sizeof (juce::int32), (juce::uint16) numBytes);
    std::memcpy (d + header, bytes, (size_t) numBytes);
}
} // namespace ZtpluginAudioProcessorAudio

//==============================================================================
void ZtpluginAudioProcessor::prepareToPlay (double rate, int maximumBlockSize)
{
    juce::Logger::writeToLog ("Reset: Sample rate = " + juce::String (rate));
    juce::Logger::writeToLog ("Reset: Samples per block = " + juce::String (maximumBlockSize));

    // Reserved here, so that no event the block hands on makes the audio thread allocate.
    sampleMidi.ensureSize ((size_t) ZtpluginAudioProcessorAudio::sampleMidiBytes);
    filteredMidi.ensureSize ((size_t) ZtpluginAudioProcessorAudio::blockMidiBytes);

    if (auto* host = hostTable.load())
        host->PrepareMidiOutput (juce::jmax (ModuleHost::defaultMidiOutputBytes, maximumBlockSize * 8));

    {
        const juce::ScopedLock sl (*this);
        auto* module = GetModule();

        if ((rate != sampleRate || preparedFactor != (int) totalFactor || maximumBlockSize != blockSize)
            && core != nullptr && module != nullptr)
        {
            core->GetAudio().moduleSampleRate = rate * totalFactor;

            if (loader->GetModuleApiLevel() > 0)
                module->SetSampleRate (rate * totalFactor, (int) (maximumBlockSize * totalFactor));
        }

        if (core != nullptr)
        {
            auto& audio = core->GetAudio();
            audio.sampleRate = rate;
            audio.sampleCounter = 0;
            audio.phase = true;
            audio.standalonePpqPosition = 0.0;
        }

        sampleRate = rate;
        preparedFactor = (int) totalFactor;
        blockSize = maximumBlockSize;

        if (module != nullptr)
            module->HandleEvent (nullptr, resetEvent, 0.0, 0, 0, 0, nullptr);

        for (auto* sections : { &leftSections, &rightSections })
            for (auto& section : *sections)
                section.x1 = section.x2 = section.y1 = section.y2 = 0.0;
    }

    // The sounds play at the host's rate, whatever the module's oversampling.
    soundBlock.setSize (2, juce::jmax (1, maximumBlockSize));

    if (auto* sounds = core != nullptr ? core->GetSoundManager() : nullptr)
        sounds->prepareToPlay (soundBlock.getNumSamples(), rate);

    juce::Logger::writeToLog ("Reset: Number of input channels = " + juce::String (getTotalNumInputChannels()));
    juce::Logger::writeToLog ("Reset: Number of output channels = " + juce::String (getTotalNumOutputChannels()));
    UpdateBusLayout();

    // The module's widgets were bound while the processor was made, before the host's wrapper
    // listened to it. A wrapper whose host cannot read the values itself hears them at the end
    // of the next block (tellHostParameters), each unless the host spoke about it first.
    hostMustHearValues.store (wrapperType != wrapperType_VST3);
}

ZtpluginAudioProcessor::BlockStart ZtpluginAudioProcessor::blockStart() const noexcept
{
    // The number first: a block handed in between the two looks is seen as unsettled or newer.
    BlockStart start;

    if (stateHandOff != nullptr)
    {
        start.posted = stateHandOff->Posted();
        start.settled = stateHandOff->IsSettled();
    }

    return start;
}

void ZtpluginAudioProcessor::tellHostParameters (BlockStart start) noexcept
{
    if (! hostMustHearValues.load())
        return;

    // A state being set on any thread, or handed to the message thread and not applied before
    // this block began: nothing is told, and what is due stays due (a restore drops it, see
    // setStateInformation). A value is told at the end of a block that played it: the module
    // took the state's values when the message thread applied it, before the block began.
    std::unique_lock<std::mutex> noStateBeingSet (stateSetLock, std::try_to_lock);

    if (! noStateBeingSet.owns_lock()
        || (stateHandOff != nullptr && (! start.settled || stateHandOff->Posted() != start.posted || ! stateHandOff->IsSettled())))
        return;

    hostMustHearValues.store (false);

    for (auto* parameter : getParameters())
        if (auto* automatable = dynamic_cast<AutoParameter*> (parameter))
            automatable->AnnounceToHost();
}

void ZtpluginAudioProcessor::UpdateBusLayout()
{
    if (core == nullptr)
        return;

    auto& audio = core->GetAudio();

    auto fill = [this] (bool isInput, std::array<HostAudioState::Bus, HostAudioState::numBuses>& table)
    {
        int first = 0;

        for (int index = 0; index < HostAudioState::numBuses; ++index)
        {
            const auto* bus = getBus (isInput, index);
            const int channels = bus != nullptr ? bus->getNumberOfChannels() : 0;
            table[(size_t) index] = { channels, first };
            first += channels;
        }
    };

    fill (true, audio.inputBuses);
    fill (false, audio.outputBuses);
}

bool ZtpluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The main input stays the stereo pair it is declared as (or off): a host on a mono track
    // (Ardour) asks for one input channel but still hands over the declared two, and JUCE's VST3
    // wrapper answers buffers that differ from the agreed layout with silence. Refused, the
    // layout stays what the host's buffers are; a mono source comes in on the left channel.
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    return (input == juce::AudioChannelSet::stereo() || input.size() == 0)
           && (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo() || output.size() == 0);
}

void ZtpluginAudioProcessor::HandleMidiMessage (const juce::MidiMessage& message)
{
    if (! keyboardMidi.Push (message))
        juce::Logger::writeToLog ("ZtpluginAudioProcessor::HandleMidiMessage() - keyboard message dropped");
}

//==============================================================================
void ZtpluginAudioProcessor::publishChannels (juce::AudioBuffer<float>* floats, juce::AudioBuffer<double>* doubles)
{
    auto& audio = core->GetAudio();
    audio.numInputChannels = getTotalNumInputChannels();
    audio.numOutputChannels = getTotalNumOutputChannels();
    audio.floatBuffer = floats;
    audio.doubleBuffer = doubles;
}

void ZtpluginAudioProcessor::readTransport (ModuleHost&, int blockLength, bool fullTransport)
{
    auto& audio = core->GetAudio();
    auto& transport = audio.transport;

    if (auto* head = getPlayHead())
    {
        // A play head that answers nothing leaves the defaults for this block.
        double bpm = 120.0, seconds = 0.0, ppq = 0.0, samples = 0.0;
        juce::AudioPlayHead::TimeSignature signature;
        bool playingNow = false;

        if (const auto position = head->getPosition())
        {
            bpm = position->getBpm().orFallback (120.0);
            signature = position->getTimeSignature().orFallback (signature);
            seconds = position->getTimeInSeconds().orFallback (0.0);
            ppq = position->getPpqPosition().orFallback (0.0);
            samples = (double) position->getTimeInSamples().orFallback (0);
            playingNow = position->getIsPlaying();
        }

        if (bpm != transport.tempo)
        {
            transport.tempo = bpm;

            if (fullTransport)
                core->SetStandaloneTempo (bpm);
        }

        transport.numerator = signature.numerator;
        transport.denominator = signature.denominator;
        transport.timeInSeconds = seconds;
        transport.ppqPosition = ppq;

        if (! fullTransport)
        {
            transport.playing = playingNow;
            return;
        }

        if (transport.playing && playingNow)
        {
            const auto expected = (juce::int64) (transport.lastTimeInSamples + transport.lastBlockSize);

            if (std::abs ((juce::int64) samples - expected) > 30)
                if (auto* module = GetModule())
                {
                    const juce::ScopedLock sl (*this);
                    module->HandleEvent (nullptr, transportJumpEvent, 0.0, 0, 0, 0, nullptr);
                }
        }

        transport.playing = playingNow;
        transport.lastTimeInSamples = samples;
        transport.lastBlockSize = blockLength;
        return;
    }

    // The standalone application: its own clock at the standalone tempo.
    transport.playing = true;
    transport.tempo = core->GetStandaloneTempo();

    if (! fullTransport)
        return;

    transport.timeInSeconds = audio.standaloneMilliseconds * 0.001;
    transport.ppqPosition = audio.standalonePpqPosition;

    // The clock runs at the host's rate whatever the module's oversampling.
    const double elapsed = blockLength * 1000.0 / audio.sampleRate;
    audio.standaloneMilliseconds += elapsed;
    audio.standalonePpqPosition += elapsed / (60000.0 / transport.tempo);
}

void ZtpluginAudioProcessor::FilterIncomingMidi (juce::MidiBuffer& midi)
{
    if (core == nullptr || midi.isEmpty())
        return;

    auto* mapping = core->GetControlMapping();
    auto* gui = core->GetGuiManager();
    const bool programsChangePresets = gui != nullptr && ZTPrefs::ProgramChangesChangePresets();

    if (mapping == nullptr)
    {
        // Nothing can be taken out: the block's MIDI stays as it is, unrebuilt (building a
        // juce::MidiBuffer event by event costs time quadratic in its events).
        if (programsChangePresets)
            for (const auto event : midi)
                if (ZtpluginAudioProcessorAudio::isProgramChange (event.data, event.numBytes))
                    gui->RequestProgramChange (event.data[1]);

        return;
    }

    filteredMidi.clear();
    bool dropped = false;

    for (const auto event : midi)
    {
        if (mapping->ProcessMidiMessage (event.getMessage()))
        {
            dropped = true;
            continue;
        }

        ZtpluginAudioProcessorAudio::appendInOrder (filteredMidi, event.data, event.numBytes, event.samplePosition);

        // The preset follows on the message thread; the message itself stays in the stream.
        if (programsChangePresets && ZtpluginAudioProcessorAudio::isProgramChange (event.data, event.numBytes))
            gui->RequestProgramChange (event.data[1]);
    }

    // Copied back in one piece into the block's own storage, which held more than this.
    if (dropped)
    {
        midi.clear();
        midi.data.addArray (filteredMidi.data);
    }
}

//==============================================================================
template <typename Sample>
void ZtpluginAudioProcessor::runModule (ZTModule& module, int samples, juce::MidiBuffer& midi, bool oversampled,
                                        bool markSubSamples)
{
    auto& audio = core->GetAudio();
    auto next = midi.begin();
    const auto end = midi.end();
    const int total = (int) totalFactor;

    auto processOnce = [&]
    {
        module.ProcessSample();
        ++audio.sampleCounter;
        audio.phase = ! audio.phase;
    };

    audio.keepThisSubSample = true;

    for (int index = 0; index < samples; ++index)
    {
        audio.currentSample = index;
        sampleMidi.clear();

        // Events before the block's first sample are not delivered.
        while (next != end && (*next).samplePosition < index)
            ++next;

        for (; next != end && (*next).samplePosition == index; ++next)
            ZtpluginAudioProcessorAudio::appendInOrder (sampleMidi, (*next).data, (*next).numBytes, 0);

        audio.midiInput = sampleMidi.isEmpty() ? nullptr : &sampleMidi;

        if (! oversampled)
        {
            processOnce();
            continue;
        }

        // The module's input is held and its MIDI seen once; only the last call's output is kept.
        if (markSubSamples)
            audio.keepThisSubSample = false;

        processOnce();
        audio.midiInput = nullptr;

        for (int count = 0; count < total - 1; ++count)
        {
            if (markSubSamples && count == total - 2)
                audio.keepThisSubSample = true;

            processOnce();
        }
    }

    audio.midiInput = nullptr;
    audio.keepThisSubSample = true;
    midi.clear();

    if (auto* host = hostTable.load(); host != nullptr && ! host->GetMidiOutput().isEmpty())
    {
        midi.addEvents (host->GetMidiOutput(), 0, -1, 0);
        host->GetMidiOutput().clear();
    }
}

template <typename Sample>
void ZtpluginAudioProcessor::addSounds (juce::AudioBuffer<Sample>& buffer)
{
    auto* sounds = core->GetSoundManager();
    const int capacity = soundBlock.getNumSamples();

    // Not prepared yet: no sound can have been prepared either.
    if (sounds == nullptr || capacity == 0)
        return;

    const int outputs = juce::jmin (buffer.getNumChannels(), soundBlock.getNumChannels());

    // The mixer sizes its scratch buffer to the buffer it is handed, so it always gets the one
    // sized in prepareToPlay; a host block longer than that is mixed in pieces.
    for (int done = 0; done < buffer.getNumSamples();)
    {
        const int n = juce::jmin (capacity, buffer.getNumSamples() - done);
        sounds->getNextAudioBlock (juce::AudioSourceChannelInfo (&soundBlock, 0, n));

        for (int channel = 0; channel < outputs; ++channel)
        {
            if constexpr (std::is_same_v<Sample, float>)
            {
                buffer.addFrom (channel, done, soundBlock, channel, 0, n);
            }
            else
            {
                auto* out = buffer.getWritePointer (channel, done);
                const auto* in = soundBlock.getReadPointer (channel);

                for (int i = 0; i < n; ++i)
                    out[i] += (double) in[i];
            }
        }

        done += n;
    }
}

void ZtpluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto start = blockStart();
    renderBlock (buffer, midi);
    tellHostParameters (start);
}

void ZtpluginAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    const auto start = blockStart();
    renderBlock (buffer, midi);
    tellHostParameters (start);
}

void ZtpluginAudioProcessor::renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    auto* host = hostTable.load();

    if (host == nullptr)
    {
        buffer.clear();
        return;
    }

    const juce::ScopedLock hostLock (host->GetLock());

    // While a module is loaded or freed, and without one, the output is silence: what came in
    // must not pass through as if it were the module's sound. The module pointer may be read only
    // once the busy flag is seen down: the loader changes it while the flag is up.
    auto* module = host->IsModuleLoading() ? nullptr : GetModule();

    if (module == nullptr)
    {
        buffer.clear();
        return;
    }

    const bool midiArrived = ! midi.isEmpty();
    const juce::ScopedNoDenormals noDenormals;

    if (getTotalNumOutputChannels() == 0)
        return;

    publishChannels (&buffer, nullptr);
    readTransport (*host, buffer.getNumSamples(), true);
    keyboardMidi.DrainInto (midi);
    FilterIncomingMidi (midi);

    {
        const juce::ScopedLock sl (*this);
        runModule<float> (*module, buffer.getNumSamples(), midi, totalFactor > 1.0, true);
    }

    addSounds (buffer);

    if (midiArrived)
        if (auto* gui = core->GetGuiManager())
            gui->SignalMidiActivity();

    core->GetAudio().floatBuffer = nullptr;
}

void ZtpluginAudioProcessor::renderBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    auto* host = hostTable.load();

    if (host == nullptr)
        return;

    const juce::ScopedLock hostLock (host->GetLock());

    if (host->IsModuleLoading())
    {
        buffer.clear();
        return;
    }

    auto* module = GetModule();
    const bool midiArrived = ! midi.isEmpty();
    const juce::ScopedNoDenormals noDenormals;

    if (getTotalNumOutputChannels() == 0)
        return;

    publishChannels (nullptr, &buffer);
    readTransport (*host, buffer.getNumSamples(), false);
    keyboardMidi.DrainInto (midi);
    FilterIncomingMidi (midi);

    if (module != nullptr)
    {
        const juce::ScopedLock sl (*this);
        runModule<double> (*module, buffer.getNumSamples(), midi, totalFactor > 1.0, false);
        addSounds (buffer);
    }

    if (midiArrived)
        if (auto* gui = core->GetGuiManager())
            gui->SignalMidiActivity();

    core->GetAudio().doubleBuffer = nullptr;
}

//==============================================================================
BiquadSection ZtpluginAudioProcessor::DesignOutputFilter (double factor)
{
    const double r = 1.0 / factor;
    double fc = r > 1.0 ? 0.5 / r : 0.5 * r;
    fc = juce::jmax (0.001, fc);

    const double k = std::tan (juce::MathConstants<double>::pi * fc);
    const double c = 1.0 / k;
    const double norm = 1.0 / (1.0 + juce::MathConstants<double>::sqrt2 * c + c * c);

    BiquadSection section;
    section.b0 = norm;
    section.b1 = 2.0 * norm;
    section.b2 = norm;
    section.a1 = 2.0 * (1.0 - c * c) * norm;
    section.a2 = (1.0 - juce::MathConstants<double>::sqrt2 * c + c * c) * norm;
    return section;
}

void ZtpluginAudioProcessor::SetOversamplingQuality (int quality)
{
    const int bounded = juce::jlimit (1, maxQualityFactor, quality);

    if (bounded != quality)
        juce::Logger::writeToLog ("ZtpluginAudioProcessor::SetOversamplingQuality() - quality " + juce::String (quality)
                                  + " taken as " + juce::String (bounded));

    const juce::ScopedLock sl (*this);
    qualityFactor = bounded;
    setTotalFactor (qualityFactor * moduleFactor, true);
}

void ZtpluginAudioProcessor::SetModuleOversampling (int factor)
{
    const int bounded = juce::jlimit (1, maxModuleFactor, factor);

    if (bounded != factor)
        juce::Logger::writeToLog ("ZtpluginAudioProcessor::SetModuleOversampling() - factor " + juce::String (factor)
                                  + " capped to " + juce::String (bounded));

    const juce::ScopedLock sl (*this);
    moduleFactor = bounded;
    setTotalFactor (qualityFactor * moduleFactor, false);
}

void ZtpluginAudioProcessor::setTotalFactor (double newTotal, bool requireBlockSize)
{
    // Callers hold the processing lock: no module run sees half a change.
    newTotal = juce::jmax (1.0, newTotal);

    if (newTotal == totalFactor)
        return;

    totalFactor = newTotal;

    if (core != nullptr)
    {
        if (auto* module = GetModule())
        {
            core->GetAudio().moduleSampleRate = totalFactor * sampleRate;

            if (loader->GetModuleApiLevel() > 0 && (! requireBlockSize || blockSize > 0))
                module->SetSampleRate (totalFactor * sampleRate, (int) (blockSize * totalFactor));

            preparedFactor = (int) totalFactor;
        }

        core->GetAudio().totalOversampling = (int) totalFactor;
    }

    const auto design = DesignOutputFilter (totalFactor);

    for (auto* sections : { &leftSections, &rightSections })
        for (auto& section : *sections)
        {
            section.b0 = design.b0;
            section.b1 = design.b1;
            section.b2 = design.b2;
            section.a1 = design.a1;
            section.a2 = design.a2;
        }
}
