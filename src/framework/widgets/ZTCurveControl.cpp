/*
 * Draws and edits a curve between a start and an end level, bent by one control point (quadratic)
 * or two (cubic). The points are stored in range units, with x running along the curve; in the
 * driven modes one coordinate of point 1 is the other mirrored in the range. Painting and curve
 * hit tests go through normalise, an optional quarter turn for vertical layouts, and pixelOf. A
 * press records the active handle and its coordinates, drags recompute from that record, and the
 * release compares against it to decide whether an edit took place. Setters and mouse code share
 * the same fields without a lock, so value changes are accepted on the message thread only.
 */
#include "framework/widgets/ZTCurveControl.h"

#include "framework/widgets/PixelCast.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ZTToolTipManager.h"
#include "services/ZTPrefs.h"

#include <cmath>
#include <utility>

ZTCurveControl::ZTCurveControl (ZTCore* instanceCore)
    : ZTComponent (instanceCore, this)
{
    // The other colours start transparent, as juce::Colour does: a module paints what it sets.
    handleColours.fill (juce::Colour (0xFFFF3737));
}

ZTCurveControl::~ZTCurveControl() = default;

// Deletes the object itself, so it must have been created with new and the caller may not touch it
// afterwards. The base part runs first, while the whole object still exists.
void ZTCurveControl::Destroy()
{
    ZTComponent::Destroy();
    delete this;
}

// Does nothing here. mouseUp calls it with the handle, once for a drag that ended away from where
// it began.
void ZTCurveControl::HandleEdited (int)
{
}

//==============================================================================
float ZTCurveControl::clampToRange (float v) const noexcept
{
    return v < rangeMin ? rangeMin : (v > rangeMax ? rangeMax : v);
}

// Maps the range to 0..1 after clamping: with a range of -1..1, 0.5 gives 1.5 / 2 = 0.75 and 3
// gives 1. An empty range returns its single value instead of dividing by zero.
float ZTCurveControl::normalise (float v) const noexcept
{
    const float c = clampToRange (v);
    return rangeMax > rangeMin ? (c - rangeMin) / (rangeMax - rangeMin) : c;
}

// In y-driven mode the stored x1 is ignored and y1 mirrored in the range takes its place: in 0..1,
// a y1 of 0.3 gives 0.7. Code that draws or evaluates the quadratic curve must ask here, because
// SetValue writes the driving coordinate alone and leaves the other one stale.
float ZTCurveControl::effectiveX1() const noexcept
{
    return controlMode == yDrivenMode ? rangeMax + rangeMin - y1 : x1;
}

float ZTCurveControl::effectiveY1() const noexcept
{
    return controlMode == xDrivenMode ? rangeMax + rangeMin - x1 : y1;
}

// True when the curve has no free handle and a drag can only change its bend. The mouse code then
// skips handle hit testing while hovering.
bool ZTCurveControl::IsBendOnly() const noexcept
{
    return order != cubicOrder && isDriven();
}

bool ZTCurveControl::isStraight() const
{
    // Control point 1 alone decides, in both orders: a middle first point draws a straight line
    // even when a cubic second point lies elsewhere.
    const double a = normalise (effectiveX1());
    const double b = normalise (effectiveY1());
    return std::abs (a - 0.5) < straightnessEpsilon && std::abs (b - 0.5) < straightnessEpsilon;
}

//==============================================================================
void ZTCurveControl::SetRange (float a, float b)
{
    // The bounds may come in either order: SetRange (1, -1) gives -1..1. Levels and points already
    // stored are pulled into the new range; the setters below store what they are given, and
    // normalise clamps it for drawing.
    rangeMin = juce::jmin (a, b);
    rangeMax = juce::jmax (a, b);

    for (auto* v : { &startLevel, &endLevel, &x1, &y1, &x2, &y2 })
        *v = clampToRange (*v);
}

void ZTCurveControl::SetLevels (float start, float reset, float end)
{
    startLevel = start;
    resetValue = reset;
    endLevel = end;
    repaint();
}

void ZTCurveControl::SetStartLevel (float level)
{
    startLevel = level;
    repaint();
}

void ZTCurveControl::SetEndLevel (float level)
{
    endLevel = level;
    repaint();
}

void ZTCurveControl::SetControlPoint1 (float x, float y)
{
    x1 = x;
    y1 = y;
    repaint();
}

