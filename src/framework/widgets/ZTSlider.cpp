/*
 * Maps a value range onto a handle position or a state image, and passes values between the widget
 * and the module. SetRange fixes the range and interval that SnapToLegalValue uses, and ApplySkin
 * chooses between the split-track and the multi-state form. Sizes flow through resized, which
 * refreshes the handle ratio and the hit shape that drawing and hit testing depend on.
 * drawLinearSlider also records handleBounds, which hitTest reads later, so the clickable handle
 * is the one last painted.
 */
#include "framework/widgets/ZTSlider.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTToolTipManager.h"
#include "services/ZTPrefs.h"

#include <cmath>

// Any style other than LinearVertical becomes LinearHorizontal, so the rest of the class has just
// two cases to handle.
ZTSlider::ZTSlider (ZTCore* instanceCore, juce::Slider::SliderStyle style)
    : ValueWidget (instanceCore, style == juce::Slider::LinearVertical ? juce::Slider::LinearVertical
                                                                       : juce::Slider::LinearHorizontal),
      trackBack (this, {}), trackFilled (this, {}), handle (this, {})
{
    setRange (0.0, 1.0, 0.0);
    // Holding Ctrl during a drag swaps between absolute and velocity-based movement.
    setVelocityModeParameters (1.0, 1, 0.0, true, juce::ModifierKeys::ctrlModifier);
}

ZTSlider::~ZTSlider()
{
    stateImages.clear();
}

//==============================================================================
void ZTSlider::SetRange (double minimum, double maximum, double defaultPosition, int steps)
{
    // Counts values, not gaps: 0 to 10 with 11 steps gives 10 / 10 = 1. One step is handled apart
    // because the general formula would divide by zero.
    interval = steps <= 0 ? 0.0
             : steps == 1 ? maximum - minimum
                          : (maximum - minimum) / (steps - 1);
    rangeMinimum = minimum;
    rangeMaximum = juce::jmax (maximum, minimum);
    // A maximum below the minimum makes the interval negative; 0 makes such a slider continuous,
    // with a range of no width.
    interval = juce::jmax (interval, 0.0);

    // JUCE does not take a maximum below the minimum: it gets the same span the slider keeps.
    setRange (rangeMinimum, rangeMaximum, interval);
    // Comes after setRange, because JUCE fits the value to the range in force at the time of the
    // call.
    setValue (defaultPosition, juce::dontSendNotification);
    // A double-click, or a single click with Alt held, brings the default back.
    setDoubleClickReturnValue (true, defaultPosition, juce::ModifierKeys::altModifier);
    defaultValue = defaultPosition;
    hasDefault = true;
}

double ZTSlider::SnapToLegalValue (double v) const
{
    // Steps are counted from the minimum, not from zero, and a value halfway between two goes to
    // the upper one: with minimum 0 and interval 0.25, 0.125 gives floor (0.5 + 0.5) = 1 and so
    // 0.25.
    if (interval > 0.0)
        v = rangeMinimum + interval * std::floor ((v - rangeMinimum) / interval + 0.5);

    // Clamping follows the snapping because rounding up can pass the maximum. A range of no width
    // has the minimum as its one legal value.
    if (v <= rangeMinimum || rangeMaximum <= rangeMinimum)
        return rangeMinimum;

    return v >= rangeMaximum ? rangeMaximum : v;
}

void ZTSlider::SetSkew (double skew, bool symmetric)
{
    // An unusable factor leaves the current skew in place.
    if (! IsUsableSkew (skew))
        return;

    setSkewFactor (skew, symmetric);
}

void ZTSlider::SetSkewFromMidPoint (double mid)
{
    const double lo = getMinimum(), hi = getMaximum();

    // Solves proportion ^ skew = 0.5, which puts mid at the centre of the travel: for 0 to 100 and
    // mid 25, log 0.5 / log 0.25 = 0.5, and 0.25 ^ 0.5 = 0.5. With mid at an end, the logarithm
    // would be taken of 0, or the division would be by log 1 = 0.
    if (lo < mid && mid < hi)
        setSkewFactor (std::log (0.5) / std::log ((mid - lo) / (hi - lo)), false);
}

void ZTSlider::SetDragSensitivity (double factor)
{
    const auto style = getSliderStyle();
    const bool horizontal = style == LinearHorizontal || style == LinearBar || style == TwoValueHorizontal
                         || style == ThreeValueHorizontal;
    // Uses the size at the time of the call, so the slider needs its bounds first: a length of 200
    // and a factor of 1.5 give 300 pixels.
    const double pixels = std::trunc ((horizontal ? getWidth() : getHeight()) * factor);
    setMouseDragSensitivity (LimitDragPixels (pixels, 25.0));
}

