/*
 * Builds, connects and takes down the parts of one plugin instance, most of them made by factories
 * handed in as seams. The constructor takes process-wide use counts first, then makes the sound
 * mixer, the GUI manager and the mapping services in that order. The destructor follows an order
 * of its own, in which the GUI manager goes before the parts its widgets may still reach.
 * Container, cable layer, presets and undo are looked up through the GUI manager, so these getters
 * answer null once its pointer is cleared. The module host comes later, through CreateHost.
 */
#include "framework/component/ZTCore.h"

#include "framework/component/ControlMappingService.h"
#include "framework/component/MPEMappingService.h"
#include "framework/component/ModifiedTooltipWindow.h"
#include "framework/component/ModuleLink.h"
#include "framework/component/ProcessorLink.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTContainer.h"
#include "services/ZTPrefs.h"
#include "store/ZTInternet.h"
#include "ui/DrawableCache.h"
#include "ui/DrovixGLManager.h"
#include "ui/ResourceManager.h"

//==============================================================================
void ZTCore::ModuleTimer::timerCallback (int timerId)
{
    // A timer may still be running when the module pointer is cleared; its ticks then do nothing.
    if (auto* m = core.GetModule())
        m->TimerFired (timerId);
}

// Covers ids 0 to 4095, so a timer started with a higher id is not stopped here.
void ZTCore::ModuleTimer::stopTimers()
{
    // MultiTimer keeps no list of its ids to hand out, and modules choose small ones.
    for (int id = 0; id < 4096; ++id)
        if (isTimerRunning (id))
            stopTimer (id);
}

//==============================================================================
ZTCore::ZTCore() : ZTCore (Seams {}) {}

ZTCore::ZTCore (Seams coreSeams)
    : seams (std::move (coreSeams))
{
    // The processor holds its own preferences use while the core exists, so the count numbers the
    // instances of the process.
    instanceId = ZTPrefs::GetUserCount();

    // These three uses are given back in reverse order by the destructor; a use added here needs
    // its release there.
    ResourceManager::AddUser();
    DrawableCache::AddUser();
    ZTInternet::addReference();

    // A count of 1 means this is the first instance. A headless core with a count of 0 makes no
    // window, and neither does a second instance with a count of 2.
    if (ZTPrefs::GetUserCount() == 1)
        tooltipWindow = seams.createTooltipWindow ? seams.createTooltipWindow()
                                                  : std::make_unique<ModifiedTooltipWindow>();

    // Set before the factories below run, since they receive this core and may ask it for the
    // processor.
    processor = seams.processor;

    // Only a plugin instance, whose processor holds the preferences, has product flags to read;
    // a headless core leaves the singleton alone.
    if (ZTPrefs::GetUserCount() > 0)
        if (auto* prefs = ZTPrefs::getInstance(); prefs->GetFrameworkSwitches().HasOpenGL && prefs->ReadUseOpenGL (true))
            glManager = std::make_unique<DrovixGLManager>();

    if (seams.createSoundManager)
        soundManager = seams.createSoundManager (*this);

    // Construction and Initialize are separate steps so that guiManager is already set when
    // Initialize runs; code reached from there can find it through the core.
    guiManager = std::make_unique<GuiManager> (*this);
    guiManager->Initialize();

    // Both mapping factories can use the finished GUI manager. While it initialises, the mapping
    // getters still return null.
    if (seams.createControlMapping)
        controlMapping = seams.createControlMapping (*this);

    if (seams.createMPEMapping)
        mpeMapping = seams.createMPEMapping (*this);

    writeLifeLine ("STARTING UP");
}

