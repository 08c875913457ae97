/*
 * Drives the host's control slots as a module would, by integer id, and checks the widgets those
 * ids stand for. A create slot takes the recorder's descriptor and returns an id; later slot calls
 * go through that id, and the tests look the widget up in the instance to read the result
 * directly. The recorder shows what the widget reported back, so an empty list there proves that a
 * change made by the module was not echoed to it. Several tests also pass ids of nothing or of
 * another kind of widget, with arguments that would leave a visible mark if they reached the wrong
 * one.
 */
#include "ControlRecorder.h"
#include "WidgetPictures.h"
#include "WidgetSlotHost.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ModuleContainerLink.h"
#include "framework/component/ZTCore.h"
#include "framework/host/ModuleHost.h"
#include "framework/host/ModuleHostLink.h"
#include "framework/widgets/ZTButton.h"
#include "framework/widgets/ZTEllipse.h"
#include "framework/widgets/ZTKnob.h"
#include "framework/widgets/ZTLabel.h"
#include "framework/widgets/ZTLine.h"
#include "framework/widgets/ZTRectangle.h"
#include "framework/widgets/ZTScrollbar.h"
#include "framework/widgets/ZTSlider.h"
#include "framework/widgets/ZTSwitch.h"
#include "framework/widgets/ZTToggle.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace olvane::test
{
namespace
{
/** The control slots' instance; the module names its pictures by name and type. */
struct ControlHost : WidgetSlotHost
{
    // The resource name is built as name/type, the same form in which the instance logs its
    // lookups, so a test can compare both. The returned id is what the overlay getters are checked
    // against.
    juce::Uuid addPicture (const juce::String& name, const juce::String& type, juce::Colour colour)
    {
        return addResource (name + "/" + type, pngOf (colour, 10, 10));
    }
};
} // namespace

// One descriptor serves all seven widgets, which is why the loop can expect the same name from
// each of them.
TEST (ControlSlots, CreateSlotsRegisterTheirWidgetsAndIgnoreOtherKinds)
{
    ControlHost instance;
    ControlRecorder module ("control");
    auto& h = instance.host;
    auto* d = &module.descriptor;

    const int button = h.ButtonCreate (d);
    const int toggle = h.ToggleCreate (d, 1, 4);
    const int label = h.LabelCreate (d, "hello");
    const int ellipse = h.EllipseCreate (d);
    const int line = h.LineCreate (d);
    const int rectangle = h.RectangleCreate (d);
    const int bar = h.ScrollbarCreate (d, false, false);

    // The ids are looked up again instead of using returned pointers: this proves that creation
    // registered the widget under its id and put its owner on the instance's container.
    for (int id : { button, toggle, label, ellipse, line, rectangle, bar })
    {
        auto* w = instance.FindComponent (id);
        ASSERT_NE (w, nullptr) << id;
        EXPECT_EQ (w->GetName(), "control");
        EXPECT_TRUE (w->GetOwner()->isVisible() || id == bar) << "an empty scroll bar hides itself";
        EXPECT_EQ (w->GetOwner()->getParentComponent(), &instance.container);
    }

    // The toggle was created with 1 and 4: the first number becomes both the toggle state and the
    // value 1.0, the second the JUCE radio group.
    auto* t = instance.widget<ZTToggle> (toggle);
    EXPECT_TRUE (t->getToggleState());
    EXPECT_EQ (t->GetValue(), 1.0);
    EXPECT_EQ (t->getRadioGroupId(), 4);
    EXPECT_EQ (instance.widget<ZTLabel> (label)->getText(), "hello");
    EXPECT_TRUE (module.texts.empty()) << "the first text is not reported";

    // Each setter given ids of nothing or of another kind does nothing.
    const std::pair<const char*, std::function<void (int)>> setters[] = {
        { "65 ButtonSetText",       [&] (int id) { h.ButtonSetText (id, "x"); } },
        { "67 ButtonSetGroupDrag",  [&] (int id) { h.ButtonSetGroupDrag (id, true); } },
        { "93 LabelSetText",        [&] (int id) { h.LabelSetText (id, "changed"); } },
        { "103 LabelSetNumberRange", [&] (int id) { h.LabelSetNumberRange (id, 5, 6); } },
        { "174 LineSetThickness",   [&] (int id) { h.LineSetThickness (id, 5.0f); } },
        { "182 RectangleSetFillColour", [&] (int id) { h.RectangleSetFillColour (id, 1, 2, 3, 4); } },
        { "125 EllipseSetFillColour", [&] (int id) { h.EllipseSetFillColour (id, 1, 2, 3, 4); } },
        { "190 ScrollbarSetPosition", [&] (int id) { h.ScrollbarSetPosition (id, 50); } },
        { "221 ToggleSetOnTextColour", [&] (int id) { h.ToggleSetOnTextColour (id, 1, 2, 3, 4, 0); } },
    };

    // The arguments differ from the values the widgets start with, for example thickness 5 against
    // 0, so a call that reached the wrong widget would show in the checks after the loop.
    for (auto& [slot, call] : setters)
    {
        SCOPED_TRACE (slot);

        // Four ids that must be ignored: zero, a negative one, one 500 past the next to be given
        // out, and a live widget of another kind. Slots with "Button" in their label get the
        // label's id; the rest, including the toggle slot, get the plain button. The toggle would
        // not do as a stranger for the button slots, because it answers them.
        for (int id : { 0, -4, ZTComponent::NextId() + 500, juce::String (slot).contains ("Button") ? label : button })
            call (id);
    }

    // These are the values the widgets had at creation. The label keeps "hello", not "changed",
    // and the ellipse's starting fill is grey while the rectangle's is black.
    EXPECT_EQ (instance.widget<ZTButton> (button)->GetText(), "");
    EXPECT_EQ (instance.widget<ZTLabel> (label)->getText(), "hello");
    EXPECT_EQ (instance.widget<ZTLine> (line)->GetThickness(), 0.0f);
    EXPECT_EQ (instance.widget<ZTRectangle> (rectangle)->GetFillColour(), juce::Colour (0xFF000000));
    EXPECT_EQ (instance.widget<ZTEllipse> (ellipse)->GetFillColour(), juce::Colour (0xFFA5A5A5));
    EXPECT_EQ (t->GetOnTextColour (0), juce::Colour (0xFF000000));
    // The file drag has a result to give, so an id that is no button must yield false rather than
    // just be skipped.
    EXPECT_FALSE (h.ButtonDragFileOut (label, "/tmp/x"));
    EXPECT_FALSE (h.ButtonDragFileOut (0, "/tmp/x"));

    // The toggle answers the button's slots; a radio member never takes group drag.
    h.ButtonSetText (toggle, "On");
    // This toggle belongs to radio group 4 from its creation, so the request is dropped while the
    // text set just before is taken.
    h.ButtonSetGroupDrag (toggle, true);
    EXPECT_EQ (t->GetText(), "On");
    EXPECT_FALSE (t->GetGroupDrag());
}

// The two pictures differ in type on purpose: "star" exists just as an image and "ring" just as an
// overlay, so the log of lookups shows which type was tried and in what order.
TEST (ControlSlots, OverlaysAreFoundByNameAndClearedOnlyForTheirOwnState)
{
    ControlHost instance;
    ControlRecorder module;
    auto& h = instance.host;
    const int button = h.ButtonCreate (&module.descriptor);
    auto* b = instance.widget<ZTButton> (button);
    const auto star = instance.addPicture ("star", "image", juce::Colours::gold);
    const auto ring = instance.addPicture ("ring", "overlay", juce::Colours::white);

    h.ButtonSetOverlay (button, "star");
    EXPECT_EQ (instance.lookups, (juce::StringArray { "star/overlay", "star/image" })) << "overlay first, image as fallback";
    EXPECT_EQ (b->GetOverlayId (0), star);
    EXPECT_TRUE (b->HasOverlays());

    // An unknown name leaves state 0 as it was, so a misspelt picture does not blank the button.
    h.ButtonSetOverlay (button, "nothing");
    EXPECT_EQ (b->GetOverlayId (0), star);

    // For a state other than 0 an unknown name does clear: state 2 gets "ring" here and is null
    // again after "nothing" is set on it below.
    h.ButtonSetStateOverlay (button, "ring", 2);
    EXPECT_EQ (b->GetOverlayId (2), ring);
    h.ButtonSetStateOverlay (button, "nothing", 0);
    EXPECT_EQ (b->GetOverlayId (0), star) << "state 0 is never cleared by name";
    h.ButtonSetStateOverlay (button, "nothing", 2);
    EXPECT_TRUE (b->GetOverlayId (2).isNull());
    // State 7 is out of range and must be dropped, not wrapped or clamped onto another state;
    // state 2 was emptied just before, so a stray write there would show.
    h.ButtonSetStateOverlay (button, "ring", 7);
    EXPECT_TRUE (b->GetOverlayId (2).isNull());

    // State 0 still holds "star" after the failed names, so its resource must be among those the
    // button reports as in use.
    juce::Array<DrovResource*> used;
    b->CollectResources (used);
    EXPECT_TRUE (used.contains (ResourceManager::FindResource (star, false)));

    const int toggle = h.ToggleCreate (&module.descriptor, 0, 0);
    // The log still holds the button's lookups; it is emptied so that the next comparison sees the
    // toggle's alone. "ring" is found at the first try, so no image lookup follows.
    instance.lookups.clear();
    h.ToggleSetOnOverlayImage (toggle, "ring", 1);
    EXPECT_EQ (instance.lookups, juce::StringArray { "ring/overlay" });
    EXPECT_TRUE (instance.widget<ZTToggle> (toggle)->IsShowingContent()) << "an on-state overlay shows by itself";
}

TEST (ControlSlots, ButtonSlotsSetTextLayoutAndTheFileDrag)
{
    ControlHost instance;
    ControlRecorder module;
    auto& h = instance.host;
    const int id = h.ButtonCreate (&module.descriptor);
    auto* b = instance.widget<ZTButton> (id);

    // The number is an index into the host's own list and not a set of JUCE flags: 7 means
    // centred, whose JUCE flags are 36. An index outside the list, such as 99, falls back to left.
    h.ButtonSetJustification (id, 7);
    EXPECT_EQ (b->GetJustification().getFlags(), juce::Justification::centred);
    h.ButtonSetJustification (id, 99);
    EXPECT_EQ (b->GetJustification().getFlags(), juce::Justification::left);

    h.ButtonSetTextColour (id, 0xFF123456);
    h.ButtonSetStateTextColour (id, 0x80FF0000, 1);
    // State 5 is ignored. It neither spills into state 4, which stays transparent, nor means "all
    // states", since states 0 and 1 keep their own colours.
    h.ButtonSetStateTextColour (id, 0xFFFFFFFF, 5);
    EXPECT_EQ (b->GetTextColour (0), juce::Colour (0xFF123456));
    EXPECT_EQ (b->GetTextColour (1), juce::Colour (0x80FF0000));
    EXPECT_EQ (b->GetTextColour (4), juce::Colour (0x00000000));

    h.ButtonSetFont (id, "DejaVu Sans", 14, true, false);
    EXPECT_EQ (b->GetFont().getTypefaceName(), "DejaVu Sans");
    EXPECT_TRUE (b->GetFont().isBold());

    // A null content area is accepted, and showing the content works without one.
    h.ButtonSetContentArea (id, nullptr);
    h.ButtonShowContent (id, true);
    EXPECT_TRUE (b->IsShowingContent());

    juce::StringArray dragged;
    // The dragger is replaced by a function that keeps the file list, so no system drag starts
    // during the test. Its true is what the slot returns to the module.
    b->SetFileDragger ([&] (const juce::StringArray& files) { dragged = files; return true; });
    EXPECT_TRUE (h.ButtonDragFileOut (id, "/tmp/preset.fxp"));
    EXPECT_EQ (dragged, juce::StringArray { "/tmp/preset.fxp" });
}

TEST (ControlSlots, LabelSlotsDriveTextNumbersAndLook)
{
    ControlHost instance;
    ControlRecorder module ("label");
    auto& h = instance.host;
    const int id = h.LabelCreate (&module.descriptor, "50");
    auto* label = instance.widget<ZTLabel> (id);

    // The label was created with "50", so setting it again is no change and reports nothing.
    // "Level" is a change and yields exactly one text and one notification, with code 17.
    h.LabelSetText (id, "50");
    h.LabelSetText (id, "Level");
    EXPECT_EQ (module.texts, std::vector<std::string> { "Level" });
    EXPECT_EQ (module.codes(), std::vector<int> { 17 });

    h.LabelSetText (id, "50");
    h.LabelSetNumberEditing (id, true);
    // The range arrives while the text is "50": the number is clamped to 20 and the shown text is
    // rewritten to match.
    h.LabelSetNumberRange (id, 0, 20);
    EXPECT_EQ (label->GetNumber(), 20);
    EXPECT_EQ (label->getText(), "20");
    h.LabelSetNumberStep (id, 0);
    EXPECT_EQ (label->GetStep(), 1) << "steps below 1 are ignored";
    h.LabelSetNumberStep (id, 4);
    EXPECT_EQ (label->GetStep(), 4);
    h.LabelSetNumberWheel (id, true);
    EXPECT_TRUE (label->IsWheelEnabled());

    // Click handling follows the editing mode. Number editing takes clicks; with it off the label
    // lets them through; making it editable with one of the two flags takes them again, for
    // children too, where a text editor would sit.
    bool self = false, children = false;
    label->getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self) << "a number field takes clicks";
    h.LabelSetNumberEditing (id, false);
    label->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    h.LabelSetEditable (id, false, true);
    label->getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self && children);

    // The four numbers are red, green, blue and alpha, 0 to 255. In the second call alpha 128 is
    // 0x80, which gives 0x800000FF.
    h.LabelSetTextColour (id, 255, 0, 0, 255);
    h.LabelSetBackgroundColour (id, 0, 0, 255, 128);
    EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colours::red);
    EXPECT_EQ (label->findColour (juce::Label::backgroundColourId), juce::Colour (0x800000FF));

    h.LabelSetMultiLine (id, true);
    h.LabelSetMaxLines (id, 3);
    h.LabelSetBorder (id, 4);
    // Unlike the button's slot, this one takes JUCE justification flags as they are.
    h.LabelSetJustification (id, juce::Justification::bottomRight);
    // Line settings that a JUCE label has no field for are kept in the component's properties:
    // multi-line is the text "on", or empty when switched off.
    EXPECT_EQ (label->getProperties()["multiLine"].toString(), "on");
    EXPECT_EQ ((int) label->getProperties()["maxLines"], 3);
    EXPECT_EQ (label->getBorderSize(), juce::BorderSize<int> (4));
    EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::bottomRight));
    h.LabelSetMultiLine (id, false);
    EXPECT_EQ (label->getProperties()["multiLine"].toString(), "");
}

