// The processor's life: start-up, module loading, the standalone command line and tear-down.
// The real-time side is in ZtpluginAudioProcessorAudio.cpp.
#include "framework/plugin/ZtpluginAudioProcessor.h"

#include "catalog/Catalog.h"
#include "dialogs/product/LoginWindow.h"
#include "framework/component/AutoParameter.h"
#include "framework/component/ControlMappingService.h"
#include "framework/component/MPEMappingService.h"
#include "framework/component/ParameterWake.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTContainer.h"
#include "framework/host/InstanceModuleHost.h"
#include "framework/host/InstanceModuleLoader.h"
#include "framework/host/ZTModule.h"
#include "framework/modular/midi/ControlMappingManager.h"
#include "framework/modular/midi/KeyboardSlots.h"
#include "framework/modular/midi/MPEMappingManager.h"
#include "framework/modular/patch/PatchSlots.h"
#include "framework/plugin/HostStateHandOff.h"
#include "framework/plugin/MessageThreadHold.h"
#include "framework/plugin/PluginStateTree.h"
#include "framework/plugin/PluginWindowShell.h"
#include "framework/plugin/PreferencePageSlots.h"
#include "framework/plugin/SoundSlots.h"
#include "framework/plugin/ZTSoundManager.h"
#include "framework/plugin/ZtpluginAudioProcessorEditor.h"
#include "framework/presets/PresetDB.h"
#include "framework/presets/PresetManager.h"
#include "framework/toolbar/ZTToolbar.h"
#include "services/CheckedNumber.h"
#include "services/ZTPrefs.h"
#include "store/StoreConfig.h"
#include "store/ZTInternet.h"

#include <optional>

namespace
{
bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

std::optional<juce::File> runNativeModuleChooser (const juce::String& title, const juce::String& patterns)
{
    juce::FileChooser chooser (title, {}, patterns);

    if (! chooser.browseForFileToOpen())
        return std::nullopt;

    return chooser.getResult();
}

/** JUCE's LV2 build step loads the plug-in into its own helper program, only to write the
    bundle's description. */
bool isLv2DescriptionRun()
{
    return juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileName() == "juce_lv2_helper";
}
} // namespace

//==============================================================================
ZtpluginAudioProcessor::ZtpluginAudioProcessor (Options processorOptions)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input 1", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output 1", juce::AudioChannelSet::stereo(), true)),
      options (std::move (processorOptions)),
      hostFactory ({}, [] (ZTCore& c, InstanceModuleHost& h)
                   {
                       KeyboardSlots::Install (c, h);
                       SoundSlots::Install (c, h);
                       PreferencePageSlots::Install (c, h);
                       // Jacks and canvases whatever the cables switch says: without cables a
                       // module still gets its widgets.
                       PatchSlots::Install (c, h);
                   })
{
    stateHandOff = std::make_unique<HostStateHandOff> ([this] (const juce::MemoryBlock& block, juce::uint64 word)
                                                       { applyState (block.getData(), block.getSize(), word); });
}

ZtpluginAudioProcessor::~ZtpluginAudioProcessor()
{
    juce::Logger::writeToLog ("~ZtpluginAudioProcessor Enter");

    // Hosts destroy the instance on a thread of their own while the plug-in's message thread
    // runs: the message thread must not be inside a deferred call of this instance while its
    // parts go.
    const MessageThreadHold messageThreadHeld;

    // No block runs any more: the parameters, which outlive this part of the instance, let go
    // of the wake first.
    for (auto* parameter : getParameters())
        if (auto* automatable = dynamic_cast<AutoParameter*> (parameter))
            automatable->WakeOnHostWrites (nullptr);

    parameterWake.reset();
    SaveSession();
    stateHandOff.reset();
    UnloadModule();
    stateTree.reset();
    loader.reset();
    hostTable = nullptr;

    // The shell's parts live in the GUI manager's window and go before it.
    if (core != nullptr)
        if (auto* gui = core->GetGuiManager())
            gui->SetShell (nullptr);

    windowShell.reset();
    core.reset();
    presetManager.reset();

    juce::Logger::writeToLog ("~ZtpluginAudioProcessor EXIT");

    if (countsAsPrefsUser)
        ZTPrefs::Release();
}

