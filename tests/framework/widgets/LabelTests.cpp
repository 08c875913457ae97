/*
 * Checks ZTLabel as a plain text, an editable text and a number field that can be dragged, typed
 * into or wheeled. A ControlRecorder stands in for the module and its descriptor receives the
 * label's text, so the tests compare what the label shows, the number it holds and what the module
 * was told. Mouse and editor input is sent by direct calls. Changes made from another thread and
 * loaded states arrive through the message queue, so those tests pump it before they look at the
 * result.
 */
#include "ControlRecorder.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTCore.h"
#include "framework/widgets/ZTLabel.h"
#include "services/ZTPrefs.h"
#include "support/EventRecorder.h"

#include <gtest/gtest.h>

#include <thread>

namespace olvane::test
{
namespace
{
// The order of the members matters: they are destroyed in reverse, so the label goes before the
// module whose descriptor it points to and before the core it was created with.
struct Labels : ::testing::Test
{
    Labels()
    {
        label.SetDescriptor (&module.descriptor);
        label.SetName ("label");
        label.setBounds (0, 0, 100, 30);
        label.setVisible (true);
    }

    /** A number field over the range, showing `start`. */
    void numberField (int minimum, int maximum, int start, int step = 1)
    {
        // The range comes before the text because a number field refuses text outside its range;
        // in the other order the start value would be judged by the limits of the previous case.
        label.SetNumberEditing (true);
        label.SetRange (minimum, maximum);
        label.SetStep (step);
        label.SetLabelText (juce::String (start), true);
    }

    /** Drags from (50, 100) by dy pixels up (negative: down). */
    void drag (int dy, juce::ModifierKeys mods = leftButton)
    {
        label.mouseDown (mouseAt (label, { 50, 100 }, mods));
        // y grows downwards on screen, so an upward drag subtracts dy.
        label.mouseDrag (mouseAt (label, { 50, 100 - dy }, mods, { 50, 100 }, true));
        label.mouseUp (mouseAt (label, { 50, 100 - dy }, mods, { 50, 100 }, true));
    }

    // Replaces the editor's text and closes it as if the user had accepted it. The assertion
    // leaves just this helper when no editor opens; the calling test runs on.
    void type (const juce::String& text)
    {
        label.showEditor();
        ASSERT_NE (label.getCurrentTextEditor(), nullptr);
        label.getCurrentTextEditor()->setText (text, false);
        // false keeps what was typed; true would throw it away.
        label.hideEditor (false);
    }