TEST (ControlSlots, LineAndScrollbarSlots)
{
    ControlHost instance;
    ControlRecorder lineModule ("line"), barModule ("bar");
    auto& h = instance.host;

    const int line = h.LineCreate (&lineModule.descriptor);
    h.LineSetThickness (line, 4.0f);
    // The start lies right of the end, so the bounds must sort the points. From x 10 to 110 with
    // half the thickness of 4 added on both sides gives 8 to 112, a width of 104; the height is
    // the thickness alone.
    h.LineSetStart (line, 110, 10);
    h.LineSetEnd (line, 10, 10);
    EXPECT_EQ (instance.widget<ZTLine> (line)->getBounds(), juce::Rectangle<int> (8, 8, 104, 4));
    // The new size is written back to the descriptor, where the module reads it: entry 2 is the
    // width and entry 3 the height.
    EXPECT_EQ (lineModule.descriptor.bounds[2], 104);
    h.LineSetPoints (line, 0, 0, 0, 50);
    h.LineSetArrow (line, true);
    // The arrow head is wider than the line, so half of 12 becomes the margin: the segment from
    // (0, 0) to (0, 50) grows by 6 on every side to 12 x 62. The arrow length of 9 adds nothing to
    // the bounds.
    h.LineSetArrowWidth (line, 12.0f);
    h.LineSetArrowLength (line, 9.0f);
    EXPECT_EQ (instance.widget<ZTLine> (line)->getBounds(), juce::Rectangle<int> (-6, -6, 12, 62));
    EXPECT_EQ (lineModule.descriptor.bounds[3], 62);

    const int bar = h.ScrollbarCreate (&barModule.descriptor, true, true);
    auto* b = instance.widget<ZTScrollbar> (bar);
    b->setSize (16, 200);
    h.ScrollbarSetRangeLimits (bar, 0, 100);
    h.ScrollbarSetRangeSize (bar, 20);
    // A visible range of 20 that starts at 90 would end at 110, past the limit of 100, so it is
    // pushed back to start at 80.
    h.ScrollbarSetPosition (bar, 90);
    h.ScrollbarSetStepSize (bar, 5);
    h.ScrollbarSetThumbCornerSize (bar, 6.0);
    h.ScrollbarSetThumbColour (bar, 10, 20, 30, 255);
    EXPECT_EQ (b->getCurrentRange(), juce::Range<double> (80.0, 100.0));
    EXPECT_EQ (b->GetLook().GetThumbCornerSize(), 6.0f);
    EXPECT_EQ (b->findColour (juce::ScrollBar::thumbColourId), juce::Colour (10, 20, 30));
    // Moving the bar from the module's side must not come back as a notification.
    EXPECT_TRUE (barModule.notes.empty());
}

