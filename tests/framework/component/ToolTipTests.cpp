/*
 * Steps the value bubbles through their life without real time or a real mouse. The fixture
 * supplies the mouse position and the value text; a test asks the manager for a bubble by hover,
 * by direct request or for typing, and looks at the tip that FindTip gives. Calling timerCallback
 * with a timer id then stands for time passing: poll reads text and mouse, fade and hide take the
 * bubble away, and the manager's clean-up drops it. Typed text goes from the tip's label to the
 * widget, the module and the undo manager.
 */
#include "ValueWidget.h"

#include "framework/component/ModifiedTooltipWindow.h"
#include "framework/component/ZTToolTip.h"
#include "framework/component/ZTToolTipManager.h"
#include "support/ComponentImage.h"

using namespace olvane::test;

namespace
{
/** An instance with a preferences user (bubbles on mouse-down allowed, as by default), two value
    widgets and a mouse the test moves. The timers do not run: the test fires them. */
struct BubbleTest : InstanceFixture
{
    BubbleTest()
    {
        tips.SetMousePositionSource ([this] { return mouse; });
        // Finds the widget by its descriptor and gives its value with two decimals, so 0.5 reads
        // "0.50". The null check lets a test delete knob while its bubble lives on; a descriptor
        // of neither widget gives empty text.
        instance.module.controlText = [this] (ZTControlDescriptor* d) {
            for (auto* w : { knob.get(), other.get() })
                if (w != nullptr && w->GetDescriptor() == d)
                    return juce::String (w->value, 2);

            return juce::String();
        };
    }

    ZTToolTip& showTip (ValueWidget& w, bool held, bool hover)
    {
        tips.ShowValueTip (&w, held, hover);
        auto* tip = tips.FindTip (&w);
        EXPECT_NE (tip, nullptr);
        return *tip;
    }

    juce::MouseEvent eventOn (juce::Component& c)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), {}, {}, juce::MouseInputSource::defaultPressure,
                 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, {}, now, 1, false };
    }

    // instance comes first because members below are initialised from it in this order. They are
    // destroyed in reverse, so the widgets go before the instance that made them.
    WidgetInstance instance;
    ZTToolTipManager& tips = instance.tips();
    std::unique_ptr<ValueWidget> knob = instance.MakeWidget ("Cutoff");
    std::unique_ptr<ValueWidget> other = instance.MakeWidget ("Resonance");
    juce::Point<int> mouse { 100, 100 };
};
} // namespace

TEST_F (BubbleTest, TheHoverWaitRestartsOnlyForAMoveOfTwoWholePixels)
{
    EXPECT_EQ (tips.GetHoverDelay(), 700);

    struct Case { juce::Point<int> move; bool waitKept; };
    const Case cases[] = {
        { { 1, 0 }, true },
        { { 1, 1 }, true },    // 1.41 counts as 1
        { { 2, 0 }, false },
        { { 1, 2 }, false },   // 2.24
    };

    for (const auto& c : cases)
    {
        // Removes the bubble that a kept wait showed in the case before; it would otherwise be
        // found again below and hide a restarted wait.
        tips.DeleteAllTips();
        mouse = { 100, 100 };
        tips.ComponentHovered (knob.get());
        EXPECT_EQ (tips.getTimerInterval (ZTToolTipManager::hoverTimerId), 700);

        mouse += c.move;
        // Hovering the same widget again keeps it as the hovered one whether or not the wait
        // restarts, so GetHovered cannot tell the two apart and the timer has to be fired.
        tips.ComponentHovered (knob.get());
        EXPECT_EQ (tips.GetHovered(), knob.get());

        // Back where the wait began: a kept wait shows the bubble, a restarted one (begun at the
        // moved position) sees the mouse 2 pixels away and shows none.
        mouse = { 100, 100 };
        tips.timerCallback (ZTToolTipManager::hoverTimerId);
        EXPECT_EQ (tips.FindTip (knob.get()) != nullptr, c.waitKept) << c.move.toString();
        EXPECT_EQ (tips.GetHovered(), nullptr);
        EXPECT_FALSE (tips.isTimerRunning (ZTToolTipManager::hoverTimerId));
    }

    // A widget with neither a bubble nor a mapping never waits.
    knob->bubble = false;
    knob->mappable = false;
    tips.ComponentHovered (knob.get());
    EXPECT_EQ (tips.GetHovered(), nullptr);
}