ZTCore::~ZTCore()
{
    writeLifeLine ("SHUTTING DOWN");

    if (guiManager != nullptr)
    {
        // Runs while the core still hands out the GUI manager and its container, which the next
        // step ends.
        guiManager->OnShutDown();

        // The pointer reads null before the GUI manager goes, so the widgets it takes with it
        // find no container to unregister from.
        auto dying = std::move (guiManager);
        dying.reset();
    }

    // After the GUI manager: the module's sounds leave the mixer as they go.
    soundManager.reset();

    // The mapping services and the OpenGL manager outlast the GUI manager, so they still exist
    // while its widgets are deleted.
    mpeMapping.reset();
    controlMapping.reset();
    glManager.reset();
    processor = nullptr;

    ZTInternet::releaseReference();
    DrawableCache::RemoveUser();
    ResourceManager::RemoveUser();

    moduleTimer.stopTimers();
    tooltipWindow.reset();

    // The companion table was made with a pointer to the host, so it goes first.
    resources.reset();
    host.reset();
}

//==============================================================================
juce::String ZTCore::GetInstanceName() const
{
    if (processor == nullptr)
        return {};

    // For example, a VST3 instance with id 2 is named "VST3 ID:2".
    return juce::String (juce::AudioProcessor::getWrapperTypeDescription (processor->GetAudioProcessor().wrapperType))
           + " ID:" + juce::String (instanceId);
}

void ZTCore::writeLifeLine (const char* what) const
{
    if (processor == nullptr)
        return;

    juce::Logger::writeToLog ("Instance ID = (" + juce::String (instanceId) + ") " + juce::String (what) + " ZTPlugin: wrapper type = "
                              + juce::AudioProcessor::getWrapperTypeDescription (processor->GetAudioProcessor().wrapperType));
}

//==============================================================================
ZTContainer* ZTCore::GetContainer() const noexcept
{
    return guiManager != nullptr ? guiManager->GetZTContainer() : nullptr;
}

void ZTCore::DeleteGLManager()
{
    glManager.reset();
}

CableLayer* ZTCore::GetCableMgr() const noexcept
{
    auto* container = GetContainer();
    return container != nullptr ? container->GetCableLayer() : nullptr;
}

PresetService* ZTCore::GetPresetManager() const noexcept
{
    return guiManager != nullptr ? guiManager->GetPresetService() : nullptr;
}

juce::UndoManager* ZTCore::GetUndoManager() const noexcept
{
    // Debug builds stop here when the GUI manager is missing; release builds just return null.
    jassert (guiManager != nullptr);
    return guiManager != nullptr ? &guiManager->GetUndoManager() : nullptr;
}

juce::Component* ZTCore::GetGuiRoot() const
{
    return guiManager.get();
}

ZTComponentInterface* ZTCore::GetModuleContainer() const
{
    return guiManager != nullptr ? dynamic_cast<ZTComponentInterface*> (guiManager->GetContainer()) : nullptr;
}

//==============================================================================
bool ZTCore::CreateHost (int apiLevel)
{
    // An existing host is kept whatever the level, so a later call with -1 logs nothing and still
    // returns true.
    if (host == nullptr)
    {
        if (apiLevel < 0)
            juce::Logger::writeToLog ("Unable to create host with apiLevel =>" + juce::String (apiLevel));
        else if (seams.hostFactory != nullptr)
            host = seams.hostFactory->CreateHost (*this);
    }

    if (host != nullptr)
    {
        // Also runs for a host kept from an earlier call, which is marked as loading again. Inside
        // a plugin, currentExecutableFile is the plugin's own binary rather than the application
        // that loaded it.
        host->SetModuleLoading (true);
        host->SetModuleFile (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());
    }

    if (seams.hostFactory != nullptr)
    {
        // The new table is complete before the old one is deleted by the move. The factory
        // receives null when there is no host.
        auto fresh = seams.hostFactory->CreateResources (host.get());
        resources = std::move (fresh);
    }

    return host != nullptr;
}

void ZTCore::SetOversampling (int factor)
{
    if (processor != nullptr)
        processor->SetModuleOversampling (factor);
}

//==============================================================================
void ZTCore::SetStandaloneTempo (double bpm)
{
    // Stored before the refresh is requested, so the toolbar finds the new tempo.
    tempo.store (bpm);

    if (ZTComponent::IsStandalone())
        if (auto* gui = guiManager.get())
            gui->RefreshToolbarAsync();
}