//==============================================================================
TEST (ControlSlots, KnobSlotsDriveTheKnobAndAnswerZeroForOtherIds)
{
    ControlHost instance;
    ControlRecorder module ("Cutoff");
    auto& h = instance.host;

    const int id = h.KnobCreate (&module.descriptor, 0.0, 10.0, 4.0);
    auto* knob = instance.widget<ZTKnob> (id);
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (knob->GetOwner()->getParentComponent(), &instance.container);
    EXPECT_DOUBLE_EQ (knob->getValue(), 4.0);
    EXPECT_DOUBLE_EQ (knob->getInterval(), 0.0);
    EXPECT_FALSE (knob->hasDefault) << "creation leaves the control menu's default alone";
    EXPECT_TRUE (module.values.empty());

    // Five steps over 0 to 10 have four gaps, so the interval is 10 / 4 = 2.5. This call also
    // supplies the default that creation left unset.
    h.KnobSetRange (id, 0.0, 10.0, 5.0, true, 5);
    EXPECT_DOUBLE_EQ (knob->getInterval(), 2.5);
    EXPECT_TRUE (knob->hasDefault);
    EXPECT_DOUBLE_EQ (knob->defaultValue, 5.0);
    EXPECT_TRUE (knob->IsBipolarRing());

    // With skew 0.5 the module's conversion squares the proportion: 0.5 becomes 0.25 of the range,
    // which is 2.5. The widget's own conversion stays linear and gives 5. The knob now stands at
    // 5, so the way back is the square root of 5 / 10.
    h.KnobSetSkew (id, 0.5, false);
    EXPECT_DOUBLE_EQ (h.KnobNormalisedToValue (id, 0.5), 2.5) << "the module's conversion is skewed";
    EXPECT_DOUBLE_EQ (knob->NormalisedToValue (0.5), 5.0);
    EXPECT_DOUBLE_EQ (h.KnobGetNormalisedValue (id), std::sqrt (0.5));
    EXPECT_DOUBLE_EQ (h.KnobValueToNormalised (id, 10.0), 1.0);

    // A larger factor shortens the drag here: 2.0 leaves half of JUCE's default of 250 pixels.
    h.KnobSetDragSensitivity (id, 2.0);
    EXPECT_EQ (knob->getMouseDragSensitivity(), 125);
    // The range goes in as degrees and is read back in JUCE's radians: the expected end, 1.25 pi,
    // is 225 degrees.
    h.KnobSetRotaryRange (id, 135.0f, -135.0f);
    EXPECT_NEAR (knob->getRotaryParameters().endAngleRadians, 1.25f * juce::MathConstants<float>::pi, 1e-5f);
    h.KnobSetWrapAround (id, true);
    EXPECT_TRUE (knob->IsWrapAround());
    h.KnobSetRingValue (id, 3.0);
    EXPECT_DOUBLE_EQ (knob->GetRingValue(), 3.0);

    h.KnobSetDialRing (id, "nothing");
    EXPECT_TRUE (instance.lookups.contains ("nothing/dial-ring"));

    const int button = h.ButtonCreate (&module.descriptor);

    // Getters answer 0 for these ids. The setters carry values opposite to the knob's, no
    // wrap-around and a maximum of 1, so the checks below would notice if one had reached it.
    for (int other : { 0, -4, ZTComponent::NextId() + 500, button })
    {
        EXPECT_EQ (h.KnobGetNormalisedValue (other), 0.0);
        EXPECT_EQ (h.KnobValueToNormalised (other, 5.0), 0.0);
        EXPECT_EQ (h.KnobNormalisedToValue (other, 0.5), 0.0);
        h.KnobSetWrapAround (other, false);
        h.KnobSetRange (other, 0.0, 1.0, 0.0, false, 0);
    }

    EXPECT_TRUE (knob->IsWrapAround());
    EXPECT_DOUBLE_EQ (knob->getMaximum(), 10.0);
}

