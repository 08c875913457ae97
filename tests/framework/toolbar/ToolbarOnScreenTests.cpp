// The toolbar in a real window with the test module loaded: needs a display with a window
// manager (the "gui" tests).
#include "ToolbarTestSupport.h"

#include "../../dialogs/WindowManagerCheck.h"
#include "framework/component/InstanceDoubles.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/host/ContainerModuleServices.h"
#include "framework/host/InstanceModuleLoader.h"
#include "framework/host/ModuleHostFactory.h"
#include "framework/host/TestModuleLibrary.h"
#include "framework/toolbar/ToolbarItemId.h"
#include "framework/toolbar/ZTToolbar.h"
#include "support/ComponentImage.h"
#include "support/EventRecorder.h"
#include "support/ScriptedMenuRunner.h"
#include "ui/ResourceManager.h"

namespace olvane::test
{
namespace
{
/** One plugin instance as the shell builds it, with its toolbar, in a window of its own. */
struct ToolbarWindow
{
    // The settings folder is copied into both lambdas, since the inner one may run long after this
    // constructor's argument is gone. The core comes last in the list because its seams take the
    // address of factory.
    explicit ToolbarWindow (const juce::File& settings)
        : factory ([settings] (ContainerModuleServices& services)
                   { services.SetSettingsFolderSource ([settings] { return settings; }); }),
          core (makeSeams())
    {
        // A fixed area, so that the outcome does not hang on the size of the display the test runs
        // on.
        core.GetContainer()->SetUserAreaSource ([] { return juce::Rectangle<int> (0, 0, 1920, 1080); });
        gui().SetShell (&shell);
        presets.current.displayName = "Init";
        gui().SetPresetService (&presets);

        auto runner = std::make_unique<ScriptedMenuRunner>();
        // The runner now belongs to the GUI manager; the pointer stays behind for setting menu
        // answers.
        menus = runner.get();
        gui().SetMenuRunner (std::move (runner));
    }

    ~ToolbarWindow()
    {
        // The window goes first, then the module is unloaded while the core and the doubles it may
        // call are still there. The shell and presets are detached last, so the core's own
        // destruction runs without them.
        gui().removeFromDesktop();
        loader.Unload();
        gui().SetShell (nullptr);
        gui().SetPresetService (nullptr);
    }

    // Runs while the core is being constructed, when opened does not exist yet. The lambdas
    // therefore only capture this, and opened is first touched when an address is opened. The
    // processor and factory are declared before the core and are ready for use.
    ZTCore::Seams makeSeams()
    {
        ZTCore::Seams seams;
        seams.hostFactory = &factory;
        seams.processor = &processor;
        seams.createPlaceholder = [] { return std::make_unique<PlaceholderDouble>(); };
        seams.createToolbar = [this] (ZTCore& c)
        {
            ZTToolbar::Seams toolbarSeams;
            toolbarSeams.openAddress = [this] (const juce::String& address) { opened.add (address); return true; };
            toolbarSeams.helpAddress = [] { return juce::String ("file:///etc/passwd"); };
            return std::make_unique<ZTToolbar> (c, toolbarSeams);
        };
        return seams;
    }

    GuiManager& gui()   { return *core.GetGuiManager(); }
    ZTToolbar& bar()    { return *dynamic_cast<ZTToolbar*> (gui().GetToolbar()); }

    /** A left click through the window, as the display delivers it, at the centre of an item. */
    void click (int itemId)
    {
        auto* item = bar().FindItem (itemId);
        ASSERT_NE (item, nullptr) << itemId;
        // The peer expects coordinates of the component that sits on the desktop, which is gui, so
        // the item's centre is converted to it. A failed ASSERT above leaves only this method; the
        // test itself goes on.
        const auto at = gui().getLocalPoint (item, item->getLocalBounds().getCentre()).toFloat();
        auto* peer = gui().getPeer();
        ASSERT_NE (peer, nullptr);

        const auto source = juce::MouseInputSource::InputSourceType::mouse;
        const auto time = juce::Time::currentTimeMillis();
        // A move with no button down comes first, so the pointer is over the item before the
        // press. The press follows after 20 ms and the release at 80 ms, by the event times and
        // without waiting. The pump afterwards delivers messages that the click has posted.
        peer->handleMouseEvent (source, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, time);
        peer->handleMouseEvent (source, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                juce::MouseInputSource::defaultPressure, 0.0f, time + 20);
        peer->handleMouseEvent (source, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, time + 80);
        EventRecorder::pump (50);
    }

