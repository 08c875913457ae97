#pragma once

#include "framework/plugin/PrefPage.h"

#include <memory>

class ZTCore;

/** The "Interface" page: mouse behaviour of the controls, value tooltips and their delay, the knob
    drag mode, the window size, program changes, the unsaved-preset question, OpenGL, MPE mode,
    remembered MIDI mappings and the module's colour theme. A change is written into the
    preferences at once; the theme is also announced at once, so it applies while the panel shows.
    Message thread only. */
class InterfacePrefs : public PrefPage,
                       public juce::Button::Listener,
                       public juce::Slider::Listener,
                       public juce::ComboBox::Listener
{
public:
    explicit InterfacePrefs (ZTCore& core);
    ~InterfacePrefs() override;

    void RefreshControls() override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    static constexpr int pageWidth = 450, pageHeight = 400;

private:
    void showRestartNotice (bool nowOn);
    void resetWindowSize();
    int themeCount() const;

    ZTCore& core;
    bool openGLStateShown = false;

    std::unique_ptr<juce::Label> doubleClickLabel;
    std::unique_ptr<juce::ToggleButton> editValue, centerValue;
    std::unique_ptr<juce::Slider> tooltipDelay;
    std::unique_ptr<juce::Label> tooltipDelayLabel, milsText;
    std::unique_ptr<juce::ToggleButton> showTooltipsOnChange, mouseWheel;
    std::unique_ptr<juce::TextButton> defaultWindowSize;
    std::unique_ptr<juce::ToggleButton> programChanges, askToSave, showTooltipsOnMouseDown;
    std::unique_ptr<juce::Label> knobMovementLabel;
    std::unique_ptr<juce::ComboBox> knobStyle;
    std::unique_ptr<juce::ToggleButton> useOpenGL, useMPE, saveLastMIDI;
    std::unique_ptr<juce::Label> themeLabel;
    std::unique_ptr<juce::ComboBox> themeDrop;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InterfacePrefs)
};