void ZtpluginAudioProcessor::SaveSession()
{
    // The last session is remembered in the preferences, so before they are saved.
    if (core != nullptr && ZTComponent::IsStandalone())
        if (auto* gui = core->GetGuiManager())
            gui->SaveLastSession();

    if (countsAsPrefsUser)
        ZTPrefs::getInstance()->SavePrefs();
}

ZtpluginAudioProcessor* createPluginFilter (ZtpluginAudioProcessor::Options options)
{
    // Hosts create the instance on a thread of their own while the plug-in's message thread
    // already runs: the window root, its timers and the preset lists are built with that thread
    // held, so it never serves a component whose constructor has not finished.
    const MessageThreadHold messageThreadHeld;
    auto* processor = new ZtpluginAudioProcessor (std::move (options));
    processor->InitialisePluginInstance();

    // What the start-up left is what a fresh instance plays: a host that never syncs its
    // controller starts from these values and shows what plays.
    for (auto* parameter : processor->getParameters())
        if (auto* automatable = dynamic_cast<AutoParameter*> (parameter))
            automatable->TakeStartValue();

    processor->WakeWidgetsOnHostWrites();
    return processor;
}

void ZtpluginAudioProcessor::WakeWidgetsOnHostWrites()
{
    if (parameterWake == nullptr)
        parameterWake = std::make_unique<ParameterWake> ([this] { takePendingHostValues(); });

    for (auto* parameter : getParameters())
        if (auto* automatable = dynamic_cast<AutoParameter*> (parameter))
            automatable->WakeOnHostWrites (parameterWake.get());
}

ZTModule* ZtpluginAudioProcessor::GetModule() const noexcept
{
    return loader != nullptr ? loader->GetModule() : nullptr;
}

juce::Rectangle<int> ZtpluginAudioProcessor::GetUserArea() const
{
    if (options.userArea)
        return options.userArea();

    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;

    return {};
}

juce::AudioProcessorEditor* ZtpluginAudioProcessor::createEditor()
{
    // The description run only asks whether there is a window and whether it resizes: an empty
    // one answers that without touching the display or the user's settings.
    if (core == nullptr && isLv2DescriptionRun())
    {
        struct DescriptionOnlyEditor final : juce::AudioProcessorEditor
        {
            explicit DescriptionOnlyEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)
            {
                setResizable (true, false);
            }
        };

        return new DescriptionOnlyEditor (*this);
    }

    return new ZtpluginAudioProcessorEditor (*this);
}

//==============================================================================
ZTCore::Seams ZtpluginAudioProcessor::makeSeams()
{
    ZTCore::Seams seams;
    seams.processor = this;
    seams.hostFactory = &hostFactory;
    seams.cableLayers = &cableFactory;
    seams.createPlaceholder = options.createPlaceholder;
    seams.createControlMapping = options.createControlMapping;
    if (! seams.createControlMapping)
        seams.createControlMapping = [] (ZTCore& c) -> std::unique_ptr<ControlMappingService>
        { return std::make_unique<ControlMappingManager> (c); };
    seams.createMPEMapping = options.createMPEMapping;
    if (! seams.createMPEMapping)
        seams.createMPEMapping = [] (ZTCore& c) -> std::unique_ptr<MPEMappingService>
        { return std::make_unique<MPEMappingManager> (c); };
    seams.createToolbar = [] (ZTCore& c) -> std::unique_ptr<PluginToolbar> { return std::make_unique<ZTToolbar> (c); };
    seams.createSoundManager = [] (ZTCore& c) -> std::unique_ptr<juce::AudioSource> { return std::make_unique<ZTSoundManager> (c); };
    return seams;
}