void ZTSlider::SetHandleSize (int width, int height)
{
    const auto image = handle.GetNormalBounds();

    // Asking for the image's own size switches the custom size off, so the handle goes back to
    // scaling with the slider through handleRatio instead of keeping fixed pixels.
    if (handle.HasNormal() && image.getWidth() == width && image.getHeight() == height)
    {
        customHandleSize = false;
    }
    else
    {
        customHandleWidth = width;
        customHandleHeight = height;
        customHandleSize = true;
    }

    resized();
}

void ZTSlider::SetTrackThickness (int thickness)
{
    const int cross = getSliderStyle() == LinearHorizontal ? getHeight() : getWidth();

    // A thickness equal to the slider's full cross size needs no override, and without one the
    // track follows later size changes.
    if (holdsImage (trackBack) && thickness == cross)
    {
        customTrackThicknessSet = false;
    }
    else
    {
        customTrackThickness = thickness;
        customTrackThicknessSet = true;
    }

    resized();
}

void ZTSlider::SetSlant (int bottomOffset, int topOffset)
{
    slantBottom = bottomOffset;
    slantTop = topOffset;
    updateHitShape();
}

void ZTSlider::SetHandleTravelInsets (int top, int bottom)
{
    travelInsetTop = top;
    travelInsetBottom = bottom;
    updateHitShape();
}

void ZTSlider::SetUseHitShape (bool use)
{
    useHitShape = use;
    updateHitShape();
}

void ZTSlider::SetHitShapeInsets (int left, int right, int top, int bottom)
{
    hitInsetLeft = left;
    hitInsetRight = right;
    hitInsetTop = top;
    hitInsetBottom = bottom;
    updateHitShape();
}

// Builds a four-sided band from the top edge to the bottom edge, each end moved sideways by its
// own slant offset. It has to be rebuilt whenever the size, the handle width, the slant or an
// inset changes.
void ZTSlider::updateHitShape()
{
    hitShape.clear();

    if (! useHitShape)
        return;

    const int w = getWidth(), h = getHeight();
    // With width 40, handle width 20, no insets, slantTop 0 and slantBottom 8, half is 10 and
    // centre 20, so the band spans x 10 to 30 at the top and 18 to 38 at the bottom. The floor of
    // 1 keeps it from collapsing.
    const int half = juce::jmax ((customHandleWidth - hitInsetLeft - hitInsetRight) / 2, 1);
    const int centre = juce::jmax ((w - hitInsetLeft - hitInsetRight) / 2 + hitInsetLeft, 0);
    hitShape.startNewSubPath ((float) (slantTop + centre - half), (float) hitInsetTop);
    hitShape.lineTo ((float) (slantTop + centre + half), (float) hitInsetTop);
    hitShape.lineTo ((float) (slantBottom + centre + half), (float) (h - hitInsetBottom));
    hitShape.lineTo ((float) (slantBottom + centre - half), (float) (h - hitInsetBottom));
    hitShape.closeSubPath();
}

// The result tells which output was filled: 0 for the rectangle, 1 for the path, and 2 when the
// pointer needed for the current mode is null and nothing was written.
int ZTSlider::GetShape (juce::Rectangle<int>* bounds, juce::Path* shape)
{
    if (useHitShape)
    {
        if (shape == nullptr)
            return 2;

        *shape = hitShape;
        return 1;
    }

    if (bounds == nullptr)
        return 2;

    *bounds = getLocalBounds();
    return 0;
}

bool ZTSlider::hitTest (int x, int y)
{
    if (! useHitShape)
        return juce::Slider::hitTest (x, y);

    if (hitShape.contains ((float) x, (float) y, 1.0f))
        return true;

    // The handle can be grabbed even where it sticks out of the band. Before the first paint
    // handleBounds is empty, so this matches nothing.
    return x >= handleBounds.getX() && y >= handleBounds.getY() && x < handleBounds.getRight() && y < handleBounds.getBottom();
}

//==============================================================================
void ZTSlider::SetValue (double newValue, bool updateWidget, bool notifyModule, bool)
{
    // A value that is no number keeps the slider where it is rather than reach module and host.
    if (mouseIsDown || ! std::isfinite (newValue))
        return;

    const double lo = getMinimum(), hi = juce::jmax (getMaximum(), getMinimum());
    // Clamps by hand, with hi never below lo, so a value outside the range ends at the nearer end.
    const double v = newValue < lo ? lo : juce::jmin (newValue, hi);

    if (updateWidget)
        showValue (v, true);

    // The module gets the snapped value although the widget was handed the clamped one: with
    // interval 1, a value of 3.6 reaches the module as 4.
    if (notifyModule)
        tellModule (interval > 0.0 ? SnapToLegalValue (v) : v, false);
}

