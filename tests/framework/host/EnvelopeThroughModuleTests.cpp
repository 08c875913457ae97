/*
 * Loads a test module that builds an envelope widget, then checks that the module's progress and
 * line colour reach the widget and that dragging a node reaches the module as events.
 */
#include "framework/host/ModuleFixture.h"
#include "framework/host/TestModuleLibrary.h"

#include "framework/component/RegistryFixture.h"
#include "framework/host/ZTModuleLink.h"
#include "framework/widgets/EnvelopePictures.h"
#include "framework/widgets/ZTGuiADSREnvelope.h"
#include "support/ComponentImage.h"
#include "support/EventRecorder.h"

#include <gtest/gtest.h>

namespace olvane::test
{
namespace
{
struct EnvelopeThroughModule : RegistryFixture
{
    TestModuleLibrary module;
};
} // namespace

TEST_F (EnvelopeThroughModule, AModuleBuildsTheEnvelopeAndHearsEveryDrag)
{
    module.setScript ("envelopeWidgets", "on");
    PrefsUser prefs;   // a finished drag reads the undo option
    ModuleInstance instance;
    ASSERT_TRUE (instance.loader.Load (juce::File (OLVANE_TEST_MODULE), juce::File (OLVANE_TEST_MODULE_RESOURCE)));
    ASSERT_EQ (module.linesContaining ("EnvelopeWidgets"), juce::StringArray ("slot=1 EnvelopeWidgets created=1"));

    auto* adsr = dynamic_cast<ZTGuiADSREnvelope*> (instance.FindComponentByName ("adsr"));
    ASSERT_NE (adsr, nullptr);
    ASSERT_NE (instance.module, nullptr);
    // Puts the loaded module behind the core, so that the widget's events arrive there during the
    // drag.
    ZTModuleLink link (*instance.module);
    instance.core.SetModule (&link);

    // The progress the module's own thread set is placed once the message thread runs.
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return adsr->GetMarker().isVisible(); }));
    EXPECT_EQ (adsr->GetMarker().getPosition(), juce::Point<int> (75, 25));

    EXPECT_EQ (paintToImage (*adsr).getPixelAt (150, 50).getRed(), 255) << "the module's line colour";

    // A drag to one point gives two events with the same envelope values. They differ in the last
    // field, which is 0 in the first and 1 in the second.
    dragNode (*adsr->GetNode (1), { { 10, 20 } });
    EXPECT_EQ (module.linesContaining ("code=53"),
               (juce::StringArray { "slot=3 HandleEvent descriptor=adsr code=53 value=0 ints=0,0,0 adsr=0.5,0.606061,0.3,0.5,0",
                                    "slot=3 HandleEvent descriptor=adsr code=53 value=0 ints=0,0,0 adsr=0.5,0.606061,0.3,0.5,1" }));

    // The link is destroyed before the instance, so the core must let go of it first.
    instance.core.SetModule (nullptr);
}

} // namespace olvane::test
