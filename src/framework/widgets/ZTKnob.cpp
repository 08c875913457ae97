/*
 * Draws a rotary knob over a JUCE slider and handles its value, its wrap-around drag and its
 * optional dial ring. Values set from code are brought into the slider's range, then shown,
 * reported to the module, or both, as the caller's flags ask. A skin supplies either separate
 * layers, which can turn with the value, or a series of frames picked by the value, and frameForm
 * records which of the two painting uses. Still pictures that need scaling are kept as ready-made
 * copies, which must be dropped whenever the image sets behind them change.
 */
#include "framework/widgets/ZTKnob.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ModuleContainerLink.h"
#include "framework/component/ZTToolTipManager.h"
#include "services/ZTPrefs.h"

#include <cmath>

namespace
{
constexpr float twoPi = 6.2831855f;

/** Nearest integer, halves to the even neighbour (the default rounding mode). */
double roundHalfEven (double v)
{
    return std::nearbyint (v);
}

// Passes on only the two other supported styles; whatever else the preference holds gives the
// vertical drag. The constructor reads it once, so a later change of preference does not reach
// this knob through here.
juce::Slider::SliderStyle knobStyleFromPrefs()
{
    switch (ZTPrefs::GetInterfaceOptions()->knobStyle)
    {
        case juce::Slider::RotaryHorizontalDrag: return juce::Slider::RotaryHorizontalDrag;
        case juce::Slider::Rotary:               return juce::Slider::Rotary;
        default:                                 return juce::Slider::RotaryVerticalDrag;
    }
}
} // namespace

ZTKnob::ZTKnob (ZTCore* instanceCore)
    : ValueWidget (instanceCore, juce::Slider::RotaryVerticalDrag),
      backLayer (this, {}), topLayer (this, {}), topmostLayer (this, {}),
      ringOff (this, {}), ringOn (this, {})
{
    // Holding Ctrl switches the slider to velocity dragging; wrapDrag tests the same key for its
    // own fast mode.
    setVelocityModeParameters (1.0, 1, 0.0, true, juce::ModifierKeys::ctrlModifier);
    setSliderStyle (knobStyleFromPrefs());

    // Hover and cable moves reach a disabled knob, and a popup press starts a JUCE gesture.
    hoverWhileDisabled = true;
    popupPressReachesSlider = true;
}

ZTKnob::~ZTKnob()
{
    frames.clear();
    ringSkin.ReleaseResources();
}

//==============================================================================
juce::NormalisableRange<double> ZTKnob::currentRange() const
{
    // Callers that alter one property start from this copy and hand the whole range back, so the
    // other properties survive.
    juce::NormalisableRange<double> range;
    range.start = getMinimum();
    range.end = getMaximum();
    range.interval = getInterval();
    range.skew = getSkewFactor();
    range.symmetricSkew = isSymmetricSkew();
    return range;
}

// Clamps, rounds to the nearest step counted from the minimum, then clamps again, because rounding
// can pass the maximum. With a range of 0 to 10 and an interval of 6, the value 10 is 1.67 steps,
// rounds to 2 steps or 12, and comes back as 10. A maximum below the minimum counts as equal to
// it.
double ZTKnob::snapToRange (double v) const
{
    const auto range = currentRange();
    const double lo = range.start;
    const double hi = juce::jmax (range.end, range.start);
    auto clamp = [lo, hi] (double x) { return x < lo ? lo : juce::jmin (x, hi); };

    v = clamp (v);

    if (range.interval > 0.0)
        v = clamp (lo + roundHalfEven ((v - lo) / range.interval) * range.interval);

    return v;
}

// Ignored while the mouse holds the knob, so that outside updates do not pull it away from the
// user's hand.
void ZTKnob::SetValue (double newValue, bool updateWidget, bool notifyModule, bool)
{
    // A value that is no number keeps the knob where it is rather than reach module and host.
    if (mouseIsDown || ! std::isfinite (newValue))
        return;

    // Snapped once, before either use, so the knob and the module get the same number.
    const double v = snapToRange (newValue);

    if (updateWidget)
        showValue (v, true);

    if (notifyModule)
        tellModule (v, false);
}

