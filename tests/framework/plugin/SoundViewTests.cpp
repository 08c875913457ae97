// Sound views painted into images and clicked without a display: the played part, the play line,
// seeking, the colours from the module and the thumbnail hashes.
#include "framework/plugin/SoundFixture.h"
#include "support/ComponentImage.h"

#include <limits>

namespace olvane::test
{
namespace
{
using SoundViewTest = SoundFixture;

// Builds the event by hand so a test can call mouseDown directly, with no window or peer. The view
// is both the event component and the originator, so x is already in its own coordinates. The
// press position equals the current one, making it a single click with no drag.
juce::MouseEvent clickAt (juce::Component& component, float x)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at (x, 10.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, at, now,
                             1, false);
}

/** A view of `width` x 100 through the host, holding one second of a full-scale square wave at
    48 kHz (both channels), so its waveform fills the whole height. */
ZTSoundView& squareWaveView (SoundFixture& f, ZTControlDescriptor& d, int width, bool interactive = true)
{
    const int id = f.host().CreateSoundView (&d, interactive, 10);
    f.host().ComponentSetPosition (id, 0, 0);
    f.host().ComponentSetSize (id, width, 100);

    std::vector<float> square (48000);

    // The sign flips on every sample, so each pixel column covers both extremes. At 400 pixels a
    // column spans 48000 / 400 = 120 samples, and every row that is sampled inside the waveform
    // finds it drawn.
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = i % 2 == 0 ? 1.0f : -1.0f;

    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
    // a reference.
    EXPECT_TRUE (f.host().SetSoundSamples (id, square.data(), nullptr, (int) square.size(), 48000.0));
    return *f.find<ZTSoundView> (id);
}

/** How many pixels of a row have that colour, and whether column x has it. */
int countInRow (const juce::Image& image, int y, juce::Colour colour)
{
    int count = 0;

    for (int x = 0; x < image.getWidth(); ++x)
        count += coloursMatch (image.getPixelAt (x, y), colour) ? 1 : 0;

    return count;
}
} // namespace

TEST_F (SoundViewTest, AHalfPlayedViewColoursItsLeftHalfAndDrawsAOnePixelPlayLine)
{
    makeSoundInstance();
    ZTControlDescriptor d;
    auto& view = squareWaveView (*this, d, 400);
    ASSERT_EQ (view.GetLength(), 48000);
    // Half of 48000 samples puts the boundary at x = 200 of 400, which the pixel counts below rely
    // on.
    ASSERT_TRUE (view.SetPosition (24000));

    const auto played = view.GetPlayedColour(), waveform = view.GetWaveformColour();

    // Stopped: 200 played pixels and the rest in the waveform's colour, in each channel's half.
    auto image = paintToImage (view);

    // Each channel gets half of the 100 pixel height, so rows 25 and 75 are the middles of the two
    // halves.
    for (const int y : { 25, 75 })
    {
        // Columns 0 to 199 are played and 200 to 398 are not, which gives 200 and 199. Column 399
        // has neither colour.
        EXPECT_EQ (countInRow (image, y, played), 200) << y;
        EXPECT_EQ (countInRow (image, y, waveform), 199) << y << ": JUCE's waveform ends one pixel short";
        EXPECT_TRUE (coloursMatch (image.getPixelAt (199, y), played));
        EXPECT_TRUE (coloursMatch (image.getPixelAt (200, y), waveform));
    }

    // Playing: the line at x = 200 is one pixel wide, from top to bottom.
    host().PlaySound (view.GetId(), false);
    // Painted straight after the start, without pumping messages in between. One column stands for
    // 120 samples, or 2.5 ms at 48 kHz, so a delay here could move the line off x = 200.
    image = paintToImage (view);

    // Rows 0, 50 and 99 add the top edge, the border between the channels and the bottom edge, so
    // a line drawn in only one channel's half would fail.
    for (const int y : { 0, 25, 50, 75, 99 })
    {
        EXPECT_TRUE (coloursMatch (image.getPixelAt (200, y), played)) << y;
        EXPECT_FALSE (coloursMatch (image.getPixelAt (201, y), played)) << y;
    }

    // The 200 played columns plus the line itself, which replaces the waveform's colour at x =
    // 200.
    EXPECT_EQ (countInRow (image, 25, played), 201);
    host().StopSound (view.GetId());
}

