// The start-up scene: nothing before it starts, lines that jump back every sixth tick, turning stars.
#include "support/ComponentImage.h"
#include "views/EightiesAnimation.h"

#include <gtest/gtest.h>

using namespace olvane::test;

namespace
{
/** A scene whose emblem drawing is broken until told otherwise. */
struct BrokenScene : EightiesAnimation
{
    // Swaps one of the base class's texts for something that cannot be parsed and counts the
    // calls. The texts are fetched afresh each time, so clearing the flag is enough to mend the
    // next load. The counter is mutable because this method is const.
    juce::StringArray GetDrawingTexts() const override
    {
        ++loads;
        auto texts = EightiesAnimation::GetDrawingTexts();

        if (broken)
            texts.set (3, "not a drawing");

        return texts;
    }

    bool broken = true;
    mutable int loads = 0;
};

// Tells whether any sampled pixel is not fully transparent. Only every fourth pixel of every
// fourth row is read, so thin lines can slip between the samples. An empty image gives false.
bool anythingDrawn (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); y += 4)
        for (int x = 0; x < image.getWidth(); x += 4)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return true;

    return false;
}
} // namespace

TEST (EightiesAnimation, NothingIsParsedOrDrawnUntilItStarts)
{
    EightiesAnimation scene;
    scene.setSize (784, 468);
    EXPECT_FALSE (scene.AreDrawablesLoaded());
    EXPECT_FALSE (anythingDrawn (paintToImage (scene)));

    // Stopping a scene that never ran must not trigger the loading either.
    scene.SetAnimating (false);
    EXPECT_FALSE (scene.AreDrawablesLoaded());

    scene.SetAnimating (true);
    EXPECT_TRUE (scene.AreDrawablesLoaded());
    EXPECT_EQ (scene.getTimerInterval (scene.animationTimerID), 60);

    auto image = paintToImage (scene);
    // The horizon lies at half the height: 468 / 2 = 234.
    EXPECT_EQ (image.getPixelAt (5, 234), juce::Colour (0xff8b0000)) << "the horizon line";
    EXPECT_EQ (image.getPixelAt (5, 467).getAlpha(), 255);

    scene.SetAnimating (false);
    EXPECT_FALSE (scene.isTimerRunning (scene.animationTimerID));
    EXPECT_TRUE (anythingDrawn (paintToImage (scene))) << "the last frame stays";
}

TEST (EightiesAnimation, LinesComeBackEverySixthTickWhileTheStarsKeepTurning)
{
    EightiesAnimation scene;
    scene.setSize (784, 468);
    scene.SetAnimating (true);
    // The line positions depend only on the size and the spacing, so equal arrays mean the spacing
    // is back at its starting value. Rows are cut to whole pixels: 234 + 1.5 gives 235, and 3 more
    // gives 238.
    const auto start = EightiesAnimation::HorizonLines (784, 468, scene.GetLineSpacing());
    ASSERT_GT (start.size(), 5);
    EXPECT_EQ (start[0], 234);
    EXPECT_EQ (start[1], 235);      // 1.5 below the horizon
    EXPECT_EQ (start[2], 238);      // then 3 more

    for (int tick = 1; tick <= 6; ++tick)
    {
        // Ticks are made by hand and the message loop never runs in this test, so the real timer
        // cannot add any.
        scene.timerCallback (scene.animationTimerID);
        const auto lines = EightiesAnimation::HorizonLines (784, 468, scene.GetLineSpacing());

        if (tick < 6)
            EXPECT_NE (lines, start) << tick;
        else
            EXPECT_EQ (lines, start);
    }

    // Each tick adds 0.03, so six give 0.18. The jump of the lines at the sixth tick does not
    // reset this phase.
    EXPECT_NEAR (scene.GetStarsPhase(), 0.18f, 1e-5f);

    // Stopped and started again, the stars go on from where they were.
    scene.SetAnimating (false);
    scene.SetAnimating (true);
    scene.timerCallback (scene.animationTimerID);
    // Seven ticks in all, 7 x 0.03 = 0.21. A restart that reset the phase would give 0.03 here.
    EXPECT_NEAR (scene.GetStarsPhase(), 0.21f, 1e-5f);

    // The stars turn about the middle of their drawing: its centre stays put at this width.
    const auto centre = juce::Point<float> (392.0f, 234.0f).transformedBy (scene.GetStarsTransform());
    EXPECT_NEAR (centre.x, 392.0f, 0.01f);
    EXPECT_NEAR (centre.y, 234.0f, 0.01f);

    // Other timer ids are not served.
    scene.timerCallback (1);
    EXPECT_NEAR (scene.GetStarsPhase(), 0.21f, 1e-5f);
}

TEST (EightiesAnimation, AnEmptyAreaHasNoLines)
{
    EXPECT_TRUE (EightiesAnimation::HorizonLines (0, 468, 1.0f).isEmpty());
    EXPECT_TRUE (EightiesAnimation::HorizonLines (784, 0, 1.0f).isEmpty());
    // Half of a height of 2 is row 1, and no further line fits. The expected array holds the
    // single element 1, since this JUCE constructor takes an element, not a size.
    EXPECT_EQ (EightiesAnimation::HorizonLines (10, 2, 1.0f), juce::Array<int> (1));

    EightiesAnimation scene;
    scene.SetAnimating (true);
    scene.timerCallback (scene.animationTimerID);     // a zero-size scene ticks without trouble
}

TEST (EightiesAnimation, ABrokenDrawingKeepsTheSceneStillAndIsTriedAgain)
{
    BrokenScene scene;
    scene.setSize (200, 100);

    // The scene remembers that it should animate although the failed load keeps its timer off.
    scene.SetAnimating (true);
    EXPECT_TRUE (scene.IsAnimating());
    EXPECT_FALSE (scene.isTimerRunning (scene.animationTimerID));
    EXPECT_FALSE (anythingDrawn (paintToImage (scene)));

    scene.broken = false;
    // Asking again while IsAnimating is already true must still retry the load. The count of 2
    // shows one load per start, with none caused by painting in between.
    scene.SetAnimating (true);
    EXPECT_EQ (scene.loads, 2);
    EXPECT_TRUE (scene.isTimerRunning (scene.animationTimerID));
    EXPECT_TRUE (anythingDrawn (paintToImage (scene)));
}
