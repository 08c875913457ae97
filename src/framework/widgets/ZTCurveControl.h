#pragma once

#include "framework/component/ZTComponent.h"

#include <array>

/** The module widget that shows and edits a response curve: a Bezier curve from a start point at
    the left (or top) edge to an end point at the right (or bottom) edge, shaped by one control
    point (quadratic order) or two (cubic order).

    The user drags the control points or, in the two driven modes, the whole curve along one
    axis, so that one number bends a straight line into a symmetric convex or concave curve: the
    first control point then moves on the anti-diagonal of the value square. The widget paints a
    background, a dashed guide between the end points, the curve, an optional border and square
    handles, each in the colour of the current mouse state (0 outside, 1 over, 2 pressed).

    Listeners hear of every user edit, state load and property set through the change
    broadcaster; setters called by code stay silent, so the owner's own changes never echo back.
    The control points are the widget's state in presets; levels, range, modes and colours are
    configuration the module sets again after creation.

    Values are stored as given: only SetRange and mouse drags clamp into the range. Drawing
    normalises through the range, while evaluation, handle rectangles and drag steps work in raw
    value units, which agree with the drawing for the unit range the framework uses.

    Threads: message thread only, like every component. Module code on other threads goes
    through the thread-safe ZTComponent setters; SetValue and SetDoubleProperty ignore the
    immediate call those make off the message thread and take the value from the queued update
    instead, so no field is ever written while a paint reads it. */
