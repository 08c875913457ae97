#pragma once

#include "framework/component/ProcessorLink.h"
#include "framework/component/ZTCore.h"
#include "framework/component/ZTMidiMessageListener.h"
#include "framework/host/BiquadSection.h"
#include "framework/host/ModuleHostFactory.h"
#include "framework/modular/patch/CableMgr.h"
#include "framework/plugin/KeyboardMidiQueue.h"
#include "store/LoginWindowHost.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class HostStateHandOff;
class ParameterWake;
class InstanceModuleLoader;
class LoadingPlaceholder;
class ModuleHost;
class PluginWindowShell;
class PresetManager;
class PluginStateTree;
class PresetService;
class ZTModule;

/** The framework's audio plug-in: one per plug-in instance. It owns the instance core and the
    module it loads, and drives that module sample by sample through the host table; the sound is
    the module's.

    Threads and locks:
    - The message thread constructs it, runs InitialisePluginInstance, LoadPluginModule, the
      command line, SetOversamplingQuality and the destructor.
    - The host's audio thread runs processBlock: the block itself (renderBlock), then the telling
      of the parameters' values (tellHostParameters). For the whole of renderBlock it holds the
      host table's lock, and around the module run the processor's own lock (the
      juce::CriticalSection base); always in that order. The telling holds neither. The loader
      raises the host table's busy flag under the host lock before it touches the module, so no
      block runs into a module being started or freed.
    - prepareToPlay and both oversampling setters take only the processor's lock; the module may
      call SetModuleOversampling from the audio thread inside a block (the lock is re-entrant).
    - The host hears a value from the side that changed it, when it changed: the plug-in tells
      what a widget, a preset or a module's load set (through JUCE's listeners), and a host's
      write is never told back. A VST3 host reads the values from its controller, which JUCE
      fills from the processor whenever the host syncs it with the component (after making an
      instance and after every restore; JUCE's wrapper drops what it hears while a state is
      being set), so no block tells it anything: an output change can reach a host's controller
      after the host's own later word, and JUCE's wrapper reads its unguarded "setting a state"
      flag when told off the message thread. A host of another format (LV2) keeps a restored
      state as bytes and cannot read the module's first values or a restored state's: prepareToPlay
      and a restore off the message thread raise a flag (atomic), and the end of a block tells
      each value due that the host has not spoken about since (AnnounceToHost), once no host
      state is being set on any thread (`stateSetLock`, which the audio thread only tries, never
      waits for) and every state handed in was applied before the block began (HostStateHandOff's
      number and IsSettled, read at the block's start and end): what the host hears is what that
      block played.
      Telling goes through JUCE's listener locks, which the wrappers take on the audio thread for
      every automation point; `stateSetLock` is always taken before them.
    - The factors, the filter sections and the module's rate change only under the processor's
      lock; the block context in the core's audio state is written by the audio thread, and by
      prepareToPlay while no block runs.
    - The on-screen keyboards hand notes over through a lock-free queue (KeyboardMidiQueue).
    - The host's state calls may come from any thread; HostStateHandOff brings them to the
      message thread, where the state tree lives. A restore off the message thread stores the
      state's parameter values on the host's thread at once, so a host that syncs its
      controller right after reads the restored values, then waits briefly for the message
      thread (not at all while it missed the last wait), so that the widgets' pushes usually
      fall inside the wrapper's own "setting a state" window.
    - A host's write of a parameter off the message thread raises the instance's ParameterWake
      (an atomic flag and, once per serving, an event descriptor the message loop watches: no
      lock, no allocation), and the message thread hands the value to its widget at once.
    - Hosts create and delete the instance and ask for its programs on threads of their own:
      createPluginFilter, the destructor and the program queries hold the message thread
      (MessageThreadHold) while they touch its objects.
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

        /** The status strip along the bottom of the window root (its owner), made once per
            instance: the views own it too. Null: the window has no strip. */
        std::function<std::unique_ptr<juce::Component> (juce::Component& owner)> createStatusStrip;

        /** Asks the user for a file: title and patterns; nothing when cancelled. Null: the native
            chooser. Only the standalone application with a display ever asks. */
        std::function<std::optional<juce::File> (const juce::String&, const juce::String&)> chooseFile;

        /** The standalone application's command-line tokens; null: the running application's. */
        std::function<juce::StringArray()> commandLine;

        /** The instance's MIDI controller mappings and MPE settings; null: the framework's own. */
        std::function<std::unique_ptr<ControlMappingService> (ZTCore&)> createControlMapping;
        std::function<std::unique_ptr<MPEMappingService> (ZTCore&)> createMPEMapping;

        /** The display's user area the editor fits its window into; null: the primary
            display's (none without a display, and then nothing is fitted). */
        std::function<juce::Rectangle<int>()> userArea;

        /** The store client's sign-in window, made when the client first shows it; null: the
            one the product manager shows too. Set by the first instance only. */
        std::function<std::unique_ptr<LoginWindowHost>()> createLoginWindow;

        /** The product's cables switch: the cable layer, its toolbar items and the "Cables"
            page. Unset: off, as for this product; a product built on the framework turns it on. */
        std::optional<bool> usesCables;

        /** The product's OpenGL switch: the OpenGL manager, the window's OpenGL rendering and the
            Interface page's OpenGL option. Unset: off, as for this product. */
        std::optional<bool> usesOpenGL;
    };

    explicit ZtpluginAudioProcessor (Options options = {});
    ~ZtpluginAudioProcessor() override;

    //==============================================================================
    /** The start-up sequence; true when a module is loaded and running. */
    bool InitialisePluginInstance();

    /** Has a host's write of a parameter off the message thread wake that thread, which hands the
        value to its widget at once. Once the parameters exist, before any block; message thread
        or with it held. */
    void WakeWidgetsOnHostWrites();

    /** Finds, opens and starts the module named by the two module preferences. */
    bool LoadPluginModule();

    /** Shuts the module down and frees it, leaving a silent instance. */
    void UnloadModule();

    /** Reads "-user", "-pass" and "-finish_install" from the standalone application's command
        line; nothing outside the standalone application. */
    void HandleCommandLineIfStandalone();

    /** The command-line rules themselves, for any token list. */
    void ApplyCommandLine (const juce::StringArray& arguments);

    /** The standalone application's audio: opens the devices (the saved ones, else the default
        ones with every MIDI input enabled), plays this processor through the player and hands the
        device manager to the core. Stop undoes it. Message thread. */
    void StartStandaloneAudio (juce::AudioDeviceManager& deviceManager, juce::AudioProcessorPlayer& player);
    void StopStandaloneAudio (juce::AudioDeviceManager& deviceManager, juce::AudioProcessorPlayer& player);

    /** Keeps what the end of the instance keeps: the standalone application's last session (its
        preset, noted in the preferences) and the preferences file. The destructor runs it; the
        standalone application runs it early when a signal asks it to quit. Message thread. */
    void SaveSession();

    /** Set by "-finish_install": the standalone application quits after its first start-up work. */
    bool IsQuitAfterStartRequested() const noexcept           { return quitAfterStart; }

    ZTCore* GetCore() const noexcept                          { return core.get(); }

    /** The window's own parts (dialogs, side panel, keyboard window, zoom view); null before the
        start-up. */
    PluginWindowShell* GetWindowShell() const noexcept        { return windowShell.get(); }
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

    // The programs are the presets of the current category; a program change arrives as MIDI.
    // Any thread: off the message thread the answers are read with it held.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override                     {}
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    /** The state is a "savedState" value tree in JUCE's binary stream form, filled by the state
        tree. Any thread: off the message thread a restore is applied there on the next turn of
        its loop (a save on another thread before then gets the restored bytes back; one on the
        message thread applies them first, with the host's later writes), and a save holds the
        message thread (juce::MessageManagerLock) while the tree is built, so the message thread
        must not be waiting for the thread that asks. A save holds every parameter write the host made
        before it, and one that lands while it is written (it writes again, a few times at
        most; past that, no parameter value in it is ahead of its widget's). A restore applied
        after the host's wait gave up never undoes a write the host made after handing it in. */
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The state tree, once the instance is initialised. Message thread. */
    PluginStateTree* GetStateTree() const noexcept            { return stateTree.get(); }

    /** Applies a state tree with the preset manager's host-state flag raised, as a host's block
        is applied. Message thread. */
    void ApplyStateTree (const juce::ValueTree& tree);

    /** The user area an editor's window must fit into; empty when there is none. */
    juce::Rectangle<int> GetUserArea() const;

    /** The tree a host's block holds; invalid for bytes that are not one well-formed tree. */
    static juce::ValueTree ReadStateBlock (const void* data, size_t size);

    /** Writes a state tree as a host's block, never above the bound a load accepts
        (olvane::plugin::maxHostStateBytes): a tree that would be larger loses the parts the
        instance can do without, largest first (the module's own data block, the preset's
        keywords, the sound's mappings, MPE settings and cables, the cable look), and only then
        its largest remaining values; what was left out is logged. The tree is not changed. */
    static void WriteStateBlock (const juce::ValueTree& tree, juce::MemoryBlock& destination);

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

    /** Writes the state's tree with the parameters' values; with `widgetsStandAfter` set, a
        parameter the host wrote after that moment gets its widget's value instead (see
        addHostValues). Message thread, or with it held. */
    void writeState (juce::MemoryBlock& destination, juce::uint64 widgetsStandAfter = 0);

    /** Whether the host wrote any parameter after that moment (AutoParameter::HostWordNow). */
    bool hostWroteAfter (juce::uint64 word) const;

    /** How often a save writes its state while host writes land during the writing. */
    static constexpr int maxStateWriteRounds = 3;

    /** Applies a host's block on the message thread, under `stateSetLock` (Locked: the caller
        holds it). `word` is when the host handed it in (AutoParameter::HostWordNow): the host's
        older writes that the widgets have yet to take are dropped, and a parameter the host
        wrote after it keeps the host's value, untold. */
    void applyState (const void* data, size_t size, juce::uint64 word);
    void applyStateLocked (const void* data, size_t size, juce::uint64 word);

    /** Hands the values the host wrote off the message thread to the widgets now, so a state
        written next holds them. Message thread, or with it held. */
    void takePendingHostValues();

    /** Writes the parameters' values into a saved tree, for a restore off the message thread to
        take at once (storeRestoredHostValues): each parameter's own, or its widget's for one the
        host wrote after `widgetsStandAfter` (when set), so that the values agree with the
        widgets' in the tree. Message thread, or with it held. */
    void addHostValues (juce::ValueTree& tree, juce::uint64 widgetsStandAfter);

    /** Stores the parameter values a restored tree holds in the parameters, on the host's own
        thread, so the host reads them as soon as its restore returns, and has the host told
        each one (a VST3 host at once, inside its restore; another at the end of the first block
        that plays it, see tellHostParameters); a parameter the host wrote after `word` keeps its value, and a value that is not a
        number from 0 to 1 is left to the message thread's apply. Under `stateSetLock`; any
        thread. */
    void storeRestoredHostValues (const juce::ValueTree& tree, juce::uint64 word);

    /** The block itself; processBlock runs it, then tellHostParameters. Audio thread. */
    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void renderBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi);

    /** Where the host's state hand-off stood when a block began: the number of the last block
        handed in, and whether every one handed in was applied or forgotten by then. */
    struct BlockStart
    {
        juce::uint64 posted = 0;
        bool settled = true;
    };

    /** Taken before a block renders. Audio thread. */
    BlockStart blockStart() const noexcept;

    /** At a block's end: tells the host the values it has yet to hear (the bound widgets' after
        the start, a restored state's), when they are due, no host state is on its way in, and
        none was applied since the block began, so what is told is what the block played (see
        the thread notes). Audio thread. */
    void tellHostParameters (BlockStart start) noexcept;

    PresetService* getPresetService() const noexcept;

    /** Builds the preset lists from a finished scan, so the program count a host reads right
        after the start-up is the same in every run with the same presets. Message thread. */
    void settleProgramList();
    static constexpr int scanWaitMilliseconds = 10000;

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

    std::unique_ptr<PresetManager> presetManager;
    std::unique_ptr<ZTCore> core;
    std::unique_ptr<PluginWindowShell> windowShell;
    std::unique_ptr<InstanceModuleLoader> loader;
    std::unique_ptr<PluginStateTree> stateTree;
    std::unique_ptr<HostStateHandOff> stateHandOff;
    std::unique_ptr<ParameterWake> parameterWake;   // the parameters hold it from WakeWidgetsOnHostWrites to the destructor

    /** Held while a host's state is being set (any thread) or applied (message thread). */
    std::mutex stateSetLock;
    std::atomic<bool> hostMustHearValues { false };

    /** How long a host's thread waits for the message thread to apply its state. The host reads
        the restored values at once either way; the wait only lets the widgets and the module
        follow before the call returns when the message thread is free (a few ms). */
    static constexpr int stateApplyWaitMilliseconds = 250;

    /** Set when a restore's wait ran out, cleared when the message thread applies a host's state:
        while set, no restore waits. A host whose UI thread (JUCE's message thread once an editor
        is attached) waits for the thread that restores pays the wait once, not per instance.
        Shared by the instances: they share the message thread. */
    inline static std::atomic<bool> messageThreadMissedRestore { false };

    /** The core's host table, published once it exists; the audio thread reads it. */
    std::atomic<ModuleHost*> hostTable { nullptr };

    bool quitAfterStart = false;
    bool countsAsPrefsUser = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZtpluginAudioProcessor)
};

/** Creates the processor and runs its start-up; the processor comes back whatever the start-up
    gave. The plug-in binary's own createPluginFilter calls it with its options. */
ZtpluginAudioProcessor* createPluginFilter (ZtpluginAudioProcessor::Options options);