void ZTSlider::SetNormalisedValue (double normalised, bool updateWidget, bool notifyModule, bool notify)
{
    // Unlike SetValue, this also drops the call while the slider is disabled.
    if (! enabledAll() || mouseIsDown || ! std::isfinite (normalised))
        return;

    // Follows the skew, as the handle's travel does, whereas NormalisedToValue is a straight line
    // between the ends.
    const double v = proportionOfLengthToValue (normalised);

    if (updateWidget)
        showValue (v, notify);

    if (notifyModule)
        tellModule (interval > 0.0 ? SnapToLegalValue (v) : v, false);
}

double ZTSlider::NormalisedToValue (double n)
{
    const double lo = getMinimum();
    return lo + n * (juce::jmax (getMaximum(), lo) - lo);
}

//==============================================================================
void ZTSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! enabledAll())
        return;

    // Only the left button moves the slider; drags with other buttons still reach the module
    // through the forward below.
    if (e.mods.isLeftButtonDown())
    {
        draggedSinceMouseDown = true;
        juce::Slider::mouseDrag (e);
    }

    ForwardMouseDrag (e);
}

void ZTSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! enabledAll())
        return;

    auto* gui = GetGuiManager();

    // Typing a value needs the user's option, a GUI manager and a mappable parameter with a valid
    // index. Otherwise JUCE's handling applies, which returns to the default given in SetRange.
    if (gui != nullptr && ZTPrefs::GetInterfaceOptions()->doubleClickToEdit && mappable && parameterIndex >= 0)
        gui->GetToolTipManager().EditValue (this);
    else
        juce::Slider::mouseDoubleClick (e);

    if (e.mods.isLeftButtonDown())
        ForwardMouseDoubleClick (e);
}

//==============================================================================
void ZTSlider::updateHandleRatio (bool preferFullQuality)
{
    // Without a track image there is nothing to measure against, so the previous ratio is kept.
    if (! holdsImage (trackBack))
        return;

    if (! holdsImage (handle))
    {
        handleRatio = 0.0f;
        return;
    }

    auto trackSize = trackBack.GetNormalBounds();

    if (! preferFullQuality && ! trackBack.HasNormal())
        trackSize = trackBack.GetLowQualityBounds();

    const auto handleSize = handle.GetNormalBounds();
    const float along = isVertical() ? (float) trackSize.getHeight() : (float) trackSize.getWidth();
    const float handleAlong = isVertical() ? (float) handleSize.getHeight() : (float) handleSize.getWidth();
    // Keeps the proportions of the artwork: a handle 50 long on a track of 200 gives 0.25, so a
    // slider 300 long gets a handle of 75.
    handleRatio = along > 0.0f ? handleAlong / along : 0.0f;
}

void ZTSlider::ApplySkin (ZTSkin& loadedSkin)
{
    // Emptied before the form is chosen, so that images of an earlier multi-state skin do not
    // survive into a plain one.
    stateImages.clear();

    if (loadedSkin.FindSection ("state0") < 0)
    {
        multiState = false;
        trackBack.LoadFromSkin (&loadedSkin, "slider-track-back");
        trackFilled.LoadFromSkin (&loadedSkin, "slider-track-filled");
        handle.LoadFromSkin (&loadedSkin, "slider-handle");
        updateHandleRatio (false);
        return;
    }

    loadStateSeries (loadedSkin, stateImages);

    trackBack.LoadFromSkin (&loadedSkin, "slider-track-back");
    multiState = true;
}

void ZTSlider::resized()
{
    // Asks for the full-quality track size, whereas ApplySkin accepts the low-quality size while
    // the full image is not there yet.
    updateHandleRatio (true);
    juce::Slider::resized();
    updateHitShape();
}

//==============================================================================
int ZTSlider::drawState()
{
    if (! enabledAll())
        return StateImageSet::disabledState;

    auto* gui = GetGuiManager();

    // Disabled has already won at this point. Hover is held back while a value bubble is being
    // edited.
    if (mouseOver && (gui == nullptr || ! gui->IsBubbleEditing()))
        return StateImageSet::hoverState;

    return StateImageSet::normalState;
}

int ZTSlider::GetStateIndex()
{
    if (stateImages.isEmpty())
        return -1;

    // Rounds to the nearest image: five images at 0.6 give 4 * 0.6 + 0.5 = 2.9, so index 2.
    return (int) ((stateImages.size() - 1) * GetNormalisedValue() + 0.5);
}

