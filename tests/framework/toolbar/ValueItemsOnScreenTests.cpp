// The toolbar's value items and their popups in a real window, driven by mouse events as the
// display delivers them: needs a display with a window manager (the "gui" tests).
#include "PopupTestSupport.h"
#include "ToolbarTestSupport.h"

#include "../../dialogs/WindowManagerCheck.h"
#include "framework/component/CableLayer.h"
#include "framework/component/GuiManager.h"
#include "framework/component/ZTCore.h"
#include "framework/toolbar/CustomToolbarColorPicker.h"
#include "framework/toolbar/CustomTransparencyButton.h"
#include "framework/toolbar/ToolbarItemId.h"
#include "framework/toolbar/ToolbarTempoControl.h"
#include "framework/toolbar/ZTToolbar.h"
#include "support/ComponentImage.h"
#include "ui/DrawableCache.h"

#include <gtest/gtest.h>

namespace olvane::test
{
namespace
{
/** Counts the presses that reach it. */
struct Target : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    int presses = 0;
};

/** The standalone application of a product with cables, its plugin window on the desktop. */
struct ValueItemsOnScreen : ::testing::Test
{
    ValueItemsOnScreen()
    {
        DrawableCache::AddUser();
        product.flags().HasCables = true;
        product.setStandalone (true);

        auto seams = quietCoreSeams();
        seams.cableLayers = &cablesFactory;
        seams.createToolbar = [] (ZTCore& c) { return std::make_unique<ZTToolbar> (c); };
        core = std::make_unique<ZTCore> (seams);
    }

    ~ValueItemsOnScreen() override
    {
        if (core != nullptr && gui().isOnDesktop())
            gui().removeFromDesktop();

        core.reset();
        DrawableCache::RemoveUser();
    }

    bool open()
    {
        gui().setSize (1000, GuiManager::toolbarHeight + 450);

        // No module shows the toolbar here: it is shown and placed by hand.
        bar().setVisible (true);
        bar().setBounds (0, 0, 1000, GuiManager::toolbarHeight);
        gui().addAndMakeVisible (target);
        target.setBounds (600, 300, 80, 80);
        gui().addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        gui().setVisible (true);
        return EventRecorder::pumpUntil ([&] { return gui().isShowing() && gui().getPeer() != nullptr; });
    }

    GuiManager& gui()    { return *core->GetGuiManager(); }
    ZTToolbar& bar()     { return *dynamic_cast<ZTToolbar*> (gui().GetToolbar()); }
    CableLayer& cables() { return *core->GetCableMgr(); }

    template <typename Item>
    Item& item (int id) { return *dynamic_cast<Item*> (bar().FindItem (id)); }

    /** A point of a component in the window's coordinates. */
    juce::Point<float> in (juce::Component& c, juce::Point<int> p) { return gui().getLocalPoint (&c, p).toFloat(); }
    juce::Point<float> centreOf (juce::Component& c)                { return in (c, c.getLocalBounds().getCentre()); }

    /** Moves the mouse, with the left button held or not, as the display reports it. */
    void mouse (juce::Point<float> at, bool leftDown)
    {
        time += 40;
        gui().getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                           leftDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                                           juce::MouseInputSource::defaultPressure, 0.0f, time);
    }

    void click (juce::Point<float> at)
    {
        mouse (at, false);
        mouse (at, true);
        mouse (at, false);
        EventRecorder::pump (30);
    }

    PreferencesUser prefs;
    ProductSetup product;
    CableFactory cablesFactory;
    std::unique_ptr<ZTCore> core;
    Target target;
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace

TEST_F (ValueItemsOnScreen, PopupsOpenCloseAndSetTheCablesThroughRealClicks)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    ASSERT_TRUE (open());
    auto& transparency = item<CustomTransparencyButton> (transparencyId);
    auto& popup = transparency.GetPopupSlider();

    click (centreOf (transparency));
    ASSERT_TRUE (popup.IsOpen());
    EXPECT_EQ (popup.getParentComponent(), &gui());

