/*
 * Checks the toolbar's tempo, transparency and cable colour items one at a time, placed in a plain
 * row component instead of a toolbar. The fixture builds a core whose cable layer comes from a
 * test factory, and the row lies in that core's window so popups have a parent to open in. Tests
 * call the mouse handlers directly with constructed events, then read the item's value, its popup
 * and the change messages counted since the last take(). Asynchronous results are waited for by
 * pumping the message loop. The popup tests end by destroying an item while its popup is open.
 */
#include "PopupTestSupport.h"
#include "ToolbarTestSupport.h"

#include "framework/component/CableLayer.h"
#include "framework/component/GuiManager.h"
#include "framework/component/ZTCore.h"
#include "framework/toolbar/CustomToolbarColorPicker.h"
#include "framework/toolbar/CustomTransparencyButton.h"
#include "framework/toolbar/ToolbarItemId.h"
#include "framework/toolbar/ToolbarTempoControl.h"
#include "framework/toolbar/ZTToolbarItemFactory.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

namespace olvane::test
{
namespace
{
/** The three value items in a plugin window's toolbar row, in a product with cables. */
struct ValueItems : ::testing::Test
{
    ValueItems()
    {
        ResourceManager::AddUser();
        gui.setSize (700, 500);
        gui.addAndMakeVisible (row);
        row.setBounds (0, 0, 700, 37);
    }

    ~ValueItems() override { ResourceManager::RemoveUser(); }

    // Static because it runs in the initialiser of core, while the fixture is still being built.
    // The seams keep only the address of the factory, which is why cableFactory is declared before
    // core.
    static ZTCore::Seams seams (CableLayerFactory& cables)
    {
        auto s = quietCoreSeams();
        s.cableLayers = &cables;
        return s;
    }

    /** Puts an item into the toolbar row at x with its own width. */
    template <typename Item>
    Item& place (Item& item, int x)
    {
        // The sizes are out parameters. 37 is the row's height, and false asks for the widths in a
        // horizontal bar.
        int preferred = 0, minimum = 0, maximum = 0;
        item.getToolbarItemSizes (37, false, preferred, minimum, maximum);
        row.addAndMakeVisible (item);
        item.setBounds (x, 0, preferred, 37);
        return item;
    }

