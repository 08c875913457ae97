/*
 * A light has one brightness value, and paint turns it into a look: one of two gradients, a blend
 * of two pictures, or one of a row of step pictures. Flash and Blink light it, store the times of
 * the next changes and start a timer; timerCallback compares those times with the clock and
 * switches between 0 and the last brightness other than 0. SetColour, SetImagesFromMemory and
 * ApplySkin decide which form is drawn.
 */
#include "framework/widgets/ZTLED.h"

#include "services/SharedHelpers.h"

namespace
{
/** Whether the counter has reached `time`, across its wrap-around. */
bool reached (juce::uint32 now, juce::uint32 time)
{
    // The unsigned difference wraps with the counter, and its sign tells which moment is later:
    // with time 5 and now 0xFFFFFFFE it is -7, so not reached, where a plain now >= time would say
    // yes. This holds for moments less than 2^31 ms apart.
    return (juce::int32) (now - time) >= 0;
}
} // namespace

ZTLED::ZTLED (ZTCore* instanceCore, Clock c)
    : DisplayWidget (instanceCore),
      onImage (this, {}),
      offImage (this, {}),
      clock (c != nullptr ? std::move (c) : Clock ([] { return juce::Time::getMillisecondCounter(); }))
{
    onImage.SetCacheScaledImages (true);
    offImage.SetCacheScaledImages (true);
    SetColour (juce::Colour (0xFFFF0000));
}

ZTLED::~ZTLED()
{
    stopTimer (blinkTimer);
}

//==============================================================================
void ZTLED::SetValue (double newValue)
{
    // jlimit lets NaN through, and it would then be kept as the on value too.
    if (std::isnan (newValue))
        return;

    newValue = juce::jlimit (0.0, 1.0, newValue);

    // Setting 0.6 and then 0 leaves 0.6 here, so the next flash or blink lights at 0.6. The on
    // value is therefore never 0.
    if (newValue != 0.0)
        onValue = newValue;

    if (value.exchange (newValue) != newValue)
        RepaintThreadSafe ({}, false);
}

void ZTLED::Flash (int milliseconds)
{
    flashMode = true;
    nextOffTime = clock() + (juce::uint32) milliseconds;
    stopTimer (blinkTimer);
    onTime = milliseconds;
    period = milliseconds;
    SetValue (onValue);
    // A tick that comes before nextOffTime changes nothing; the timer repeats, so a later one
    // turns the light off.
    startTimer (blinkTimer, milliseconds);
}

void ZTLED::Blink (int newPeriod, int newOnTime)
{
    flashMode = false;

    // The modulo below divides by the period, so 0 must not get past this point.
    if (newPeriod < 1 || newOnTime < 1)
        return;

    // Period 500 with on time 800 gives an on time of 499.
    if (newOnTime > newPeriod)
        newOnTime = juce::jmax (newPeriod - 1, 0);

    period = newPeriod;
    onTime = newOnTime;
    stopTimer (blinkTimer);

    // Aligning the phase to whole periods of the shared counter lights every LED of one
    // period at the same moments, whenever each started.
    const auto now = clock();
    // With now 10340, period 1000 and on time 300, start is 10000, the off time 10300 and the on
    // time 11000. The light comes on at once, the first tick finds 10300 passed and turns it off,
    // and from 11000 it follows the shared rhythm.
    const auto start = now - now % (juce::uint32) newPeriod;
    nextOffTime = start + (juce::uint32) newOnTime;
    nextOnTime = start + (juce::uint32) newPeriod;

    SetValue (onValue);
    // The timer only polls, so a change can come some 40 ms late. The delay does not add up,
    // because timerCallback works out new times from the planned ones and not from the clock.
    startTimer (blinkTimer, 40);
}

void ZTLED::StopBlink()
{
    stopTimer (blinkTimer);
    SetValue (0.0);
}

void ZTLED::timerCallback (int timerId)
{
    if (timerId != blinkTimer || ! reached (clock(), nextOffTime))
        return;

    // nextOffTime is the moment of the next change in either state: while the light is dark it
    // holds the time to light up again.
    if (value != 0.0)
    {
        nextOffTime = nextOnTime.load();
        SetValue (0.0);
    }
    else
    {
        SetValue (onValue);
        const auto on = nextOnTime.load();
        // From the second lighting on, the light is planned to stay lit for at least 100 ms: an on
        // time of 30 counts as 100 here.
        nextOffTime = on + (juce::uint32) juce::jmax ((int) onTime, 100);
        nextOnTime = on + (juce::uint32) (int) period;
    }

    if (isShowing())
        repaint();

    // A flash is over after one change; a blink keeps its timer.
    if (flashMode)
        stopTimer (blinkTimer);
}

