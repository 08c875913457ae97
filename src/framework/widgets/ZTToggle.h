#pragma once

#include "framework/widgets/ZTButton.h"

/** An on/off button: a ZTButton whose JUCE part toggles on mouse-down, drawn from "button" while
    off and "buttonDown" while on, with on-state overlays and text colours of its own. Toggles
    sharing a radio group id (1 or more) under one parent turn each other off; a radio member
    only ever turns itself on. Its value (1.0 on, 0.0 off) follows the state after every user
    action, value set and state load, and is saved under the widget's name.

    Message thread only, except SetValueThreadSafe, which queues its widget work; the radio
    group's skip-undo marking it asks for is posted to the message thread. */
class ZTToggle : public ZTButton
{
public:
    ZTToggle (ZTCore* core, int radioGroup, Clock clock = {});
    ~ZTToggle() override;

    /** The state a module creates the toggle with: shown, taken as value and default, without
        telling the module. */
    void SetInitialState (bool on);

    //==============================================================================
    bool HasState() override                                 { return true; }
    void LoadState (const juce::ValueTree& tree) override;
    void SaveState (juce::ValueTree& tree) override;
    void CollectExtraResources (juce::Array<DrovResource*>& list) override;
    void ApplySkin (ZTSkin& loadedSkin) override;
    juce::String GetTypeName() override                      { return "toggle"; }
    void SetValue (double newValue, bool updateWidget, bool notifyModule, bool flag) override;
    void SetNormalisedValue (double normalised, bool updateWidget, bool notifyModule, bool notify) override;
    bool IsValueControl() override                           { return true; }
    bool IsInRadioGroup() override                           { return getRadioGroupId() != 0; }
    void SetValueThreadSafe (double newValue, bool updateWidget, bool notifyModule, bool groupSkipsUndo, bool flag) override;

    void SetGroupDrag (bool on) override;
    void UpdateHasOverlays() override;

    /** The overlay of a draw state 0..3 while on; a null id or a missing resource clears it. */
    void SetOnOverlayImage (const juce::Uuid& resourceId, int state);
    void SetOnTextColour (juce::Colour colour, int state);
    void SetImageSets (const StateImageSet& off, const StateImageSet& on);

    juce::Colour GetOnTextColour (int state) const           { return onTextColours[juce::jlimit (0, numStates - 1, state)]; }
    StateImageSet& GetOnImages() noexcept                    { return onImages; }

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override      { ForwardMouseMove (e); }
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

protected:
    void clicked() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool juceDown) override;

private:
    /** The end of a press the toggle took: a plain toggle's new state reaches the module and the
        host, and the gesture the press opened closes. */
    void finishToggle();
    static bool addsUndo();
    void markOthersSkipUndo();

    StateImageSet onImages;
    juce::OwnedArray<StateImageSet> onOverlays;
    juce::Uuid onOverlayIds[4];
    juce::Colour onTextColours[numStates];
    bool ignoreNextClick = false;

    JUCE_DECLARE_NON_COPYABLE (ZTToggle)
};