    PreferencesUser prefs;
    ProductSetup product = [] { ProductSetup p; p.flags().HasCables = true; return p; }();
    CableFactory cableFactory;
    ZTCore core { seams (cableFactory) };
    // Refers into core, so it must be declared after it. The row comes last and is therefore
    // destroyed first, while the window it was added to still exists.
    GuiManager& gui { *core.GetGuiManager() };
    juce::Component row;
};

/** The tempo control dragged by `dy` pixels, on the item itself or on its label. */
std::vector<int> dragTempo (ToolbarTempoControl& tempo, juce::Component& on, std::initializer_list<int> steps, ChangeCounter& changes)
{
    // Gets one entry for the press, one for each step and one for the release, so two steps give
    // four numbers.
    std::vector<int> messages;
    const juce::Point<int> down { 10, 10 };
    // The handlers called are the item's even when the event belongs to the label, because the
    // item listens to its label's mouse.
    tempo.mouseDown (mouseAt (on, down, leftButton));
    messages.push_back (changes.take());

    auto at = down;

    for (int dy : steps)
    {
        // Each step is measured from the press and not from the step before: -10 then -30 ends 30
        // pixels up, not 40.
        at = down.translated (0, dy);
        tempo.mouseDrag (mouseAt (on, at, leftButton, down, true));
        messages.push_back (changes.take());
    }

    // The last argument marks the release as the end of a drag, which must not open the text field
    // as a click does.
    tempo.mouseUp (mouseAt (on, at, leftButton, down, at != down));
    messages.push_back (changes.take());
    return messages;
}
} // namespace

TEST_F (ValueItems, TheFactoryMakesThemAtTheirWidths)
{
    ZTToolbarItemFactory factory (&core);
    // Set before the button is made, so finding 0.4 in it shows that the value is read from the
    // cable layer when the item is created.
    core.GetCableMgr()->SetTransparency (0.4f);

    struct Case { int id; std::function<bool (juce::Component*)> is; int width; };

    for (auto& [id, is, width] : { Case { tempoId, [] (auto* c) { return dynamic_cast<ToolbarTempoControl*> (c) != nullptr; }, 139 },
                                   Case { transparencyId, [] (auto* c) { auto* t = dynamic_cast<CustomTransparencyButton*> (c);
                                                                         return t != nullptr && std::abs (t->GetTransparency() - 0.4f) < 1e-6f; }, 38 },
                                   Case { cableColorId, [] (auto* c) { return dynamic_cast<CustomToolbarColorPicker*> (c) != nullptr; }, 40 } })
    {
        std::unique_ptr<juce::ToolbarItemComponent> item (factory.createItem (id));
        EXPECT_TRUE (is (item.get())) << id;
        int preferred = 0, minimum = 0, maximum = 0;
        EXPECT_TRUE (item->getToolbarItemSizes (37, false, preferred, minimum, maximum)) << id;
        // Equal preferred, minimum and maximum mean that the toolbar can neither stretch nor
        // shrink the item.
        EXPECT_EQ (juce::Array<int> (preferred, minimum, maximum), juce::Array<int> (width, width, width)) << id;
        // With true for a vertical bar the items refuse, and a toolbar leaves out an item that
        // returns false.
        EXPECT_FALSE (item->getToolbarItemSizes (37, true, preferred, minimum, maximum)) << id;
    }
}

TEST_F (ValueItems, TheTempoKeepsOnlyValuesFromOneTo450)
{
    ToolbarTempoControl tempo (tempoId, "TempoControl");
    EXPECT_EQ (tempo.GetLabel().getText(), "120.00");
    EXPECT_EQ (tempo.GetLabel().getBounds(), juce::Rectangle<int> (71, 8, 59, 21));

    struct Case { float value; float kept; const char* shown; };

    // All cases run on one control, so a refused value shows what the case before it left: 0.5 and
    // 451 leave the initial 120, and NaN leaves 450. NaN compares false with both limits, so a
    // check that only looks for values below 1 or above 450 would let it in.
    for (auto [value, kept, shown] : { Case { 0.5f, 120.0f, "120.00" }, Case { 451.0f, 120.0f, "120.00" },
                                       Case { 1.0f, 1.0f, "1.00" }, Case { 450.0f, 450.0f, "450.00" },
                                       Case { std::numeric_limits<float>::quiet_NaN(), 450.0f, "450.00" } })
    {
        tempo.SetTempo (value);
        EXPECT_EQ (tempo.GetTempo(), kept) << value;
        EXPECT_EQ (tempo.GetLabel().getText(), shown) << value;
    }
}

TEST_F (ValueItems, DraggingTheTempoMovesItOneBeatPerPixel)
{
    ToolbarTempoControl tempo (tempoId, "TempoControl");
    place (tempo, 100);
    ChangeCounter changes (tempo);

    // Up raises it, with a message for each change and one more at the release.
    EXPECT_EQ (dragTempo (tempo, tempo, { -10, -30 }, changes), (std::vector<int> { 0, 1, 1, 1 }));
    // 120 at the press plus 30 pixels up. Had the steps been added together it would be 160.
    EXPECT_EQ (tempo.GetTempo(), 150.0f);
    EXPECT_EQ (tempo.GetLabel().getText(), "150.00");
    EXPECT_FALSE (tempo.GetLabel().isBeingEdited()) << "a drag does not open the field";

    // On the label, as its mouse listener; down stops at the minimum, and no change no message.
    EXPECT_EQ (dragTempo (tempo, tempo.GetLabel(), { 500, 501 }, changes), (std::vector<int> { 0, 1, 0, 1 }));
    // 150 - 500 is held at 1, and 501 gives 1 again, which is why the second step sends nothing
    // while the release still does.
    EXPECT_EQ (tempo.GetTempo(), 1.0f);

    // Starts from the 1 left by the last drag: 1 + 1000 is held at 450.
    EXPECT_EQ (dragTempo (tempo, tempo, { -1000 }, changes), (std::vector<int> { 0, 1, 1 }));
    EXPECT_EQ (tempo.GetTempo(), 450.0f);
}

TEST_F (ValueItems, AClickOpensTheTempoForTypingAndOnlyANumberInRangeIsTaken)
{
    ToolbarTempoControl tempo (tempoId, "TempoControl");
    place (tempo, 100);
    ChangeCounter changes (tempo);

    struct Case { const char* typed; const char* shown; int messages; };

    // Each case starts from the tempo the previous one left. Text without a number and 451 restore
    // the shown tempo without a message, while "60 bpm" counts as its leading 60.
    for (auto [typed, shown, messages] : std::initializer_list<Case> { Case { "abc", "120.00", 0 }, Case { "98.5", "98.50", 1 },
                                           Case { "451", "98.50", 0 }, Case { "60 bpm", "60.00", 1 },
                                           Case { "120", "120.00", 1 } })
    {
        const juce::String before = tempo.GetLabel().getText();
        click (tempo.GetLabel(), { 5, 5 });
        // The release is handed to the item as well, this time without a drag, so it counts as a
        // click.
        tempo.mouseUp (mouseAt (tempo.GetLabel(), { 5, 5 }, leftButton));
        // Fetched anew in each pass, since a label creates an editor for every edit and deletes it
        // afterwards. The pointer must not be used once the return key has been handled.
        auto* editor = tempo.GetLabel().getCurrentTextEditor();
        ASSERT_NE (editor, nullptr) << typed;
        // %g drops the trailing zeros of the label's text: 98.50 is edited as 98.5 and 120.00 as
        // 120.
        EXPECT_EQ (editor->getText(), juce::String::formatted ("%g", (double) tempo.GetTempo())) << "a plain number";
        EXPECT_EQ (editor->getHighlightedRegion().getLength(), editor->getTotalNumChars()) << "all selected";

        editor->setText (typed);
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! tempo.GetLabel().isBeingEdited(); }, 2000)) << typed;
        EXPECT_EQ (tempo.GetLabel().getText(), juce::String (shown)) << typed << " after " << before;
        EXPECT_EQ (changes.take(), messages) << typed;
    }

    EXPECT_EQ (tempo.GetTempo(), 120.0f);
}