bool ZtpluginAudioProcessor::InitialisePluginInstance()
{
    jassert (core == nullptr);

    // At build time, in the builder's home: no preferences, log, store, scanner or module, only
    // the parameters every host sees, so the written description matches later runs.
    if (isLv2DescriptionRun())
    {
        for (int i = 0; i < ZTContainer::poolSize; ++i)
            addParameter (new AutoParameter (AutoParameter::IdForPlace (i), {}, {}, nullptr));

        return false;
    }

    ZTPrefs::Retain();
    countsAsPrefsUser = true;
    auto* prefs = ZTPrefs::getInstance();
    const bool firstInstance = ZTPrefs::GetUserCount() == 1;

    // The framework's identity and what it offers: set on every start, never stored.
    prefs->SetProductInfo ("ZTPlugin", "ZTPlugin", "1.0.0", StoreConfig::GetPluginClientSecret(),
                           StoreConfig::GetPluginClientId(), StoreConfig::GetPluginBasicAuthCode(), "0000", "", "");
    prefs->SetEcosystemID ("0000");
    prefs->SetProductID ("");
    auto& switches = prefs->GetFrameworkSwitches();
    switches.HasCables = options.usesCables.value_or (false);
    switches.HasMPE = true;
    switches.HasMidiInput = true;
    switches.HasOpenGL = options.usesOpenGL.value_or (false);
    switches.HasQwertyKeyboard = switches.HasPresets = switches.HasUndo = switches.HasZoom = true;
    switches.HasTempo = switches.HasMidiLearn = switches.HasOversampling = true;
    prefs->presetFileExtension = "preset";

    if (firstInstance)
    {
        prefs->SetStorageOptions();
        prefs->SetLogging (prefs->ReadLoggingOn(), true);
    }

    juce::Logger::writeToLog ("Instance type = " + juce::String (getWrapperTypeDescription (wrapperType)));

    const juce::PluginHostType hostType;

    if (hostType.type != juce::PluginHostType::UnknownHost)
        juce::Logger::writeToLog ("Host = " + juce::String (hostType.getHostDescription()));

    juce::Logger::writeToLog ("Host Path =" + juce::PluginHostType::getHostPath());
    juce::Logger::writeToLog ("Executable Path = "
                              + juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());

    core = std::make_unique<ZTCore> (makeSeams());
    windowShell = std::make_unique<PluginWindowShell> (*core, this);
    core->GetGuiManager()->SetShell (windowShell.get());
    core->GetGuiManager()->SetCommandLineSource (options.commandLine);

    if (options.createStatusStrip)
        core->GetGuiManager()->SetNoticeWindow (options.createStatusStrip (*core->GetGuiManager()));

    stateTree = std::make_unique<PluginStateTree> (*core, this);
    loader = std::make_unique<InstanceModuleLoader> (*core);

    // The preset manager outlives the core: the toolbar listens to it until the GUI manager goes.
    presetManager = std::make_unique<PresetManager> (core.get(), core->GetGuiManager());
    core->GetGuiManager()->SetPresetService (presetManager.get());

    if (firstInstance)
    {
        prefs->LoadPrefs();

        auto* store = ZTInternet::getInstance();

        // The sign-in window opens over the window root: at start without a session, from the
        // Account page and whenever the store refuses the session.
        if (options.createLoginWindow != nullptr)
            store->SetLoginWindowFactory (options.createLoginWindow);
        else
            LoginWindow::RegisterWith (*store);

        const bool testServer = ZTPrefs::GetInterfaceOptions()->useTestServer;
        store->SetUseTestServer (testServer);
        juce::Logger::writeToLog ("Vaskel Audio Server -> " + store->getServerUrl());

        HandleCommandLineIfStandalone();

        // The preset manager made the shared database above. Its scanner looks at the stored
        // folder: a slow or hung one never holds the window's first paint. The saves an earlier
        // end kept land from here on, in the stored folder, not in the default one the database
        // started with.
        if (auto* presets = PresetDB::GetInstance())
            presets->StartWithUserFolder (prefs->GetUserPresetFolder());

        store->GetCatalog().Initialise();
        store->SetUseTestServer (testServer);
        store->Start (juce::Component::SafePointer<juce::Component> (core->GetGuiManager()), true, true, true);
    }

    // The stored delay, not the bubbles' own default: the Interface page shows the stored one.
    core->GetGuiManager()->SetTooltipDelay (ZTPrefs::GetInterfaceOptions()->tooltipDelayMils);

    // The product has no preset types: neither the Save Preset window nor the browser offers them.
    presetManager->HidePresetTypeControls();

    // A host sees the same parameter list with or without the module, and from one run to the
    // next: the module's automatable widgets are bound into this pool.
    if (! ZTComponent::IsStandalone())
        if (auto* container = core->GetContainer())
            container->CreateAutoParameterPool (this);

    const bool loaded = LoadPluginModule();

    if (! ZTComponent::IsStandalone())
        settleProgramList();

    auto& audio = core->GetAudio();
    audio.leftSections = leftSections.data();
    audio.rightSections = rightSections.data();

    // A host's window opens at the zoom it was last given, without the side panel; a state the
    // host restores later replaces both.
    if (! ZTComponent::IsStandalone() && loaded)
        if (auto* gui = core->GetGuiManager())
        {
            gui->SetTabMembers (false, 0);
            gui->SetZoomMember (olvane::services::FiniteInRangeOr (ZTPrefs::GetInterfaceOptions()->lastPluginZoom,
                                                                   PluginStateTree::minZoom, PluginStateTree::maxZoom, 1.0));
        }

    if (ZTComponent::IsStandalone())
    {
        const int quality = ZTPrefs::GetInterfaceOptions()->lastStandaloneQuality;

        if (quality > 0)
        {
            SetOversamplingQuality (quality);
            audio.qualityFactor = (int) qualityFactor;

            if (auto* gui = core->GetGuiManager())
                gui->RefreshToolbar();
        }

        if (auto* gui = core->GetGuiManager())
            gui->OnStandaloneStarted();
    }

    return loaded;
}