class ZTCurveControl : public juce::Component,
                       public ZTComponent,
                       public juce::ChangeBroadcaster
{
public:
    /** Handle numbers: what a press grabs. The start and end points have numbers but never
        become handles. */
    enum Handle
    {
        curveHandle    = 0,   ///< the whole curve, dragged along one axis in the driven modes
        control1Handle = 1,
        control2Handle = 2,
        startHandle    = 3,
        endHandle      = 4,
        noHandle       = 5
    };

    enum ControlMode
    {
        freeMode    = 0,   ///< both coordinates of control point 1 move independently
        yDrivenMode = 1,   ///< Y1 is the parameter; the effective X1 is max + min - Y1
        xDrivenMode = 2    ///< X1 is the parameter; the effective Y1 is max + min - X1
    };

    enum Order
    {
        cubicOrder     = 0,
        quadraticOrder = 1
    };

    enum MouseState
    {
        mouseOutside = 0,
        mouseOver    = 1,
        mousePressed = 2
    };

    /** Pixels of mouse movement per value unit, whatever the range. */
    static constexpr double dragPixelsPerUnit = 200.0;

    explicit ZTCurveControl (ZTCore* core);
    ~ZTCurveControl() override;

    //==============================================================================
    void Destroy() override;
    bool HasState() override                                 { return true; }
    void LoadState (const juce::ValueTree& tree) override;
    void SaveState (juce::ValueTree& tree) override;
    bool IsInState (const juce::ValueTree& tree) const override;
    void CollectResources (juce::Array<DrovResource*>&) override {}
    juce::String GetTypeName() override                      { return "curveControl"; }
    bool HasValueBubble() override                           { return true; }

    /** The value, unclamped, becomes the free coordinate of control point 1 (X1 in the x-driven
        mode, Y1 otherwise). Nothing is notified. */
    void SetValue (double value, bool updateWidget, bool notifyModule, bool flag) override;
    void SetNormalisedValue (double value, bool updateWidget, bool notifyModule, bool notify) override;

    /** Sets X1, Y1, X2 or Y2 when the key is the name followed by ".ctrl1.x", ".ctrl1.y",
        ".ctrl2.x" or ".ctrl2.y", and tells the listeners; any other key changes nothing. */
    void SetDoubleProperty (double value, const juce::String& key, bool repaint, bool unused) override;

    double GetValue() override;
    double GetNormalisedValue() override                     { return GetValue(); }
    bool IsValueControl() override                           { return true; }
    bool IsValueEditable() override                          { return true; }
    bool InterceptsMouseClicks() override                    { return editable; }

    /** Called after a mouse release that left a handle somewhere else than where it was
        pressed; for subclasses. */
    virtual void HandleEdited (int handle);

    //==============================================================================
    /** The range's ends in either order; the levels and control points are clamped into it. */
    void SetRange (float a, float b);

    /** The start level, the value double-click resets to, and the end level. */
    void SetLevels (float start, float reset, float end);
    void SetStartLevel (float level);
    void SetEndLevel (float level);

    void SetControlPoint1 (float x, float y);
    void SetControlPoint2 (float x, float y);

    /** X1 = Y1 = amount: on the anti-diagonal, so 0.5 is straight in the driven modes. */
    void SetCurveAmount (float amount);

    /** The stroke width of the curve and the guide, which is also the drawing area's inset. */
    void SetCurveThickness (float thickness);

    /** The border's width; no border at 0 or below. */
    void SetLineThickness (float thickness);
    void SetBorderThickness (float thickness)                { SetLineThickness (thickness); }

    void SetRoundedCorners (bool rounded);

    /** A widget that is not editable lets clicks pass through and draws no handles. */
    void SetEditable (bool shouldBeEditable);
    void SetHorizontal (bool shouldBeHorizontal);
    void SetOrder (int newOrder) noexcept                    { order = newOrder; }
    void SetControlMode (int newMode) noexcept               { controlMode = newMode; }

    /** The colour of one mouse state (index 0 to 3), or of all four (index 5). Other indexes
        change nothing. */
    void SetBackgroundColour (juce::Colour colour, int index);
    void SetBorderColour (juce::Colour colour, int index);
    void SetCurveColour (juce::Colour colour, int index);
    void SetGuideColour (juce::Colour colour, int index);

    //==============================================================================
    /** The point on the curve at parameter t (clamped to 0...1), from the raw values. The cubic
        order ignores the control mode; the quadratic order is exactly the straight line from
        the start to the end level while control point 1 sits in the middle (within the
        straightness epsilon). */
    juce::Point<float> Evaluate (float t) const;

    /** The control points in display coordinates (0...1, value upward when horizontal). In
        quadratic order control point 2 plays no part and is reported clamped, not normalised.
        Null outputs are skipped. */
    void GetNormalisedControlPoints (float* x1, float* y1, float* x2, float* y2) const;

    /** Pixel positions of the end points, and of the control points (the second only in cubic
        order). Null outputs are skipped. */
    void GetEndPointPositions (juce::Point<float>* start, juce::Point<float>* end) const;
    void GetControlPointPositions (juce::Point<float>* p1, juce::Point<float>* p2) const;

    juce::Rectangle<int> GetCtrl1HandleBounds() const;
    juce::Rectangle<int> GetCtrl2HandleBounds() const;
    juce::Rectangle<int> GetStartHandleBounds() const;
    juce::Rectangle<int> GetEndHandleBounds() const;

    /** The handle square of a control point at raw values (x, y), turned when vertical. */
    juce::Rectangle<int> GetPointHandleBounds (float x, float y) const;

    /** The handle under a point, or noHandle. */
    int HitTestHandles (juce::Point<float> point) const;

    juce::MouseCursor GetHandleCursor (int handle) const;

    juce::String GetCtrl1XPropertyName() const               { return GetName() + ".ctrl1.x"; }
    juce::String GetCtrl1YPropertyName() const               { return GetName() + ".ctrl1.y"; }
    juce::String GetCtrl2XPropertyName() const               { return GetName() + ".ctrl2.x"; }
    juce::String GetCtrl2YPropertyName() const               { return GetName() + ".ctrl2.y"; }

    //==============================================================================
    float GetStartLevel() const noexcept                     { return startLevel; }
    float GetEndLevel() const noexcept                       { return endLevel; }
    juce::Point<float> GetControlPoint1() const noexcept     { return { x1, y1 }; }
    juce::Point<float> GetControlPoint2() const noexcept     { return { x2, y2 }; }
    float GetResetValue() const noexcept                     { return resetValue; }
    juce::Range<float> GetRange() const noexcept             { return { rangeMin, rangeMax }; }
    float GetCurveThickness() const noexcept                 { return lineThickness; }
    float GetBorderThickness() const noexcept                { return borderThickness; }
    bool HasRoundedCorners() const noexcept                  { return roundedCorners; }
    bool IsEditable() const noexcept                         { return editable; }
    bool IsHorizontal() const noexcept                       { return horizontal; }
    int GetControlMode() const noexcept                      { return controlMode; }
    int GetOrder() const noexcept                            { return order; }
    int GetMouseState() const noexcept                       { return mouseState; }
    int GetActiveHandle() const noexcept                     { return activeHandle; }
    int GetHoverHandle() const noexcept                      { return hoverHandle; }
    int GetHandleSize() const noexcept                       { return handleSize; }

    /** Not cubic and driven: the whole curve is the only handle. */
    bool IsBendOnly() const noexcept;

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    //==============================================================================
    // Colours by mouse state; the MPE table writes them directly.
    std::array<juce::Colour, 4> backgroundColours, borderColours, curveColours, guideColours;

    /** Control point 1, control point 2, start point, end point. */
    std::array<juce::Colour, 4> handleColours;

private:
    float clampToRange (float v) const noexcept;
    float normalise (float v) const noexcept;
    float effectiveX1() const noexcept;
    float effectiveY1() const noexcept;
    bool isDriven() const noexcept                           { return controlMode == yDrivenMode || controlMode == xDrivenMode; }
    bool isStraight() const;
    juce::Point<float> pixelOf (juce::Point<float> display) const;
    juce::Point<float> startPixel() const;
    juce::Point<float> endPixel() const;
    juce::Rectangle<int> squareAt (float a, float b) const;
    juce::MouseCursor modeCursor() const                     { return GetHandleCursor (curveHandle); }
    bool activeHandleMoved() const;
    void setColour (std::array<juce::Colour, 4>& colours, juce::Colour colour, int index);

    int mouseState = mouseOutside;
    float lineThickness = 1.0f;
    float borderThickness = 0.0f;
    bool roundedCorners = true;
    float startLevel = 0.5f, endLevel = 0.5f;
    float x1 = 0.5f, y1 = 0.5f, x2 = 0.5f, y2 = 0.5f;
    float dragStartX = 0.0f, dragStartY = 0.0f;
    float resetValue = 0.5f;
    float rangeMin = 0.0f, rangeMax = 1.0f;
    float cornerSize = 4.0f;
    bool editable = true;
    bool horizontal = true;
    int controlMode = freeMode;
    int order = quadraticOrder;
    int activeHandle = noHandle, hoverHandle = noHandle;
    int handleSize = 8;
    double straightnessEpsilon = 0.01;

    JUCE_DECLARE_NON_COPYABLE (ZTCurveControl)
};
