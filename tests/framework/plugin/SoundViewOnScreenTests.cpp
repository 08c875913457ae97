// A sound view in the test module's real window: a click through the window's peer seeks, and a
// half-played view is shot into the build tree. Needs a display with a window manager ("gui").
#include "framework/component/GuiManager.h"
#include "framework/plugin/SoundFixture.h"
#include "support/ComponentImage.h"

#include "../../dialogs/WindowManagerCheck.h"

namespace olvane::test
{
namespace
{
using SoundViewOnScreen = SoundFixture;

/** A press and a release at `x` of the view, as the display hands them to the window. */
void clickThroughPeer (juce::Component& view, float x)
{
    auto* peer = view.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto at = peer->getComponent().getLocalPoint (&view, juce::Point<float> (x, view.getHeight() / 2.0f));
    const auto source = juce::MouseInputSource::InputSourceType::mouse;
    const auto time = juce::Time::currentTimeMillis();
    peer->handleMouseEvent (source, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, time);
    peer->handleMouseEvent (source, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                            juce::MouseInputSource::defaultPressure, 0.0f, time + 20);
    peer->handleMouseEvent (source, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, time + 80);
}
} // namespace

TEST_F (SoundViewOnScreen, AClickInTheWindowSeeksAndAHalfPlayedViewIsShot)
{
    if (! windowManagerIsRunning())
        GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

    makeSoundInstance();
    auto* gui = core().GetGuiManager();
    gui->setSize (800, 500);
    gui->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    gui->setVisible (true);

    auto* view = find<ZTSoundView> (viewId);
    ASSERT_NE (view, nullptr);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return view->isShowing() && view->getPeer() != nullptr
                                                        && view->GetThumbnail()->isFullyLoaded(); }));
    ASSERT_EQ (view->getWidth(), 400);

    // Half played, and playing: the left half in the played colour with the line at x = 200.
    ASSERT_TRUE (host().SetSoundPosition (viewId, host().GetSoundLength (viewId) / 2));
    host().PlaySound (viewId, false);
    EventRecorder::pump (150);
    const auto shot = view->createComponentSnapshot (view->getLocalBounds());
    EXPECT_TRUE (savePng (shot, juce::File (OLVANE_SCREENSHOT_DIR).getChildFile ("sound-view-half-played.png")));
    EXPECT_TRUE (coloursMatch (shot.getPixelAt (200, 2), view->GetPlayedColour()));
    EXPECT_TRUE (coloursMatch (shot.getPixelAt (300, 2), view->GetBackgroundColour()));

    // The clicks come through the window: near the left edge to the start, else in proportion.
    clickThroughPeer (*view, 300.0f);
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return host().GetSoundPosition (viewId) == 1800; }))
        << host().GetSoundPosition (viewId);

    clickThroughPeer (*view, 5.0f);
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return host().GetSoundPosition (viewId) == 0; }))
        << host().GetSoundPosition (viewId);

    host().StopSound (viewId);
    gui->removeFromDesktop();
}

} // namespace olvane::test
