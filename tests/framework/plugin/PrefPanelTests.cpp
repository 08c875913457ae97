// The preference panel over a real plug-in instance: the page buttons, the page it opens, closing,
// the module's pages through the host table, and the standalone program's devices.
#include "PrefsFixture.h"

#include "framework/host/ModuleHost.h"
#include "framework/plugin/AudioPrefs.h"
#include "framework/plugin/DummyAudioIODeviceType.h"
#include "framework/plugin/GeneralPrefs.h"
#include "framework/plugin/InterfacePrefs.h"
#include "framework/plugin/PluginPrefsPage.h"
#include "framework/plugin/PrefIcons.h"
#include "services/Events.h"

namespace olvane::test
{
namespace
{
/** A module's page as a module builds it: named, with icons, and one toggle of its own. */
struct PrefPanelModulePage : PrefPage
{
    explicit PrefPanelModulePage (const char* title) : name (title)
    {
        toggle.setName ("moduleToggle");
        addAndMakeVisible (toggle);
        toggle.setBounds (10, 10, 100, 24);
        setSize (300, 200);
    }

    const char* GetPageName() override              { return name; }
    const void* GetIconData (int state) override    { icon = PrefIcons::GetSvg ("General", state).toStdString(); return icon.data(); }
    int GetIconDataSize (int) override              { return (int) icon.size(); }

    const char* name;
    std::string icon;
    juce::ToggleButton toggle;
};

/** Sets the dummy device switch for one test and puts the old value back. */
struct PrefPanelDummyAudio
{
    PrefPanelDummyAudio()
    {
        const auto* old = std::getenv (DummyAudioIODeviceType::environmentVariable);
        had = old != nullptr;
        previous = had ? old : "";
        setenv (DummyAudioIODeviceType::environmentVariable, "fast", 1);
    }

    ~PrefPanelDummyAudio()
    {
        if (had)
            setenv (DummyAudioIODeviceType::environmentVariable, previous.toRawUTF8(), 1);
        else
            unsetenv (DummyAudioIODeviceType::environmentVariable);
    }

    juce::String previous;
    bool had = false;
};

struct PrefPanelTest : PrefsFixture
{
    /** A standalone or host panel of its own over the instance, shown at once. */
    std::unique_ptr<ZTPreferencePanel> showPanel (bool standalone, juce::AudioDeviceManager* devices = nullptr)
    {
        PrefsSeams seams;
        seams.isStandalone = [standalone] { return standalone; };
        seams.deviceManager = [devices] { return devices; };
        auto made = std::make_unique<ZTPreferencePanel> (&core(), std::move (seams));
        made->ShowSettings();
        return made;
    }

