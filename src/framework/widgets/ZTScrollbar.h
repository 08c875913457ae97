#pragma once

#include "framework/component/ZTComponent.h"
#include "framework/widgets/ZTScrollbarLookAndFeel.h"

/** A module's scroll bar: JUCE's scroll bar in its own look. Whenever the user moves it (thumb,
    track, wheel, keys) the module hears the new start, truncated to an integer, as descriptor
    callback 50 code 18 and in the descriptor's value area; what the module sets itself is never
    reported back.

    Message thread only. */
class ZTScrollbar : public juce::ScrollBar,
                    public ZTComponent,
                    public juce::ScrollBar::Listener
{
public:
    /** Auto-hiding is on for every scroll bar: a false autoHide leaves it on. */
    ZTScrollbar (ZTCore* core, bool isVertical, bool autoHide);
    ~ZTScrollbar() override;

    void Destroy() override;
    void ApplySkin (ZTSkin&) override                        {}
    juce::String GetTypeName() override                      { return "scrollbar"; }
    bool InterceptsMouseClicks() override                    { return true; }

    /** The setters of the module: none reports back to it. */
    void SetRangeLimits (int minimum, int maximum);
    void SetRangeSize (int size);
    void SetStepSize (int step);
    void SetPosition (int start);
    void SetThumbColour (juce::Colour colour);
    void SetBackgroundColour (juce::Colour colour);
    void SetThumbCornerSize (double size);

    ZTScrollbarLookAndFeel& GetLook() noexcept               { return look; }

    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override        { ForwardMouseMove (e); }
    void mouseDoubleClick (const juce::MouseEvent& e) override { ForwardMouseDoubleClick (e); }
    void mouseExit (const juce::MouseEvent& e) override;

private:
    ZTScrollbarLookAndFeel look;

    JUCE_DECLARE_NON_COPYABLE (ZTScrollbar)
};
