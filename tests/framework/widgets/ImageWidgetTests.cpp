/*
 * Runs ZTImage as an animation and as a still image, and checks which frame it shows, whether its
 * timer runs, what it paints and how many references it keeps on shared resources. Ticks are
 * produced by calling timerCallback directly, so results depend on the number of calls and not on
 * elapsed time. Resource tests register bytes under a fresh id, hand that id to a widget and
 * compare the reference count before and after loading, hiding and clearing. The fixture must hold
 * a ResourceManager user for as long as the widgets of a test live.
 */
#include "framework/widgets/GifFrameDecoder.h"
#include "framework/widgets/ZTImage.h"
#include "GifBuilder.h"
#include "WidgetPictures.h"

#include "support/ComponentImage.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace olvane::test
{
namespace
{
const juce::Colour cellColours[] = { juce::Colours::red, juce::Colours::lime, juce::Colours::blue,
                                     juce::Colours::yellow, juce::Colours::cyan, juce::Colours::magenta };

/** A widget with plain frames from memory, of the given colours. */
void addFrames (ZTImage& image, int count)
{
    // For up to six frames, frame i has cellColours[i], so a painted colour tells the frame index.
    // From the seventh frame on the colours repeat and no longer identify a frame.
    for (int i = 0; i < count; ++i)
        image.AddFrameFromMemory (pngOf (cellColours[i % 6]));
}

struct ImageWidget : ::testing::Test
{
    // The fixture is built before the test body and destroyed after it, so widgets local to a test
    // are gone before this user is removed.
    ImageWidget()  { ResourceManager::AddUser(); }
    ~ImageWidget() override { ResourceManager::RemoveUser(); }

    // Wraps the bytes in a one-item resource tree and loads it as a module's list would be. The id
    // is random, so resources from different tests cannot collide in the shared manager.
    juce::Uuid registerResource (const juce::MemoryBlock& bytes)
    {
        const juce::Uuid id;
        juce::ValueTree list ("resources"), item ("resource");
        item.setProperty ("id", id.toString(), nullptr);
        item.setProperty ("type", 1, nullptr);
        item.setProperty ("data", bytes, nullptr);
        list.appendChild (item, nullptr);
        ResourceManager::LoadModuleResources (list);
        return id;
    }

    // Reads the count through a raw pointer, so the check itself holds no reference. An id that is
    // not found counts as 0.
    static int uses (const juce::Uuid& id)
    {
        auto* r = ResourceManager::FindResource (id, false);
        return r != nullptr ? r->getReferenceCount() : 0;
    }
};
} // namespace

TEST_F (ImageWidget, PlayStartsWhereTheStartFrameAndModeSay)
{
    struct Row { int mode, start, frame, step; };
    // With three frames the valid indices are 0 to 2: starts of 5 and 3 are pulled back to 2, and
    // -4 in mode 0 becomes 0. In modes 1 and 2 a start of -1 selects the last frame instead.
    const Row rows[] = { { 0, 5, 2, 1 }, { 1, -1, 2, -1 }, { 0, 3, 2, 1 }, { 0, -4, 0, 1 }, { 2, -1, 2, -1 } };

    for (auto r : rows)
    {
        ZTImage image (nullptr, true);
        addFrames (image, 3);
        image.Play (r.mode, true, 100, r.start);
        EXPECT_EQ (image.GetFrame(), r.frame) << "mode " << r.mode << " start " << r.start;
        EXPECT_TRUE (image.isTimerRunning());
    }
}

TEST_F (ImageWidget, TicksStepThroughTheFramesInEachPlayMode)
{
    struct Row
    {
        const char* name;
        int mode;
        bool loop;
        float speed;   // 0: whole frames
        int frames, start;
        // The frame after each tick. The start frame is on show before the first tick and is not
        // listed.
        std::vector<int> shown;
        bool runningAtEnd;
    };

    // The bounce rows hold an end frame for two ticks before turning, as in 1, 2, 2, 1, 0, 0, 1.
    // Half speed fits positions rounded with halves to even: forward from 0 they are 0.5, 1, 1.5,
    // 2, 2.5, 3 and 3.5, giving 0, 1, 2, 2, 2, 3 and then 4, which wraps to 0. Played once, mode 2
    // ends back on frame 0 and mode 3 ends on the last frame.
    const Row rows[] = {
        { "forward, looping",         0, true,  0.0f, 4, 0, { 1, 2, 3, 0, 1 }, true },
        { "forward, once",            0, false, 0.0f, 4, 0, { 1, 2, 3, 3 }, false },
        { "backward, looping",        1, true,  0.0f, 3, 2, { 1, 0, 2 }, true },
        { "bounce to first, looping", 2, true,  0.0f, 3, 0, { 1, 2, 2, 1, 0, 0, 1 }, true },
        { "bounce to first, once",    2, false, 0.0f, 3, 0, { 1, 2, 2, 1, 0, 0 }, false },
        { "bounce to last, one frame a tick", 3, true, 0.0f, 3, 0, { 1, 2, 2, 1, 0, 0, 1 }, true },
        { "bounce to last, once",     3, false, 0.0f, 3, 0, { 1, 2, 2 }, false },
        { "half speed forward",       0, true,  0.5f, 4, 0, { 0, 1, 2, 2, 2, 3, 0 }, true },
        { "half speed backward",      1, true,  0.5f, 4, 3, { 2, 2, 2, 1, 0, 0, 0, 3 }, true },
        { "half speed bounce to last", 3, true, 0.5f, 3, 0, { 0, 1, 2, 2, 2, 2 }, true },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        ZTImage image (nullptr, true);
        addFrames (image, r.frames);
        // The one second interval plays no part in the result, because the ticks below are made by
        // hand. Play comes before SetSpeed, so the speed is applied to an animation that is
        // already running.
        image.Play (r.mode, r.loop, 1000, r.start);

        if (r.speed > 0.0f)
            image.SetSpeed (1000, r.speed, true);

        std::vector<int> shown;

        for (size_t i = 0; i < r.shown.size(); ++i)
        {
            image.timerCallback();
            shown.push_back (image.GetFrame());
        }

        EXPECT_EQ (shown, r.shown);
        EXPECT_EQ (image.isTimerRunning(), r.runningAtEnd);
    }
}

TEST_F (ImageWidget, FilmstripFrameCountsAndGridDrawing)
{
    ZTImage strip (nullptr, true);
    strip.AddFrameFromMemory (pngCells ({ juce::Colours::red }, 400, 10));
    // 400 pixels of width divided by cells of 100 give 4 frames. The grid call below then limits
    // the count to 3, although the picture has room for a fourth.
    strip.SetFilmstrip (true, 100, 10);
    EXPECT_EQ (strip.GetFrameCount(), 4);
    strip.SetFrameGrid (0, 0, 3);
    EXPECT_EQ (strip.GetFrameCount(), 3);

    ZTImage widthless (nullptr, true);
    widthless.AddFrameFromMemory (pngOf (juce::Colours::red));
    widthless.SetFilmstrip (true, 0, 0);
    EXPECT_EQ (widthless.GetFrameCount(), 0);
    widthless.Play (0, true, 100, 0);
    widthless.timerCallback();   // no frames: nothing to step, nothing divided by zero
    EXPECT_EQ (widthless.GetFrame(), 0);

    // Two rows of three 20 x 100 cells: frame 4 is column 1 of row 1.
    ZTImage grid (nullptr, true);
    grid.AddFrameFromMemory (pngCells ({ cellColours, cellColours + 6 }, 20, 100, 3, 2));
    grid.SetFilmstrip (true, 20, 100);
    grid.SetFrameGrid (2, 3, 6);
    EXPECT_EQ (grid.GetRowHeight(), 100);
    // The widget is wider and less tall than a 20 x 100 cell. Finding the same colour near two
    // opposite corners shows that the one cell is stretched over the whole widget, with no
    // neighbouring cell showing.
    grid.setSize (40, 50);
    grid.SetFrame (4);

    const auto picture = paintToImage (grid);
    EXPECT_TRUE (coloursMatch (picture.getPixelAt (5, 5), cellColours[4]));
    EXPECT_TRUE (coloursMatch (picture.getPixelAt (35, 45), cellColours[4]));

    // The module's frame callback may answer any frame: far past the strip nothing is drawn.
    for (auto* widget : { &strip, &grid })
    {
        widget->setSize (40, 50);
        // The answer is so close to the int limit that multiplying it by a cell width of 100 or 20
        // would overflow. It has to be rejected as an index before any source position is worked
        // out from it.
        widget->SetFrameCallback ([] (void*) { return std::numeric_limits<int>::max() - 1; }, nullptr);
        EXPECT_EQ (paintToImage (*widget).getPixelAt (5, 5).getAlpha(), 0);
    }
}

// The second constructor argument, false here, makes the widget a still image. Frame 1 is selected
// and a filmstrip is switched on, yet the whole of frame 0 must be painted.
TEST_F (ImageWidget, AStillImageDrawsFrameZeroWhateverTheAnimationSettings)
{
    ZTImage still (nullptr, false);
    addFrames (still, 2);
    still.SetFilmstrip (true, 2, 2);
    still.SetFrame (1);
    still.setSize (10, 10);
    EXPECT_EQ (still.GetTypeName(), "image");
    EXPECT_TRUE (coloursMatch (paintToImage (still).getPixelAt (5, 5), cellColours[0]));
}

TEST_F (ImageWidget, HiddenFramesLoadWhenShownAndComeBackInOrder)
{
    const auto red = registerResource (pngOf (juce::Colours::red));
    const auto blue = registerResource (pngOf (juce::Colours::blue));
    const auto blueLow = registerResource (pngOf (juce::Colours::blue, 4, 4));

    // The counts below start from 1, the manager's own hold on a registered resource. A loaded
    // frame adds one for its main image and one for its low variant, hence 2 while shown and 1
    // again while hidden.
    ZTImage image (nullptr, true);
    image.setSize (8, 8);
    image.setVisible (false);
    image.AddFrameFromResource (red, {});
    image.AddFrameFromResource (blue, blueLow);
    EXPECT_EQ (image.GetNumFrameSets(), 0) << "remembered, not loaded while hidden";

    image.setVisible (true);
    ASSERT_EQ (image.GetNumFrameSets(), 2);
    EXPECT_EQ (uses (red), 2);
    EXPECT_EQ (uses (blueLow), 2);

    image.setVisible (false);
    EXPECT_EQ (image.GetNumFrameSets(), 0);
    EXPECT_EQ (uses (red), 1) << "released while hidden";

    image.setVisible (true);
    ASSERT_EQ (image.GetNumFrameSets(), 2);
    // The ids are compared in order, since a reload that swapped the frames would still pass the
    // check on their number.
    EXPECT_EQ (image.GetFrameIds(), (juce::Array<juce::Uuid> { red, blue }));
    image.SetFrame (1);
    EXPECT_TRUE (coloursMatch (paintToImage (image).getPixelAt (4, 4), juce::Colours::blue));

    // Frames from memory cannot be reloaded: after hiding and showing they are gone.
    image.AddFrameFromMemory (pngOf (juce::Colours::lime));
    image.setVisible (false);
    image.setVisible (true);
    // The red and blue frames do not return either: one frame from memory in the list is enough to
    // leave it empty after hiding.
    EXPECT_EQ (image.GetNumFrameSets(), 0);

    image.ClearFrames (true);
    EXPECT_EQ (uses (red), 1);
    EXPECT_EQ (uses (blue), 1);
}

TEST_F (ImageWidget, AGifResourceGivesAFramePerImageAndKeepsNoUseOfIt)
{
    // The third image covers a single pixel of the 2 x 2 canvas and still counts as a frame of its
    // own.
    const auto gif = registerResource (GifBuilder (2, 2, { 0xFF0000, 0x00FF00 })
                                           .image (0, 0, 2, 2, { 0, 0, 0, 0 })
                                           .image (0, 0, 2, 2, { 1, 1, 1, 1 })
                                           .image (0, 0, 1, 1, { 0 }).build());
    // The count is compared with its value before loading: the widget keeps the decoded frames and
    // lets go of the encoded resource.
    const int before = uses (gif);

    ZTImage image (nullptr, true);
    image.setVisible (true);
    image.AddFrameFromResource (gif, {});
    EXPECT_EQ (image.GetFrameCount(), 3);
    EXPECT_EQ (uses (gif), before);

    ZTImage broken (nullptr, true);
    // A canvas width of 0 makes the GIF invalid.
    broken.AddFrameFromMemory (GifBuilder (0, 2, { 0xFF0000 }).build());
    EXPECT_EQ (broken.GetFrameCount(), 0) << "a rejected GIF adds no frame";
}

TEST_F (ImageWidget, AGifIsDecodedOnceAndShowingAgainReusesItsFrames)
{
    const auto gif = registerResource (GifBuilder (2, 2, { 0xFF0000, 0x00FF00 })
                                           .image (0, 0, 2, 2, { 0, 0, 0, 0 })
                                           .image (0, 0, 2, 2, { 1, 1, 1, 1 }).build());
    ZTImage image (nullptr, true);
    image.setSize (2, 2);
    image.setVisible (true);
    image.AddFrameFromResource (gif, {});
    ASSERT_EQ (image.GetNumFrameSets(), 2);

    // Returns the identity of a frame's pixel storage. Equal results mean the same decoded image,
    // which comparing colours could not show.
    auto pixelsOfFrame = [&image] (int index)
    {
        return image.GetFrameSet (index)->GetSlot (StateImageSet::normalState, true).image->getPixelData();
    };

    const auto decoded = pixelsOfFrame (1);   // held, so a new decode cannot land at the same address
    image.setVisible (false);
    EXPECT_EQ (image.GetNumFrameSets(), 0) << "the frame sets still go while hidden";
    image.setVisible (true);
    ASSERT_EQ (image.GetNumFrameSets(), 2);
    EXPECT_EQ (pixelsOfFrame (1), decoded) << "the same pixels, not a second decode";
    image.SetFrame (1);
    EXPECT_TRUE (coloursMatch (paintToImage (image).getPixelAt (1, 1), juce::Colours::lime));

    // Once the resource is no longer among the frames, its frames are not kept either.
    image.SetImage (registerResource (pngOf (juce::Colours::blue)), {});
    image.SetImage (gif, {});
    ASSERT_EQ (image.GetNumFrameSets(), 2);
    EXPECT_NE (pixelsOfFrame (1), decoded);
}

TEST_F (ImageWidget, SkinFramesStopAtTheFirstMissingNumber)
{
    ZTImage animation (nullptr, true);
    // Frames are looked up as frame0, frame1 and so on. The search ends at the absent frame2, so
    // frame3 is not reached and the count is 2.
    applySkin (animation, { { "frame0", juce::Colours::red }, { "frame1", juce::Colours::blue }, { "frame3", juce::Colours::lime } });
    EXPECT_EQ (animation.GetFrameCount(), 2);

    ZTImage still (nullptr, false);
    applySkin (still, { { "image", juce::Colours::red } });
    EXPECT_EQ (still.GetFrameCount(), 1);
}

} // namespace olvane::test