    PrefsUser prefs;
    ZTCore core;
    ControlRecorder module { "label" };
    ZTLabel label { &core };
};
} // namespace

TEST_F (Labels, DraggingMovesTheNumberAcrossItsRangeInWholeSteps)
{
    struct Case { const char* what; int minimum, maximum, start, step, dy; bool ctrl; int expected; };
    // The rows fit half a unit per pixel over a range of 100, and a tenth of a unit with Ctrl. So
    // 20 px move by 10, and 100 px with Ctrl take 50 to 60. 23 px give 11.5, which is cut to two
    // whole steps of 5; downwards the cut is also towards zero, giving 40 and not 35.
    const Case cases[] = {
        { "100 px up is the whole range, clamped",     0, 100, 50, 1, 100,  false, 100 },
        { "with Ctrl, 1000 px is the whole range",     0, 100, 50, 1, 100,  true,  60 },
        { "delta 11 in steps of 5 is 10",              0, 100, 50, 5, 23,   false, 60 },
        { "down by the same arithmetic",               0, 100, 50, 5, -23,  false, 40 },
        { "limits given high to low turn the drag",  100,   0, 50, 1, 20,   false, 40 },
        { "no range, no drag",                         7,   7,  7, 1, 50,   false, 7 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        numberField (c.minimum, c.maximum, c.start, c.step);
        drag (c.dy, c.ctrl ? leftButton.withFlags (juce::ModifierKeys::ctrlModifier) : leftButton);
        EXPECT_EQ (label.GetNumber(), c.expected);
        EXPECT_EQ (label.getText(), juce::String (c.expected));
    }
}

TEST_F (Labels, LongDragsOverTheWidestRangeStayInsideIt)
{
    // No range is set here, so the field keeps the one it starts with, whose limits are checked
    // below.
    label.SetNumberEditing (true);
    label.SetLabelText ("0", true);

    // Each drag starts at the number the one before left, so the final -2 begins at the lower
    // limit. The range is nearly 2'000'000'000 wide, so even its product with 2 px exceeds a
    // 32-bit int; a wrapped product could land on the wrong side of zero.
    for (int dy : { 2, 3000, 1'000'000, -1'000'000, -2 })
    {
        SCOPED_TRACE (dy);
        drag (dy);
        EXPECT_GE (label.GetNumber(), -999999999);
        EXPECT_LE (label.GetNumber(), 999999999);
        EXPECT_EQ (dy > 0, label.GetNumber() > 0);
    }

    label.SetLabelText ("0", true);
    drag (1'000'000);
    EXPECT_EQ (label.GetNumber(), 999999999);
}

TEST_F (Labels, TypedNumbersAreCheckedAndOutOfRangeTextGoesBack)
{
    EXPECT_TRUE (CNumberEditor::IsValidNumber ("-"));
    EXPECT_TRUE (CNumberEditor::IsValidNumber ("-5"));
    // A minus at the end passes only when there is one at the front too. Typed below, "-5-" reads
    // as -5, while "5-" is refused and the field goes back to 3.
    EXPECT_TRUE (CNumberEditor::IsValidNumber ("-5-"));
    EXPECT_TRUE (CNumberEditor::IsValidNumber ("0042"));

    for (auto* bad : { "", "5-", "--5", "-1-2", "1.5", "abc", " 5" })
        EXPECT_FALSE (CNumberEditor::IsValidNumber (bad)) << bad;

    numberField (0, 100, 50);
    type ("150");
    EXPECT_EQ (label.GetNumber(), 50);
    EXPECT_EQ (label.getText(), "50");

    numberField (-10, 10, 3);
    type ("5-");
    EXPECT_EQ (label.getText(), "3");
    type ("-5-");
    EXPECT_EQ (label.GetNumber(), -5);

    // The field holds -5 at this point, so the new lower limit moves it to 0.
    label.SetRange (0, 2);
    EXPECT_EQ (label.GetNumber(), 0) << "a new range clamps and shows the value";
    EXPECT_EQ (label.getText(), "0");
}

TEST_F (Labels, TheEditorTakesAMinusOnlyWhenALimitIsNegative)
{
    for (int minimum : { -10, 0 })
    {
        numberField (minimum, 10, 1);
        label.showEditor();
        auto* editor = label.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText ({}, false);
        // insertTextAtCaret passes through the editor's input filter, as typing does, whereas
        // setText does not. The x is dropped in both rounds, the minus only with the lower limit
        // of 0.
        editor->insertTextAtCaret ("-4x");
        EXPECT_EQ (editor->getText(), minimum < 0 ? "-4" : "4") << minimum;
        // Discarding the text keeps this round's input out of the label.
        label.hideEditor (true);
    }
}

TEST_F (Labels, ANewTextReachesTheDescriptorCutToItsSizeAndTerminated)
{
    label.SetLabelText ("Cutoff", false);
    EXPECT_STREQ (module.descriptor.valueArea, "Cutoff");
    EXPECT_EQ (module.texts, std::vector<std::string> { "Cutoff" });
    ASSERT_EQ (module.codes(), std::vector<int> { 17 });
    // The module is handed the address of the descriptor's own area, not of a copy.
    EXPECT_EQ (module.notes[0].pointer, module.descriptor.valueArea);

    label.SetLabelText ("Cutoff", false);
    EXPECT_EQ (module.texts.size(), 1u) << "the same text tells nothing";

    // 510 ASCII bytes and then two-byte characters: the cut falls before a whole character.
    const auto longText = juce::String::repeatedString ("a", 510) + juce::String::fromUTF8 ("\xc3\xa9\xc3\xa9\xc3\xa9");
    label.SetLabelText (longText, false);
    // strnlen stops at the end of the area, so a missing terminator shows up as a wrong count and
    // not as a read beyond it.
    const auto stored = strnlen (module.descriptor.valueArea, ZTControlDescriptor::valueAreaSize);
    EXPECT_EQ (stored, 510u);
    EXPECT_EQ (module.texts.back(), std::string (510, 'a'));

    // One-byte characters can fill the area completely, with the last byte left for the
    // terminator.
    label.SetLabelText (juce::String::repeatedString ("b", 2000), false);
    EXPECT_EQ (strnlen (module.descriptor.valueArea, ZTControlDescriptor::valueAreaSize), ZTControlDescriptor::valueAreaSize - 1);
}

// A text set from another thread is queued, then checked against the range on the message thread,
// which here is the thread running the test.
TEST_F (Labels, TextSetOffTheMessageThreadArrivesLaterWithTheNumberItShows)
{
    // A text the number field refuses must not show: the field keeps its number and shows that.
    const std::tuple<const char*, const char*, int> cases[] = { { "42", "42", 42 }, { "150", "10", 10 } };

    for (const auto& [sent, shown, number] : cases)
    {
        SCOPED_TRACE (sent);
        numberField (0, 100, 10);
        // join makes sure the call has returned before the label is checked. The text is captured
        // by an initializer because a structured binding cannot be captured directly before C++20.
        std::thread ([this, text = sent] { label.SetLabelText (text, false); }).join();
        EXPECT_EQ (label.getText(), "10") << "not before the queue drains";
        // The queue applies text and number in one step on the message thread.
        auto& queue = core.GetGuiManager()->GetUpdateManager();
        // Waiting for the queue to empty works for both cases; the refused 150 leaves "10" in
        // place, so there would be no change of text to wait for.
        EXPECT_TRUE (EventRecorder::pumpUntil ([&queue] { return queue.GetNumPending() == 0; }, 3000));
        EXPECT_EQ (label.getText(), shown);
        EXPECT_EQ (label.GetNumber(), number);
        EXPECT_STREQ (module.descriptor.valueArea, shown);
    }
}

TEST_F (Labels, OnlyEditableLabelsAndNumberFieldsKeepTheirText)
{
    EXPECT_FALSE (label.HasState());
    label.SetEditable (false, true);
    EXPECT_TRUE (label.HasState());
    label.SetEditable (false, false);
    label.SetNumberEditing (true);
    EXPECT_TRUE (label.HasState());

    label.SetLabelText ("12", true);
    juce::ValueTree state ("state");
    label.SaveState (state);
    // The state stores the text under the label's name, which the fixture set to "label".
    EXPECT_EQ (state.getProperty ("label").toString(), "12");

    // Forgets the earlier notes, so that a text recorded after this could only come from the load.
    module.clear();
    state.setProperty ("label", "77", nullptr);
    label.LoadState (state);
    EXPECT_EQ (label.getText(), "12") << "applied later, on the message thread";
    EXPECT_TRUE (EventRecorder::pumpUntil ([this] { return label.getText() == "77"; }, 3000));
    EXPECT_TRUE (module.texts.empty()) << "a loaded text does not call the module back";
}

TEST_F (Labels, FontsResolveAliasesAndStyles)
{
    struct Case { const char* name; bool bold; const char* typeface; const char* style; };
    // Names match in any case. "Arial Black" is split into the typeface Arial and the style Black,
    // and asking for bold as well keeps that style. An empty style here means that the font must
    // not be bold.
    const Case cases[] = {
        { "tReBuChEt", false, "Trebuchet MS", "" },
        { "Arial Black", false, "Arial", "Black" },
        { "ARIAL BLACK", true, "Arial", "Black" },
        { "DejaVu Sans", true, "DejaVu Sans", "Bold" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        label.SetFont (c.name, 17, c.bold, false);
        EXPECT_EQ (label.getFont().getTypefaceName(), c.typeface);
        EXPECT_EQ (label.getFont().getHeight(), 17.0f);

        if (juce::String (c.style).isNotEmpty())
            EXPECT_EQ (label.getFont().getTypefaceStyle(), c.style);
        else
            EXPECT_FALSE (label.getFont().isBold());
    }

    label.SetHorizontalScale (-1.0);
    // A negative scale leaves the font at its normal width.
    EXPECT_EQ (label.getFont().getHorizontalScale(), 1.0f);
    label.SetHorizontalScale (0.5);
    EXPECT_EQ (label.getFont().getHorizontalScale(), 0.5f);
}

TEST_F (Labels, TheWheelStepsTheNumberWhenThePreferenceAllows)
{
    numberField (0, 10, 5, 2);
    label.SetWheelEnabled (true);
    auto* options = ZTPrefs::GetInterfaceOptions();
    // The options are shared by the whole process, so the old setting is put back at the end; the
    // checks between are EXPECTs, which do not leave the test early.
    const bool before = options->mouseWheelingOverControlsAdjustsValue;

    juce::MouseWheelDetails wheel {};
    options->mouseWheelingOverControlsAdjustsValue = false;
    label.mouseWheelMove (mouseAt (label, { 5, 5 }, {}), wheel);
    EXPECT_EQ (label.GetNumber(), 5);

    options->mouseWheelingOverControlsAdjustsValue = true;
    label.mouseWheelMove (mouseAt (label, { 5, 5 }, {}), wheel);
    EXPECT_EQ (label.GetNumber(), 7) << "a zero delta steps up";
    // Only a negative delta steps down, by the step of 2: 7 becomes 5.
    wheel.deltaY = -1.0f;
    label.mouseWheelMove (mouseAt (label, { 5, 5 }, {}), wheel);
    EXPECT_EQ (label.GetNumber(), 5);
    options->mouseWheelingOverControlsAdjustsValue = before;
}

} // namespace olvane::test