void ZTSlider::drawSplitTrack (juce::Graphics& g, juce::Rectangle<int> track, juce::Rectangle<int> image, int split, int state)
{
    if (! holdsImage (trackFilled))
    {
        trackBack.Draw (g, state, false, 0.0f, &image);
        return;
    }

    // The filled part lies between the maximum end and the handle.
    const auto filled = isVertical() ? track.withHeight (split) : track.withWidth (split);
    // The split is measured from the top or the left edge: at 60 on a vertical track 200 high, the
    // filled part covers 0 to 60 and the back part 60 to 200.
    const auto back = isVertical() ? track.withTrimmedTop (split) : track.withTrimmedLeft (split);

    if (! back.isEmpty())
    {
        // Both images are drawn at the full image rectangle and only clipped, so their artwork
        // meets at the split without being squeezed. The saved state undoes this clip before the
        // other part is drawn.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (back);
        trackBack.Draw (g, state, false, 0.0f, &image);
    }

    if (! filled.isEmpty())
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (filled);
        trackFilled.Draw (g, state, false, 0.0f, &image);
    }
}

void ZTSlider::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                 juce::Slider::SliderStyle, juce::Slider&)
{
    const int w = getWidth(), h = getHeight();
    const int state = drawState();
    const bool vertical = isVertical();

    auto track = juce::Rectangle<int> (0, 0, w, h);

    // Centres the track across the slider: width 40 and thickness 10 put its left edge at 20 - 5 =
    // 15.
    if (customTrackThicknessSet)
        track = vertical ? juce::Rectangle<int> (w / 2 - customTrackThickness / 2, 0, customTrackThickness, h)
                         : juce::Rectangle<int> (0, h / 2 - customTrackThickness / 2, w, customTrackThickness);

    auto image = track;

    // The maximum is at the top of a vertical slider but at the right of a horizontal one, so the
    // two insets change places. Only the image shrinks; the handle's travel still uses the whole
    // track.
    if (vertical)
        image = { image.getX(), image.getY() + trackInsetMaximum, image.getWidth(),
                  juce::jmax (image.getHeight() - trackInsetMaximum - trackInsetMinimum, 0) };
    else
        image = { image.getX() + trackInsetMinimum, image.getY(),
                  juce::jmax (image.getWidth() - trackInsetMinimum - trackInsetMaximum, 0), image.getHeight() };

    if (multiState)
    {
        if (holdsImage (trackBack))
            trackBack.Draw (g, StateImageSet::normalState, false, 0.0f, &image);

        // The state image is centred in the slider and does not move; the value only decides which
        // image is shown.
        const int vw = customHandleSize ? customHandleWidth : w;
        const int vh = customHandleSize ? customHandleHeight : (int) ((float) h * handleRatio);
        const juce::Rectangle<int> valueArea ((w - vw) / 2, (h - vh) / 2, vw, vh);

        if (const int index = GetStateIndex(); index >= 0 && index < stateImages.size() && holdsImage (*stateImages[index]))
            stateImages[index]->Draw (g, state, false, 0.0f, &valueArea);
    }
    else
    {
        const double p = valueToProportionOfLength (getValue());

        if (vertical)
        {
            const int hh = customHandleSize ? customHandleHeight : (int) ((float) h * handleRatio);
            const int hw = customHandleSize ? customHandleWidth : track.getWidth();
            const int travel = track.getHeight() - travelInsetBottom - travelInsetTop - hh;
            // y grows downward, so the distance for p is taken off the lowest position. Height
            // 200, insets of 10 and a handle of 30 leave a travel of 150; p = 0.5 gives y = 10 +
            // 150 - 75 = 85 and a split at 100.
            const int y = travelInsetTop + travel - (int) (p * travel);
            int x = track.getX() + track.getWidth() / 2 - hw / 2;

            if (slantBottom != slantTop)
            {
                const int d = std::abs (slantBottom - slantTop);
                // Moves the handle from slantBottom at the low end to slantTop at the high end:
                // offsets 0 and 8 at half way add 4, and so do 8 and 0.
                const int shift = (int) (d * GetNormalisedValue());
                x += slantBottom < slantTop ? slantBottom + shift : slantBottom - shift;
            }

            handleBounds = { x, y, hw, hh };
            drawSplitTrack (g, track, image, juce::jmin (track.getHeight(), y + hh / 2), state);
        }
        else
        {
            const int hw = customHandleSize ? customHandleWidth : (int) ((float) w * handleRatio);
            const int hh = customHandleSize ? customHandleHeight : track.getHeight();
            // Only the length not taken up by the handle is travelled: width 200 and handle 20 at
            // p = 0.5 give x = 90, with the split at the handle's centre, 100.
            const int x = (int) (p * (track.getWidth() - hw));
            const int y = track.getY() + track.getHeight() / 2 - hh / 2;
            handleBounds = { x, y, hw, hh };
            drawSplitTrack (g, track, image, juce::jmin (track.getWidth(), x + hw / 2), state);
        }

        // Drawn after the track so that it covers the seam between the two parts.
        handle.Draw (g, state, false, 0.0f, &handleBounds);
    }

    // Comes last so that the overlays lie above track, handle and state image in both forms.
    paintOverlays (g, true);
}