//==============================================================================
void ZtpluginAudioProcessor::setBusy (bool busy)
{
    if (auto* host = hostTable.load())
        host->SetModuleLoading (busy);
}

std::optional<juce::File> ZtpluginAudioProcessor::locate (const juce::String& preferenceName, const juce::String& path,
                                                          bool mustBeFile, const juce::String& what,
                                                          const juce::String& patterns)
{
    const juce::File file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    const bool found = mustBeFile ? file.existsAsFile() : file.exists();

    if (found)
        return file;

    const auto title = "Locate the plugin *" + what + "* file";
    juce::Logger::outputDebugString ((what == "module" ? "Library file not found: " : "Resource file not found: ") + path);
    juce::Logger::outputDebugString (title);

    // Only a person at the standalone application can answer; a plug-in host or a headless run
    // must never stop for a dialog.
    if (! ZTComponent::IsStandalone() || ! hasDisplay())
        return std::nullopt;

    const auto chosen = options.chooseFile ? options.chooseFile (title, patterns) : runNativeModuleChooser (title, patterns);

    if (! chosen.has_value())
        return std::nullopt;

    auto* prefsOptions = ZTPrefs::GetInterfaceOptions();
    (preferenceName == "pluginFileLocation" ? prefsOptions->pluginFileLocation
                                            : prefsOptions->pluginResourceFileLocation) = chosen->getFullPathName();
    return chosen;
}

