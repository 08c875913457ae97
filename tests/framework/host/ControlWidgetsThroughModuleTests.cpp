/*
 * Loads a real test module that builds a button, toggle, number field, line and scrollbar, and
 * checks the traffic both ways. The module's settings are read from the widgets on the host's
 * side; simulated mouse events then go into the widgets, and what the module heard is read from
 * the lines it logged.
 */
#include "framework/host/ModuleFixture.h"
#include "framework/host/TestModuleLibrary.h"
#include "framework/widgets/ControlRecorder.h"

#include "framework/component/RegistryFixture.h"
#include "framework/widgets/ZTButton.h"
#include "framework/widgets/ZTLabel.h"
#include "framework/widgets/ZTLine.h"
#include "framework/widgets/ZTScrollbar.h"
#include "framework/widgets/ZTToggle.h"
#include "support/ComponentImage.h"
#include "support/SkinBuilder.h"

#include <gtest/gtest.h>

namespace olvane::test
{
namespace
{
// Takes the expected colour from the skin's own picture for that state, so the test follows the
// picture if it is repainted.
juce::Colour flatButtonColour (const char* state)
{
    const auto file = SkinBuilder::testSkinFolder ("flat-button").getChildFile (juce::String (state) + ".png");
    return juce::ImageFileFormat::loadFrom (file).getPixelAt (2, 2);
}

struct ControlWidgetsThroughModule : RegistryFixture
{
    TestModuleLibrary module;
};
} // namespace

TEST_F (ControlWidgetsThroughModule, AModuleBuildsDrivesAndHearsItsControls)
{
    // The script has to be set before the load, because the controls already exist when Load
    // returns.
    module.setScript ("controlWidgets", "on");
    ModuleInstance instance;
    ASSERT_TRUE (instance.loader.Load (juce::File (OLVANE_TEST_MODULE), juce::File (OLVANE_TEST_MODULE_RESOURCE)));

    EXPECT_TRUE (module.lines().contains ("slot=1 ControlWidgets created=1 lineBounds=8,68,104,4 wrongKind=0"))
        << module.lines().joinIntoString ("\n");

    auto* button = dynamic_cast<ZTButton*> (instance.FindComponentByName ("button"));
    auto* toggle = dynamic_cast<ZTToggle*> (instance.FindComponentByName ("toggle"));
    auto* number = dynamic_cast<ZTLabel*> (instance.FindComponentByName ("number"));
    auto* line = dynamic_cast<ZTLine*> (instance.FindComponentByName ("line"));
    auto* bar = dynamic_cast<ZTScrollbar*> (instance.FindComponentByName ("bar"));
    // All five are dereferenced below, so a missing one has to end the test here.
    ASSERT_TRUE (button != nullptr && toggle != nullptr && number != nullptr && line != nullptr && bar != nullptr);

    EXPECT_TRUE (toggle->getToggleState());
    EXPECT_EQ (toggle->GetValue(), 1.0);
    EXPECT_EQ (number->GetNumber(), 50);
    EXPECT_EQ (bar->getCurrentRange(), juce::Range<double> (80.0, 100.0));

    // The module's skin shows, and a click reaches the module as a press and a release.
    EXPECT_TRUE (coloursMatch (paintToImage (*button).getPixelAt (3, 20), flatButtonColour ("normal")));
    button->mouseDown (mouseAt (*button, { 20, 20 }, leftButton));
    // Painted between press and release, the only time the pushed picture shows.
    EXPECT_TRUE (coloursMatch (paintToImage (*button).getPixelAt (3, 20), flatButtonColour ("pushed")));
    button->mouseUp (mouseAt (*button, { 20, 20 }, leftButton));

    // Dragging the number field 23 pixels up in steps of 5 reaches the module as text.
    number->mouseDown (mouseAt (*number, { 10, 40 }, leftButton));
    number->mouseDrag (mouseAt (*number, { 10, 17 }, leftButton, { 10, 40 }, true));
    number->mouseUp (mouseAt (*number, { 10, 17 }, leftButton, { 10, 40 }, true));

    // The press arrives as value 1 and the release as value 0, in that order.
    EXPECT_EQ (module.linesContaining ("slot=8 ControlValue"),
               (juce::StringArray { "slot=8 ControlValue control=button value=1", "slot=8 ControlValue control=button value=0" }));
    // The field starts at 50 and ends at 60, two steps of 5. The module gets the new text before
    // the notification.
    EXPECT_EQ (module.linesContaining ("control=number"),
               (juce::StringArray { "slot=52 ControlText control=number text=60", "slot=50 ControlNotify control=number code=17 a=0" }));
}

} // namespace olvane::test