void ZTCurveControl::SetControlPoint2 (float x, float y)
{
    x2 = x;
    y2 = y;
    repaint();
}

// Sets both coordinates, so the caller need not know which one drives. In a 0..1 range, 0.3 puts
// the effective point at (0.3, 0.7) when x drives and at (0.7, 0.3) when y drives, which bend to
// opposite sides; 0.5 is straight.
void ZTCurveControl::SetCurveAmount (float amount)
{
    x1 = y1 = amount;
    repaint();
}

// Writes lineThickness, which strokes the curve and its guide, insets the drawing in pixelOf and
// sets the reach of the curve hit test. The outline has its own width, borderThickness, set by
// SetLineThickness.
void ZTCurveControl::SetCurveThickness (float thickness)
{
    lineThickness = thickness;
    repaint();
}

void ZTCurveControl::SetLineThickness (float thickness)
{
    borderThickness = thickness;
    repaint();
}

void ZTCurveControl::SetRoundedCorners (bool rounded)
{
    roundedCorners = rounded;
    repaint();
}

void ZTCurveControl::SetEditable (bool shouldBeEditable)
{
    editable = shouldBeEditable;
    UpdateMouseInterception();
}

void ZTCurveControl::SetHorizontal (bool shouldBeHorizontal)
{
    horizontal = shouldBeHorizontal;
    repaint();
}

// Index 0..3 sets the colour of one mouse state, 5 sets all four, and anything else, 4 included,
// is ignored. There is no repaint, so a new colour shows at the next one.
void ZTCurveControl::setColour (std::array<juce::Colour, 4>& colours, juce::Colour colour, int index)
{
    if (index == 5)
        colours.fill (colour);
    else if (index >= 0 && index < (int) colours.size())
        colours[(size_t) index] = colour;
}

void ZTCurveControl::SetBackgroundColour (juce::Colour colour, int index) { setColour (backgroundColours, colour, index); }
void ZTCurveControl::SetBorderColour (juce::Colour colour, int index)     { setColour (borderColours, colour, index); }
void ZTCurveControl::SetCurveColour (juce::Colour colour, int index)      { setColour (curveColours, colour, index); }
void ZTCurveControl::SetGuideColour (juce::Colour colour, int index)      { setColour (guideColours, colour, index); }

//==============================================================================
void ZTCurveControl::SetValue (double value, bool updateWidget, bool, bool)
{
    // The thread-safe setters queue the same value for the message thread, where it lands.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    (controlMode == xDrivenMode ? x1 : y1) = (float) value;

    // The value is stored either way; the flag decides about the redraw only. Neither clamping nor
    // a change message happens here.
    if (updateWidget)
        repaint();
}

void ZTCurveControl::SetNormalisedValue (double value, bool updateWidget, bool notifyModule, bool notify)
{
    SetValue (value, updateWidget, notifyModule, notify);
}

double ZTCurveControl::GetValue()
{
    // In free mode this is y1, the same coordinate SetValue writes there.
    return controlMode == xDrivenMode ? x1 : y1;
}

void ZTCurveControl::SetDoubleProperty (double value, const juce::String& key, bool shouldRepaint, bool)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    float* target = key == GetCtrl1XPropertyName() ? &x1
                  : key == GetCtrl1YPropertyName() ? &y1
                  : key == GetCtrl2XPropertyName() ? &x2
                  : key == GetCtrl2YPropertyName() ? &y2
                                                   : nullptr;

    // An unknown key leaves the points alone and sends no change message.
    if (target == nullptr)
        return;

    *target = (float) value;
    sendChangeMessage();

    if (shouldRepaint)
        repaint();
}

void ZTCurveControl::SaveState (juce::ValueTree& tree)
{
    tree.setProperty (GetCtrl1XPropertyName(), (double) x1, nullptr);
    tree.setProperty (GetCtrl1YPropertyName(), (double) y1, nullptr);
    tree.setProperty (GetCtrl2XPropertyName(), (double) x2, nullptr);
    tree.setProperty (GetCtrl2YPropertyName(), (double) y2, nullptr);
}

