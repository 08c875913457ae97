/*
 * Checks three display widgets: a level bar, a digital counter and a needle meter. Values go in
 * through SetValue, and the bar and the needle then approach them tick by tick; the tests make the
 * ticks by direct calls, so no message loop or real time is involved. Results are read from the
 * displayed level, the counter's cells or the needle's tip, and from painted pixels where the skin
 * matters. The fixture keeps the shared resources in use while a test runs.
 */
#include "framework/widgets/ZTAnalogVUMeter.h"
#include "framework/widgets/ZTDigitalCounter.h"
#include "framework/widgets/ZTVUMeter.h"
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
struct Meters : ::testing::Test
{
    Meters()  { ResourceManager::AddUser(); }
    ~Meters() override { ResourceManager::RemoveUser(); }
};

// Runs the given number of timer ticks and returns the level shown after each, so a glide can be
// checked step by step.
std::vector<float> ticks (ZTVUMeter& meter, int count)
{
    std::vector<float> shown;

    for (int i = 0; i < count; ++i)
    {
        meter.timerCallback();
        shown.push_back (meter.GetDisplayedLevel());
    }

    return shown;
}

using Cell = ZTDigitalCounter::Cell;

/** The cells as text: "_" blank, "-" minus, a digit. */
juce::String cellText (const ZTDigitalCounter& counter)
{
    juce::String text;

    for (auto& c : counter.GetCells())
        text << (c.kind == Cell::blank ? "_" : c.kind == Cell::minus ? "-" : juce::String (c.digitOrMask));

    return text;
}
} // namespace

TEST_F (Meters, TheBarRisesAtOnceAndFallsInThreeSteps)
{
    ZTVUMeter meter (nullptr);
    meter.SetValue (0.5, true, false, false);
    meter.SetValue (0.8, true, false, false);
    EXPECT_EQ (ticks (meter, 1), (std::vector<float> { 0.8f }));

    meter.SetValue (0.2, true, false, false);
    // The fall of 0.6 is divided into three steps of 0.2. The last one must land on the target
    // exactly, hence the comparison without tolerance, and a fourth tick must not go past it.
    const auto fall = ticks (meter, 4);
    EXPECT_NEAR (fall[0], 0.6f, 1e-5);
    EXPECT_NEAR (fall[1], 0.4f, 1e-5);
    EXPECT_EQ (fall[2], 0.2f);
    EXPECT_EQ (fall[3], 0.2f);

    // A new fall while one runs glides on from the level shown.
    meter.SetValue (1.0, true, false, false);
    ticks (meter, 1);
    meter.SetValue (0.4, true, false, false);
    ticks (meter, 1);
    meter.SetValue (0.1, true, false, false);
    // The level stood at 0.8 after one tick from 1.0 towards 0.4. The remaining way to 0.1 is 0.7,
    // divided into three again, so the next level is about 0.567.
    EXPECT_NEAR (ticks (meter, 1)[0], 0.8f - 0.7f / 3.0f, 1e-5);

    meter.SetValue (std::nan (""), true, false, false);
    meter.SetValue (0.9, false, false, false);
    // The fall to 0.1 goes on undisturbed and has ended by the third tick.
    EXPECT_NEAR (ticks (meter, 3)[2], 0.1f, 1e-5) << "NaN and values without updateWidget change nothing";
}