TEST_F (SoundViewTest, AViewTakenOutOfTheMixerWithoutAStopTellsTheModuleOnItsTimer)
{
    makeSoundInstance();
    auto* view = find<ZTSoundView> (viewId);
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return view->GetThumbnail()->isFullyLoaded(); }));
    EventRecorder events;
    view->addActionListener (&events);

    host().PlaySound (viewId, false);
    EXPECT_TRUE (view->IsShowingPlayback());
    // Reset after the start, so that the exact match on the module's lines below covers only what
    // follows the removal.
    module.reset();

    // Goes to the manager directly instead of through StopSound, so the view has to notice the end
    // by itself. That takes a running message loop, which the wait below provides.
    manager().RemoveSound (view);
    EXPECT_TRUE (events.waitFor ("sound_stopped"));
    EXPECT_FALSE (view->IsShowingPlayback());
    // Compares the whole list, so a second notification fails the test just as a missing one does.
    EXPECT_EQ (module.linesContaining ("ControlNotify"), juce::StringArray ("slot=50 ControlNotify control=view code=12 a=0"));
    // The recorder is a local and the broadcaster keeps a plain pointer to it, so it must be
    // unregistered before it goes out of scope.
    view->removeActionListener (&events);
}

TEST_F (SoundViewTest, AClickSeeksInProportionAndNearTheLeftEdgeToTheStart)
{
    makeSoundInstance();
    ZTControlDescriptor d;
    auto& view = squareWaveView (*this, d, 400);

    // The expected position is x / 400 * 48000, or 120 samples a pixel: 10 gives 1200 and 399
    // gives 47880. The start zone excludes its limit, so 9.9 goes to 0 while exactly 10 already
    // seeks in proportion.
    struct Case { float x; int position; };

    // 2.5 % of 400 pixels is 10.
    for (const auto& c : { Case { 1.0f, 0 }, Case { 9.9f, 0 }, Case { 10.0f, 1200 }, Case { 200.0f, 24000 }, Case { 399.0f, 47880 } })
    {
        // Moves to a position that no case expects, so a click that is ignored cannot pass on the
        // result of the previous one.
        ASSERT_TRUE (view.SetPosition (30000));
        view.mouseDown (clickAt (view, c.x));
        EXPECT_EQ (view.GetPosition(), c.position) << c.x;
    }

    // A view that is not interactive takes no clicks.
    ZTControlDescriptor other;
    auto& still = squareWaveView (*this, other, 400, false);
    ASSERT_TRUE (still.SetPosition (30000));
    // Both start as true, so the check passes only if the view reports false for each.
    bool self = true, children = true;
    still.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
    // A direct call skips JUCE's hit testing, so this shows that the handler itself ignores the
    // click. On an interactive view x = 1 would have gone to 0.
    still.mouseDown (clickAt (still, 1.0f));
    EXPECT_EQ (still.GetPosition(), 30000);
}

TEST_F (SoundViewTest, ColoursFromTheModuleAreOpaqueAsASetAndKeepTheirAlphaOneByOne)
{
    makeSoundInstance();
    auto& h = host();
    auto* view = find<ZTSoundView> (viewId);
    ASSERT_NE (view, nullptr);

    // The defaults.
    EXPECT_EQ (view->GetPlayedColour(), juce::Colour (0xFFFDE613));
    EXPECT_EQ (view->GetWaveformColour(), juce::Colour (0xFFA6A6A6));
    EXPECT_EQ (view->GetBackgroundColour(), juce::Colour (0xFF000000));
    EXPECT_EQ (view->GetFourthColour(), juce::Colour (0xFFFDE613));

    // Twelve numbers make four red, green, blue triples, in the order played, waveform,
    // background, fourth. No alpha is passed and each colour comes out with 0xFF. All values
    // differ, so a swapped channel or colour would show.
    h.SetSoundViewColours (viewId, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    EXPECT_EQ (view->GetPlayedColour(), juce::Colour (0xFF010203));
    EXPECT_EQ (view->GetWaveformColour(), juce::Colour (0xFF040506));
    EXPECT_EQ (view->GetBackgroundColour(), juce::Colour (0xFF070809));
    EXPECT_EQ (view->GetFourthColour(), juce::Colour (0xFF0A0B0C));

    // Here alpha is the last argument and is kept: 10, 20, 30, 0x40 becomes 0x400A141E.
    h.SetSoundViewPlayedColour (viewId, 10, 20, 30, 0x40);
    h.SetSoundViewWaveformColour (viewId, 11, 21, 31, 0x41);
    h.SetSoundViewBackgroundColour (viewId, 12, 22, 32, 0x42);
    h.SetSoundViewFourthColour (viewId, 13, 23, 33, 0x43);
    EXPECT_EQ (view->GetPlayedColour(), juce::Colour (0x400A141E));
    EXPECT_EQ (view->GetWaveformColour(), juce::Colour (0x410B151F));
    EXPECT_EQ (view->GetBackgroundColour(), juce::Colour (0x420C1620));
    EXPECT_EQ (view->GetFourthColour(), juce::Colour (0x430D1721));

    // A plain sound's id changes no view.
    h.SetSoundViewPlayedColour (samplesId, 1, 1, 1, 1);
    h.SetSoundViewColours (samplesId, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    // Still the value set one by one above. Had either call reached the view, this would be
    // 0x01010101 or 0xFF010203.
    EXPECT_EQ (view->GetPlayedColour(), juce::Colour (0x400A141E));

    // The background fills a view that has no thumbnail yet.
    ZTControlDescriptor d;
    const int empty = h.CreateSoundView (&d, true, 10);
    h.ComponentSetSize (empty, 40, 20);
    h.SetSoundViewBackgroundColour (empty, 0, 0, 255, 255);
    auto image = paintToImage (*find<ZTSoundView> (empty));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (20, 10), juce::Colours::blue));
}