TEST_F (ValueItems, OnlyTheLabelMakesTheTempoHover)
{
    ToolbarTempoControl tempo (tempoId, "TempoControl");
    place (tempo, 0);

    // An enter event of the item itself, outside the label, must not count as hovering.
    tempo.mouseEnter (mouseAt (tempo, { 5, 5 }, {}));
    EXPECT_FALSE (tempo.IsLabelHovered());
    tempo.mouseEnter (mouseAt (tempo.GetLabel(), { 5, 5 }, {}));
    EXPECT_TRUE (tempo.IsLabelHovered());
    EXPECT_EQ (tempo.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    tempo.mouseExit (mouseAt (tempo.GetLabel(), { 5, 5 }, {}));
    EXPECT_FALSE (tempo.IsLabelHovered());
}

TEST_F (ValueItems, TheTransparencyStartsFromTheCablesAndShowsPercentInItsTooltip)
{
    auto* cables = core.GetCableMgr();
    ASSERT_NE (cables, nullptr);
    cables->SetTransparency (0.3f);
    EXPECT_FLOAT_EQ (CustomTransparencyButton (&core, transparencyId, "Transparency").GetTransparency(), 0.3f);
    EXPECT_FLOAT_EQ (CustomTransparencyButton (nullptr, transparencyId, "Transparency").GetTransparency(), 0.8f)
        << "without cables, a new cable layer's value";

    CustomTransparencyButton button (&core, transparencyId, "Transparency");
    ChangeCounter changes (button);

    struct Case { float value; const char* tooltip; };

    // 0.7f is stored slightly below 0.7, so the percentage has to be rounded; cutting off the
    // fraction in double precision would show 69%.
    for (auto [value, tooltip] : { Case { 0.8f, "Transparency (80%)" }, Case { 0.0f, "Transparency (0%)" },
                                   Case { 0.7f, "Transparency (70%)" }, Case { 1.0f, "Transparency (100%)" } })
    {
        button.SetTransparency (value);
        EXPECT_EQ (button.getTooltip(), tooltip);
    }

    EXPECT_EQ (changes.take(), 0) << "values set by the toolbar are not sent back";
}

TEST_F (ValueItems, TheTransparencyButtonOpensItsSliderAndAClickWhileOpenOnlyClosesIt)
{
    auto button = std::make_unique<CustomTransparencyButton> (&core, transparencyId, "Transparency");
    place (*button, 200);
    // Belongs to the button, so this reference is valid only until button.reset() below.
    auto& popup = button->GetPopupSlider();
    auto changes = std::make_unique<ChangeCounter> (*button);

    click (*button, { 5, 5 });
    ASSERT_TRUE (popup.IsOpen());
    EXPECT_EQ (popup.getParentComponent(), &gui);
    // The bottom-left corner of a button placed at x 200 in a row 37 high.
    EXPECT_EQ (popup.getPosition(), juce::Point<int> (200, 37));

    // Notified synchronously, so the message can be counted on the next line without pumping.
    popup.GetSlider().setValue (0.2, juce::sendNotificationSync);
    EXPECT_EQ (changes->take(), 1) << "each move of the slider";
    EXPECT_FLOAT_EQ (button->GetTransparency(), 0.2f);

    // The press reaches the button first, then the open slider as a desktop listener.
    pressSeenBy (popup, *button, { 5, 5 });
    EXPECT_FALSE (popup.IsOpen());
    button->mouseUp (mouseAt (*button, { 5, 5 }, leftButton));
    EXPECT_FALSE (popup.IsOpen()) << "the click that closed it does not open it again";

    click (*button, { 5, 5 });
    EXPECT_TRUE (popup.IsOpen()) << "the next one does";
    EXPECT_EQ (changes->take(), 0);

    // The counter goes first because it watches the button. The popup is still open here, so the
    // button's destruction has to take its desktop mouse listener away too.
    changes.reset();
    button.reset();
    EXPECT_FALSE (desktopHasMouseListeners());
}

TEST_F (ValueItems, TheCableColourItemOpensItsPaletteAndAClickWhileOpenOnlyClosesIt)
{
    auto item = std::make_unique<CustomToolbarColorPicker> (cableColorId, "Cable Color");
    place (*item, 300);
    auto& circle = item->GetCircle();
    auto& picker = circle.GetPicker();
    auto changes = std::make_unique<ChangeCounter> (*item);

    EXPECT_EQ (item->getWidth(), 40);
    EXPECT_EQ (circle.getBounds(), juce::Rectangle<int> (11, 10, 16, 16));
    bool clicks = true, childClicks = true;
    circle.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks) << "clicks go to the item";
    EXPECT_EQ (circle.GetOutlineThickness(), 0);
    EXPECT_EQ (item->getTooltip(), "Cable Color");

    item->SetChoice (juce::Colours::green, false);
    // triggerClick() sends no mouse press and delivers its click later through the message loop,
    // so the press is given by hand and the opening is waited for.
    item->mouseDown (mouseAt (*item, { 5, 5 }, leftButton));
    item->triggerClick();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return picker.IsOpen(); }, 2000));
    EXPECT_EQ (picker.getParentComponent(), &gui);
    EXPECT_EQ (picker.getPosition(), juce::Point<int> (300, 37)) << "under the item's bottom-left corner";
    EXPECT_EQ (picker.GetColour(), juce::Colours::green);

    picker.mouseDown (mouseAt (picker, { 13, 51 }, leftButton));
    // Looks at the count without taking it, so that take() below can still show that the pick sent
    // exactly one message.
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return changes->count > 0; }, 2000));
    EXPECT_EQ (item->GetColour(), picker.getImage().getPixelAt (13, 51));
    EXPECT_EQ (changes->take(), 1);

    // Open again; a press on the item closes the palette and its click opens nothing.
    item->triggerClick();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return picker.IsOpen(); }, 2000));
    pressSeenBy (picker, *item, { 5, 5 });
    EXPECT_FALSE (picker.IsOpen());
    item->triggerClick();
    // Something that must not happen cannot be waited for, so the posted click gets 50 ms to
    // arrive before the palette is checked.
    EventRecorder::pump (50);
    EXPECT_FALSE (picker.IsOpen());
    EXPECT_EQ (changes->take(), 1) << "the palette's close reports the unchanged choice";
    EXPECT_EQ (item->GetColour(), picker.getImage().getPixelAt (13, 51));

    // Only one click is swallowed after a closing press; this one has no such press before it and
    // opens the palette.
    item->triggerClick();
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return picker.IsOpen(); }, 2000)) << "the next click opens it";
    changes.reset();
    item.reset();
    EXPECT_FALSE (desktopHasMouseListeners());
}

} // namespace olvane::test