TEST_F (BubbleTest, AHoverBubbleShowsNameAndValueAndFadesAfterTheMouseMovesTwoPixels)
{
    auto& tip = showTip (*knob, false, true);
    EXPECT_EQ (tip.getParentComponent(), &instance.gui());
    EXPECT_TRUE (tip.isVisible());

    tip.timerCallback (ZTToolTip::pollTimerId);   // takes the mouse position and reads the text
    EXPECT_EQ (tip.GetAttributedText().getText(), "Cutoff \n0.50");
    const auto& attribute = tip.GetAttributedText().getAttribute (0);
    EXPECT_TRUE (attribute.font.isBold());
    EXPECT_FLOAT_EQ (attribute.font.getHeight(), 12.0f);
    EXPECT_EQ (attribute.colour, juce::Colours::white);
    EXPECT_EQ (tip.GetAttributedText().getJustification(), juce::Justification::centred);

    // The bubble points at the widget from beside it, leaving the widget's middle free.
    EXPECT_FALSE (tip.getBounds().isEmpty());
    EXPECT_FALSE (tip.getBounds().contains (knob->getBounds().getCentre())) << tip.getBounds().toString();
    EXPECT_LT (tip.getBounds().getCentre().getDistanceFrom (knob->getBounds().getCentre()), 100);

    // Distance is measured from the position the first poll took, not from the last poll. At (101,
    // 101) the mouse is 1.41 pixels away, which is under 2.
    mouse += { 1, 1 };
    tip.timerCallback (ZTToolTip::pollTimerId);
    EXPECT_TRUE (tip.isVisible());
    EXPECT_FALSE (tip.isTimerRunning (ZTToolTip::hideTimerId));

    // One more pixel makes (102, 101), 2.24 pixels from the start, and the bubble fades, though
    // this step alone is only 1.
    mouse += { 1, 0 };
    tip.timerCallback (ZTToolTip::pollTimerId);
    EXPECT_FALSE (tip.isVisible()) << "faded out";
    EXPECT_EQ (tip.getTimerInterval (ZTToolTip::hideTimerId), 250);
    EXPECT_EQ (tip.getParentComponent(), &instance.gui()) << "still a child until removal";

    tip.timerCallback (ZTToolTip::hideTimerId);
    EXPECT_FALSE (tip.IsActive());
    EXPECT_EQ (tip.getParentComponent(), nullptr);

    tips.timerCallback (ZTToolTipManager::cleanupTimerId);
    EXPECT_EQ (tips.GetNumTips(), 0);
}

TEST_F (BubbleTest, ADragBubbleStaysWhileTheButtonIsHeldAndFadesAfterRelease)
{
    auto& tip = showTip (*knob, true, false);

    // The five polls see 0.0, 0.1, 0.2, 0.2 and 0.2. The last two find an unchanged value, and the
    // held button has to keep the fade timer off.
    for (int tick = 0; tick < 5; ++tick)
    {
        knob->value = tick < 2 ? 0.1 * tick : 0.2;   // the value stops changing halfway
        tip.timerCallback (ZTToolTip::pollTimerId);
    }

    EXPECT_EQ (tip.GetShownText(), "0.20");
    EXPECT_TRUE (tip.isVisible());
    EXPECT_FALSE (tip.isTimerRunning (ZTToolTip::fadeTimerId));

    tip.mouseUp (eventOn (*knob));
    tip.timerCallback (ZTToolTip::pollTimerId);
    EXPECT_EQ (tip.getTimerInterval (ZTToolTip::fadeTimerId), 250);

    tip.timerCallback (ZTToolTip::fadeTimerId);
    EXPECT_FALSE (tip.isVisible());
    EXPECT_TRUE (tip.isTimerRunning (ZTToolTip::hideTimerId));
    tip.timerCallback (ZTToolTip::hideTimerId);
    EXPECT_FALSE (tip.IsActive());

    // Leaving the widget fades a hover bubble at once.
    auto& again = showTip (*knob, false, true);
    // No clean-up ran in between, so the inactive tip is still the manager's one for knob and is
    // used again instead of a second one being made.
    EXPECT_EQ (&again, &tip);
    again.mouseExit (eventOn (*knob));
    EXPECT_FALSE (again.isVisible());
    EXPECT_TRUE (again.isTimerRunning (ZTToolTip::hideTimerId));
}