    // A click on the slider's right end sets the cables' transparency and keeps it open.
    click (in (popup.GetSlider(), { popup.GetSlider().getWidth() - 3, 16 }));
    EXPECT_TRUE (popup.IsOpen());
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return cables().GetTransparency() == 1.0f; }, 2000));
    EXPECT_EQ (transparency.getTooltip(), "Transparency (100%)");

    // A click elsewhere closes it and still reaches what it was aimed at.
    click (centreOf (target));
    EXPECT_FALSE (popup.IsOpen());
    EXPECT_EQ (target.presses, 1);

    // A click on the button while open only closes it; the next opens it.
    click (centreOf (transparency));
    ASSERT_TRUE (popup.IsOpen());
    click (centreOf (transparency));
    EXPECT_FALSE (popup.IsOpen());
    click (centreOf (transparency));
    EXPECT_TRUE (popup.IsOpen());
    click (centreOf (target));

    // The colour item: its palette under it, a pick travels to the cables.
    auto& colour = item<CustomToolbarColorPicker> (cableColorId);
    auto& picker = colour.GetCircle().GetPicker();
    click (centreOf (colour));
    ASSERT_TRUE (picker.IsOpen());
    EXPECT_EQ (picker.getY(), gui().getLocalPoint (&colour, juce::Point<int> (0, colour.getHeight())).y);
    EXPECT_TRUE (gui().getLocalBounds().contains (picker.getBounds())) << "moved in from the window's edge";

    const auto picture = gui().createComponentSnapshot (gui().getLocalBounds());
    EXPECT_TRUE (savePng (picture, juce::File (OLVANE_VALUE_ITEMS_SCREENSHOT_PNG)));

    click (in (picker, { 13, 51 }));
    EXPECT_FALSE (picker.IsOpen());
    const auto picked = picker.getImage().getPixelAt (13, 51);
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return cables().GetNewCableColour() == picked; }, 2000));

    click (centreOf (colour));
    ASSERT_TRUE (picker.IsOpen());
    click (centreOf (colour));
    EXPECT_FALSE (picker.IsOpen()) << "a click while open only closes it";
    EXPECT_EQ (target.presses, 2);
}

TEST_F (ValueItemsOnScreen, DraggingTheTempoUpRaisesTheStandaloneTempo)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    ASSERT_TRUE (open());
    auto& tempo = item<ToolbarTempoControl> (tempoId);
    const auto start = centreOf (tempo.GetLabel());

    mouse (start, false);
    mouse (start, true);

    for (float dy : { 5.0f, 15.0f, 30.0f })
        mouse (start.translated (0.0f, -dy), true);

    mouse (start.translated (0.0f, -30.0f), false);
    EXPECT_EQ (tempo.GetTempo(), 150.0f);
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return core->GetStandaloneTempo() == 150.0; }, 2000));
    EXPECT_FALSE (tempo.GetLabel().isBeingEdited());

    // A click without a drag opens the field with the whole tempo selected.
    click (start);
    ASSERT_TRUE (tempo.GetLabel().isBeingEdited());
    EXPECT_EQ (tempo.GetLabel().getCurrentTextEditor()->getHighlightedText(), "150");
}

TEST_F (ValueItemsOnScreen, ItemsDestroyedWithTheirPopupsOpenLeaveNoListenerBehind)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    ASSERT_TRUE (open());
    click (centreOf (item<CustomTransparencyButton> (transparencyId)));
    click (centreOf (item<CustomToolbarColorPicker> (cableColorId)));
    ASSERT_TRUE (item<CustomToolbarColorPicker> (cableColorId).GetCircle().GetPicker().IsOpen());
    ASSERT_TRUE (desktopHasMouseListeners());

    bar().ClearItems();
    EXPECT_FALSE (desktopHasMouseListeners());

    // The next click goes where it was aimed, and to nothing that is gone.
    click (centreOf (target));
    EXPECT_EQ (target.presses, 1);
}

} // namespace olvane::test