void ZTKnob::SetNormalisedValue (double normalised, bool updateWidget, bool notifyModule, bool notify)
{
    if (mouseIsDown || ! std::isfinite (normalised))
        return;

    // The slider's own conversion applies the skew, unlike NormalisedToValue, which maps in a
    // straight line. Clamping first keeps the proportion within the 0 to 1 the conversion expects.
    double v = proportionOfLengthToValue (juce::jlimit (0.0, 1.0, normalised));

    if (getInterval() > 0.0)
        v = snapToRange (v);

    if (updateWidget)
        showValue (v, notify);

    if (notifyModule)
        tellModule (v, false);
}

// Linear whatever the skew, and it changes nothing on the knob. From 0 to 10 with an interval of
// 1, 0.25 gives 2.5 and so 2, while 0.75 gives 7.5 and so 8, since halves go to the even step.
// Without an interval, n is not limited, so an n outside 0 to 1 gives a value outside the range.
double ZTKnob::NormalisedToValue (double n)
{
    const auto range = currentRange();
    const double lo = range.start;
    const double hi = juce::jmax (range.end, range.start);
    double v = lo + n * (hi - lo);

    if (range.interval > 0.0)
    {
        v = lo + roundHalfEven ((v - lo) / range.interval) * range.interval;
        v = v < lo ? lo : juce::jmin (v, hi);
    }

    return v;
}

//==============================================================================
void ZTKnob::SetRange (double minimum, double maximum, double defaultPosition, bool bipolar, int steps)
{
    // The count includes both ends: 5 steps from 0 to 1 give an interval of 0.25. A single step
    // spans the whole range, which also keeps the division below from meeting zero, and zero or
    // fewer steps mean a continuous knob.
    const double interval = steps <= 0 ? 0.0
                          : steps == 1 ? maximum - minimum
                                       : (maximum - minimum) / (steps - 1);
    auto range = currentRange();
    const double skew = range.skew;
    const bool symmetric = range.symmetricSkew;

    // JUCE does not take a maximum below the minimum: it gets the span the knob itself uses.
    juce::NormalisableRange<double> newRange (minimum, juce::jmax (maximum, minimum), juce::jmax (interval, 0.0));
    // The new range object starts without skew, so the skew set earlier is carried over.
    newRange.skew = skew;
    newRange.symmetricSkew = symmetric;
    setNormalisableRange (newRange);

    // The ring value is held apart from the slider's value, so the slider does not limit it to the
    // new range.
    ringValue = ringValue < minimum ? minimum : juce::jmin (maximum, ringValue);
    // Alt-click returns to the default as well as a double click.
    setDoubleClickReturnValue (true, defaultPosition, juce::ModifierKeys::altModifier);
    bipolarRing = bipolar;
    // Has to follow the new range, since the slider would limit the default to the old one. No
    // listener is told.
    setValue (defaultPosition, juce::dontSendNotification);
}

void ZTKnob::SetInitialRange (double minimum, double maximum, double defaultPosition)
{
    SetRange (minimum, maximum, defaultPosition, false, 0);
}

void ZTKnob::SetSkew (double skew, bool symmetric)
{
    if (! IsUsableSkew (skew))
        return;

    auto range = currentRange();
    range.skew = skew;
    range.symmetricSkew = symmetric;
    setNormalisableRange (range);
    repaint();
}

// Picks the skew that puts mid at half travel. From 0 to 100 with mid at 10, log 0.5 / log 0.1 is
// about 0.301, and 0.1 to that power is 0.5.
void ZTKnob::SetSkewFromMidPoint (double mid)
{
    const double lo = getMinimum(), hi = getMaximum();

    // Written as a negated test so that a NaN is refused too. A mid on either end would make the
    // logarithm below zero or infinite.
    if (! (lo < mid && mid < hi))
        return;

    auto range = currentRange();
    range.symmetricSkew = false;
    range.skew = std::log (0.5) / std::log ((mid - lo) / (hi - lo));
    setNormalisableRange (range);
    repaint();
}