TEST_F (Meters, OnlyTheChangedBandIsRepainted)
{
    EXPECT_FALSE (ZTVUMeter::ChangedBand (0.50f, 0.505f, 20, 100, false).has_value()) << "less than a pixel";
    // The bar's top moves from row 20 to row 40, and the band starts one row earlier: 19 with a
    // height of 21. Reversed, the bar grows downwards, so the band covers 60 to 80 and the extra
    // row lies at the lower end.
    EXPECT_EQ (ZTVUMeter::ChangedBand (0.8f, 0.6f, 20, 100, false), juce::Rectangle<int> (0, 19, 20, 21));
    EXPECT_EQ (ZTVUMeter::ChangedBand (0.8f, 0.6f, 20, 100, true), juce::Rectangle<int> (0, 60, 20, 21));
    // The infinite level counts as 101 rows, which puts its top at -1; one extra row gives -2, and
    // the band ends at row 50, where the half-full bar began.
    EXPECT_EQ (ZTVUMeter::ChangedBand (0.5f, HUGE_VALF, 20, 100, false), juce::Rectangle<int> (0, -2, 20, 52)) << "the rows the meter has, and one more";
    // Both levels are limited to the same length before they are compared, so there is nothing to
    // repaint.
    EXPECT_FALSE (ZTVUMeter::ChangedBand (1.0e12f, HUGE_VALF, 20, 100, false).has_value()) << "full either way";
}

TEST_F (Meters, TheBarShowsTheSignalFromItsEdge)
{
    for (bool reversed : { false, true })
    {
        ZTVUMeter meter (nullptr);
        meter.setSize (20, 100);
        applySkin (meter, { { "base", juce::Colours::black }, { "signal", juce::Colours::lime } },
                   [&] (SkinBuilder& b) { b.addPlainItem ("properties", "properties", "data", juce::var());
                                          b.getTree().getChildWithName ("Sections").getChildWithName ("properties").getChild (0)
                                              .setProperty ("signalReversed", reversed ? "true" : "false", nullptr); });
        EXPECT_EQ (meter.IsReversed(), reversed);

        // Levels far past the ends, where a product with the height no longer fits an int.
        for (double level : { 0.3, 1.5, -1.0, 1.0e12, HUGE_VAL, -HUGE_VAL })
        {
            meter.SetValue (level, true, false, false);
            // Some levels lie below the one before, and a fall takes three ticks to arrive.
            ticks (meter, 3);
            const auto picture = paintToImage (meter);
            const int lit = reversed ? 10 : 90;
            const int dark = reversed ? 90 : 10;
            // Row 90, or row 10 when reversed, is near the edge the bar grows from and is lit by
            // 0.3, which covers 30 rows. The row at the other end needs a full bar.
            EXPECT_EQ (coloursMatch (picture.getPixelAt (10, lit), juce::Colours::lime), level > 0) << level;
            EXPECT_EQ (coloursMatch (picture.getPixelAt (10, dark), juce::Colours::lime), level > 1) << level;
        }
    }
}