TEST (ControlSlots, SliderSlotsDriveTheSliderAndAnswerZeroForOtherIds)
{
    ControlHost instance;
    ControlRecorder module ("Level");
    auto& h = instance.host;

    // The creation slot takes the step count as its last argument: 5 steps over 0 to 1 give an
    // interval of 0.25. Unlike the knob, the slider has its default from creation.
    const int id = h.SliderCreate (&module.descriptor, (juce::uint8) juce::Slider::LinearVertical, 0.0, 1.0, 0.5, 5);
    const int horizontal = h.SliderCreate (&module.descriptor, (juce::uint8) juce::Slider::Rotary, 0.0, 1.0, 0.0, 0);
    auto* slider = instance.widget<ZTSlider> (id);
    ASSERT_NE (slider, nullptr);
    EXPECT_EQ (slider->GetTypeName(), "vert-slider");
    EXPECT_EQ (instance.widget<ZTSlider> (horizontal)->GetTypeName(), "horiz-slider") << "every other style is horizontal";
    EXPECT_EQ (slider->GetName(), "Level");
    EXPECT_DOUBLE_EQ (slider->getValue(), 0.5);
    EXPECT_DOUBLE_EQ (slider->getInterval(), 0.25);
    EXPECT_TRUE (slider->hasDefault);
    EXPECT_TRUE (module.values.empty());

    slider->setSize (40, 200);
    // Here a larger factor lengthens the drag: 2.0 gives 400 pixels, twice the height of 200. A
    // factor of 100 stops at the upper limit of 1000.
    h.SliderSetDragSensitivity (id, 2.0);
    EXPECT_EQ (slider->getMouseDragSensitivity(), 400);
    h.SliderSetDragSensitivity (id, 100.0);
    EXPECT_EQ (slider->getMouseDragSensitivity(), 1000);

    // This moves the slider to 2 as well, which the normalised value below depends on: 2 / 10 =
    // 0.2, and skew 0.5 turns that into its square root.
    h.SliderSetRange (id, 0.0, 10.0, 2.0, 0);
    h.SliderSetSkew (id, 0.5, false);
    EXPECT_DOUBLE_EQ (h.SliderNormalisedToValue (id, 0.5), 2.5);
    EXPECT_DOUBLE_EQ (slider->NormalisedToValue (0.5), 5.0);
    EXPECT_DOUBLE_EQ (h.SliderValueToNormalised (id, 10.0), 1.0);
    EXPECT_NEAR (h.SliderGetNormalisedValue (id), std::sqrt (0.2), 1e-12);

    h.SliderSetUseHitShape (id, true);
    h.SliderSetHitShapeInsets (id, 2, 2, 5, 5);
    // The top edge lies at 5, so the top inset is one of the last two numbers and not the second.
    EXPECT_EQ (slider->GetHitShape().getBounds().getY(), 5.0f);

    const int button = h.ButtonCreate (&module.descriptor);

    for (int other : { 0, -4, ZTComponent::NextId() + 500, button })
    {
        EXPECT_EQ (h.SliderGetNormalisedValue (other), 0.0);
        EXPECT_EQ (h.SliderValueToNormalised (other, 5.0), 0.0);
        EXPECT_EQ (h.SliderNormalisedToValue (other, 0.5), 0.0);
        h.SliderSetRange (other, 0.0, 1.0, 0.0, 0);
        h.SliderSetUseHitShape (other, false);
    }

    // The loop asked for a maximum of 1 and for no hit shape, on other ids; both settings of the
    // real slider must have survived.
    EXPECT_DOUBLE_EQ (slider->getMaximum(), 10.0);
    EXPECT_FALSE (slider->GetHitShape().isEmpty());
}