void ZTKnob::SetRotaryRangeDegrees (float startDegrees, float endDegrees)
{
    // An end at or before the start is taken to lie on the next turn: 210 to 150 becomes 210 to
    // 510, a sweep of 300 degrees.
    const float end = endDegrees > startDegrees ? endDegrees : endDegrees + 360.0f;
    setRotaryParameters (startDegrees * twoPi / 360.0f, end * twoPi / 360.0f, true);
}

void ZTKnob::SetDragSensitivity (double factor)
{
    // The factor divides a base of 250 pixels for the full range, so 2 gives 125 pixels and a
    // quicker knob. Zero, negative and NaN factors fall to 25.
    const double pixels = factor > 0.0 ? std::trunc (250.0 / factor) : 25.0;
    setMouseDragSensitivity (LimitDragPixels (pixels, 25.0));
}

void ZTKnob::SetRingValue (double v)
{
    if (v != ringValue)
    {
        ringValue = v;
        repaint();
    }
}

void ZTKnob::SetLayerRotation (bool back, bool top, bool topmost) noexcept
{
    rotateBack = back;
    rotateTop = top;
    rotateTopmost = topmost;
}

// Without a container, or when the name is not found, the present ring stays.
void ZTKnob::SetDialRingSkin (const juce::String& ringName)
{
    if (auto* container = GetContainer())
    {
        const auto ringId = container->LookupResource (ringName, "dial-ring");

        if (! ringId.isNull())
            LoadDialRing (ringId);
    }
}

void ZTKnob::LoadDialRing (const juce::Uuid& resourceId)
{
    // The ready-made copies do not record which image set they came from, so the old ring would go
    // on being drawn from them. Both ring layers are emptied before loading, which means a failed
    // load leaves the knob without a ring.
    dropPrerendered();
    ringSkin.ReleaseResources();
    ringOff.Clear();
    ringOn.Clear();

    if (ringSkin.LoadFromResourceId (resourceId) && ringSkin.HoldsTree())
    {
        ringOff.LoadFromSkin (&ringSkin, "dialOff");
        ringOn.LoadFromSkin (&ringSkin, "dialOn");
        ringInset = (float) ringSkin.GetProperty ("dialSize");
        // Shares its field with the bipolar argument of SetRange, so whichever runs last decides.
        bipolarRing = (bool) ringSkin.GetProperty ("panlike");
        repaint();
    }
}

//==============================================================================
void ZTKnob::ApplySkin (ZTSkin& loadedSkin)
{
    dropPrerendered();
    frames.clear();

    // The presence of a "state0" section is what marks a skin as a series of frames; otherwise it
    // is read as three layers.
    if (loadedSkin.FindSection ("state0") < 0)
    {
        frameForm = false;
        backLayer.LoadFromSkin (&loadedSkin, "knobBack");
        topLayer.LoadFromSkin (&loadedSkin, "knobTop");
        topmostLayer.LoadFromSkin (&loadedSkin, "knobToppermost");
        return;
    }

    loadStateSeries (loadedSkin, frames);

    frameForm = true;
}

void ZTKnob::CollectExtraResources (juce::Array<DrovResource*>& list)
{
    ringSkin.CollectResources (list);
}

//==============================================================================
double ZTKnob::positionOf (double v) const
{
    // Needs a maximum above the minimum, or it divides by zero; mouseDrag checks this before it
    // starts a wrap-around drag.
    return (v - getMinimum()) / (getMaximum() - getMinimum());
}