TEST_F (SoundViewTest, ViewsOfBytesShareOneHashWhileFilesAndResourcesHaveTheirOwn)
{
    makeSoundInstance();
    auto& h = host();
    auto* first = find<ZTSoundView> (viewId);
    // The first thumbnail must be complete before the second view looks it up, because the check
    // further down expects a finished one without pumping again.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return first->GetThumbnail()->isFullyLoaded(); }));

    // A second view of other bytes looks its thumbnail up under the same hash, and finds the
    // first one's complete at once.
    const auto other = writeSoundFile (root.root().getChildFile ("sounds"), { "other.wav", 2, 44100.0, 44100 });
    ZTControlDescriptor d;
    const int second = h.CreateSoundView (&d, true, 10);
    ASSERT_EQ (callAsModule ("LoadSoundFromMemory", other.getFullPathName(), second), 1);
    auto* secondView = find<ZTSoundView> (second);
    EXPECT_EQ (secondView->GetThumbnailHash(), first->GetThumbnailHash());
    // Sounds loaded from bytes have no resource id of their own, so their hash is that of the null
    // id, whatever the bytes are.
    EXPECT_EQ (first->GetThumbnailHash(), ZTSoundView::HashOfResourceId (juce::Uuid::null()));
    EXPECT_TRUE (secondView->GetThumbnail()->isFullyLoaded());
    EXPECT_EQ (secondView->GetThumbnail()->getNumChannels(), 1) << "the first view's mono waveform";

    ASSERT_EQ (callAsModule ("LoadSoundFromFile", other.getFullPathName(), second), 1);
    EXPECT_EQ (secondView->GetThumbnailHash(), ZTSoundView::HashOfFile (other));

    ASSERT_EQ (callAsModule ("LoadSoundFromResource", "Click", second), 1);
    EXPECT_NE (secondView->GetThumbnailHash(), first->GetThumbnailHash());
    // The hash of a resource stays within 0 to 2147483646, one below the largest 32-bit int.
    EXPECT_GE (secondView->GetThumbnailHash(), 0);
    EXPECT_LT (secondView->GetThumbnailHash(), 2147483647);

    // A load that fails keeps the last thumbnail.
    auto* kept = secondView->GetThumbnail();
    EXPECT_EQ (callAsModule ("LoadSoundFromFile", root.root().getChildFile ("none.wav").getFullPathName(), second), 0);
    // Compares pointers, so the view must still hold the very same thumbnail object and not an
    // equal one built anew.
    EXPECT_EQ (secondView->GetThumbnail(), kept);
}

TEST_F (SoundViewTest, AnyThumbnailIntervalAModuleGivesMakesAThumbnailThatPaints)
{
    makeSoundInstance();
    auto& h = host();
    const std::vector<float> values (4800, 0.5f);

    // The interval times the rate once overflowed an int.
    for (const int interval : { std::numeric_limits<int>::max(), 1 << 24, 0, -5, std::numeric_limits<int>::min() })
    {
        ZTControlDescriptor d;
        const int id = h.CreateSoundView (&d, true, interval);
        h.ComponentSetSize (id, 100, 20);
        ASSERT_TRUE (h.SetSoundSamples (id, values.data(), nullptr, (int) values.size(), 768000.0)) << interval;
        auto* view = find<ZTSoundView> (id);
        ASSERT_NE (view->GetThumbnail(), nullptr) << interval;
        // Checked without pumping: samples handed over from memory must be in the thumbnail by the
        // time the call returns.
        EXPECT_TRUE (view->GetThumbnail()->isFullyLoaded()) << interval;
        EXPECT_TRUE (paintToImage (*view).isValid()) << interval;
        // Loading a file into the same view takes the interval through the other way of making a
        // thumbnail. Only its existence is checked, since nothing here waits for the file to be
        // read.
        ASSERT_EQ (callAsModule ("LoadSoundFromFile", soundFile.getFullPathName(), id), 1) << interval;
        EXPECT_NE (view->GetThumbnail(), nullptr) << interval;
        // Deletes the view while its descriptor is still in scope, so each interval starts with a
        // new view.
        callAsModule ("ComponentDelete", {}, id);
    }
}

} // namespace olvane::test
