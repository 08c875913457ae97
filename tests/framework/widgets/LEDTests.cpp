/*
 * Checks how a ZTLED turns values, blinking, flashing and skin pictures into what it shows. Time
 * comes from a counter that the tests set by hand, and timerCallback is called directly, so phases
 * are tested at exact milliseconds without waiting. The drawing tests size the widget, paint it
 * into an image and compare pixels. The fixture holds the shared resources for the length of a
 * test, and the LED local to the test body is gone before they are released.
 */
#include "framework/widgets/ZTLED.h"
#include "WidgetPictures.h"

#include "support/ComponentImage.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

namespace olvane::test
{
namespace
{
/** A millisecond counter the test moves by hand. */
struct ManualClock
{
    juce::uint32 now = 0;
    // The function reads the counter through this, so the LED sees later changes to now; the
    // counter must outlive the LED and stay where it is.
    ZTLED::Clock clock() { return [this] { return now; }; }
};

struct LEDs : ::testing::Test
{
    LEDs()  { ResourceManager::AddUser(); }
    ~LEDs() override { ResourceManager::RemoveUser(); }

    ManualClock time;
};
} // namespace

TEST_F (LEDs, ValuesAreClampedAndZeroKeepsTheOnValue)
{
    ZTLED led (nullptr, time.clock());
    led.SetValue (0.6);
    led.SetValue (1.7);
    EXPECT_EQ (led.GetValue(), 1.0);
    // The 1.7 above was cut to 1.0, so 0.6 is set again to make the on value differ from full. The
    // negative value then switches the light off and the on value stays 0.6.
    led.SetValue (0.6);
    led.SetValue (-1.0);
    EXPECT_EQ (led.GetValue(), 0.0);
    EXPECT_EQ (led.GetOnValue(), 0.6);

    led.Flash (200);
    EXPECT_EQ (led.GetValue(), 0.6) << "a flash lights at the on value";
}

TEST_F (LEDs, LightsOfOnePeriodBlinkTogetherWhenEverTheyStarted)
{
    ZTLED first (nullptr, time.clock()), second (nullptr, time.clock());

    time.now = 10'000;
    first.Blink (1000, 300);
    // 480 ms into a period lies in the dark part of a 300 ms on time, yet the new blink must light
    // immediately.
    time.now = 10'480;
    second.Blink (1000, 300);
    EXPECT_EQ (second.GetValue(), 1.0) << "each lights at once";

    std::vector<std::pair<juce::uint32, bool>> together;

    // 40 ms ticks from the start of the next period on.
    for (time.now = 10'520; time.now < 12'400; time.now += 40)
    {
        first.timerCallback (ZTLED::blinkTimer);
        second.timerCallback (ZTLED::blinkTimer);

        if (time.now >= 11'000)
        {
            EXPECT_EQ (first.GetValue(), second.GetValue()) << "at " << time.now;
            // The phase comes from the clock itself, not from the start of either blink: 11'280
            // gives 280 and is lit, 11'320 gives 320 and is dark.
            const auto phase = time.now % 1000;
            EXPECT_EQ (first.GetValue() != 0.0, phase < 300) << "at " << time.now;
        }
    }
}

TEST_F (LEDs, BlinkArgumentsAndFlashEnd)
{
    ZTLED led (nullptr, time.clock());
    led.Blink (100, 500);
    // An on time as long as the period or longer is cut to one less than the period: 500 in 100
    // becomes 99.
    EXPECT_EQ (led.GetOnTime(), 99);

    led.StopBlink();
    led.Blink (0, 10);
    EXPECT_EQ (led.GetValue(), 0.0) << "a zero argument only ends flash mode";
    EXPECT_FALSE (led.isTimerRunning (ZTLED::blinkTimer));

    time.now = 5000;
    led.Flash (200);
    // 160 of the 200 ms have passed, so the tick leaves the light on; at 5200 the full time is up.
    time.now = 5160;
    led.timerCallback (ZTLED::blinkTimer);
    EXPECT_EQ (led.GetValue(), 1.0);
    time.now = 5200;
    led.timerCallback (ZTLED::blinkTimer);
    EXPECT_EQ (led.GetValue(), 0.0);
    EXPECT_FALSE (led.isTimerRunning (ZTLED::blinkTimer)) << "a flash ends after its one lit phase";
}

TEST_F (LEDs, SkinStepsDrawByValue)
{
    ZTLED led (nullptr, time.clock());
    led.setSize (40, 40);
    applySkin (led, { { "led", juce::Colours::red }, { "ledOff", juce::Colours::black },
                      { "led_1", juce::Colours::blue }, { "led_2", juce::Colours::lime } });
    ASSERT_EQ (led.GetNumSteps(), 2);

    // The pictures follow in rising order of value: ledOff, led_1, led_2 and then led.
    const std::pair<double, juce::Colour> rows[] = { { 0.2, juce::Colours::black }, { 0.3, juce::Colours::blue },
                                                     { 0.6, juce::Colours::lime },   { 0.8, juce::Colours::red } };

    for (auto [value, colour] : rows)
    {
        led.SetValue (value);
        EXPECT_TRUE (coloursMatch (paintToImage (led).getPixelAt (20, 20), colour)) << value;
    }
}

TEST_F (LEDs, WithoutStepsHalfWayShowsBothPicturesAtHalfOpacity)
{
    ZTLED led (nullptr, time.clock());
    led.setSize (40, 40);
    applySkin (led, { { "led", juce::Colours::red }, { "ledOff", juce::Colours::blue } });
    led.SetValue (0.5);
    // Two half-transparent layers give an alpha of about 0.75, not an opaque colour: 0.5 + 0.5 *
    // 0.5.
    const auto expected = juce::Colours::blue.withAlpha (0.5f).overlaidWith (juce::Colours::red.withAlpha (0.5f));
    EXPECT_TRUE (coloursMatch (paintToImage (led).getPixelAt (20, 20), expected, 4));
}

TEST_F (LEDs, TheDrawnLightFollowsItsSize)
{
    // The colour is given while the widget is 0 x 0; sized afterwards, the light still shows its
    // bright middle instead of the gradient's dark outer colour everywhere.
    ZTLED led (nullptr, time.clock());
    led.setSize (40, 40);
    led.SetValue (1.0);
    const auto picture = paintToImage (led);
    const auto middle = picture.getPixelAt (20, 20);
    const auto edge = picture.getPixelAt (20, 8);

    EXPECT_TRUE (led.IsDrawn());
    EXPECT_GT (middle.getRed(), 200);
    EXPECT_GT (middle.getGreen(), 100) << "the pale centre colour";
    EXPECT_LT (edge.getGreen(), middle.getGreen());
    EXPECT_TRUE (coloursMatch (picture.getPixelAt (1, 1), juce::Colours::transparentBlack, 10)) << "outside the ring";
}

} // namespace olvane::test
