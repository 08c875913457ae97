/*
 * Runs a real module library through loading and user input, checking that values pass between its
 * controls and the host's widgets in both directions. The script tells the module to build a knob
 * and a slider while it loads; their callbacks then record each value they hear inside the
 * library, and the test reads that record back through its own handle.
 */
#include "framework/host/ModuleFixture.h"
#include "framework/host/TestModuleLibrary.h"

#include "framework/component/RegistryFixture.h"
#include "framework/widgets/ControlRecorder.h"
#include "framework/widgets/ZTKnob.h"
#include "framework/widgets/ZTSlider.h"

#include <gtest/gtest.h>

namespace olvane::test
{
namespace
{
struct ValueWidgetsThroughModule : RegistryFixture
{
    /** What the module's controls told it, as "control=<name> value=<value>". */
    juce::StringArray controlValues() const
    {
        juce::StringArray values;

        // Reading the record this way also fails the test if any call came from another thread. A
        // line "module=1 slot=8 ControlValue control=knob value=7" is cut to "control=knob
        // value=7".
        for (const auto& call : module.getCallsOnThisThread())
            if (call.contains (" ControlValue "))
                values.add (call.fromFirstOccurrenceOf (" ControlValue ", false, false));

        return values;
    }

    /** Presses at (10, fromY), drags to (10, toY) in one move and releases there. */
    static void drag (juce::Component& c, int fromY, int toY)
    {
        const juce::Point<int> down { 10, fromY }, up { 10, toY };
        c.mouseDown (mouseAt (c, down, leftButton));
        c.mouseDrag (mouseAt (c, up, leftButton, down, true));
        c.mouseUp (mouseAt (c, up, leftButton, down, true));
    }

    PrefsUser prefs;
    // Resets the library's record and script when built and when destroyed, so no test inherits
    // another's.
    TestModuleLibrary module;
};
} // namespace

TEST_F (ValueWidgetsThroughModule, AModuleSetsUpItsKnobAndSliderAndHearsWhatTheUserDoes)
{
    // Must precede Load, because the module reads the script in Initialise.
    module.setScript ("valueWidgets", "on");
    ModuleInstance instance;
    ASSERT_TRUE (instance.loader.Load (juce::File (OLVANE_TEST_MODULE), juce::File (OLVANE_TEST_MODULE_RESOURCE)));
    ASSERT_TRUE (module.getCallsOnThisThread().joinIntoString ("\n").contains ("slot=1 ValueWidgets created=1"));

    auto* knob = dynamic_cast<ZTKnob*> (instance.FindComponentByName ("knob"));
    auto* slider = dynamic_cast<ZTSlider*> (instance.FindComponentByName ("slider"));
    ASSERT_TRUE (knob != nullptr && slider != nullptr);

    EXPECT_EQ (knob->getBounds(), juce::Rectangle<int> (10, 120, 40, 40));
    // Eleven positions leave ten gaps, each 1 wide; the slider's five positions on 0..1 leave four
    // gaps of 0.25.
    EXPECT_DOUBLE_EQ (knob->getInterval(), 1.0) << "11 steps on 0..10";
    EXPECT_DOUBLE_EQ (knob->getValue(), 7.0) << "the module's 7.4 snaps to a step";
    EXPECT_EQ (knob->getMouseDragSensitivity(), 125);
    EXPECT_TRUE (slider->isVertical());
    EXPECT_DOUBLE_EQ (slider->getValue(), 0.25) << "the module's 0.3 on steps of 0.25";
    EXPECT_EQ (slider->getMouseDragSensitivity(), 100) << "its height";
    EXPECT_EQ (controlValues(), (juce::StringArray { "control=knob value=7", "control=slider value=0.25" }))
        << "the load reloads the module's initial state, which tells it each value once";

    // A fifth of the knob's drag extent is two steps; half the slider's height is half its range.
    drag (*knob, 100, 75);
    // Upward movement raises the value: the knob's 25 of 125 pixels add 2 to 7, and the slider's
    // 50 of 100 add 0.5 to 0.25.
    drag (*slider, 80, 30);
    EXPECT_DOUBLE_EQ (knob->getValue(), 9.0);
    EXPECT_DOUBLE_EQ (slider->getValue(), 0.75);
    // The record is not cleared in between, so the two values from loading still lead. Each drag
    // adds a single entry, which means the release reports nothing further.
    EXPECT_EQ (controlValues(), (juce::StringArray { "control=knob value=7", "control=slider value=0.25",
                                                     "control=knob value=9", "control=slider value=0.75" }));
}

} // namespace olvane::test
