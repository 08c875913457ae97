#pragma once

#include "framework/widgets/ValueWidget.h"

/** The module widget for a rotary control: a JUCE slider in a rotary style without a text box,
    drawn from skin images and reporting its value to the module (callback 8), to host automation,
    to the undo history and to the value bubble.

    It draws either up to three layers (back, top, topmost), each optionally turned to the value's
    angle, or one of a series of frames ("state0", "state1", ...) picked by the value. An optional
    dial ring from a skin of its own shows the value as an arc around either form, from the start
    angle or, for a bipolar ring, from the middle. A stepped knob may wrap around: dragging past
    one end carries on from the other.

    Message thread only, like every component; module code elsewhere uses the thread-safe
    ZTComponent setters, which queue their work. */
class ZTKnob : public ValueWidget
{
public:
    explicit ZTKnob (ZTCore* core);
    ~ZTKnob() override;

    //==============================================================================
    void CollectExtraResources (juce::Array<DrovResource*>& list) override;
    void ApplySkin (ZTSkin& loadedSkin) override;
    void SkinReleasing() override                            { dropPrerendered(); }
    juce::String GetTypeName() override                      { return "knob"; }

    /** Clamped into the range and snapped to the interval (halves to the even step). Dropped
        while the mouse is down. A value shown here is never echoed back to the module. */
    void SetValue (double newValue, bool updateWidget, bool notifyModule, bool flag) override;
    void SetNormalisedValue (double normalised, bool updateWidget, bool notifyModule, bool notify) override;

    /** Linear, without the skew, snapped to the interval; continuous knobs are not clamped. */
    double NormalisedToValue (double normalised) override;
    bool HasControlMenu() override                           { return true; }

    //==============================================================================
    /** Steps 0 or less: continuous; 1: the two ends only; n: n values across the range. The
        value moves to the default without notification. */
    void SetRange (double minimum, double maximum, double defaultPosition, bool bipolar, int steps);

    /** The range as a module creates the knob with: continuous, default shown. */
    void SetInitialRange (double minimum, double maximum, double defaultPosition);

    void SetSkew (double skew, bool symmetric);
    void SetSkewFromMidPoint (double mid);

    /** Start and end in degrees clockwise from twelve o'clock; an end not above the start is a
        turn further. */
    void SetRotaryRangeDegrees (float startDegrees, float endDegrees);

    /** Pixels for a full-range drag = 250 / factor, kept within 25..1000. */
    void SetDragSensitivity (double factor);

    void SetRingFollowsValue (bool follows) noexcept         { ringFollowsValue = follows; }
    void SetRingValue (double v);
    void SetLayerRotation (bool back, bool top, bool topmost) noexcept;
    void SetWrapAround (bool wrap) noexcept                  { wrapAround = wrap; }

    /** Pixels of the ring's own width between the ring's edge and the knob's layers. */
    void SetRingInset (float inset) noexcept                 { ringInset = inset; }

    /** The module's dial-ring skin of that name; an unknown name keeps the ring. */
    void SetDialRingSkin (const juce::String& ringName);

    /** Loads the ring from the skin resource with that id; any other id leaves no ring. */
    void LoadDialRing (const juce::Uuid& resourceId);

    //==============================================================================
    bool IsFrameForm() const noexcept                        { return frameForm; }
    int GetNumFrames() const noexcept                        { return frames.size(); }
    bool IsWrapAround() const noexcept                       { return wrapAround; }
    bool IsBipolarRing() const noexcept                      { return bipolarRing; }
    float GetRingInset() const noexcept                      { return ringInset; }
    double GetRingValue() const noexcept                     { return ringValue; }
    bool IsMouseDownOnKnob() const noexcept                  { return mouseIsDown; }

    /** The frame the current value shows: trunc(n x (count - 1) + 0.5). */
    int GetFrameIndex();

    /** Where the layers and frames go: the whole knob, less the ring inset when a ring is loaded. */
    juce::Rectangle<int> GetKnobArea();

    // Whoever takes a layer may change its pictures: what was drawn from them is drawn again.
    StateImageSet& GetBackLayer() noexcept                   { dropPrerendered(); return backLayer; }
    StateImageSet& GetTopLayer() noexcept                    { dropPrerendered(); return topLayer; }
    StateImageSet& GetTopmostLayer() noexcept                { dropPrerendered(); return topmostLayer; }
    StateImageSet& GetRingOffImages() noexcept               { dropPrerendered(); return ringOff; }
    StateImageSet& GetRingOnImages() noexcept                { dropPrerendered(); return ringOn; }

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                           float startAngle, float endAngle, juce::Slider& slider) override;

protected:
    /** The interval-snapped, range-clamped form of a value (halves go to the even step). */
    double snapToRange (double v) const;

private:
    /** The JUCE range as one value (JUCE hands out its parts only). */
    juce::NormalisableRange<double> currentRange() const;

    double positionOf (double v) const;
    double valueAtPosition (double p) const;
    void wrapDrag (const juce::MouseEvent& e);
    int drawState();

    /** A layer that does not turn, drawn once at the knob's size and pixel scale. Scaling a
        picture is most of what a knob's repaint costs; with this, a repaint after a value change
        copies the ring and back pictures and scales only the layer that turns. */
    struct Prerendered
    {
        juce::Image image;
        int state = -1;
        juce::Rectangle<int> area;
        float scale = 0.0f;
    };

    /** Draws the set as Draw (g, state, no rotation, area) would, from its pre-rendered copy. */
    void drawPrerendered (juce::Graphics& g, Prerendered& cache, StateImageSet& set, int state,
                          const juce::Rectangle<int>* area);
    void dropPrerendered() noexcept;

    StateImageSet backLayer, topLayer, topmostLayer, ringOff, ringOn;
    float ringInset = 0.0f;
    bool bipolarRing = false;
    ZTSkin ringSkin;
    bool ringFollowsValue = true;
    double ringValue = 0.0;
    bool rotateBack = false, rotateTop = true, rotateTopmost = true;
    bool wrapAround = false;
    double dragValue = 0.0, valueAtMouseDown = 0.0;
    juce::Point<float> mouseDownPosition, lastMousePosition;
    bool frameForm = false;
    juce::OwnedArray<StateImageSet> frames;
    Prerendered prerenderedBack, prerenderedRingOff, prerenderedRingOn;

    JUCE_DECLARE_NON_COPYABLE (ZTKnob)
};