bool ZtpluginAudioProcessor::LoadPluginModule()
{
    if (core == nullptr)
        return false;

    setBusy (true);

    if (! core->CreateHost (9))
        return false;

    hostTable = InstanceModuleHost::HostOf (*core);

    if (auto* host = hostTable.load())
        host->PrepareMidiOutput (juce::jmax (ModuleHost::defaultMidiOutputBytes, blockSize * 8));

    // The module's files come from the two preferences alone: nothing a preset, a state or a
    // resource file says chooses what code is opened.
    const auto* prefsOptions = ZTPrefs::GetInterfaceOptions();
    const auto library = locate ("pluginFileLocation", prefsOptions->pluginFileLocation, false, "module", "*.so");
    const auto resource = locate ("pluginResourceFileLocation", prefsOptions->pluginResourceFileLocation, true,
                                  "resource", "*.module;*.resource");

    // The loader reports the first step that fails; a missing library fails after the resource
    // file was read, as a library that cannot be opened does.
    const bool loaded = loader->Load (library.value_or (juce::File()), resource.value_or (juce::File()));
    setBusy (false);

    if (! loaded)
        return false;

    // The module learns its rate before its first sample.
    {
        const juce::ScopedLock sl (*this);

        core->GetAudio().moduleSampleRate = sampleRate * totalFactor;

        if (auto* module = GetModule(); module != nullptr && loader->GetModuleApiLevel() > 0 && blockSize > 0)
            module->SetSampleRate (sampleRate * totalFactor, (int) (blockSize * totalFactor));
    }

    // The mappings name their controls: the module just built them anew, with new ids.
    if (auto* mappings = dynamic_cast<ControlMappingManager*> (core->GetControlMapping()))
        mappings->RebindControls();

    if (auto* mpe = dynamic_cast<MPEMappingManager*> (core->GetMPEMapping()))
        mpe->RebindControls();

    if (auto* gui = core->GetGuiManager())
        gui->OnModuleLoaded();

    return true;
}

void ZtpluginAudioProcessor::UnloadModule()
{
    if (GetModule() == nullptr)
        return;

    // No block may be inside the module while it shuts down and goes.
    setBusy (true);

    if (auto* module = GetModule())
        module->Shutdown();

    loader->Unload();
    setBusy (false);
}

//==============================================================================
void ZtpluginAudioProcessor::HandleCommandLineIfStandalone()
{
    juce::Logger::writeToLog ("ZtpluginAudioProcessor::HandleCommandLineIfStandalone() - enter");

    if (ZTComponent::IsStandalone())
    {
        juce::StringArray arguments;

        if (options.commandLine)
            arguments = options.commandLine();
        else if (auto* app = juce::JUCEApplicationBase::getInstance())
            arguments = app->getCommandLineParameterArray();

        ApplyCommandLine (arguments);
    }

    juce::Logger::writeToLog ("ZtpluginAudioProcessor::HandleCommandLineIfStandalone() - exit");
}

void ZtpluginAudioProcessor::ApplyCommandLine (const juce::StringArray& arguments)
{
    if (arguments.isEmpty())
        return;

    juce::Logger::writeToLog ("ZtpluginAudioProcessor::HandleCommandLineIfStandalone() - There is a command line with "
                              + juce::String (arguments.size()) + " argument(s)");

    const int userAt = arguments.indexOf ("-user");
    const int passAt = arguments.indexOf ("-pass");

    if (arguments.contains ("-finish_install"))
        quitAfterStart = true;

    if (userAt < 0 || passAt < 0 || userAt == passAt)
        return;

    if (userAt + 1 >= arguments.size() || passAt + 1 >= arguments.size())
        return;

    const auto& userName = arguments[userAt + 1];
    const auto& password = arguments[passAt + 1];

    if (userName.isEmpty() || password.isEmpty())
        return;

    // The password goes to the store client's memory only: never to a log or a file.
    juce::Logger::writeToLog ("Using username and pass from command line. User=" + userName);

    auto* store = ZTInternet::getInstance();
    auto account = store->GetAccount();

    if (account.userName != userName || account.password != password)
        account.accessToken.clear();

    account.userName = userName;
    account.password = password;
    store->SetAccount (account);
}