    TestProcessor processor;
    ShellDouble shell;
    PresetDouble presets;
    ModuleHostFactory factory;
    ZTCore core;
    // Refers to core, so it is declared after it and destroyed before it.
    InstanceModuleLoader loader { core };
    ScriptedMenuRunner* menus = nullptr;
    juce::StringArray opened;
};

struct ToolbarOnScreen : InstanceFixture
{
    ToolbarOnScreen()  { ResourceManager::AddUser(); }
    ~ToolbarOnScreen() override
    {
        // The window is a local of the test and is already gone, so nothing of it still uses the
        // folder.
        settings.deleteRecursively();
        ResourceManager::RemoveUser();
    }

    // Searches the whole log as one text, so the start of a recorded call is enough to find it.
    bool moduleHeard (const juce::String& text) const
    {
        return module.getCalls().joinIntoString ("\n").contains (text);
    }

    TestModuleLibrary module;
    // This only picks an unused name in the temporary folder; it does not create anything there.
    juce::File settings { juce::File::createTempFile ("settings") };
};
} // namespace

TEST_F (ToolbarOnScreen, ClicksOnItemsAndModuleWidgetsInTheToolbar)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    // The script has to be in place before the load, because the widgets are expected in the log
    // as soon as the load returns.
    module.setScript ("controlWidgets", "on");
    module.setScript ("toolbarWidget", "on");
    ToolbarWindow window (settings);
    ASSERT_TRUE (window.loader.Load (juce::File (OLVANE_TEST_MODULE), juce::File (OLVANE_TEST_MODULE_RESOURCE)));
    ASSERT_TRUE (moduleHeard ("ToolbarWidgets created=1")) << module.getCalls().joinIntoString ("\n");

    auto& gui = window.gui();
    gui.GetToolbar()->GetToolbarComponent().setVisible (true);   // as the loaded module's window shows it
    gui.setSize (1120, GuiManager::toolbarHeight + 450);
    gui.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    gui.setVisible (true);
    // Clicks need a peer, and isShowing holds only for a window really on the desktop, so both are
    // awaited before the items are refreshed and examined.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return gui.isShowing() && gui.getPeer() != nullptr; }));
    window.bar().RefreshItems();

    // The module's two widgets came after "Help", in order, and show there.
    auto& bar = window.bar();
    const int help = bar.FindItemIndex (helpId);
    // A missing item gives a negative index, which would make the positions checked next
    // meaningless.
    ASSERT_GE (help, 0);
    EXPECT_EQ (bar.getItemId (help + 1), firstModuleItemId);
    EXPECT_EQ (bar.getItemId (help + 2), firstModuleItemId + 1);
    EXPECT_EQ (bar.FindItem (firstModuleItemId)->getWidth(), 120);
    EXPECT_TRUE (bar.FindItem (firstModuleItemId + 1)->getChildComponent (0)->isShowing());
    EXPECT_FALSE (bar.IsOverflowButtonVisible());

    // A click on the module's button in the toolbar reaches the module as a press and a release.
    window.click (firstModuleItemId + 1);
    // The release reports 0 and comes after the press, so waiting for it is enough: the 1 of the
    // press must then be in the log without a wait of its own.
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return moduleHeard ("ControlValue control=toolbarButton value=0"); }))
        << module.getCalls().joinIntoString ("\n");
    EXPECT_TRUE (moduleHeard ("ControlValue control=toolbarButton value=1"));

    window.click (midiLearnId);
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return window.shell.calls.contains ("tab 1 0"); }));

    // The answer is set before the click, since the click is what opens the menu. The instance
    // starts at a zoom of 1, and one step in adds 0.1.
    window.menus->ChooseId (ZTToolbar::zoomInItem);
    window.click (zoomId);
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return window.shell.calls.contains ("zoom 1.1"); }));

    // The catalog's address is a local file: Help opens the documentation site instead.
    window.click (helpId);
    // The address is recorded through the openAddress seam, so no browser is started.
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return window.opened.size() == 1; }));
    EXPECT_EQ (window.opened, juce::StringArray (ZTToolbar::GetFallbackHelpAddress()));

    // A picture of the window, toolbar and module widgets, for people to look at.
    const auto picture = gui.createComponentSnapshot (gui.getLocalBounds());
    EXPECT_TRUE (savePng (picture, juce::File (OLVANE_TOOLBAR_SCREENSHOT_PNG)));
}

} // namespace olvane::test
