#pragma once

#include "framework/widgets/ZTSlider.h"

/** A small panel with one horizontal slider in eleven positions, opened under a toolbar button
    and closed by the next click outside it (which still reaches what it was aimed at). Every
    change of the slider's value by the user is reported as a change message; values set without
    notification are not.

    Message thread only: while open it hears the whole application's clicks as a desktop mouse
    listener, and it stops on closing and in its destructor. */
class PopupSlider : public juce::Component,
                    public juce::Slider::Listener,
                    public juce::ChangeBroadcaster
{
public:
    PopupSlider (ZTCore* core, double minimum, double maximum);
    ~PopupSlider() override;

    /** Opens the panel in the plugin window, its top-left corner at `point` of `target`. */
    void ShowAt (juce::Component& target, juce::Point<int> point);

    /** Open: placed in a host and hearing every click. */
    bool IsOpen() const                                  { return getParentComponent() != nullptr; }

    ZTSlider& GetSlider() noexcept                       { return slider; }

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void sliderValueChanged (juce::Slider* changed) override;

private:
    /** The slider adjusts a setting of the plugin window, not a module control: its drags leave
        no undo step or unsaved preset, and show no value bubble. */
    struct SettingSlider : ZTSlider
    {
        explicit SettingSlider (ZTCore* core);
        void startedDragging() override                  {}
        void stoppedDragging() override                  {}
        bool HasValueBubble() override                   { return false; }
    };

    SettingSlider slider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupSlider)
};
