// The plug-in window in a real window: the side panel from the toolbar, MPE mode, and a zoom
// into one of the test module's controls with a drag that scrolls the view.
#include "EditorOnScreenFixture.h"

#include "../../dialogs/WindowManagerCheck.h"
#include "framework/component/GuiManager.h"
#include "framework/component/PluginToolbar.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTContainer.h"
#include "framework/host/ModuleHost.h"
#include "framework/plugin/PluginWindowShell.h"
#include "framework/plugin/TabbedPanel.h"
#include "framework/toolbar/ToolbarItemId.h"
#include "framework/toolbar/ZTToolbar.h"
#include "support/ComponentImage.h"
#include "support/EventRecorder.h"
#include "support/RealPointer.h"

namespace olvane::test
{
namespace
{
struct WindowRootOnScreen : EditorOnScreenFixture
{
    bool open (ZtpluginAudioProcessor& processor) { return openEditor (processor); }

    GuiManager& gui()  { return *processors.back()->GetCore()->GetGuiManager(); }
    PluginWindowShell& shell()  { return *processors.back()->GetWindowShell(); }

    /** A mouse event through the window's peer, as the display delivers it. */
    void mouse (juce::Point<int> inGui, bool down)
    {
        mouseThroughPeer (editor->getLocalPoint (&gui(), inGui).toFloat(), down);
    }

    void click (int itemId)
    {
        auto* item = dynamic_cast<ZTToolbar*> (gui().GetToolbar())->FindItem (itemId);
        ASSERT_NE (item, nullptr) << itemId;
        const auto at = gui().getLocalPoint (item, item->getLocalBounds().getCentre());
        mouse (at, false);
        mouse (at, true);
        mouse (at, false);
    }

    /** What the display's real pointer did inside the plug-in window, as JUCE delivered it. */
    struct PointerSeen : juce::MouseListener
    {
        explicit PointerSeen (juce::Component& window) : on (window) { on.addMouseListener (this, true); }
        ~PointerSeen() override { on.removeMouseListener (this); }

        void mouseMove (const juce::MouseEvent& e) override { at = e.getScreenPosition(); }
        void mouseDown (const juce::MouseEvent& e) override { at = e.getScreenPosition(); ++downs; }
        void mouseDrag (const juce::MouseEvent& e) override { at = e.getScreenPosition(); }
        void mouseUp (const juce::MouseEvent& e) override { at = e.getScreenPosition(); ++ups; }

        juce::Component& on;
        juce::Point<int> at;
        int downs = 0, ups = 0;
    };

    void snapshot (const juce::String& name)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (name);
        EXPECT_TRUE (savePng (editor->createComponentSnapshot (editor->getLocalBounds()), file)) << file.getFullPathName();
    }

};
} // namespace

TEST_F (WindowRootOnScreen, TheSidePanelOpensFromTheToolbarAndShowsTheMPETabAtOnce)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    auto& processor = makePrepared();
    auto* options = ZTPrefs::GetInterfaceOptions();
    options->mpeMode = false;
    ASSERT_TRUE (open (processor));
    editor->setSize (1090, 487);

    click (midiLearnId);
    ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return shell().GetTabbedPanel() != nullptr; }));
    auto* panel = shell().GetTabbedPanel();
    EXPECT_TRUE (panel->isShowing());
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, GuiManager::toolbarHeight, 390, 487 - GuiManager::toolbarHeight));
    snapshot ("window-root-side-panel.png");

    // On screen the "MPE" tab is selected as soon as the mode is switched on.
    options->mpeMode = true;
    gui().SetMPEMode (true);
    ASSERT_NE (panel->GetTabs(), nullptr);
    EXPECT_EQ (panel->GetTabs()->getTabNames(), (juce::StringArray { "MIDI", "MPE" }));
    EXPECT_EQ (panel->GetCurrentTab(), 1);
    EXPECT_TRUE (EventRecorder::pumpUntil ([options] { return options->lastTabShowing == 1; }));
    snapshot ("window-root-mpe-tab.png");

    // The MIDI item switches to the mapping tab, and a second click closes the panel.
    click (midiLearnId);
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return gui().GetCurrentTab() == 0; }));
    click (midiLearnId);
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return shell().GetTabbedPanel() == nullptr; }));
    options->mpeMode = false;
}

TEST_F (WindowRootOnScreen, AZoomedControlsViewScrollsWhileADragNearsItsEdge)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    module.setScript ("controlWidgets", "on");
    auto& processor = makePrepared();
    ASSERT_TRUE (open (processor));
    editor->setSize (700, 487);

    ZTComponent* control = nullptr;
    for (auto& ref : gui().GetZTContainer()->GetRegisteredComponents())
        if (control == nullptr && ref.get() != nullptr)
            control = ref.get();

    ASSERT_NE (control, nullptr) << "the test module made no widget";
    hostOf (processor)->ZoomToComponent (control->GetId(), 3.0);
    auto* viewport = shell().GetViewport();
    ASSERT_NE (viewport, nullptr);
    EXPECT_EQ (viewport->getViewedComponent(), gui().GetZTContainer());
    snapshot ("window-root-zoomed-viewport.png");

    // Pressed near the view's right edge and held there: the view follows the drag.
    viewport->setViewPosition (0, 0);
    gui().StartAutoScroll (true);
    const auto nearEdge = viewport->getBounds().getCentre().withX (viewport->getRight() - 8);

    // A real drag on the display, as a user makes it: the view reads the pointer where the display
    // has it, so pretend events through the peer would disagree with it.
    PointerSeen seen (gui());
    ASSERT_TRUE (RealPointer::WaitUntilMapped (*editor->getPeer()));
    const auto onScreen = gui().localPointToGlobal (nearEdge);
    ASSERT_TRUE (RealPointer::MoveTo (onScreen, [&] { return seen.at == onScreen; }));
    ASSERT_TRUE (RealPointer::Press ([&] { return seen.downs == 1; }));
    const auto heldThere = onScreen.translated (1, 0);
    ASSERT_TRUE (RealPointer::MoveTo (heldThere, [&] { return seen.at == heldThere; }));
    EXPECT_TRUE (EventRecorder::pumpUntil ([viewport] { return viewport->getViewPositionX() > 0; }));
    EXPECT_TRUE (RealPointer::Release ([&] { return seen.ups == 1; }));
    gui().StartAutoScroll (false);
    EXPECT_FALSE (gui().IsWindowTimerRunning (GuiManager::autoScrollTimer));

    hostOf (processor)->ZoomToComponent (0, 1.0);
    EXPECT_EQ (shell().GetViewport(), nullptr);
}

} // namespace olvane::test
