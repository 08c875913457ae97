// The preference panel in a real plug-in window: opened from the toolbar, its pages switched with
// clicks through the window's peer, each page saved as a screenshot, and the change announced when
// it closes.
#include "EditorOnScreenFixture.h"

#include "../../dialogs/WindowManagerCheck.h"
#include "dialogs/SafeDialog.h"
#include "framework/component/GuiManager.h"
#include "framework/component/ZTToolTipManager.h"
#include "framework/plugin/AudioPrefs.h"
#include "framework/plugin/DummyAudioIODeviceType.h"
#include "framework/plugin/InterfacePrefs.h"
#include "framework/plugin/PluginWindowShell.h"
#include "framework/plugin/ZTPreferencePanel.h"
#include "framework/toolbar/ToolbarItemId.h"
#include "framework/toolbar/ZTToolbar.h"
#include "services/Events.h"
#include "support/ComponentImage.h"
#include "support/EventRecorder.h"

namespace olvane::test
{
namespace
{
struct PrefPanelOnScreen : EditorOnScreenFixture
{
    bool open (ZtpluginAudioProcessor& processor) { return openEditor (processor); }

    GuiManager& gui()  { return *processors.back()->GetCore()->GetGuiManager(); }
    ZTPreferencePanel& panel()  { return *processors.back()->GetWindowShell()->GetPreferencePanel(); }

    /** A press and release at the centre of a component, through the window's peer. */
    void clickOn (juce::Component& target) { clickThroughPeer (centreOf (target)); }

    void snapshot (const juce::String& name)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (name);
        EXPECT_TRUE (savePng (editor->createComponentSnapshot (editor->getLocalBounds()), file)) << file.getFullPathName();
    }

};
} // namespace

TEST_F (PrefPanelOnScreen, SettingsOpensFromTheToolbarSwitchesPagesByClicksAndAnnouncesOnClose)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    auto& processor = makePrepared();
    ZTPrefs::Retain();
    ZTPrefs::GetInterfaceOptions()->lastPrefPage = "";
    ZTPrefs::getInstance()->GetFrameworkSwitches().HasCables = true;
    ASSERT_TRUE (open (processor));

    // As the standalone program shows it: with its devices, here the dummy device.
    setenv (DummyAudioIODeviceType::environmentVariable, "fast", 1);
    juce::AudioDeviceManager devices;
    ASSERT_NE (DummyAudioIODeviceType::AddIfRequested (devices), nullptr);
    unsetenv (DummyAudioIODeviceType::environmentVariable);
    panel().GetSeams().isStandalone = [] { return true; };
    panel().GetSeams().deviceManager = [&devices] { return &devices; };

    auto* settings = dynamic_cast<ZTToolbar*> (gui().GetToolbar())->FindItem (settingsId);
    ASSERT_NE (settings, nullptr);
    clickOn (*settings);
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return panel().GetDialog() != nullptr && panel().isShowing(); }));
    EXPECT_EQ (panel().GetCurrentPageName(), "General");
    snapshot ("prefs-general.png");

    for (auto* page : { "Interface", "Account", "Cables", "Audio/MIDI", "General" })
    {
        auto* button = panel().GetPageButton (page);
        ASSERT_NE (button, nullptr) << page;
        clickOn (*button);
        ASSERT_TRUE (EventRecorder::pumpUntil ([this, page] { return panel().GetCurrentPageName() == page; })) << page;
        ASSERT_NE (panel().GetCurrentPage(), nullptr);
        EXPECT_TRUE (panel().GetCurrentPage()->isShowing()) << page;
        snapshot ("prefs-" + juce::String (page).toLowerCase().replace ("/", "-") + ".png");
    }

    // The tooltip delay, changed on the Interface page, reaches the value bubbles at once and the
    // listeners of the preferences when the panel closes.
    clickOn (*panel().GetPageButton ("Interface"));
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return dynamic_cast<InterfacePrefs*> (panel().GetCurrentPage()) != nullptr; }));
    auto* page = panel().GetCurrentPage();
    juce::Slider* delay = nullptr;
    for (auto* c : page->getChildren())
        if (c->getName() == "Tooltip delay time")
            delay = dynamic_cast<juce::Slider*> (c);

    ASSERT_NE (delay, nullptr);
    delay->setValue (1230.0, juce::sendNotificationSync);
    EXPECT_EQ (gui().GetToolTipManager().GetHoverDelay(), 1230);

    EventRecorder prefsEvents;
    ZTPrefs::getInstance()->addActionListener (&prefsEvents);
    clickOn (panel().GetDialog()->GetCloseButton());
    EXPECT_TRUE (prefsEvents.waitFor (Events::prefsChanged));
    EXPECT_FALSE (panel().isShowing());
    EXPECT_EQ (ZTPrefs::GetInterfaceOptions()->tooltipDelayMils, 1230);
    EXPECT_EQ (ZTPrefs::GetInterfaceOptions()->lastPrefPage, "Interface");
    ZTPrefs::getInstance()->removeActionListener (&prefsEvents);

    // The page that shows the devices goes before they do.
    panel().setCurrentPage ("General");
    panel().GetSeams() = {};
    ZTPrefs::getInstance()->GetFrameworkSwitches().HasCables = false;
    ZTPrefs::Release();
}

} // namespace olvane::test