// Turns a position, which may lie outside 0 to 1, into a value wrapped round the range.
double ZTKnob::valueAtPosition (double p) const
{
    // The skew applies one way only: positions are read linearly, which leaves a skewed
    // wrap-around knob to jump when its drag starts.
    const auto range = currentRange();
    double shaped = p;

    if (range.skew != 1.0)
    {
        if (range.symmetricSkew)
        {
            // Shapes the distance from the centre and puts its sign back, so both halves mirror
            // each other. With a skew of 2, p = 0.25 gives d = -0.5, shaped to -0.25, and the
            // result is 0.375.
            const double d = 2.0 * p - 1.0;
            shaped = ((d < 0.0 ? -1.0 : 1.0) * std::pow (std::abs (d), range.skew) + 1.0) / 2.0;
        }
        else
        {
            // A negative base with a fractional exponent would give NaN, so positions below zero
            // count as zero here.
            shaped = std::pow (juce::jmax (p, 0.0), range.skew);
        }
    }

    const double lo = getMinimum(), hi = getMaximum(), interval = getInterval();
    double v = lo + shaped * (hi - lo);

    // One turn is the span plus one interval, so the maximum and the minimum are neighbouring
    // steps. From 0 to 10 by 1, 11 becomes 0 and -1 becomes 10. Both loops need that turn to be
    // above zero to end, which mouseDrag ensures by asking for a positive interval and span.
    while (v >= hi + interval)
        v = v - hi - interval + lo;

    while (v <= lo - interval)
        v = hi - ((lo - interval) - v);

    return v;
}

void ZTKnob::wrapDrag (const juce::MouseEvent& e)
{
    const double interval = getInterval();
    const double span = getMaximum() - getMinimum();
    const int pixels = getMouseDragSensitivity();
    const auto position = e.position;

    if (! e.mods.isCtrlDown() || interval > span)
    {
        // Measured from the press, not from the last event, so returning the mouse to its start
        // returns the value. Up increases: from 5 in an unskewed range of 0 to 10, 50 pixels up at
        // a sensitivity of 250 moves the position from 0.5 to 0.7, giving 7.
        dragValue = valueAtPosition (positionOf (valueAtMouseDown) + (mouseDownPosition.y - position.y) / (double) pixels);
    }
    else
    {
        const int k = pixels / 20;
        const double d = position.y - lastMousePosition.y;
        const double speed = juce::jlimit (0.0, 200.0, std::abs (d));

        if (speed > 0.0)
        {
            // The step follows a sine curve that starts flat and levels off at t = 0.5. With k =
            // 12, a move of 1 pixel gives no step, 11 pixels about 0.03 of the range, and 101
            // pixels or more the full 2.4, which wraps more than once.
            const double t = juce::jmin (juce::jmax (speed - 1.0, 0.0) / 200.0 + 0.0, 0.5);
            double step = (std::sin ((t + 1.5) * juce::MathConstants<double>::pi) + 1.0) * k * 0.2;
            step = d < 0.0 ? step : -step;
            // Builds on the unsnapped dragValue, so steps smaller than an interval add up instead
            // of being rounded away at each event.
            dragValue = valueAtPosition (positionOf (dragValue) + step);
            // Lets the drag carry on when the pointer would otherwise stop at the screen's edge.
            e.source.enableUnboundedMouseMovement (true, false);
        }
    }

    setValue (snapValue (dragValue, juce::Slider::notDragging), juce::sendNotificationSync);
    // Kept up to date in both modes, so pressing Ctrl in mid-drag measures only from the latest
    // event.
    lastMousePosition = position;
}

//==============================================================================
void ZTKnob::mouseDown (const juce::MouseEvent& e)
{
    ValueWidget::mouseDown (e);

    // Where a wrap-around drag measures from.
    mouseDownPosition = lastMousePosition = e.position;
    // Read after the base class has handled the press, so a value changed there is the one the
    // drag starts from.
    dragValue = valueAtMouseDown = getValue();
}

void ZTKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (! enabledAll())
        return;

    draggedSinceMouseDown = true;

    // These conditions also protect wrapDrag's division by the span and its wrapping loops. The
    // slider's own drag is bypassed, as it would set the value by its own rule.
    if (wrapAround && getInterval() > 0.0 && getMinimum() < getMaximum())
    {
        wrapDrag (e);
        return;
    }

    juce::Slider::mouseDrag (e);
    ForwardMouseDrag (e);
}

void ZTKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! enabledAll())
        return;

    // SetValue and SetNormalisedValue refuse changes while this is set, so it is cleared before
    // the edit or reset begins.
    mouseIsDown = false;
    doubleClicked = true;

    if (auto* gui = GetGuiManager())
    {
        auto* options = ZTPrefs::GetInterfaceOptions();

        // Editing takes the place of the slider's reset to the default; the other paths leave that
        // reset to JUCE.
        if (options->doubleClickToEdit)
        {
            gui->GetToolTipManager().EditValue (this);
        }
        else
        {
            if (options->showTooltipsWhenAdjustingAControl)
                gui->GetToolTipManager().ShowValueTip (this, false, true);

            juce::Slider::mouseDoubleClick (e);
        }
    }
    else
    {
        juce::Slider::mouseDoubleClick (e);
    }

    ForwardMouseDoubleClick (e);
}

//==============================================================================
int ZTKnob::drawState()
{
    if (! enabledAll())
        return StateImageSet::disabledState;

    auto* gui = GetGuiManager();

    // While a value is being edited in the bubble the hover look is held back; without a manager
    // the mouse alone decides.
    if (isMouseOverOrDragging (true) && (gui == nullptr || ! gui->IsBubbleEditing()))
        return StateImageSet::hoverState;

    return StateImageSet::normalState;
}

void ZTKnob::dropPrerendered() noexcept
{
    for (auto* cache : { &prerenderedBack, &prerenderedRingOff, &prerenderedRingOn })
        *cache = {};
}

// Draws an unrotated picture through a copy already scaled to device pixels, remade when the
// state, area or display scale changes. The set itself is not compared, so each set needs its own
// cache, and code that reloads one must call dropPrerendered.
void ZTKnob::drawPrerendered (juce::Graphics& g, Prerendered& cache, StateImageSet& set, int state,
                              const juce::Rectangle<int>* area)
{
    const auto target = area != nullptr ? *area : getLocalBounds();
    const auto picture = set.GetNormalBounds();

    // A picture already of the size it is drawn at costs no more to draw than its copy.
    if (picture.getWidth() == target.getWidth() && picture.getHeight() == target.getHeight())
    {
        set.Draw (g, state, false, 0.0f, area);
        return;
    }

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (cache.state != state || cache.area != target || cache.scale != scale || ! cache.image.isValid())
    {
        // At a scale of 2 a 50 by 50 knob gets a 100 by 100 copy, drawn back at half size so that
        // its pixels match the screen's. At least one pixel is kept because an image cannot be
        // empty.
        const int w = juce::jmax (1, juce::roundToInt ((float) getWidth() * scale));
        const int h = juce::jmax (1, juce::roundToInt ((float) getHeight() * scale));
        cache.image = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());

        juce::Graphics copy (cache.image);
        copy.addTransform (juce::AffineTransform::scale (scale));
        set.Draw (copy, state, false, 0.0f, area);

        cache.state = state;
        cache.area = target;
        cache.scale = scale;
    }

    g.drawImageTransformed (cache.image, juce::AffineTransform::scale (1.0f / scale));
}

// The area left for the knob inside the ring; without a ring it is the whole component. The inset
// is given in the ring picture's pixels and scaled by width: 20 in a picture 120 wide becomes 10
// on a knob 60 wide.
juce::Rectangle<int> ZTKnob::GetKnobArea()
{
    const int w = getWidth(), h = getHeight();

    if (! holdsImage (ringOff) && ! holdsImage (ringOn))
        return { 0, 0, w, h };

    const auto& ring = holdsImage (ringOff) ? ringOff : ringOn;
    const int ringWidth = ring.GetNormalBounds().getWidth();
    // The inset comes from the ring's skin file: kept within the knob before it becomes pixels.
    const float inset = ringWidth > 0 ? (float) w / (float) ringWidth * ringInset : 0.0f;
    const int i = std::isfinite (inset) ? (int) juce::jlimit (0.0f, (float) juce::jmin (w, h) * 0.5f, inset) : 0;
    return { i, i, juce::jmax (w - 2 * i, 0), juce::jmax (h - 2 * i, 0) };
}