//==============================================================================
void ZTLED::SetColour (juce::Colour colour)
{
    drawnMode = true;

    // Only hue and alpha are taken from the colour. Dark red and bright red look the same, and a
    // grey, whose hue is 0, gives a red light.
    const float hue = colour.getHue(), alpha = colour.getFloatAlpha();
    onColours[0] = juce::Colour (hue, 0.36f, 0.95f, alpha);
    onColours[1] = juce::Colour (hue, 0.62f, 1.0f, alpha);
    onColours[2] = juce::Colour (hue, 1.0f, 0.88f, alpha);
    onColours[3] = juce::Colour (hue, 1.0f, 0.44f, alpha);

    const auto grey = juce::Colour (0xFF808080);
    const float greyHue = grey.getHue();
    offColours[0] = juce::Colour (greyHue, 0.0f, 0.45f, 1.0f);
    offColours[1] = juce::Colour (greyHue, 0.0f, 0.5f, 1.0f);
    offColours[2] = juce::Colour (greyHue, 0.0f, 0.38f, 1.0f);
    offColours[3] = juce::Colour (greyHue, 0.0f, 0.0f, 1.0f);

    updateGradients();
    RepaintThreadSafe ({}, false);
}

juce::Rectangle<float> ZTLED::innerCircle() const
{
    const float r = ringWidth;
    return { r, r, juce::jmax ((float) getWidth() - 2.0f * r, 0.0f), juce::jmax ((float) getHeight() - 2.0f * r, 0.0f) };
}

void ZTLED::updateGradients()
{
    // Worked out from the current size: a light made at 0 x 0 and sized later still shows its
    // gradient around its middle.
    ringWidth = juce::jmax ((float) getWidth() * 0.15f, 0.1f);
    // innerCircle reads ringWidth, so the width has to be set first.
    const auto centre = innerCircle().getCentre();

    auto make = [&] (const juce::Colour (&colours)[4])
    {
        // The gradient runs from the centre to the component's corner at (0, 0), not to the
        // circle's edge. At 20 x 20 its radius is about 14.1 and the circle's is 7, so the fill
        // ends just past the 0.45 stop.
        juce::ColourGradient gradient (colours[0], centre, colours[3], {}, true);
        gradient.addColour (0.45, colours[1]);
        gradient.addColour (0.75, colours[2]);
        return gradient;
    };

    onGradient = make (onColours);
    offGradient = make (offColours);
}

void ZTLED::resized()
{
    if (drawnMode)
        updateGradients();
}

void ZTLED::SetImagesFromMemory (const void* offData, int offSize, const void* onData, int onSize)
{
    drawnMode = false;
    offImage.Clear();
    onImage.Clear();

    auto load = [] (StateImageSet& set, const void* data, int size)
    {
        if (data == nullptr || size <= 0)
            return;

        if (LooksLikeSvgData (data, size))
        {
            set.SetStateDrawableFromMemory (StateImageSet::normalState, data, size, 1.0f, juce::Uuid::null());
            return;
        }

        auto& slot = set.GetSlot (StateImageSet::normalState, true);
        set.SetSlotImageFromMemory (slot, data, size);

        if (slot.isSet && slot.image != nullptr)
            set.SetNormalImage (juce::Image (*slot.image), juce::Uuid::null());
    };

    load (offImage, offData, offSize);
    load (onImage, onData, onSize);

    // The setSize call runs resized, which leaves the gradients alone because drawnMode is already
    // false.
    const auto size = offImage.GetNormalBounds();
    setSize (size.getWidth(), size.getHeight());
}

//==============================================================================
void ZTLED::paint (juce::Graphics& g)
{
    const double v = value;

    if (drawnMode)
    {
        const auto inner = innerCircle();
        // The drawn form has no levels in between: 0.39 looks off and 0.4 looks on.
        g.setGradientFill (v >= 0.4 ? onGradient : offGradient);
        g.fillEllipse (inner);
        g.setColour (juce::Colours::black);
        g.drawEllipse (inner, ringWidth);
        return;
    }

    auto draw = [&] (StateImageSet& set) { set.Draw (g, StateImageSet::normalState); };

    if (steps.isEmpty())
    {
        if (v <= 0.0)
        {
            draw (offImage);
        }
        else if (v >= 1.0)
        {
            draw (onImage);
        }
        else
        {
            // Each layer fades its picture as a whole. At 0.25 the off picture is drawn at 0.75
            // opacity and the on picture over it at 0.25.
            g.beginTransparencyLayer ((float) (1.0 - v));
            draw (offImage);
            g.endTransparencyLayer();
            g.beginTransparencyLayer ((float) v);
            draw (onImage);
            g.endTransparencyLayer();
        }

        return;
    }

    const int n = steps.size();
    // The range is split into n + 2 equal bands, off and on included. With 3 steps, 0.5 gives
    // index 2, the second step; 1.0 gives 5, which is capped to 4, the on picture.
    const int index = juce::jmin ((int) ((n + 2) * v), n + 1);

    if (index <= 0)
        draw (offImage);
    else if (index == n + 1)
        draw (onImage);
    else
        draw (*steps[index - 1]);
}

void ZTLED::ApplySkin (ZTSkin& loadedSkin)
{
    steps.clear();
    drawnMode = false;
    onImage.LoadFromSkin (&loadedSkin, "led");
    offImage.LoadFromSkin (&loadedSkin, "ledOff");

    const int sections = loadedSkin.GetNumSections();

    // Two sections are allowed for the on and off pictures, so 5 sections try "led_1" to "led_3".
    // A name that does not load is left out and later steps move up one place.
    for (int i = 1; i <= sections - 2; ++i)
    {
        auto set = std::make_unique<StateImageSet> (this, juce::String());

        if (set->LoadFromSkin (&loadedSkin, "led_" + juce::String (i)))
            steps.add (set.release());
    }
}
