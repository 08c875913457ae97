#include "framework/host/ModuleFixture.h"
#include "framework/host/TestModuleLibrary.h"
#include "framework/widgets/ControlRecorder.h"

#include "framework/component/RegistryFixture.h"
#include "framework/widgets/ZTCurveControl.h"
#include "support/ComponentImage.h"

#include <gtest/gtest.h>

namespace olvane::test
{
namespace
{
struct CurveThroughModule : RegistryFixture
{
    TestModuleLibrary module;
};
} // namespace

TEST_F (CurveThroughModule, AModuleBuildsDrivesAndReadsACurveThroughItsSlots)
{
    module.setScript ("curveWidgets", "on");
    ModuleInstance instance;
    ASSERT_TRUE (instance.loader.Load (juce::File (OLVANE_TEST_MODULE), juce::File (OLVANE_TEST_MODULE_RESOURCE)));

    // What the module's getters answered: its curve, an unknown id (249 false, 250 true, mode 0,
    // order 1, point (0, 0), outputs untouched) and a rectangle's id.
    EXPECT_EQ (module.linesContaining ("CurveWidgets")[0], "slot=1 CurveWidgets created=1 mode=1 order=1 editable=11 point=0.375,0.625 "
                                   "unknown=0101 wrongKind=01 nowhere=0,0 untouched=1");

    auto* curve = dynamic_cast<ZTCurveControl*> (instance.FindComponentByName ("curve"));
    ASSERT_NE (curve, nullptr);
    auto& host = *instance.host;
    const int id = curve->GetId();

    EXPECT_EQ (curve->getBounds(), juce::Rectangle<int> (10, 120, 200, 100));
    EXPECT_EQ (curve->getParentComponent(), &instance.container);
    EXPECT_EQ (curve->GetRange(), juce::Range<float> (0.0f, 1.0f));
    EXPECT_EQ (curve->GetCurveThickness(), 3.0f);
    EXPECT_EQ (curve->GetBorderThickness(), 2.0f);
    EXPECT_FALSE (curve->HasRoundedCorners());
    EXPECT_EQ (curve->curveColours[3], juce::Colour (0xFFFFFF00)) << "index 7 changed nothing";
    EXPECT_EQ (curve->guideColours[2], juce::Colour (0xFF0000FF));
    EXPECT_EQ (curve->guideColours[1], juce::Colour());

    // A user drag bends it; the module reads the new shape back through its slots.
    curve->mouseDown (mouseAt (*curve, { 100, 50 }, leftButton));
    curve->mouseDrag (mouseAt (*curve, { 100, 30 }, leftButton, { 100, 50 }, true));
    curve->mouseUp (mouseAt (*curve, { 100, 30 }, leftButton, { 100, 50 }, true));

    float x1 = 0.0f, y1 = 0.0f, x2 = -1.0f, y2 = -1.0f;
    host.CurveGetNormalisedControlPoints (id, &x1, &y1, &x2, &y2);
    EXPECT_FLOAT_EQ (x1, 0.15f);
    EXPECT_FLOAT_EQ (y1, 0.85f);
    EXPECT_EQ (x2, 0.5f) << "quadratic: control point 2 as stored";

    // A preset keeps the bent shape: the curve saves under its point keys, not its bare name, and
    // still counts as present in the preset rather than getting its default shape.
    juce::ValueTree preset ("preset");
    instance.state.SaveState (preset);
    host.CurveSetControlPoint1 (id, 0.5f, 0.5f);
    instance.state.LoadState (preset);
    host.CurveGetNormalisedControlPoints (id, &x1, &y1, &x2, &y2);
    EXPECT_FLOAT_EQ (x1, 0.15f);
    EXPECT_FLOAT_EQ (y1, 0.85f);

    const auto middle = host.CurveEvaluate (id, 0.5f);
    EXPECT_EQ (host.CurveGetPoint (id, 0.5f), middle);

    juce::Point<float> start, end;
    host.CurveGetEndPointPositions (id, &start, &end);
    EXPECT_EQ (start, juce::Point<float> (3.0f, 97.0f));
    EXPECT_EQ (end, juce::Point<float> (197.0f, 3.0f));

    const auto picture = paintToImage (*curve);
    // The pixel the curve's middle lies in.
    const auto onCurve = juce::Point<float> (3.0f + 194.0f * middle.x, 3.0f + 94.0f * (1.0f - middle.y)).toInt();
    EXPECT_TRUE (coloursMatch (picture.getPixelAt (onCurve.x, onCurve.y), juce::Colour (0xFFFFFF00)));
    EXPECT_TRUE (coloursMatch (picture.getPixelAt (1, 50), juce::Colour (0xFF00FF00))) << "the border";

    // Editing off lets clicks through; both editable slots then answer false for it.
    host.CurveSetEditable (id, false);
    bool clicks = true, children = true;
    curve->getInterceptsMouseClicks (clicks, children);
    EXPECT_FALSE (clicks || children);
    EXPECT_FALSE (host.CurveIsEditable (id));
    EXPECT_FALSE (host.CurveGetEditable (id));

    host.CurveSetOrder (id, 0);
    host.CurveSetHorizontal (id, false);
    EXPECT_EQ (host.CurveGetOrder (id), 0);
    EXPECT_FALSE (curve->IsHorizontal());
}

} // namespace olvane::test