// One of the four keys is enough, which suits LoadState: it applies the keys it finds and leaves
// the other coordinates as they are.
bool ZTCurveControl::IsInState (const juce::ValueTree& tree) const
{
    for (const auto& key : { GetCtrl1XPropertyName(), GetCtrl1YPropertyName(),
                             GetCtrl2XPropertyName(), GetCtrl2YPropertyName() })
        if (tree.hasProperty (key))
            return true;

    return false;
}

void ZTCurveControl::LoadState (const juce::ValueTree& tree)
{
    // Goes through the thread-safe setter because SetDoubleProperty drops values that arrive off
    // the message thread.
    for (const auto& key : { GetCtrl1XPropertyName(), GetCtrl1YPropertyName(),
                             GetCtrl2XPropertyName(), GetCtrl2YPropertyName() })
        if (tree.hasProperty (key))
            SetDoublePropertyThreadSafe ((double) tree.getProperty (key), key, true, true);

    sendChangeMessage();
}

//==============================================================================
juce::Point<float> ZTCurveControl::Evaluate (float parameter) const
{
    // The parameter is the Bezier parameter, not the x position: x equals it only on a straight
    // quadratic. The result has x from 0 to 1 and y in level units, and takes no account of the
    // vertical layout.
    const double t = juce::jlimit (0.0, 1.0, (double) parameter);
    const double u = 1.0 - t;
    const double s = startLevel, e = endLevel;

    if (order == cubicOrder)
    {
        const double x = 3.0 * u * u * t * x1 + 3.0 * u * t * t * x2 + t * t * t;
        const double y = u * u * u * s + 3.0 * u * u * t * y1 + 3.0 * u * t * t * y2 + t * t * t * e;
        return { (float) x, (float) y };
    }

    if (isStraight())
        return { (float) t, (float) (s + (e - s) * t) };

    // The quadratic Bezier from (0, s) through (cx, cy) to (1, e), multiplied out in powers of t.
    // With s = 0, e = 1, a control point of (0.3, 0.7) and t = 0.5, x is 0.4 * 0.25 + 0.3 = 0.4
    // and y is -0.4 * 0.25 + 0.7 = 0.6.
    const double cx = effectiveX1(), cy = effectiveY1();
    const double x = (1.0 - 2.0 * cx) * t * t + 2.0 * cx * t;
    const double y = (s - 2.0 * cy + e) * t * t + (2.0 * cy - 2.0 * s) * t + s;
    return { (float) x, (float) y };
}

// Gives the points in display space, y upwards. Point 1 is always in 0..1; point 2 is so only for
// a cubic, while a quadratic gets it clamped in range units. Null outputs are skipped.
void ZTCurveControl::GetNormalisedControlPoints (float* outX1, float* outY1, float* outX2, float* outY2) const
{
    juce::Point<float> p1 { normalise (effectiveX1()), normalise (effectiveY1()) };
    juce::Point<float> p2;

    if (order == cubicOrder)
        p2 = { normalise (x2), normalise (y2) };
    else
        p2 = { clampToRange (x2), clampToRange (y2) };

    if (! horizontal)
    {
        // The vertical layout runs x from top to bottom and the level from left to right, so (0.2,
        // 0.7) becomes (0.7, 0.8). startPixel and endPixel make the same turn and must stay in
        // step with it.
        p1 = { p1.y, 1.0f - p1.x };
        p2 = order == cubicOrder ? juce::Point<float> { p2.y, 1.0f - p2.x }
                                 : juce::Point<float> { p2.y, rangeMax + rangeMin - p2.x };
    }

    for (auto [out, v] : { std::pair { outX1, p1.x }, std::pair { outY1, p1.y },
                           std::pair { outX2, p2.x }, std::pair { outY2, p2.y } })
        if (out != nullptr)
            *out = v;
}

// Insets the drawing by the line thickness on each side so that strokes at the edges are not cut
// off, and flips y because pixels count downwards. At 100 pixels wide and a thickness of 2, x =
// 0.5 lands on 2 + 96 * 0.5 = 50. Tiny components get a size of zero, not a negative one.
juce::Point<float> ZTCurveControl::pixelOf (juce::Point<float> display) const
{
    const float t = lineThickness;
    const float w = juce::jmax ((float) getWidth() - 2.0f * t, 0.0f);
    const float h = juce::jmax ((float) getHeight() - 2.0f * t, 0.0f);
    return { t + w * display.x, t + h * (1.0f - display.y) };
}