int ZTKnob::GetFrameIndex()
{
    if (frames.isEmpty())
        return -1;

    // Adding 0.5 before truncating picks the nearest frame: with 101 frames, 0.254 gives 25.9 and
    // so frame 25.
    return (int) (float) (GetNormalisedValue() * (frames.size() - 1) + 0.5);
}

// Paints the ring first, then the knob's layers or frame inside it, and the overlays last. The
// slider's suggested rectangle is ignored in favour of the full component.
void ZTKnob::drawRotarySlider (juce::Graphics& g, int, int, int, int, float position,
                               float startAngle, float endAngle, juce::Slider&)
{
    const int w = getWidth(), h = getHeight();
    const float angle = startAngle + (endAngle - startAngle) * position;
    const float ringAngle = ringFollowsValue ? angle
                                             : startAngle + (endAngle - startAngle) * (float) valueToProportionOfLength (ringValue);
    const int state = drawState();

    if (holdsImage (ringOff) || holdsImage (ringOn))
    {
        double from = startAngle, to = ringAngle;

        // A bipolar ring is lit between the centre and the value, with the two ends ordered so
        // that from never exceeds to.
        if (bipolarRing)
        {
            const double middle = startAngle + (endAngle - startAngle) * 0.5;
            from = ringAngle > middle ? middle : (double) ringAngle;
            to = ringAngle > middle ? (double) ringAngle : middle;
        }

        auto drawSegment = [&] (StateImageSet& set, Prerendered& cache, float a1, float a2)
        {
            juce::Graphics::ScopedSaveState saved (g);
            juce::Path segment;
            segment.addPieSegment (0.0f, 0.0f, (float) w, (float) h, a1, a2, 0.0f);
            g.reduceClipRegion (segment);
            drawPrerendered (g, cache, set, StateImageSet::normalState, nullptr);
        };

        // The unlit part runs from the lit part's end onward round the circle to its start, hence
        // the added turn. Lit from 210 to 360 degrees, it covers 360 to 570. With nothing lit it
        // is the full circle; with a full turn lit it vanishes and is skipped.
        float o1 = (float) to, o2 = (float) from;

        if (o1 >= o2)
            o2 += twoPi;

        if (holdsImage (ringOff) && std::abs (o1 - o2) > 0.01f)
            drawSegment (ringOff, prerenderedRingOff, o1, o2);

        // Drawn after the unlit part and widened by 0.05 radians at each end, so the two overlap
        // and no gap shows at the joins.
        if (holdsImage (ringOn) && std::abs (from - to) > 0.01)
            drawSegment (ringOn, prerenderedRingOn, (float) (from - 0.05), (float) (to + 0.05));
    }

    const auto area = GetKnobArea();

    if (! frameForm)
    {
        // A rotating layer changes with each value, so a stored copy would not help; only a still
        // back layer goes through the cache.
        if (rotateBack || ! holdsImage (backLayer))
            backLayer.Draw (g, state, rotateBack, rotateBack ? angle : 0.0f, &area);
        else
            drawPrerendered (g, prerenderedBack, backLayer, state, &area);

        topLayer.Draw (g, state, rotateTop, rotateTop ? angle : 0.0f, &area);

        if (holdsImage (topmostLayer))
            topmostLayer.Draw (g, state, rotateTopmost, rotateTopmost ? angle : 0.0f, &area);
    }
    else if (! frames.isEmpty())
    {
        const int index = juce::jlimit (0, frames.size() - 1, GetFrameIndex());

        if (holdsImage (*frames[index]))
            frames[index]->Draw (g, state, false, 0.0f, &area);
    }

    paintOverlays (g, true);
}
