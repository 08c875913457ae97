#pragma once

#include "framework/widgets/ValueWidget.h"

/** The module widget for a linear fader, vertical or horizontal, drawn from skin images and
    reporting its value to the module (callback 8), to host automation, to the undo history and
    to the value bubble.

    Its usual form is a track split at the handle into a filled part (towards the maximum) and a
    back part, with the handle on top; a vertical track may be slanted, so the handle moves
    sideways as it travels, and may then take clicks only inside the band along that track. Its
    multi-state form shows one of a series of images ("state0", "state1", ...) picked by the value.

    Message thread only, like every component; module code elsewhere uses the thread-safe
    ZTComponent setters, which queue their work. */
class ZTSlider : public ValueWidget
{
public:
    ZTSlider (ZTCore* core, juce::Slider::SliderStyle style);
    ~ZTSlider() override;

    //==============================================================================
    void ApplySkin (ZTSkin& loadedSkin) override;
    juce::String GetTypeName() override                      { return isVertical() ? "vert-slider" : "horiz-slider"; }

    /** Clamped into the range; the module hears the value snapped to the interval. Dropped while
        the mouse is down. A value shown here is never echoed back to the module. */
    void SetValue (double newValue, bool updateWidget, bool notifyModule, bool flag) override;
    void SetNormalisedValue (double normalised, bool updateWidget, bool notifyModule, bool notify) override;

    /** Linear, without the skew. */
    double NormalisedToValue (double normalised) override;
    bool InterceptsMouseClicks() override                    { return true; }
    bool IsDiscrete() override                               { return false; }
    int GetShape (juce::Rectangle<int>* bounds, juce::Path* shape) override;

    //==============================================================================
    /** Steps 0 or less: continuous; 1: the two ends only; n: n values across the range. The value
        moves to the default without notification, which also becomes the component's default. */
    void SetRange (double minimum, double maximum, double defaultPosition, int steps);

    /** To the interval (halves to the even step), then into the range. */
    double SnapToLegalValue (double v) const;

    void SetSkew (double skew, bool symmetric);
    void SetSkewFromMidPoint (double mid);

    /** Pixels for a full-range drag = the slider's length x factor, kept within 25..1000. */
    void SetDragSensitivity (double factor);

    void SetHandleSize (int width, int height);
    void SetTrackThickness (int thickness);
    void SetRelativeDrag (bool relative)                     { setSliderSnapsToMousePosition (! relative); }
    void SetTrackStartInset (int pixels)                     { trackInsetMinimum = juce::jmax (pixels, 0); }
    void SetTrackEndInset (int pixels)                       { trackInsetMaximum = juce::jmax (pixels, 0); }
    void SetSlant (int bottomOffset, int topOffset);
    void SetHandleTravelInsets (int top, int bottom);
    void SetUseHitShape (bool use);
    void SetHitShapeInsets (int left, int right, int top, int bottom);

    //==============================================================================
    bool isVertical() const noexcept                         { return getSliderStyle() == juce::Slider::LinearVertical; }
    bool IsMultiState() const noexcept                       { return multiState; }
    float GetHandleRatio() const noexcept                    { return handleRatio; }
    juce::Rectangle<int> GetHandleBounds() const noexcept    { return handleBounds; }
    const juce::Path& GetHitShape() const noexcept           { return hitShape; }
    double GetRangeMaximum() const noexcept                  { return rangeMaximum; }

    /** The state image the current value shows: trunc((count - 1) x n + 0.5). */
    int GetStateIndex();

    StateImageSet& GetTrackBack() noexcept                   { return trackBack; }
    StateImageSet& GetTrackFilled() noexcept                 { return trackFilled; }
    StateImageSet& GetHandle() noexcept                      { return handle; }

    //==============================================================================
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void resized() override;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                           float minPosition, float maxPosition, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;

private:
    void updateHandleRatio (bool preferFullQuality);
    void updateHitShape();
    int drawState();
    void drawSplitTrack (juce::Graphics& g, juce::Rectangle<int> track, juce::Rectangle<int> image, int split, int state);

    bool multiState = false;
    juce::OwnedArray<StateImageSet> stateImages;
    StateImageSet trackBack, trackFilled, handle;
    float handleRatio = 0.2f;
    int customHandleWidth = 0, customHandleHeight = 0;
    bool customHandleSize = false;
    int customTrackThickness = 0;
    bool customTrackThicknessSet = false;
    double rangeMinimum = 0.0, rangeMaximum = 1.0, interval = 0.0;
    juce::Rectangle<int> handleBounds;
    int slantBottom = 0, slantTop = 0;
    int travelInsetTop = 0, travelInsetBottom = 0;
    bool useHitShape = false;
    juce::Path hitShape;
    int hitInsetLeft = 0, hitInsetRight = 0, hitInsetTop = 0, hitInsetBottom = 0;
    int trackInsetMinimum = 0, trackInsetMaximum = 0;

    JUCE_DECLARE_NON_COPYABLE (ZTSlider)
};
