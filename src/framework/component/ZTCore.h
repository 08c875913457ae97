#pragma once

#include "framework/component/GuiManager.h"
#include "framework/component/HostAudioState.h"
#include "framework/component/InstanceHost.h"
#include "ui/ZTCoreInterface.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace juce { class AudioDeviceManager; }

class CableLayer;
class CableLayerFactory;
class ControlMappingService;
class LoadingPlaceholder;
class MPEMappingService;
class ModuleLink;
class PluginToolbar;
class PresetService;
class ProcessorLink;
class ZTContainer;

/** The framework's side of one plugin instance. The audio processor makes it while it
    initialises and deletes it when it goes. It owns the instance's managers (GUI manager, the
    mapping services, the optional OpenGL manager), the module host once created, and the module
    timer, and it carries the audio state the host's audio slots read. It keeps the process-wide
    resource manager, drawable cache and store client alive by use counts: the last core frees
    them.

    Threads: made, used and deleted on the message thread, except that the audio thread reads
    and writes the audio fields (the processor writes them on the audio thread or while the
    instance is being prepared) and may call SetStandaloneTempo (the tempo is atomic; the toolbar
    refresh is posted to the message thread). The GUI manager lives as long as the core, so other
    threads may queue widget changes through it; while the core is destroyed its pointer reads
    null before the GUI manager is deleted. */
class ZTCore : public ZTCoreInterface
{
public:
    /** The parts later subsystems supply. Each may be missing; the core then does what it does
        without one. The pointers are not owned and must outlive the core; what the functions
        make belongs to the core or its container. */
    struct Seams
    {
        ProcessorLink* processor = nullptr;
        InstanceHost::Factory* hostFactory = nullptr;
        CableLayerFactory* cableLayers = nullptr;
        std::function<std::unique_ptr<juce::Component>()> createTooltipWindow;
        std::function<std::unique_ptr<LoadingPlaceholder>()> createPlaceholder;
        std::function<std::unique_ptr<ControlMappingService> (ZTCore&)> createControlMapping;
        std::function<std::unique_ptr<MPEMappingService> (ZTCore&)> createMPEMapping;

        /** The plugin window's toolbar, made by the GUI manager's initialisation. */
        std::function<std::unique_ptr<PluginToolbar> (ZTCore&)> createToolbar;

        /** The instance's sound mixer, made right before the GUI manager and kept until after it
            (and every module sound with it) has gone. */
        std::function<std::unique_ptr<juce::AudioSource> (ZTCore&)> createSoundManager;
    };

    /** The audio state of the instance: what the host's audio slots read, plus the sample rate
        and the user's oversampling quality. The processor fills it. */
    struct Audio : HostAudioState
    {
        double sampleRate = 48000.0;
        int qualityFactor = 1;

        /** The standalone application's own clock, run while no play head exists. */
        double standaloneMilliseconds = 0.0;
        double standalonePpqPosition = 0.0;
    };

    /** The GUI timers of the instance: each running id calls the module's timer entry. */
    class ModuleTimer : public juce::MultiTimer
    {
    public:
        explicit ModuleTimer (ZTCore& owner) : core (owner) {}
        ~ModuleTimer() override { stopTimers(); }

        /** Nothing while no module is set. */
        void timerCallback (int timerId) override;

        void stopTimers();

    private:
        ZTCore& core;
    };

    /** A core without processor or seams: a headless instance (tests, tools). */
    ZTCore();
    explicit ZTCore (Seams seams);
    ~ZTCore() override;

    //==============================================================================
    int GetInstanceId() const noexcept                           { return instanceId; }

    /** The wrapper-type description and " ID:" + the instance id; empty without a processor. */
    juce::String GetInstanceName() const;

    ProcessorLink* GetProcessor() const noexcept                 { return processor; }
    const Seams& GetSeams() const noexcept                       { return seams; }

    /** Null while the core is being destroyed. */
    GuiManager* GetGuiManager() const noexcept                   { return guiManager.get(); }

