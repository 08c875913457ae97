/*
 * Checks the same items inside the standalone application's toolbar, in both directions. A change
 * made in an item travels by message to the toolbar, which sets the core's tempo or the cable
 * layer's values. In return, a new core tempo reaches its item by itself, while changed cable
 * values appear after RefreshItems(). Since messages need the loop to run, most results are waited
 * for by pumping.
 */
#include "PopupTestSupport.h"
#include "ToolbarFixture.h"

#include "framework/component/CableLayer.h"
#include "framework/toolbar/CustomToolbarColorPicker.h"
#include "framework/toolbar/CustomTransparencyButton.h"
#include "framework/toolbar/ToolbarItemId.h"
#include "framework/toolbar/ToolbarTempoControl.h"

namespace olvane::test
{
namespace
{
/** The standalone application of a product with cables, its toolbar showing the value items. */
struct ValueToolbar : ToolbarFixture
{
    ValueToolbar()
    {
        // The base fixture has already made a core. It is dropped before the product changes, and
        // the new one is built with the cable flag, standalone mode and cable factory in place.
        core.reset();
        product.flags().HasCables = true;
        product.setStandalone (true);
        auto seams = makeSeams();
        seams.cableLayers = &cablesFactory;
        core = std::make_unique<ZTCore> (seams);
        gui().setSize (1400, GuiManager::toolbarHeight + 450);
        gui().SetMenuRunner (std::make_unique<ScriptedMenuRunner>());
    }

    template <typename Item>
    Item& item (int id)
    {
        auto* found = dynamic_cast<Item*> (bar().FindItem (id));
        EXPECT_NE (found, nullptr) << id;
        return *found;
    }

    CableLayer& cables() { return *core->GetCableMgr(); }

    CableFactory cablesFactory;
};
} // namespace

TEST_F (ValueToolbar, TheTempoItemSetsTheStandaloneTempoAndShowsItsChanges)
{
    auto& tempo = item<ToolbarTempoControl> (tempoId);
    EXPECT_EQ (tempo.GetLabel().getText(), "120.00");
    // Cleared first, so that the dirty state found below can only come from the typed tempo.
    gui().MarkPresetClean();
    ASSERT_FALSE (gui().IsDirty());

    // Typed into the field, the item's message reaches the toolbar.
    tempo.GetLabel().setText ("98.5", juce::sendNotificationSync);
    // 98.5 is exact in binary, so comparing with == is reliable here.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return core->GetStandaloneTempo() == 98.5; }, 2000));
    EXPECT_TRUE (gui().IsDirty());

    gui().MarkPresetClean();
    // Handles the item as if clicked while its tempo already equals the core's.
    bar().ItemClicked (&tempo);
    EXPECT_FALSE (gui().IsDirty()) << "the same tempo again changes nothing";

    // From the audio thread, as a play-head tempo arrives.
    std::thread audio ([this] { core->SetStandaloneTempo (140.0); });
    // The thread has ended before the loop is pumped, so the label's update is awaited on the
    // test's own thread.
    audio.join();
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return tempo.GetLabel().getText() == "140.00"; }, 2000));
}

TEST_F (ValueToolbar, TheTransparencyAndColourItemsSetTheCablesAndShowTheirValues)
{
    auto& transparency = item<CustomTransparencyButton> (transparencyId);
    auto& colour = item<CustomToolbarColorPicker> (cableColorId);
    EXPECT_FLOAT_EQ (transparency.GetTransparency(), CableLayer::defaultTransparency);

    transparency.GetPopupSlider().GetSlider().setValue (0.3, juce::sendNotificationSync);
    // Compared with a tolerance because the slider works in double and the cable layer's value is
    // compared as float, where 0.3 is not exact.
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return std::abs (cables().GetTransparency() - 0.3f) < 1e-6f; }, 2000));

    // A pick in the palette travels from the picker through the circle and the item.
    auto& picker = colour.GetCircle().GetPicker();
    colour.triggerClick();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return picker.IsOpen(); }, 2000));
    EXPECT_EQ (picker.getParentComponent(), &gui());
    picker.mouseDown (mouseAt (picker, { 13, 51 }, leftButton));
    const auto picked = picker.getImage().getPixelAt (13, 51);
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return cables().GetNewCableColour() == picked; }, 2000));
    // Picking a definite colour also has to leave random colours off.
    EXPECT_FALSE (cables().IsRandomCableColour());

    // Set behind the items' backs, so they can show these values only through the refresh. The
    // colour is kept along with the random choice, so the item reports both.
    cables().SetTransparency (0.6f);
    cables().SetGlobalCableColour (true, juce::Colours::blue);
    bar().RefreshItems();
    EXPECT_EQ (transparency.getTooltip(), "Transparency (60%)");
    EXPECT_EQ (colour.GetColour(), juce::Colours::blue);
    EXPECT_TRUE (colour.IsRandom());
}

} // namespace olvane::test
