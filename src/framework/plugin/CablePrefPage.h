#pragma once

#include "framework/plugin/PrefPage.h"

#include <memory>

class CableMgr;
struct CableSettings;
class ZTCore;

/** The "Cables" page, offered for modules with patch cables: 3D look, shadow, thickness,
    animation, moving away from the pointer, transparency, jack animations and the signal
    animation with its intensity. It reads the preferences' cable block and changes the settings
    through the container's cable manager, which redraws at once; without a cable manager the
    preferences' block is changed alone. Message thread only. */
class CablePrefPage : public juce::ChangeListener,
                      public PrefPage,
                      public juce::Button::Listener,
                      public juce::Slider::Listener
{
public:
    explicit CablePrefPage (ZTCore& core);
    ~CablePrefPage() override;

    void RefreshControls() override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    void changeListenerCallback (juce::ChangeBroadcaster*) override {}
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;

    static constexpr int pageWidth = 450, pageHeight = 370;

private:
    CableMgr* cableManager() const;

    /** The block the cable manager uses, else the preferences' own. */
    CableSettings& settingsInUse() const;

    void setIntensity (double intensity);

    ZTCore& core;

    std::unique_ptr<juce::GroupComponent> transparent;
    std::unique_ptr<juce::ToggleButton> showSignalAnimation;
    std::unique_ptr<juce::Slider> signalAnimation;
    std::unique_ptr<juce::ToggleButton> cables3D, drawShadow, animateCables, allCables;
    std::unique_ptr<juce::Label> thicknessLabel;
    std::unique_ptr<juce::Slider> thickness;
    std::unique_ptr<juce::Label> speedLabel;
    std::unique_ptr<juce::ToggleButton> moveCablesAway, enableAnimations, allButHoverJack;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CablePrefPage)
};