// The plain tooltip text itself needs an active window: the on-screen tests show it.
TEST_F (BubbleTest, WithBothOptionsOffValueWidgetsGetNoTipAndAnOrdinaryTooltipGoesTheUsualWay)
{
    ModifiedTooltipWindow window;
    // A plain tooltip window as the yardstick: it answers for the same widget under the same
    // conditions, so the comparison holds also where JUCE gives empty text because the application
    // is not in front.
    juce::TooltipWindow usual (nullptr, 700);
    auto& options = *ZTPrefs::GetInterfaceOptions();
    knob->setTooltip ("Cutoff knob");

    struct Case { bool onMouseDown, whenAdjusting, ordinary; bool hovered; };
    const Case cases[] = {
        { false, false, false, false },
        { false, false, true, false },
        { false, true, false, true },
        { true, false, false, true },
    };

    for (const auto& c : cases)
    {
        options.showTooltipsOnMouseDown = c.onMouseDown;
        options.showTooltipsWhenAdjustingAControl = c.whenAdjusting;
        knob->ordinaryTooltip = c.ordinary;
        // Hovering nothing forgets the widget hovered in the case before. The last two cases both
        // expect knob, so without this the last could pass on the leftover.
        tips.ComponentHovered (nullptr);

        // getTipFor is more than a query: for a value widget it returns empty text and passes the
        // widget on as hovered, so it has to run before GetHovered is read. Either option alone is
        // enough for that.
        const auto tip = window.getTipFor (*knob);
        EXPECT_EQ (tip, c.ordinary ? usual.getTipFor (*knob) : juce::String()) << c.onMouseDown << c.whenAdjusting;
        EXPECT_EQ (tips.GetHovered() == knob.get(), c.hovered) << c.onMouseDown << c.whenAdjusting << c.ordinary;
    }

    // Neither option: no bubble through the GUI manager either.
    options.showTooltipsOnMouseDown = options.showTooltipsWhenAdjustingAControl = false;
    instance.gui().ShowControlTooltip (knob.get(), true, false);
    instance.gui().ShowControlTooltip (knob.get(), false, true);
    EXPECT_EQ (tips.FindTip (knob.get()), nullptr);
}

TEST_F (BubbleTest, TypedValuesApplyAsOneUndoableEdit)
{
    struct Case { const char* typed; bool applied; double value; };
    // A comma counts as the decimal sign, so "1,5" gives 1.5, and text without a number reads as
    // 0.0 and is still applied. "1e999" is too large for a double, so the value stays at 0.5.
    const Case cases[] = {
        { "1,5", true, 1.5 },
        { "0.75", true, 0.75 },
        { "abc", true, 0.0 },       // the module also gets the text and may read it its own way
        { "1e999", false, 0.5 },    // not finite: ignored
    };

    auto& undo = instance.gui().GetUndoManager();

    for (const auto& c : cases)
    {
        // Starting from 0.5 with an empty history and an empty typed list makes the undo step, the
        // count of one and the value after undo belong to this case alone.
        knob->value = 0.5;
        undo.clearUndoHistory();
        instance.module.typed.clear();

        tips.EditValue (knob.get());
        auto* tip = tips.FindTip (knob.get());
        ASSERT_NE (tip, nullptr);
        EXPECT_TRUE (tips.IsEditing());
        auto* editor = tip->GetLabel()->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr) << "the entry field opens at once";
        EXPECT_EQ (editor->getText(), "0.50");

        editor->setText (c.typed);
        tip->GetLabel()->textEditorReturnKeyPressed (*editor);

        EXPECT_FALSE (tips.IsEditing()) << c.typed;
        EXPECT_DOUBLE_EQ (knob->value, c.value) << c.typed;
        EXPECT_EQ (instance.module.typed.size(), c.applied ? 1u : 0u) << c.typed;
        EXPECT_EQ (tip->IsActive() && tip->IsHover(), c.applied) << "shown again as a hover bubble: " << c.typed;

        if (c.applied)
        {
            EXPECT_EQ (instance.module.typed[0].text, c.typed);
            EXPECT_EQ (undo.getUndoDescription(), "Edit Cutoff");
            EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 1);
            undo.undo();
            EXPECT_DOUBLE_EQ (knob->value, 0.5) << c.typed;
        }
        else
        {
            EXPECT_FALSE (undo.canUndo());
        }
    }
}