juce::Point<float> ZTCurveControl::startPixel() const
{
    const float n = normalise (startLevel);
    return pixelOf (horizontal ? juce::Point<float> { 0.0f, n } : juce::Point<float> { n, 1.0f });
}

juce::Point<float> ZTCurveControl::endPixel() const
{
    const float n = normalise (endLevel);
    return pixelOf (horizontal ? juce::Point<float> { 1.0f, n } : juce::Point<float> { n, 0.0f });
}

void ZTCurveControl::GetEndPointPositions (juce::Point<float>* start, juce::Point<float>* end) const
{
    if (start != nullptr)
        *start = startPixel();

    if (end != nullptr)
        *end = endPixel();
}

void ZTCurveControl::GetControlPointPositions (juce::Point<float>* p1, juce::Point<float>* p2) const
{
    juce::Point<float> a, b;
    GetNormalisedControlPoints (&a.x, &a.y, &b.x, &b.y);

    if (p1 != nullptr)
        *p1 = pixelOf (a);

    // For a quadratic curve p2 is left untouched, so the caller must not rely on it.
    if (p2 != nullptr && order == cubicOrder)
        *p2 = pixelOf (b);
}

//==============================================================================
juce::Rectangle<int> ZTCurveControl::squareAt (float a, float b) const
{
    // The travel is the component size less the handle, so 0..1 keeps the square wholly inside:
    // 110 wide with a handle of 10, a = 0.5 gives left = 50. b counts from the bottom.
    const auto left = PixelCast ((float) (getWidth() - handleSize) * a);
    const auto top = PixelCast ((float) (getHeight() - handleSize) * (1.0f - b));
    return { left, top, handleSize, handleSize };
}

juce::Rectangle<int> ZTCurveControl::GetPointHandleBounds (float x, float y) const
{
    return horizontal ? squareAt (x, y) : squareAt (y, rangeMax + rangeMin - x);
}

juce::Rectangle<int> ZTCurveControl::GetCtrl1HandleBounds() const  { return GetPointHandleBounds (x1, y1); }
juce::Rectangle<int> ZTCurveControl::GetCtrl2HandleBounds() const  { return GetPointHandleBounds (x2, y2); }

juce::Rectangle<int> ZTCurveControl::GetStartHandleBounds() const
{
    return horizontal ? squareAt (0.0f, startLevel) : squareAt (startLevel, 1.0f);
}

juce::Rectangle<int> ZTCurveControl::GetEndHandleBounds() const
{
    return horizontal ? squareAt (1.0f, endLevel) : squareAt (endLevel, 0.0f);
}

// Point 1 is tested first and wins where the two handles overlap. The curve itself can be hit only
// when it is quadratic and driven; the start and end handles are never reported.
int ZTCurveControl::HitTestHandles (juce::Point<float> point) const
{
    const juce::Point<int> p { PixelCast (point.x), PixelCast (point.y) };

    if ((order == cubicOrder || controlMode == freeMode) && GetCtrl1HandleBounds().contains (p))
        return control1Handle;

    if (order == cubicOrder && GetCtrl2HandleBounds().contains (p))
        return control2Handle;

    if (order == quadraticOrder && isDriven())
    {
        juce::Point<float> control;
        GetControlPointPositions (&control, nullptr);

        juce::Path curve;
        curve.startNewSubPath (startPixel());
        curve.quadraticTo (control, endPixel());

        // The pointer becomes a short diagonal line as large as the stroke, which is crossed with
        // the flattened curve; a bare point would almost never lie exactly on a segment.
        const float half = lineThickness / 2.0f;
        const juce::Line<float> probe (point.x - half, point.y - half, point.x + half, point.y + half);

        for (juce::PathFlatteningIterator it (curve, {}, 2.0f); it.next();)
            if (juce::Line<float> (it.x1, it.y1, it.x2, it.y2).intersects (probe))
                return curveHandle;
    }

    return noHandle;
}

juce::MouseCursor ZTCurveControl::GetHandleCursor (int handle) const
{
    if (handle == curveHandle)
    {
        // The arrows follow the screen direction that mouseDrag reads for the driving coordinate,
        // so they swap with the layout. Change both together.
        if (controlMode == xDrivenMode)
            return horizontal ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::UpDownResizeCursor;

        if (controlMode == yDrivenMode)
            return horizontal ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::LeftRightResizeCursor;

        return juce::MouseCursor::DraggingHandCursor;
    }

    if (handle >= control1Handle && handle <= endHandle)
        return juce::MouseCursor::DraggingHandCursor;

    return juce::MouseCursor::NormalCursor;
}