TEST_F (Meters, CounterCellsShowClampedValuesWithTheirMinus)
{
    struct Row { int digits; double value; const char* shown; };
    // Fractions are cut towards zero. A minus takes one of the cells, so two digits show -20 as
    // "-9", and a single digit has no room for it and shows -5 as "0". The number of digits is
    // kept between 1 and 9: 12 gives nine cells, 0 gives one.
    const Row rows[] = { { 2, 150, "99" }, { 2, -20, "-9" }, { 2, 3.9, "_3" }, { 2, -3.9, "-3" },
                         { 3, 0, "__0" }, { 3, 7, "__7" }, { 3, -7, "_-7" }, { 3, -42, "-42" },
                         { 1, -5, "0" }, { 12, 2'000'000'000.0, "999999999" }, { 0, 12, "9" } };

    for (auto r : rows)
    {
        ZTDigitalCounter counter (nullptr);
        counter.SetDigits (r.digits);
        counter.SetValue (r.value, true, false, false);
        EXPECT_EQ (cellText (counter), r.shown) << r.digits << " digits, " << r.value;
    }
}

TEST_F (Meters, CounterSegmentsAndJustification)
{
    ZTDigitalCounter counter (nullptr);
    counter.setSize (104, 40);
    counter.SetSegments (0, 0x7F);
    counter.SetSegments (5, 0x08);
    auto cells = counter.GetCells();
    // Only the indexes that were given a mask become cells, so 0 and 5 make two entries and not
    // six.
    ASSERT_EQ (cells.size(), 2);
    EXPECT_EQ (cells[0].digitOrMask, 0x08) << "the highest index is the leftmost cell";
    EXPECT_EQ (cells[1].digitOrMask, 0x7F);

    counter.ClearSegments (-1);
    EXPECT_EQ (counter.GetCells().size(), 7);

    counter.SetValue (1, true, false, false);
    EXPECT_EQ (counter.GetCells()[0].area.getX(), 2);
    counter.SetJustification (juce::Justification::right);
    EXPECT_EQ (counter.GetCells()[0].area.getX(), 104 - 2 * 50 - 2);
}

TEST_F (Meters, TheNeedleGlidesInTwoTicksBetweenTheSkinsAngles)
{
    ZTAnalogVUMeter meter (nullptr);
    meter.setSize (100, 50);
    applySkin (meter, { { "base", juce::Colours::white } }, [] (SkinBuilder& b)
    {
        b.addPlainItem ("needle", "needle", "data", juce::var());
        auto item = b.getTree().getChildWithName ("Sections").getChildWithName ("needle").getChild (0);
        item.setProperty ("startDegrees", -45, nullptr);
        item.setProperty ("endDegrees", 45, nullptr);
        item.setProperty ("color", "FFFF0000", nullptr);
        item.setProperty ("borderSize", 2, nullptr);
    });

    EXPECT_EQ (meter.GetNeedleColour(), juce::Colour (0xFFFF0000));
    const auto pivot = meter.GetPivot();
    // The pivot lies 10 pixels below the bottom of the 50-pixel-high meter.
    EXPECT_EQ (pivot, juce::Point<int> (50, 60));
    EXPECT_LT (meter.GetTip().x, (float) pivot.x) << "value 0 points up-left";

    meter.SetValue (1.0, true, false, false);
    // The first tick covers half the way and the second arrives. Half way between -45 and 45
    // degrees is 0, so the tip stands 50 pixels above the pivot.
    meter.UpdateNeedle (true);
    EXPECT_FLOAT_EQ (meter.GetShownPosition(), 0.5f);
    EXPECT_NEAR (meter.GetTip().x, (float) pivot.x, 1.0f) << "0.5 points straight up";
    EXPECT_NEAR (meter.GetTip().y, (float) pivot.y - 50.0f, 1.0f);
    meter.UpdateNeedle (true);
    EXPECT_FLOAT_EQ (meter.GetShownPosition(), 1.0f);
    EXPECT_GT (meter.GetTip().x, (float) pivot.x) << "1 points up-right";

    const auto picture = paintToImage (meter);
    EXPECT_TRUE (coloursMatch (picture.getPixelAt (5, 5), juce::Colours::white));

    // A level with no angle leaves the needle where it was.
    const auto tip = meter.GetTip();

    for (const double level : { HUGE_VAL, -HUGE_VAL })
    {
        meter.SetValue (level, true, false, false);
        // Two ticks are enough for a full glide, so a needle that followed the level would have
        // moved by now.
        meter.UpdateNeedle (true);
        meter.UpdateNeedle (true);
        EXPECT_EQ (meter.GetTip(), tip) << level;
        EXPECT_TRUE (coloursMatch (paintToImage (meter).getPixelAt (5, 5), juce::Colours::white));
    }
}

TEST_F (Meters, ANeedleWithoutASkinHasDefinedAnglesAndNoColour)
{
    ZTAnalogVUMeter meter (nullptr);
    meter.setSize (40, 40);
    meter.SetValue (0.7, true, false, false);
    meter.UpdateNeedle (true);
    meter.UpdateNeedle (true);
    EXPECT_EQ (meter.GetNeedleColour().getAlpha(), 0);
    // Both start as true so that the check passes only if the call sets both to false.
    bool clicks = true, childClicks = true;
    meter.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks) << "clicks pass through";
}

} // namespace olvane::test