TEST_F (BubbleTest, UnchangedTextAppliesNothingAndWithoutUndoTheStateTurnsDirty)
{
    tips.EditValue (knob.get());
    auto* tip = tips.FindTip (knob.get());
    auto* label = tip->GetLabel();
    // The editor opens holding the current text, "0.50", so Return without typing commits the same
    // text. That is taken as no change, and the module hears nothing.
    label->textEditorReturnKeyPressed (*label->getCurrentTextEditor());

    EXPECT_TRUE (instance.module.typed.empty());
    EXPECT_TRUE (tip->IsActive() && tip->IsHover()) << "the bubble comes back";

    // With the option off the typed value is still applied but leaves no undo step; the dirty flag
    // is what records that the state changed.
    ZTPrefs::GetInterfaceOptions()->addUndoForControls = false;
    tips.EditValue (knob.get());
    label = tip->GetLabel();
    label->getCurrentTextEditor()->setText ("0.9");
    label->textEditorReturnKeyPressed (*label->getCurrentTextEditor());

    EXPECT_DOUBLE_EQ (knob->value, 0.9);
    EXPECT_FALSE (instance.gui().GetUndoManager().canUndo());
    EXPECT_TRUE (instance.gui().IsDirty());

    // A widget that keeps no undo steps only dirties the state, whatever the option says.
    ZTPrefs::GetInterfaceOptions()->addUndoForControls = true;
    knob->undoable = false;
    tips.EditValue (knob.get());
    label = tip->GetLabel();
    label->getCurrentTextEditor()->setText ("0.2");
    label->textEditorReturnKeyPressed (*label->getCurrentTextEditor());

    EXPECT_DOUBLE_EQ (knob->value, 0.2);
    EXPECT_FALSE (instance.gui().GetUndoManager().canUndo());
}

TEST_F (BubbleTest, ReturnWithAButtonHeldInsideTheEditorOnlyMovesTheCaret)
{
    tips.EditValue (knob.get());
    auto* label = tips.FindTip (knob.get())->GetLabel();
    auto* editor = label->getCurrentTextEditor();
    editor->setText ("0.75");
    editor->selectAll();

    // The hook gives a held pointer's position relative to the editor, here a fixed one. (1, 3) is
    // at the left edge, ahead of the first character, so the caret lands at 0, the selection goes
    // and nothing is committed.
    label->heldPointer = [] (juce::TextEditor&) { return std::optional<juce::Point<float>> ({ 1.0f, 3.0f }); };
    label->textEditorReturnKeyPressed (*editor);

    EXPECT_TRUE (label->isBeingEdited());
    EXPECT_TRUE (editor->getHighlightedRegion().isEmpty());
    EXPECT_EQ (editor->getCaretPosition(), 0);
    EXPECT_TRUE (instance.module.typed.empty());

    // Held outside the editor: Return commits.
    label->heldPointer = [] (juce::TextEditor&) { return std::optional<juce::Point<float>> ({ -20.0f, -20.0f }); };
    label->textEditorReturnKeyPressed (*editor);
    EXPECT_FALSE (label->isBeingEdited());
    EXPECT_DOUBLE_EQ (knob->value, 0.75);
}