    juce::File prefsFile() { return ZTPrefs::getInstance()->GetApplicationProperties().getUserSettings()->getFile(); }
};
} // namespace

TEST_F (PrefPanelTest, TheButtonsFollowTheProgramAndTheRememberedPageFallsBackToGeneral)
{
    struct Case
    {
        const char* remembered;
        bool cables, standalone;
        const char* opens;
    };

    const Case cases[] = {
        { "", false, false, "General" },
        { "Cables", false, false, "General" },
        { "Audio/MIDI", true, false, "General" },
        { "Cables", true, false, "Cables" },
        { "Interface", false, true, "Interface" },
        { "Audio/MIDI", true, true, "Audio/MIDI" },
        { "Nowhere", false, false, "Nowhere" },
    };

    for (const auto& c : cases)
    {
        ZTPrefs::getInstance()->GetFrameworkSwitches().HasCables = c.cables;
        ZTPrefs::GetInterfaceOptions()->lastPrefPage = c.remembered;
        auto shown = showPanel (c.standalone);

        juce::StringArray expected { "General", "Interface", "Account" };
        if (c.cables)      expected.add ("Cables");
        if (c.standalone)  expected.add ("Audio/MIDI");

        EXPECT_EQ (shown->GetPageNames(), expected) << c.remembered;
        EXPECT_EQ (shown->GetCurrentPageName(), c.opens) << c.remembered;
        EXPECT_EQ (shown->getButtonSize(), 64);
        EXPECT_EQ (shown->getBounds().getWidth(), 500);
        ASSERT_NE (shown->GetDialog(), nullptr);
        EXPECT_TRUE (shown->GetDialog()->IsModal());
        EXPECT_EQ (shown->GetDialog()->GetDialogId(), "Settings");

        // A page without a component (an unknown name, or devices the program does not have)
        // leaves the page area empty.
        const bool hasPage = juce::String (c.opens) != "Nowhere" && juce::String (c.opens) != "Audio/MIDI";
        EXPECT_EQ (shown->GetCurrentPage() != nullptr, hasPage) << c.remembered;
    }
}

TEST_F (PrefPanelTest, ClosingOnAPageRemembersItWritesTheFileAndAnnouncesTheChange)
{
    ZTPrefs::GetInterfaceOptions()->lastPrefPage = "";
    auto& settings = panel();
    settings.ShowSettings();
    EXPECT_EQ (settings.GetCurrentPageName(), "General");
    EXPECT_NE (dynamic_cast<GeneralPrefs*> (settings.GetCurrentPage()), nullptr);

    ASSERT_TRUE (click (*settings.GetPageButton ("Interface")));
    EXPECT_NE (dynamic_cast<InterfacePrefs*> (settings.GetCurrentPage()), nullptr);

    prefsFile().deleteFile();
    prefsEvents.clear();
    ASSERT_TRUE (click (settings.GetDialog()->GetCloseButton()));

    EXPECT_FALSE (settings.GetDialog()->IsContentAttached());
    EXPECT_EQ (settings.GetClosingPageName(), "Interface");
    EXPECT_EQ (ZTPrefs::GetInterfaceOptions()->lastPrefPage, "Interface");
    EXPECT_TRUE (prefsEvents.waitFor (Events::prefsChanged));
    ASSERT_TRUE (prefsFile().existsAsFile());
    EXPECT_TRUE (prefsFile().loadFileAsString().contains ("Interface"));

    // The next opening shows the page again, in the same frame.
    auto* frame = settings.GetDialog();
    settings.ShowSettings();
    EXPECT_EQ (settings.GetDialog(), frame);
    EXPECT_EQ (settings.GetCurrentPageName(), "Interface");
    EXPECT_TRUE (settings.GetDialog()->IsContentAttached());
}

TEST_F (PrefPanelTest, ModulePagesArriveThroughTheHostTableBeforeTheFirstOpening)
{
    auto& processor = makePrepared();
    auto* host = hostOf (processor);
    ASSERT_NE (host, nullptr);
    PrefPanelModulePage twice ("Module"), removed ("Gone"), late ("Late");

    host->AddPreferencePage (&twice);
    host->AddPreferencePage (&removed);
    host->AddPreferencePage (&twice);
    host->RemovePreferencePage (&removed);
    host->SetModulePagesFirst (true);
    EXPECT_EQ (panel().GetModulePages(), (juce::Array<PrefPage*> { &twice, &twice }));

    ZTPrefs::getInstance()->GetFrameworkSwitches().HasCables = false;
    panel().GetSeams().isStandalone = [] { return false; };
    panel().ShowSettings();
    EXPECT_EQ (panel().GetPageNames(), (juce::StringArray { "Module", "Module", "General", "Interface", "Account" }));

    // After the first opening the buttons stay as they are.
    host->SetModulePagesFirst (false);
    host->AddPreferencePage (&late);
    panel().ShowSettings();
    EXPECT_EQ (panel().GetPageNames(), (juce::StringArray { "Module", "Module", "General", "Interface", "Account" }));

    // The module's page shows as a mirror; the page itself stays with the module.
    panel().setCurrentPage ("Module");
    auto* mirror = dynamic_cast<PluginPrefsPage*> (panel().GetCurrentPage());
    ASSERT_NE (mirror, nullptr);
    EXPECT_EQ (mirror->GetCopies().size(), 1);
    EXPECT_EQ (twice.getParentComponent(), nullptr);

    // Without the first flag, module buttons come last.
    ZTPreferencePanel other (&core());
    other.AddModulePage (&twice);
    other.GetSeams().isStandalone = [] { return false; };
    other.ShowSettings();
    EXPECT_EQ (other.GetPageNames(), (juce::StringArray { "General", "Interface", "Account", "Module" }));

    // A module that unloads takes its pages along: the button then shows nothing.
    processor.GetWindowShell()->UnloadModule();
    EXPECT_TRUE (panel().GetModulePages().isEmpty());
    panel().setCurrentPage ("General");
    panel().setCurrentPage ("Module");
    EXPECT_EQ (panel().GetCurrentPage(), nullptr);
}

TEST_F (PrefPanelTest, APageTheModuleTakesBackTakesItsMirrorAlong)
{
    auto& processor = makePrepared();
    auto* host = hostOf (processor);
    ASSERT_NE (host, nullptr);
    auto removed = std::make_unique<PrefPanelModulePage> ("Removed");
    auto deleted = std::make_unique<PrefPanelModulePage> ("Deleted");
    auto unloaded = std::make_unique<PrefPanelModulePage> ("Unloaded");

    for (auto* page : { removed.get(), deleted.get(), unloaded.get() })
        host->AddPreferencePage (page);

    panel().GetSeams().isStandalone = [] { return false; };
    auto mirrorShows = [this] { return dynamic_cast<PluginPrefsPage*> (panel().GetCurrentPage()) != nullptr; };

    // Removed through the host table while its mirror shows, then deleted by the module: the
    // mirror goes at once, and neither the next opening nor its button brings it back.
    ZTPrefs::GetInterfaceOptions()->lastPrefPage = "Removed";
    panel().ShowSettings();
    ASSERT_TRUE (mirrorShows());
    host->RemovePreferencePage (removed.get());
    removed.reset();
    EXPECT_FALSE (mirrorShows());
    panel().ShowSettings();
    EXPECT_FALSE (mirrorShows());
    ASSERT_TRUE (click (*panel().GetPageButton ("Removed")));
    EXPECT_EQ (panel().GetCurrentPage(), nullptr);

    // Deleted without a word: the mirror's controls reach nothing.
    ASSERT_TRUE (click (*panel().GetPageButton ("Deleted")));
    auto* mirror = dynamic_cast<PluginPrefsPage*> (panel().GetCurrentPage());
    ASSERT_NE (mirror, nullptr);
    deleted.reset();
    ASSERT_TRUE (click (*dynamic_cast<juce::Button*> (mirror->GetCopies().getFirst())));

    // Unloading the module drops the mirror of any of its pages.
    ASSERT_TRUE (click (*panel().GetPageButton ("Unloaded")));
    ASSERT_TRUE (mirrorShows());
    processor.GetWindowShell()->UnloadModule();
    unloaded.reset();
    EXPECT_FALSE (mirrorShows());
    ZTPrefs::GetInterfaceOptions()->lastPrefPage = "Unloaded";
    panel().ShowSettings();
    EXPECT_FALSE (mirrorShows());
}

TEST_F (PrefPanelTest, TheStandaloneDevicesPageShowsTheSelectorAndKeepsTheChosenDevice)
{
    PrefPanelDummyAudio dummy;
    juce::AudioDeviceManager devices;
    ASSERT_NE (DummyAudioIODeviceType::AddIfRequested (devices), nullptr);
    ZTPrefs::GetInterfaceOptions()->audioDeviceSettings.reset();
    ZTPrefs::GetInterfaceOptions()->lastPrefPage = "Audio/MIDI";

    // The window's own panel works on the device manager the application handed to the core.
    EXPECT_EQ (panel().GetSeams().deviceManager(), nullptr);
    core().SetDeviceManager (&devices);
    EXPECT_EQ (panel().GetSeams().deviceManager(), &devices);
    core().SetDeviceManager (nullptr);

    auto shown = showPanel (true, &devices);
    auto* audio = dynamic_cast<AudioPrefs*> (shown->GetCurrentPage());
    ASSERT_NE (audio, nullptr);
    EXPECT_EQ (audio->GetSelector().getParentComponent()->getParentComponent()->getParentComponent(), audio);

    auto setup = devices.getAudioDeviceSetup();
    setup.bufferSize = 256;
    EXPECT_TRUE (devices.setAudioDeviceSetup (setup, true).isEmpty());
    ASSERT_TRUE (EventRecorder::pumpUntil ([] { return ZTPrefs::GetInterfaceOptions()->audioDeviceSettings != nullptr; }));
    EXPECT_EQ (ZTPrefs::GetInterfaceOptions()->audioDeviceSettings->getStringAttribute ("audioDeviceBufferSize"), "256");

    ASSERT_TRUE (click (shown->GetDialog()->GetCloseButton()));
    EXPECT_TRUE (prefsFile().loadFileAsString().contains ("audioDeviceSettings"));
    shown.reset();

    // Without devices behind the processor nothing is stored.
    ZTPrefs::GetInterfaceOptions()->audioDeviceSettings.reset();
    {
        // Change listeners are told together: once this one has heard the change, so has the page.
        struct Heard : juce::ChangeListener
        {
            void changeListenerCallback (juce::ChangeBroadcaster*) override { heard = true; }
            bool heard = false;
        } heard;

        AudioPrefs orphan (devices, [] { return nullptr; });
        devices.addChangeListener (&heard);
        setup.bufferSize = 128;
        devices.setAudioDeviceSetup (setup, true);
        EXPECT_TRUE (EventRecorder::pumpUntil ([&heard] { return heard.heard; }));
        devices.removeChangeListener (&heard);
    }
    EXPECT_EQ (ZTPrefs::GetInterfaceOptions()->audioDeviceSettings, nullptr);

    // A module page of that name wins over the devices.
    PrefPanelModulePage modulePage ("Audio/MIDI");
    PrefsSeams seams;
    seams.isStandalone = [] { return true; };
    seams.deviceManager = [&devices] { return &devices; };
    ZTPreferencePanel withModule (&core(), seams);
    withModule.AddModulePage (&modulePage);
    withModule.ShowSettings();
    EXPECT_NE (dynamic_cast<PluginPrefsPage*> (withModule.GetCurrentPage()), nullptr);
}

} // namespace olvane::test
