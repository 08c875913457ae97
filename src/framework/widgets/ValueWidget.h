#pragma once

#include "framework/component/ZTComponent.h"
#include "ui/StateImageSet.h"

#include <atomic>
#include <cmath>

/** What the module widgets built on a JUCE slider (knob, slider, switch) share: one value that
    reaches the module (callback 8, with a flag on the first change of a gesture), the host
    parameter and the value bubble; a drag gesture that ends in one "Set <display name>" undo step
    or a dirty mark; a press that goes to the learn target while learning; the control menu on a
    popup click released where it was pressed; the wheel only with the option; the skin given back
    while hidden; and the value saved under the widget's name.

    While the mouse is down on the widget, values set from outside are dropped, so neither the
    module nor the host can move a control the user holds. A value shown by code is never echoed
    back to the module.

    Message thread only, like every component, but for `mouseIsDown`, which is atomic; module
    code elsewhere uses the thread-safe ZTComponent setters, which queue their work. */
class ValueWidget : public juce::Slider,
                    public ZTComponent,
                    public juce::Slider::Listener,
                    public juce::LookAndFeel_V4
{
public:
    ValueWidget (ZTCore* core, juce::Slider::SliderStyle style);
    ~ValueWidget() override;

    //==============================================================================
    void Destroy() override;
    bool HasState() override                                 { return true; }
    void LoadState (const juce::ValueTree& tree) override;
    void SaveState (juce::ValueTree& tree) override;
    bool HasValueBubble() override                           { return true; }
    double GetValue() override                               { return getValue(); }
    double ValueToNormalised (double v) override             { return valueToProportionOfLength (v); }

    /** JUCE's proportion, except that an empty range (or a value that gives no proportion) is at
        the start rather than NaN, so neither painting nor the host ever sees NaN. */
    double valueToProportionOfLength (double value) override;
    double GetNormalisedValue() override                     { return valueToProportionOfLength (getValue()); }
    bool IsValueControl() override                           { return true; }
    bool IsValueEditable() override                          { return true; }
    juce::String getTooltip() override                       { return GetTooltipText(); }

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void visibilityChanged() override;
    void startedDragging() override;
    void stoppedDragging() override;

    void sliderValueChanged (juce::Slider* slider) override;

protected:
    /** Whether the widget and every parent are enabled. */
    bool enabledAll() const                                  { return isEnabled(); }

    static bool holdsImage (const StateImageSet& set)        { return set.HasNormal() || set.HasLowQuality(); }

    /** Loads the skin's "state0", "state1", ... into the array, up to the first that does not load. */
    void loadStateSeries (ZTSkin& loadedSkin, juce::OwnedArray<StateImageSet>& series);

    /** Tells the module of a value through callback 8. */
    void tellModule (double v, bool firstChange);

    /** Shows a value set by code unless it is already shown: listeners hear it only with notify,
        and the module never hears it back from here. */
    void showValue (double v, bool notify);

    /** A skew a range can use: finite and above 0. Anything else would make values NaN. */
    static bool IsUsableSkew (double skew)                   { return std::isfinite (skew) && skew > 0.0; }

    /** A drag sensitivity in pixels, limited to [lowest, 1000]; a non-finite count gives the
        nearer limit, NaN the lowest. */
    static int LimitDragPixels (double pixels, double lowest);

    /** Marks the plugin state dirty where an undo step is not recorded. */
    void markDirty();

    /** Whether a change the user makes reaches the module now. */
    virtual bool moduleHearsChanges()                        { return true; }

    /** A release that did not drag and opened no control menu. */
    virtual void releasedInPlace (const juce::MouseEvent&)   {}

    /** Paints the learn highlight (mappable widgets while learning) and, with withMPE, the MPE
        overlay of a control that takes MPE. */
    void paintOverlays (juce::Graphics& g, bool withMPE);

    /** Which mouse events reach a disabled widget: the knob lets hover and cable moves through,
        and gives a popup press to JUCE like any other. */
    bool hoverWhileDisabled = false;
    bool popupPressReachesSlider = false;

    /** Written on the message thread; read also by a mapping that drives the widget from the
        audio thread (the value setters drop values while it is set). */
    std::atomic<bool> mouseIsDown { false };
    bool draggedSinceMouseDown = false;
    bool doubleClicked = false;
    bool mouseOver = false;
    bool firstChangeOfGesture = false;
    double valueAtGestureStart = 0.0;

private:
    bool valueSetByCode = false;

    JUCE_DECLARE_NON_COPYABLE (ValueWidget)
};