    /** The sound mixer the seams made (the plug-in shell's ZTSoundManager), or null. The audio
        thread pulls it while the core lives; it never changes after construction. */
    juce::AudioSource* GetSoundManager() const noexcept          { return soundManager.get(); }

    ControlMappingService* GetControlMapping() const noexcept    { return controlMapping.get(); }
    MPEMappingService* GetMPEMapping() const noexcept            { return mpeMapping.get(); }

    /** The module container, its cable layer, the preset service: null without a GUI manager
        (or without the part itself). */
    ZTContainer* GetContainer() const noexcept;
    CableLayer* GetCableMgr() const noexcept;
    PresetService* GetPresetManager() const noexcept;

    /** Only while the GUI manager exists, which is always between construction and destruction. */
    juce::UndoManager* GetUndoManager() const noexcept;

    /** Present only in the first core of a process: a ModifiedTooltipWindow unless the seams
        make the window. */
    juce::Component* GetTooltipWindow() const noexcept           { return tooltipWindow.get(); }

    //==============================================================================
    /** Makes the module host (once, for an API level of 0 or more) and a new companion table;
        true when a host exists. A negative level logs and leaves the core without a host. */
    bool CreateHost (int apiLevel);
    InstanceHost* GetHost() const noexcept                       { return host.get(); }
    InstanceHost::Resources* GetResources() const noexcept       { return resources.get(); }

    /** The loaded module's entries; null while none is loaded. Not owned. */
    void SetModule (ModuleLink* newModule) noexcept              { module = newModule; }
    ModuleLink* GetModule() const noexcept                       { return module; }

    ModuleTimer& GetModuleTimer() noexcept                       { return moduleTimer; }

    /** What the loaded module's GetAPIVersion answered (0 while none is loaded); jacks choose
        the module's callbacks by it. */
    void SetModuleApiVersion (int version) noexcept              { moduleApiVersion = version; }
    int GetModuleApiVersion() const noexcept                     { return moduleApiVersion; }

    /** The module's oversampling factor, passed to the processor; nothing without one. */
    void SetOversampling (int factor);

    //==============================================================================
    Audio& GetAudio() noexcept                                   { return audio; }

    double GetStandaloneTempo() const noexcept                   { return tempo.load(); }

    /** Any thread: stores the tempo and, in the standalone application with a GUI manager,
        has the toolbar refreshed on the message thread. */
    void SetStandaloneTempo (double bpm);

    /** The standalone application's audio devices (not owned); null inside a plug-in host. The
        audio preference page shows and changes them. Message thread. */
    void SetDeviceManager (juce::AudioDeviceManager* manager) noexcept { deviceManager = manager; }
    juce::AudioDeviceManager* GetDeviceManager() const noexcept  { return deviceManager; }

    //==============================================================================
    DrovixGLManager* GetGLManager() const override               { return glManager.get(); }

    /** Deletes the OpenGL manager once its test failed: this instance and its later windows draw
        without it. Every context must be detached from it first. Message thread. */
    void DeleteGLManager();
    juce::Component* GetGuiRoot() const override;
    ZTComponentInterface* GetModuleContainer() const override;

private:
    void writeLifeLine (const char* what) const;

    Seams seams;
    ProcessorLink* processor = nullptr;
    std::unique_ptr<DrovixGLManager> glManager;
    std::unique_ptr<juce::AudioSource> soundManager;
    std::unique_ptr<GuiManager> guiManager;
    std::unique_ptr<ControlMappingService> controlMapping;
    std::unique_ptr<MPEMappingService> mpeMapping;
    std::unique_ptr<InstanceHost> host;
    std::unique_ptr<InstanceHost::Resources> resources;
    std::unique_ptr<juce::Component> tooltipWindow;
    int instanceId = 0;
    ModuleLink* module = nullptr;
    juce::AudioDeviceManager* deviceManager = nullptr;
    int moduleApiVersion = 0;
    Audio audio;
    std::atomic<double> tempo { 120.0 };
    ModuleTimer moduleTimer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTCore)
};