//==============================================================================
void ZTCurveControl::mouseEnter (const juce::MouseEvent& e)
{
    mouseState = mouseOver;
    hoverHandle = curveHandle;

    if (editable && ! IsBendOnly())
        hoverHandle = HitTestHandles (e.position);

    repaint();
    setMouseCursor (modeCursor());
}

void ZTCurveControl::mouseMove (const juce::MouseEvent& e)
{
    // Outside free mode the whole control counts as the curve, without a hit test.
    const int h = controlMode == freeMode ? HitTestHandles (e.position) : curveHandle;

    if (editable && order == quadraticOrder && isDriven())
        setMouseCursor (modeCursor());

    // State 3 counts as outside: no hover is tracked there.
    if (mouseState != mouseOutside && mouseState != 3 && editable && ! IsBendOnly())
    {
        const bool changed = hoverHandle != h;
        hoverHandle = h;
        setMouseCursor (GetHandleCursor (h));

        if (changed)
            repaint();
    }

    ForwardMouseMove (e);
}

void ZTCurveControl::mouseExit (const juce::MouseEvent& e)
{
    mouseState = mouseOutside;
    repaint();
    ForwardMouseModifiers (e);
}

void ZTCurveControl::mouseDown (const juce::MouseEvent& e)
{
    // The gesture opens before any drag can change a value.
    if (mappable)
        BeginHostGesture();

    if (editable)
    {
        // A bend-only curve has no handles to aim at: a press anywhere grabs it.
        activeHandle = order == quadraticOrder && isDriven() ? (int) curveHandle : HitTestHandles (e.position);
        // The record belongs to the grabbed point: point 2 for its own handle, point 1 in all
        // other cases. mouseDrag and activeHandleMoved rely on this pairing.
        dragStartX = activeHandle == control2Handle ? x2 : x1;
        dragStartY = activeHandle == control2Handle ? y2 : y1;
    }
    else
    {
        activeHandle = noHandle;
        dragStartX = x1;
        dragStartY = y1;
    }

    mouseState = mousePressed;
    repaint();
    setMouseCursor (modeCursor());
    ForwardMouseDown (e);
}

void ZTCurveControl::mouseDrag (const juce::MouseEvent& e)
{
    // Each event recomputes from the press, so moving back to the press point restores the
    // handle exactly.
    const double dx = juce::roundToInt ((double) e.position.x - (double) e.mouseDownPosition.x) / dragPixelsPerUnit;
    // Negated so that moving up raises the value. The distance is counted in whole pixels against
    // dragPixelsPerUnit, so the component's size does not affect the speed.
    double dv = -juce::roundToInt ((double) e.position.y - (double) e.mouseDownPosition.y) / dragPixelsPerUnit;

    // In the vertical layout dv moves x, which grows downwards there, so the sign is turned back;
    // dx then moves the level.
    if (! horizontal)
        dv = -dv;

    auto clamped = [this] (double v) { return clampToRange ((float) v); };

    if (activeHandle == curveHandle)
    {
        if (controlMode == xDrivenMode)
        {
            const float before = x1;
            x1 = clamped (dragStartX + (horizontal ? dx : dv));
            // Keeps the stored pair mirrored: in 0..1, an x1 of 0.3 gives a y1 of 0.7. At the end
            // of the range the clamped value stops changing and no more messages go out.
            y1 = rangeMax + rangeMin - x1;

            if (x1 != before)
                sendChangeMessage();
        }
        else if (controlMode == yDrivenMode)
        {
            const float before = y1;
            y1 = clamped (dragStartY + (horizontal ? dv : dx));
            x1 = rangeMax + rangeMin - y1;

            if (y1 != before)
                sendChangeMessage();
        }

        setMouseCursor (GetHandleCursor (curveHandle));
    }
    else if (activeHandle == control1Handle || activeHandle == control2Handle)
    {
        auto& px = activeHandle == control1Handle ? x1 : x2;
        auto& py = activeHandle == control1Handle ? y1 : y2;
        const float beforeX = px, beforeY = py;
        px = clamped (dragStartX + (horizontal ? dx : dv));
        py = clamped (dragStartY + (horizontal ? dv : dx));
        setMouseCursor (GetHandleCursor (activeHandle));

        if (px != beforeX || py != beforeY)
            sendChangeMessage();
    }

    repaint();
    ForwardMouseDrag (e);
}

