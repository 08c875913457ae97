#pragma once

#include "dialogs/SafeDialogListener.h"
#include "framework/modular/midi/ColorComponent.h"
#include "framework/modular/midi/MTKControlKeys.h"
#include "framework/modular/midi/MTKScrollbarLF.h"
#include "framework/modular/midi/SpecialMTKFrame.h"
#include "framework/modular/midi/ZTKeyboard.h"
#include "framework/widgets/YellowSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class SafeDialog;
class ZTCore;
class ZTMidiMessageListener;

/** The performance keyboard: a floating, non-modal "QWERTY Keyboard" window over the plugin window
    in which the user plays the module from the computer keyboard or with the mouse. A 128-key
    keyboard scrolls under a strip of octave names; a panel beside it holds the velocity, bend and
    modulation sliders and the sustain and reset buttons, and the end caps the octave and step
    buttons. Two rows of computer keys play notes by their physical position; further keys bend,
    set the modulation, shift the octave, step the keys and hold the sustain.

    While shown, the window listens to the GUI manager's keys (as its key listener), to its relayed
    dialog messages and to the preset list's messages, and takes the keys away from itself
    (`suspended`) while a modal dialog or the preset list is open. Whatever it plays ends before
    it hides, closes or remaps its keys. Nothing of it is stored.

    Threads: message thread only; the glide is a 10 ms JUCE timer. */
class MTK : public juce::Component,
            public SafeDialogListener,
            public juce::Button::Listener,
            public juce::Slider::Listener,
            public juce::ComponentListener,
            public juce::ActionListener,
            public juce::KeyListener,
            public juce::ScrollBar::Listener,
            public juce::Timer,
            private juce::AsyncUpdater
{
public:
    explicit MTK (ZTCore* core);
    ~MTK() override;

    void Show();
    void Hide();
    bool IsShowing() const;

    /** Who hears the window's notes, bends and modulation; null sends nothing. */
    void SetMidiListener (ZTMidiMessageListener* listener);

    void ResetControls();
    void SetSustain (bool on);
    bool IsSustainOn() const;
    void SendModulation (float value);
    void SendPitchBend (float value);
    void SetBend (float value, bool immediate);
    void ShowControls (bool show);
    void ScrollToMappedKeys();
    void UpdateKeyLabels (int startOffset);
    void StepKeys (int semitones);
    void ShiftOctave (int octaves);
    void LayoutKeyboard();

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void actionListenerCallback (const juce::String& message) override;
    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;
    void timerCallback() override;

    juce::Rectangle<int> GetMaxDialogBounds() override;
    juce::Rectangle<int> GetMinDialogBounds() override;
    bool CanResizeDialogVertically() override             { return false; }
    bool CanResizeDialogHorizontally() override           { return true; }
    void DialogBoundsChanged (juce::Rectangle<int>& newBounds) override;
    bool CanCloseDialog (const juce::String& dialogId) override;

    //==============================================================================
    /** Whether a key is down right now and which modifiers are held; JUCE's by default, replaced
        by tests. The keyboard asks the same key-down function. */
    std::function<bool (const juce::KeyPress&)> isKeyDown;
    std::function<juce::ModifierKeys()> currentModifiers;

    ZTKeyboard& GetKeyboard() noexcept                    { return *keyboard; }
    juce::Viewport& GetViewport() noexcept                { return keyboardViewport; }
    juce::ScrollBar& GetScrollBar() noexcept              { return keyboardScrollBar; }
    ColorComponent& GetKeyboardArea() noexcept            { return keyboardArea; }
    SpecialMTKFrame& GetFrame() noexcept                  { return keyboardFrame; }
    YellowSlider& GetVelocitySlider() noexcept            { return velocitySlider; }
    YellowSlider& GetBendSlider() noexcept                { return bendSlider; }
    YellowSlider& GetModSlider() noexcept                 { return modSlider; }
    juce::Button& GetSustainButton() noexcept             { return sustainButton; }
    SafeDialog* GetDialog() const noexcept                { return dialog.get(); }
    bool IsSuspended() const noexcept                     { return suspended; }
    bool IsSustainLatched() const noexcept                { return sustainLatched; }
    int GetOctave() const noexcept                        { return octave; }
    int GetVelocity() const noexcept                      { return velocity; }
    float GetBendValue() const noexcept                   { return bendValue; }
    juce::Rectangle<int> GetLastDialogBounds() const noexcept { return lastDialogBounds; }

    static constexpr int windowHeight = 115;
    static constexpr int minWidth = 400, maxWidth = 1530;
    static constexpr int keyWidth = 18;

private:
    void handleAsyncUpdate() override                     { OnDeferredUpdate(); }

    /** Ends whatever the window plays: a note-off for each note its keys and the mouse hold, and
        the sustain (latch included) released with its notes. Before the window stops hearing
        keys, whose releases would otherwise never arrive. */
    void endNotes();
    void OnDeferredUpdate();

    void buildControls();
    void buildKeyboardArea();
    void setUpKeyboard();
    void setSustainImages (bool on, float hitTestAlpha);
    void runKeyAction (const MTKControlKeys::Key&, bool pressed);
    void setBendTarget (float target);

    void openDialog();
    void keepDialogReachable();
    void keepDialogBounds();
    void listenToSources();
    void stopListeningToSources();
    void syncScrollBar();
    juce::Component* guiManager() const;

    ZTCore* core;
    ColorComponent controlsPanel, panelSeparator;
    juce::ImageComponent controlsImage;
    juce::ImageComponent leftCap, rightCap;
    juce::ImageButton tabButtonExpand, tabButtonClose;
    ColorComponent collapsedStrip, keyboardArea;
    juce::Viewport keyboardViewport;
    juce::ScrollBar keyboardScrollBar { false };
    SpecialMTKFrame keyboardFrame;
    std::unique_ptr<ZTKeyboard> keyboard;
    YellowSlider velocitySlider { "velocitySlider", false };
    juce::Label velocityLabel, velocityAmountLabel;
    YellowSlider bendSlider { "bendSlider", true };
    juce::Label bendLabel;
    YellowSlider modSlider { "modSlider", false };
    juce::Label modLabel;
    juce::ImageButton sustainButton, resetButton;
    juce::ImageButton octaveDownButton, octaveUpButton;
    juce::ImageButton stepDownButton, stepUpButton;
    juce::Font mtkFont;
    MTKScrollbarLF scrollBarLookAndFeel;
    std::unique_ptr<SafeDialog> dialog;
    juce::Rectangle<int> lastDialogBounds;
    bool suspended = false;
    MTKControlKeys handledKeys;
    bool sustainLatched = false;
    float bendValue = 0.0f, bendTarget = 0.0f;
    float modValue = 0.0f;
    int octave = 5;
    int velocity = 90;
    bool ignoreDialogMoves = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MTK)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MTK)
};