TEST (ControlSlots, SwitchSlotsDriveTheSwitchAndAnswerZeroForOtherIds)
{
    ControlHost instance;
    ControlRecorder module ("Mode");
    auto& h = instance.host;

    // The 3 is the starting position and the default. With no skin the number of positions is
    // unknown, so it is not clamped to a count and the maximum is a very large number.
    const int id = h.SwitchCreate (&module.descriptor, 3);
    auto* sw = instance.widget<ZTSwitch> (id);
    ASSERT_NE (sw, nullptr);
    EXPECT_EQ (sw->GetName(), "Mode");
    EXPECT_DOUBLE_EQ (sw->getValue(), 3.0);
    EXPECT_DOUBLE_EQ (sw->getMaximum(), 1000000.0);
    EXPECT_TRUE (sw->hasDefault);
    EXPECT_DOUBLE_EQ (sw->defaultValue, 3.0);
    EXPECT_TRUE (module.values.empty());
    EXPECT_EQ (h.SwitchGetNumPositions (id), 0) << "no positions before a skin";
    EXPECT_EQ (sw->getMouseDragSensitivity(), 40);

    struct Case { double factor; int pixels; };

    // The factor multiplies the starting 40 pixels, rounded and held within 5 to 1000: 0.1 gives 4
    // and is raised to 5, 0.33 gives 13.2 and becomes 13, and 100 gives 4000 and is cut to 1000.
    for (auto [factor, pixels] : { Case { 2.0, 80 }, Case { 0.1, 5 }, Case { 0.33, 13 }, Case { 100.0, 1000 } })
    {
        h.SwitchSetDragSensitivity (id, factor);
        EXPECT_EQ (sw->getMouseDragSensitivity(), pixels) << factor;
    }

    // Two places hold the default and must agree: the widget's own field and JUCE's double-click
    // value.
    h.SwitchSetDefault (id, 1);
    EXPECT_DOUBLE_EQ (sw->defaultValue, 1.0);
    EXPECT_DOUBLE_EQ (sw->getDoubleClickReturnValue(), 1.0);

    const int button = h.ButtonCreate (&module.descriptor);

    for (int other : { 0, -4, ZTComponent::NextId() + 500, button })
    {
        EXPECT_EQ (h.SwitchGetNumPositions (other), 0);
        // On the real switch a factor of 10 would give 400 pixels and the next call a default of
        // 7; the checks after the loop expect 1000 and 1.
        h.SwitchSetDragSensitivity (other, 10.0);
        h.SwitchSetDefault (other, 7);
    }

    EXPECT_EQ (sw->getMouseDragSensitivity(), 1000);
    EXPECT_DOUBLE_EQ (sw->defaultValue, 1.0);
}

} // namespace olvane::test