// Compares with the record of the press, so a plain click does not count as an edit. For the curve
// x1 is enough to look at, since a drag rewrites x1 and y1 together.
bool ZTCurveControl::activeHandleMoved() const
{
    switch (activeHandle)
    {
        case curveHandle:    return x1 != dragStartX;
        case control1Handle: return x1 != dragStartX || y1 != dragStartY;
        case control2Handle: return x2 != dragStartX || y2 != dragStartY;
        default:             return false;
    }
}

void ZTCurveControl::mouseUp (const juce::MouseEvent& e)
{
    // The old state must be read as it is replaced: only a release that follows a press may report
    // an edit.
    const int previousState = std::exchange (mouseState, (int) mouseOver);
    repaint();

    if (previousState == mousePressed && activeHandleMoved())
    {
        sendChangeMessage();
        HandleEdited (activeHandle);
    }

    // Closed after HandleEdited, so its work still falls within the gesture.
    EndHostGesture();
    ForwardMouseUp (e);
}

void ZTCurveControl::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (auto* gui = GetGuiManager())
    {
        auto* options = ZTPrefs::GetInterfaceOptions();

        if (options->doubleClickToEdit)
        {
            gui->GetToolTipManager().EditValue (this);
        }
        else
        {
            // Resets both points, whatever the order. A resetValue in the middle of the range
            // gives a straight line, by the test in isStraight.
            x1 = y1 = x2 = y2 = resetValue;

            if (ZTPrefs::GetUserCount() < 1 || options->showTooltipsWhenAdjustingAControl)
                gui->GetToolTipManager().ShowValueTip (this, false, true);
        }
    }

    repaint();
    ForwardMouseDoubleClick (e);
}

//==============================================================================
void ZTCurveControl::paint (juce::Graphics& g)
{
    // Clamped because it indexes the four-colour arrays.
    const auto state = (size_t) juce::jlimit (0, 3, mouseState);
    const float w = (float) getWidth(), h = (float) getHeight();
    const bool rounded = roundedCorners && cornerSize > 0.0f;

    g.setColour (backgroundColours[state]);

    if (rounded)
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerSize);
    else
        g.fillAll();

    // The dashed guide joins the end points directly and is painted before the curve, so the curve
    // covers it where they meet.
    const auto start = startPixel(), end = endPixel();
    const float dashes[] = { 5.0f, 5.0f };
    g.setColour (guideColours[state]);
    g.drawDashedLine ({ start, end }, dashes, 2, lineThickness, 0);

    g.setColour (curveColours[state]);

    if (! isStraight())
    {
        juce::Point<float> p1, p2;
        GetControlPointPositions (&p1, &p2);

        juce::Path curve;
        curve.startNewSubPath (start);

        if (order == quadraticOrder)
            curve.quadraticTo (p1, end);
        else
            curve.cubicTo (p1, p2, end);

        g.strokePath (curve, juce::PathStrokeType (lineThickness));
    }
    else
    {
        g.drawLine ({ start, end }, lineThickness);
    }

    if (borderThickness > 0.0f)
    {
        g.setColour (borderColours[state]);

        if (rounded)
            g.drawRoundedRectangle (0.0f, 0.0f, w, h, cornerSize, borderThickness);
        else
            g.drawRect (0.0f, 0.0f, w, h, borderThickness);
    }

    // Handles come last, on top of the border, and only where they can be dragged: a driven
    // quadratic curve shows none.
    if ((mouseState == mouseOver || mouseState == mousePressed) && editable
        && (order == cubicOrder || controlMode == freeMode))
    {
        g.setColour (handleColours[0]);
        g.drawRect (GetCtrl1HandleBounds().toFloat(), 1.0f);

        if (order == cubicOrder)
        {
            g.setColour (handleColours[1]);
            g.drawRect (GetCtrl2HandleBounds().toFloat(), 1.0f);
        }
    }
}
