#pragma once

#include "framework/component/ProcessorLink.h"
#include "framework/component/ZTCore.h"
#include "framework/component/ZTMidiMessageListener.h"
#include "framework/host/BiquadSection.h"
#include "framework/host/ModuleHostFactory.h"
#include "framework/modular/patch/CableMgr.h"
#include "framework/plugin/KeyboardMidiQueue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class InstanceModuleLoader;
class LoadingPlaceholder;
class ModuleHost;
class ZTModule;

/** The framework's audio plug-in: one per plug-in instance. It owns the instance core and the
    module it loads, and drives that module sample by sample through the host table; the sound is
    the module's.

    Threads and locks:
    - The message thread constructs it, runs InitialisePluginInstance, LoadPluginModule, the
      command line, SetOversamplingQuality and the destructor.
    - The host's audio thread runs processBlock. For a whole block it holds the host table's lock,
      and around the module run the processor's own lock (the juce::CriticalSection base); always
      in that order. The loader raises the host table's busy flag under the host lock before it
      touches the module, so no block runs into a module being started or freed.
    - prepareToPlay and both oversampling setters take only the processor's lock; the module may
      call SetModuleOversampling from the audio thread inside a block (the lock is re-entrant).
    - The factors, the filter sections and the module's rate change only under the processor's
      lock; the block context in the core's audio state is written by the audio thread, and by
      prepareToPlay while no block runs.
    - The on-screen keyboards hand notes over through a lock-free queue (KeyboardMidiQueue).
    - The module's sounds play through the core's sound mixer, prepared in prepareToPlay at the
      host's rate and block size and added to the output after the module has run, under the host
      table's lock only (the mixer takes its own lock for the block). */