TEST_F (BubbleTest, OneBubblePerWidgetAndNoneBesideAnEntryField)
{
    auto& first = showTip (*knob, false, false);
    tips.ShowValueTip (knob.get(), false, false);
    tips.ShowValueTip (knob.get(), true, false);

    EXPECT_EQ (tips.GetNumTips(), 1);
    EXPECT_EQ (tips.FindTip (knob.get()), &first);
    EXPECT_TRUE (first.IsHeld()) << "re-armed in the new mode";

    tips.EditValue (knob.get());
    tips.ShowValueTip (other.get(), false, true);
    EXPECT_EQ (tips.FindTip (other.get()), nullptr);
    EXPECT_TRUE (first.IsEditing());

    tips.ShowValueTip (knob.get(), true, true);
    EXPECT_TRUE (first.IsEditing()) << "a request for the editing widget leaves the entry field alone";

    // Suspended (a preset loading): nothing shows and the clean-up rests.
    first.GetLabel()->hideEditor (true);
    // The entry field was closed just before this because an open one blocks other's bubble by
    // itself, and the check under suspension would then prove nothing. Passing true dropped its
    // text without committing it.
    tips.SetSuspended (true);
    EXPECT_FALSE (tips.isTimerRunning (ZTToolTipManager::cleanupTimerId));
    tips.ShowValueTip (other.get(), false, true);
    EXPECT_EQ (tips.FindTip (other.get()), nullptr);
    tips.SetSuspended (false);
    EXPECT_EQ (tips.getTimerInterval (ZTToolTipManager::cleanupTimerId), 5000);
}

TEST_F (BubbleTest, ABubbleOutlivingItsWidgetIsCleanedUp)
{
    auto& tip = showTip (*knob, false, true);
    showTip (*other, false, false);
    knob.reset();

    tip.timerCallback (ZTToolTip::pollTimerId);   // tolerated
    tip.UpdateBubble();
    tip.EditValue();

    // The clean-up drops knob's tip although it never faded or went through the hide timer; the
    // lost widget is reason enough. The test does not use tip after this.
    tips.timerCallback (ZTToolTipManager::cleanupTimerId);
    EXPECT_EQ (tips.GetNumTips(), 1) << "the other widget's active bubble stays";
    EXPECT_NE (tips.FindTip (other.get()), nullptr);
}

TEST_F (BubbleTest, TheEntryFieldSitsInTheBubbleAndScreenshotsShowBoth)
{
    auto& gui = instance.gui();
    auto& tip = showTip (*knob, false, true);
    tip.timerCallback (ZTToolTip::pollTimerId);
    const auto hover = paintToImage (gui);
    savePng (hover, juce::File::getCurrentWorkingDirectory().getChildFile ("value-bubble-hover.png"));

    // The bubble's fill differs from the empty window behind it.
    const auto centre = tip.getBounds().getCentre();
    EXPECT_NE (hover.getPixelAt (centre.x, centre.y + 4), paintToImage (gui).getPixelAt (2, 2));

    tips.EditValue (knob.get());
    auto* label = tip.GetLabel();
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getName(), "Edit Value");
    EXPECT_EQ (label->getParentComponent(), &tip);
    EXPECT_EQ (label->findColour (juce::Label::backgroundWhenEditingColourId), juce::Colour (0xff263238));
    EXPECT_EQ (label->findColour (juce::Label::textWhenEditingColourId), juce::Colours::white);

    int w = 0, h = 0;
    tip.getContentSize (w, h);
    // The field covers the lower half, where the value line stands. With a content size of 60 by
    // 30 in a tip 50 high it would be at (20, 25), 54 wide and 14 high.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (20, tip.getHeight() / 2, w - 6, h / 2 - 1));

    const auto editing = paintToImage (gui);
    savePng (editing, juce::File::getCurrentWorkingDirectory().getChildFile ("value-bubble-edit.png"));

    // The label's bounds are relative to the tip and the tip's position is relative to the GUI, so
    // the sum is a point in the painted image. The sample is then taken 3 pixels inside the
    // field's left edge.
    const auto inField = label->getBounds().getCentre() + tip.getPosition();
    EXPECT_TRUE (coloursMatch (editing.getPixelAt (inField.x - label->getWidth() / 2 + 3, inField.y), juce::Colour (0xff263238), 24));
}

using FirstCore = InstanceFixture;

TEST_F (FirstCore, MakesTheProcessTooltipWindowThatRoutesValueWidgetsToTheBubbles)
{
    ZTCore first;
    EXPECT_NE (dynamic_cast<ModifiedTooltipWindow*> (first.GetTooltipWindow()), nullptr);

    ZTPrefs::Retain();   // a second instance's processor
    // second is built while first is still alive. It makes no tooltip window of its own and
    // returns null, so a caller of GetTooltipWindow has to allow for that.
    ZTCore second;
    EXPECT_EQ (second.GetTooltipWindow(), nullptr);
}