class ZtpluginAudioProcessor : public juce::AudioProcessor,
                               public ProcessorLink,
                               public ZTMidiMessageListener,
                               public juce::CriticalSection
{
public:
    /** What the plug-in binary (or a test) hands in beside the processor itself. */
    struct Options
    {
        /** The loading animation: the views own it, and the framework may not reach them. */
        std::function<std::unique_ptr<LoadingPlaceholder>()> createPlaceholder;

        /** Asks the user for a file: title and patterns; nothing when cancelled. Null: the native
            chooser. Only the standalone application with a display ever asks. */
        std::function<std::optional<juce::File> (const juce::String&, const juce::String&)> chooseFile;

        /** The standalone application's command-line tokens; null: the running application's. */
        std::function<juce::StringArray()> commandLine;

        /** The instance's MIDI controller mappings and MPE settings; null: the framework's own. */
        std::function<std::unique_ptr<ControlMappingService> (ZTCore&)> createControlMapping;
        std::function<std::unique_ptr<MPEMappingService> (ZTCore&)> createMPEMapping;
    };

    explicit ZtpluginAudioProcessor (Options options = {});
    ~ZtpluginAudioProcessor() override;

    //==============================================================================
    /** The start-up sequence; true when a module is loaded and running. */
    bool InitialisePluginInstance();

    /** Finds, opens and starts the module named by the two module preferences. */
    bool LoadPluginModule();

    /** Shuts the module down and frees it, leaving a silent instance. */
    void UnloadModule();

    /** Reads "-user", "-pass" and "-finish_install" from the standalone application's command
        line; nothing outside the standalone application. */
    void HandleCommandLineIfStandalone();

    /** The command-line rules themselves, for any token list. */
    void ApplyCommandLine (const juce::StringArray& arguments);

    /** Set by "-finish_install": the standalone application quits after its first start-up work. */
    bool IsQuitAfterStartRequested() const noexcept           { return quitAfterStart; }

    ZTCore* GetCore() const noexcept                          { return core.get(); }
    ZTModule* GetModule() const noexcept;

    //==============================================================================
    // ProcessorLink
    juce::AudioProcessor& GetAudioProcessor() override        { return *this; }
    void SetModuleOversampling (int factor) override;
    void SetOversamplingQuality (int quality) override;

    double GetTotalOversampling() const noexcept              { return totalFactor; }
    const std::array<BiquadSection, HostAudioState::numBuses>& GetFilterSections (int channel) const noexcept
    {
        return channel == 0 ? leftSections : rightSections;
    }

    /** The low-pass that follows an oversampled module: second order at the host's Nyquist
        frequency for a total factor of `factor`. */
    static BiquadSection DesignOutputFilter (double factor);

    // ZTMidiMessageListener: the on-screen keyboards' notes, for the next block.
    void HandleMidiMessage (const juce::MidiMessage& message) override;

    //==============================================================================
    const juce::String getName() const override               { return "ZTPlugin"; }
    bool acceptsMidi() const override                         { return true; }
    bool producesMidi() const override                        { return false; }
    bool isMidiEffect() const override                        { return false; }
    double getTailLengthSeconds() const override              { return 0.0; }
    bool hasEditor() const override                           { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override                          {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void numChannelsChanged() override                        { UpdateBusLayout(); }
    void numBusesChanged() override                           { UpdateBusLayout(); }

    // Programs and state belong to the state handling; one empty program until then.
    int getNumPrograms() override                             { return 1; }
    int getCurrentProgram() override                          { return 0; }
    void setCurrentProgram (int) override                     {}
    const juce::String getProgramName (int) override          { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override    {}
    void setStateInformation (const void*, int) override      {}

    //==============================================================================
    /** Takes controller-mapped messages out of the block's MIDI and turns program changes into
        preset requests. Audio thread. */
    void FilterIncomingMidi (juce::MidiBuffer& midi);

    void UpdateBusLayout();

    /** Module factors above this are capped. */
    static constexpr int maxModuleFactor = 16;
    static constexpr int maxQualityFactor = 4;

    static constexpr int resetEvent = 43;
    static constexpr int transportJumpEvent = 55;

private:
    template <typename Sample>
    void runModule (ZTModule& module, int samples, juce::MidiBuffer& midi, bool oversampled, bool markSubSamples);

    /** Adds the instance's sound mixer to the block, at the host rate. */
    template <typename Sample>
    void addSounds (juce::AudioBuffer<Sample>& buffer);

    void readTransport (ModuleHost& host, int blockLength, bool fullTransport);
    void setTotalFactor (double newTotal, bool requireBlockSize);
    void publishChannels (juce::AudioBuffer<float>* floats, juce::AudioBuffer<double>* doubles);
    std::optional<juce::File> locate (const juce::String& preferenceName, const juce::String& path,
                                      bool mustBeFile, const juce::String& what, const juce::String& patterns);
    void setBusy (bool busy);

    /** What the core is made with: this processor, the module host, the cables, the mappings
        and the toolbar. */
    ZTCore::Seams makeSeams();

    Options options;
    ModuleHostFactory hostFactory;
    CableMgrFactory cableFactory;

    double sampleRate = 48000.0;
    int preparedFactor = 1;
    int blockSize = 0;
    KeyboardMidiQueue keyboardMidi;
    juce::MidiBuffer sampleMidi, filteredMidi;
    double qualityFactor = 1.0, moduleFactor = 1.0, totalFactor = 1.0;
    std::array<BiquadSection, HostAudioState::numBuses> leftSections {}, rightSections {};

    /** The sound mixer's block, sized in prepareToPlay so the audio thread allocates nothing. */
    juce::AudioBuffer<float> soundBlock;

    std::unique_ptr<ZTCore> core;
    std::unique_ptr<InstanceModuleLoader> loader;

    /** The core's host table, published once it exists; the audio thread reads it. */
    std::atomic<ModuleHost*> hostTable { nullptr };

    bool quitAfterStart = false;
    bool countsAsPrefsUser = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZtpluginAudioProcessor)
};

/** Creates the processor and runs its start-up; the processor comes back whatever the start-up
    gave. The plug-in binary's own createPluginFilter calls it with its options. */
ZtpluginAudioProcessor* createPluginFilter (ZtpluginAudioProcessor::Options options);
