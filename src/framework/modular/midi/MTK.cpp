/*
 * Runs an on-screen piano window with pitch bend, modulation, sustain and octave controls,
 * playable by mouse or computer keyboard. Key events arrive from the GUI manager; the piano gets
 * them first and the control keys second. Buttons, sliders and control keys end in the same few
 * methods, which send MIDI to the keyboard's listener and update the sliders silently. The dialog
 * around the window is made on the first show and then reused at its last bounds. A suspended
 * flag, driven by action messages, turns the keys off while modal dialogs or the preset list are
 * open.
 */
#include "framework/modular/midi/MTK.h"

#include "MTKArtwork.h"
#include "dialogs/SafeDialog.h"
#include "dialogs/SafeDialogManager.h"
#include "framework/component/GuiManager.h"
#include "framework/component/PresetService.h"
#include "framework/component/ZTCore.h"
#include "framework/component/ZTMidiMessageListener.h"
#include "services/Events.h"
#include "services/ImageStore.h"
#include "services/SharedHelpers.h"

namespace mtkwindow
{
constexpr const char* title = "QWERTY Keyboard";
constexpr const char* dialogId = "MTK";
// These two texts are compared with incoming action messages in actionListenerCallback, so they
// must match what the sender broadcasts, character for character.
constexpr const char* presetDropShowing = "preset-drop-showing";
constexpr const char* presetDropHiding = "preset-drop-hiding";
constexpr juce::uint32 panelColour = 0xFF282828;
// The expanded value leaves 12 pixels after the 150 pixel panel and its 1 pixel separator; the
// collapsed value is the width of the strip that replaces the panel.
constexpr int expandedAreaX = 163, collapsedAreaX = 18;
constexpr int capWidth = 19, capHeight = 85;
constexpr int stripHeight = 18;
// One glide tick moves the bend by this much, so going from 0 to 1 takes about 20 ticks of 10 ms,
// roughly 200 ms.
constexpr float glideStep = 0.05f;
constexpr int glideIntervalMs = 10;

/** A picture compiled into the program, by its file name in resources/framework/mtk. */
juce::Image picture (const juce::String& fileName)
{
    // The search goes by original file name because the generated resource names cannot hold
    // characters such as the hyphen and the dot.
    for (int i = 0; i < MTKArtwork::namedResourceListSize; ++i)
    {
        if (fileName == MTKArtwork::getNamedResourceOriginalFilename (MTKArtwork::namedResourceList[i]))
        {
            int size = 0;
            const auto* data = MTKArtwork::getNamedResource (MTKArtwork::namedResourceList[i], size);
            return olvane::services::ImageStore::FromMemory (data, size);
        }
    }

    // An unknown name stops a debug build here; a release build carries on with a null image.
    jassertfalse;
    return {};
}

// Expects three pictures per set, so "reset" needs reset-normal.png, reset-over.png and
// reset-down.png. Pixels whose alpha is below hitTestAlpha do not take clicks, while 0 makes the
// whole rectangle clickable.
void setStates (juce::ImageButton& button, const juce::String& set, bool keepProportions, float hitTestAlpha)
{
    button.setImages (false, true, keepProportions,
                      picture (set + "-normal.png"), 1.0f, juce::Colours::transparentBlack,
                      picture (set + "-over.png"), 1.0f, juce::Colours::transparentBlack,
                      picture (set + "-down.png"), 1.0f, juce::Colours::transparentBlack,
                      hitTestAlpha);
}

// Builds the font from data inside the program, so the text looks the same whether or not the font
// is installed.
juce::Font typeface (const void* data, int size, float height)
{
    return juce::Font (juce::Typeface::createSystemTypefaceFor (data, (size_t) size)).withHeight (height);
}
} // namespace mtkwindow

//==============================================================================
MTK::MTK (ZTCore* instanceCore)
    : core (instanceCore),
      mtkFont (mtkwindow::typeface (MTKArtwork::DejaVuSansCondensed_ttf, MTKArtwork::DejaVuSansCondensed_ttfSize, 20.0f))
{
    // Key and modifier state is read through these two replaceable functions. The piano asks
    // through isKeyDown as well, so replacing it changes both readers together.
    isKeyDown = [] (const juce::KeyPress& k) { return juce::KeyPress::isKeyCurrentlyDown (k.getKeyCode()); };
    currentModifiers = [] { return juce::ModifierKeys::getCurrentModifiers(); };

    setExplicitFocusOrder (10000);
    // The order matters: LayoutKeyboard needs the keyboard and the caps, setSize calls resized,
    // which needs the frame width that LayoutKeyboard sets, and ResetControls works on the
    // finished keyboard.
    buildControls();
    buildKeyboardArea();
    setUpKeyboard();
    LayoutKeyboard();
    setSize (518, windowHeight);
    ResetControls();
}

MTK::~MTK()
{
    // Hide comes first because it releases held notes and sustain through the keyboard, which must
    // still exist, and closes the dialog.
    Hide();
    stopTimer();
    cancelPendingUpdate();
    // The look and feel is a member of this object, so the scroll bar has to let go of it before
    // the members are destroyed.
    keyboardScrollBar.setLookAndFeel (nullptr);

    // The frame and its keyboard go before the viewport that shows them.
    keyboardViewport.setViewedComponent (nullptr, false);
    keyboard.reset();

    if (dialog != nullptr)
    {
        // Both callbacks are detached before the dialog is deleted, so its destruction cannot call
        // back into a window that is itself being torn down.
        dialog->removeComponentListener (this);
        dialog->listener = nullptr;
        dialog.reset();
    }

    // Weak references to this object read as null from here on.
    masterReference.clear();
}

//==============================================================================
void MTK::buildControls()
{
    controlsPanel.SetColor (mtkwindow::panelColour);
    controlsPanel.setBounds (0, 0, 150, windowHeight);
    addAndMakeVisible (controlsPanel);

    tabButtonClose.setName ("tabButtonClose");
    mtkwindow::setStates (tabButtonClose, "tab-close", false, 0.4f);
    tabButtonClose.setBounds (3, 10, 15, 84);
    tabButtonClose.addListener (this);
    controlsPanel.addAndMakeVisible (tabButtonClose);

    controlsImage.setImage (mtkwindow::picture ("controls-background.png"), juce::RectanglePlacement::stretchToFit);
    controlsImage.setBounds (17, 0, 134, windowHeight);
    controlsPanel.addAndMakeVisible (controlsImage);

    struct SliderPlace { YellowSlider& slider; juce::Rectangle<int> bounds; double low, high, step; };

    // A step of 0 makes bend and modulation continuous. Velocity moves in whole steps from 1,
    // since MIDI treats a note-on with velocity 0 as a note-off.
    for (auto& place : { SliderPlace { velocitySlider, { 10, 12, 114, 16 }, 1.0, 127.0, 1.0 },
                         SliderPlace { bendSlider, { 10, 47, 52, 16 }, -1.0, 1.0, 0.0 },
                         SliderPlace { modSlider, { 72, 47, 52, 16 }, 0.0, 1.0, 0.0 } })
    {
        place.slider.setSliderStyle (juce::Slider::LinearBar);
        place.slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        place.slider.setRange (place.low, place.high, place.step);
        place.slider.setBounds (place.bounds);
        place.slider.addListener (this);
        controlsImage.addAndMakeVisible (place.slider);
    }

    struct LabelPlace { juce::Label& label; const char* name; const char* text; juce::Rectangle<int> bounds; bool bold; };

    for (auto& place : { LabelPlace { velocityLabel, "velocityLabel", "VELOCITY:", { 15, 29, 60, 35 }, false },
                         LabelPlace { velocityAmountLabel, "velocityAmountLabel", "", { 68, 29, 50, 30 }, true },
                         LabelPlace { bendLabel, "bendLabel", "BEND - / +", { 7, 63, 60, 48 }, false },
                         LabelPlace { modLabel, "modLabel", "MOD [0-9]", { 69, 63, 60, 55 }, false } })
    {
        place.label.setName (place.name);
        place.label.setText (place.text, juce::dontSendNotification);
        place.label.setJustificationType (juce::Justification::topLeft);
        place.label.setColour (juce::Label::textColourId, juce::Colours::black);
        place.label.setFont (place.bold ? juce::Font (12.0f, juce::Font::bold) : juce::Font (12.0f));
        place.label.setBounds (place.bounds);
        controlsImage.addAndMakeVisible (place.label);
    }

    sustainButton.setName ("sustainButton");
    sustainButton.setButtonText (juce::translate ("SUSTAIN"));
    sustainButton.setTooltip (KeyTextToMacSymbols ("[Tab] Sustain or [Shift]+[Tab] Lock Sustain"));
    setSustainImages (false, 0.0f);
    sustainButton.setBounds (9, 86, 47, 17);
    sustainButton.addListener (this);
    controlsImage.addAndMakeVisible (sustainButton);

    resetButton.setName ("resetButton");
    resetButton.setButtonText (juce::translate ("RESET"));
    mtkwindow::setStates (resetButton, "reset", false, 0.0f);
    resetButton.setBounds (79, 86, 47, 17);
    resetButton.addListener (this);
    controlsImage.addAndMakeVisible (resetButton);

    panelSeparator.SetColor (0xFF000000);
    panelSeparator.setBounds (150, 0, 1, windowHeight);
    addAndMakeVisible (panelSeparator);
    panelSeparator.toFront (false);

    collapsedStrip.SetColor (mtkwindow::panelColour);
    collapsedStrip.setBounds (0, 0, 18, windowHeight);
    // Added hidden, because the controls panel starts visible and ShowControls shows one of the
    // two at a time.
    addChildComponent (collapsedStrip);

    tabButtonExpand.setName ("tabButtonExpand");
    mtkwindow::setStates (tabButtonExpand, "tab-expand", false, 0.4f);
    tabButtonExpand.setBounds (3, 10, 15, 84);
    tabButtonExpand.addListener (this);
    collapsedStrip.addAndMakeVisible (tabButtonExpand);
}

// Builds the black area that holds the left cap, the scrolling keyboard and the right cap. The
// widths set here are for the initial 518 pixels; resized works them out again afterwards.
void MTK::buildKeyboardArea()
{
    keyboardArea.SetColor (0xFF000000);
    keyboardArea.setBounds (mtkwindow::expandedAreaX, 10, 518 - mtkwindow::expandedAreaX - 10, 86);
    addAndMakeVisible (keyboardArea);

    leftCap.setImage (mtkwindow::picture ("cap-left.png"), juce::RectanglePlacement::stretchToFit);
    leftCap.setBounds (0, 0, mtkwindow::capWidth, mtkwindow::capHeight);
    keyboardArea.addAndMakeVisible (leftCap);

    rightCap.setImage (mtkwindow::picture ("cap-right.png"), juce::RectanglePlacement::stretchToFit);
    rightCap.setBounds (keyboardArea.getWidth() - mtkwindow::capWidth, 0, mtkwindow::capWidth, mtkwindow::capHeight);
    keyboardArea.addAndMakeVisible (rightCap);

    struct ButtonPlace { juce::ImageButton& button; juce::ImageComponent& cap; const char* name; const char* set;
                         const char* tooltip; int y; };

    // The buttons are children of the caps, so the right-hand pair moves along when resized moves
    // the right cap.
    for (auto& place : { ButtonPlace { octaveDownButton, leftCap, "Octave Down", "octave-down", "Octave Down [Z]", 1 },
                         ButtonPlace { stepDownButton, leftCap, "Step Down", "step-down", "Step Down [C]", 48 },
                         ButtonPlace { octaveUpButton, rightCap, "Octave Up", "octave-up", "Octave Up [X]", 1 },
                         ButtonPlace { stepUpButton, rightCap, "Step Up", "step-up", "Step Up [V]", 48 } })
    {
        place.button.setName (place.name);
        place.button.setTooltip (place.tooltip);
        mtkwindow::setStates (place.button, place.set, true, 0.5f);
        place.button.setBounds (1, place.y, 17, 36);
        place.button.addListener (this);
        place.cap.addAndMakeVisible (place.button);
    }

    // The viewport's own bars stay off, and so does scrolling without bars; movement comes from
    // keyboardScrollBar, mouseWheelMove and ScrollToMappedKeys.
    keyboardViewport.setScrollBarsShown (false, false, false, false);
    // The false keeps ownership of the frame here; the viewport must not delete a member.
    keyboardViewport.setViewedComponent (&keyboardFrame, false);
    keyboardViewport.setBounds (mtkwindow::capWidth, 0, keyboardArea.getWidth() - 2 * mtkwindow::capWidth, mtkwindow::capHeight);
    keyboardArea.addAndMakeVisible (keyboardViewport);

    keyboardScrollBar.setLookAndFeel (&scrollBarLookAndFeel);
    keyboardScrollBar.setSingleStepSize (keyWidth);
    keyboardScrollBar.addListener (this);
    addAndMakeVisible (keyboardScrollBar);
}

// Creates the keyboard that nearly every other method uses without a null check, so it has to run
// before any of them.
void MTK::setUpKeyboard()
{
    keyboard = std::make_unique<ZTKeyboard> (core, MyMidiKeyboardComponent::horizontalKeyboard);
    keyboardFrame.keyboard = keyboard.get();
    keyboardFrame.font = mtkFont;
    keyboardFrame.addAndMakeVisible (*keyboard);

    auto& keys = keyboard->GetKeyboard();
    // The lambda looks isKeyDown up at each call instead of copying it, so a later replacement
    // takes effect here too.
    keys.isKeyDown = [this] (const juce::KeyPress& k) { return isKeyDown (k); };

    // These mappings last only until the constructor's ResetControls, where UpdateKeyLabels clears
    // them and sets its own.
    keyboard->SetDefaultKeyMappings();
    keyboard->SetColours (juce::Colour (0xFFFFFFFF), juce::Colour (0xFF000000), juce::Colour (0xFF000000),
                          juce::Colour (0xFF808080), juce::Colour (0xFF896AA8), juce::Colour (0xFFB6963F),
                          juce::Colour (0xFFA188B9), juce::Colour (0xFF030303), juce::Colour (0xFFFEDC19),
                          juce::Colour (0xFF000000));

    // The bold face of the same family, carried beside the regular one.
    keys.labelFont = mtkwindow::typeface (MTKArtwork::DejaVuSansCondensedBold_ttf,
                                          MTKArtwork::DejaVuSansCondensedBold_ttfSize, mtkFont.getHeight() - 5.0f);
    keys.useLabelFont = true;
    keys.setKeyWidth ((float) keyWidth);
    keys.setBlackNoteWidthProportion (0.833f);
    keys.setBlackNoteLengthProportion (0.64f);
    keys.setScrollButtonsVisible (false);
    // Wheel moves over the keys are meant for mouseWheelMove of this window, which scrolls by one
    // key width.
    keys.wheelTarget = this;
    keys.SetShowKeyLabels (true);
}

void MTK::setSustainImages (bool on, float hitTestAlpha)
{
    mtkwindow::setStates (sustainButton, on ? "sustain-on" : "sustain-off", false, hitTestAlpha);
    sustainButton.repaint();
}

//==============================================================================
void MTK::LayoutKeyboard()
{
    auto& keys = keyboard->GetKeyboard();
    keys.setAvailableRange (0, 127);

    // The 128 MIDI notes make 128 / 12 = 10.67 octaves of 7 white keys each, so the width is about
    // 74.7 white keys.
    const int width = (int) (keys.getKeyWidth() * 7.0f * 10.666667f);
    // The strip above the keys takes 18 of the cap's 85 pixels, which leaves 67 for the keys.
    keyboard->setBounds (0, mtkwindow::stripHeight, width, leftCap.getHeight() - mtkwindow::stripHeight);
    keyboardFrame.setSize (width, leftCap.getHeight());

    keyboardScrollBar.setRangeLimits (0.0, (double) width, juce::dontSendNotification);
    syncScrollBar();
}

// Copies the viewport's position to the scroll bar and must follow each change of the view made
// elsewhere. The notification comes back through scrollBarMoved, which sets the same whole-pixel
// position, so the exchange ends there.
void MTK::syncScrollBar()
{
    const auto view = keyboardViewport.getViewArea();
    keyboardScrollBar.setCurrentRange (view.getX(), view.getWidth(), juce::sendNotificationAsync);
}

void MTK::resized()
{
    const bool expanded = controlsPanel.isVisible();
    // When collapsed, the line goes to the right edge of the close tab at 3 + 15 = 18, which is
    // also the right edge of the strip.
    panelSeparator.setTopLeftPosition (expanded ? 150 : tabButtonClose.getRight(), 0);

    const int areaX = expanded ? mtkwindow::expandedAreaX : mtkwindow::collapsedAreaX;
    keyboardArea.setBounds (areaX, 10, getWidth() - areaX - 10, 86);
    rightCap.setTopLeftPosition (keyboardArea.getWidth() - mtkwindow::capWidth, 0);

    // The view keeps its place along the keyboard as a share of the scroll range.
    const int frameWidth = keyboardFrame.getWidth();
    // Has to be read before the viewport is resized below. With a frame of 1500, a view of 300 and
    // a position of 600, the share is 600 / 1200 = 0.5; a view widened to 400 then starts at 0.5 *
    // 1100 = 550.
    const int oldRange = frameWidth - keyboardViewport.getViewWidth();
    const double proportion = oldRange > 0 ? (double) keyboardViewport.getViewPositionX() / (double) oldRange : 0.0;

    keyboardViewport.setSize (juce::jmax (0, keyboardArea.getWidth() - 2 * mtkwindow::capWidth), mtkwindow::capHeight);
    // A view wider than the frame gives a range of 0, which puts the view at the left end.
    const int newRange = juce::jmax (0, frameWidth - keyboardViewport.getViewWidth());
    keyboardViewport.setViewPosition (juce::roundToInt (proportion * newRange), 0);

    keyboardScrollBar.setBounds (keyboardArea.getX() + mtkwindow::capWidth, keyboardArea.getBottom() + 2,
                                 juce::jmax (0, keyboardArea.getWidth() - 2 * mtkwindow::capWidth), 10);
    syncScrollBar();
}

void MTK::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF4D4E4E));
}

// Swaps the panel and the narrow strip. The window keeps its size, so resized is called by hand to
// give the freed width to the keys or take it back.
void MTK::ShowControls (bool show)
{
    if (controlsPanel.isVisible() == show)
        return;

    controlsPanel.setVisible (show);
    collapsedStrip.setVisible (! show);
    resized();
}

// Brings the keys reachable from the computer keyboard into view, and leaves the view alone when
// they already are. At octave 5 with offsets 0 to 16 these are notes 60 to 76.
void MTK::ScrollToMappedKeys()
{
    auto& keys = keyboard->GetKeyboard();
    const int low = juce::jlimit (0, 127, 12 * octave + keys.GetLowestMappedOffset());
    const int high = juce::jlimit (0, 127, 12 * octave + keys.GetHighestMappedOffset());
    const auto span = keys.getRectangleForKey (low).getUnion (keys.getRectangleForKey (high)).toNearestInt();

    const auto view = keyboardViewport.getViewArea();
    const int visibleWidth = view.getWidth();
    int x = view.getX();

    // Both branches centre the span and differ in the end they stop at. With a view 300 wide and a
    // span 200 wide starting at 100, x becomes 100 - (150 - 100) = 50, leaving 50 pixels free on
    // each side.
    if (span.getX() < view.getX())
        x = juce::jmax (span.getX() - (visibleWidth / 2 - span.getWidth() / 2), 0);
    else if (span.getRight() > view.getRight())
        x = juce::jmin (span.getX() + span.getWidth() - visibleWidth + visibleWidth / 2 - span.getWidth() / 2,
                        keyboard->getWidth() - visibleWidth);
    else
        return;

    keyboardViewport.setViewPosition (x, 0);
    syncScrollBar();
}

void MTK::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Only the direction of the wheel counts: a negative delta moves the view right by one key,
    // whatever its size.
    const int step = wheel.deltaY < 0.0f ? keyWidth : -keyWidth;
    keyboardViewport.setViewPosition (keyboardViewport.getViewPositionX() + step, 0);
    syncScrollBar();
}

// Leaves the scroll bar alone, since the bar is the source of this change.
void MTK::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    keyboardViewport.setViewPosition ((int) newRangeStart, 0);
}

//==============================================================================
void MTK::UpdateKeyLabels (int startOffset)
{
    auto& keys = keyboard->GetKeyboard();
    keys.ClearKeyMappings();

    // By physical position: the home row plays the white keys, the row above it the black ones,
    // so that every keyboard layout plays the same shape.
    constexpr int maxWhiteKeys = 10;
    // The remainder brings the start below 12. It does not make a negative offset positive, so
    // StepKeys carries negative offsets into the octave below before calling.
    const int first = startOffset % 12;
    int whites = 0;

    // From offset 0 the ten white keys end at 16, and 17, the eleventh, is left out by the limit.
    for (int offset = first; offset <= first + 17; ++offset)
    {
        if (MyMidiKeyboardComponent::isBlackKey (offset))
        {
            // A black key takes the code of the upper row at the number of white keys so far. From
            // offset 0, offset 1 comes after one white key and gets 0x11, while offset 2 gets 0x1F
            // from the row below.
            keys.SetKeyMapping (KeyPressFromScanCode ((juce::uint32) (0x10 + whites)), offset);
        }
        else if (whites < maxWhiteKeys)
        {
            keys.SetKeyMapping (KeyPressFromScanCode ((juce::uint32) (0x1E + whites)), offset);
            ++whites;
        }
    }

    keys.repaint();
}

// Moves the mapped keys by whole octaves and stops at 0 and 8, so a shift past either end leaves
// the octave unchanged.
void MTK::ShiftOctave (int octaves)
{
    octave = juce::jlimit (0, 8, octave + octaves);
    keyboard->GetKeyboard().SetKeyMappingOctave (octave);
    keyboard->repaint();
    ScrollToMappedKeys();
    repaint();
}

void MTK::StepKeys (int semitones)
{
    // Works on the lowest mapped offset, which lies within one octave, and carries into the octave
    // when it leaves 0 to 11. From octave 5 and offset 0, a step down gives -1, which becomes
    // offset 11 in octave 4: note 59 after note 60.
    int offset = keyboard->GetKeyboard().GetLowestMappedOffset() + semitones;

    // The cast turns a negative note into a huge number, so this one comparison refuses both notes
    // below 0 and notes above 108.
    if ((unsigned int) (offset + 12 * octave) > 108u)
        return;

    if (offset < 0)
    {
        offset += 12;
        ShiftOctave (-1);
    }
    else if (offset >= 12)
    {
        // At the top octave the carry cannot happen: stepping on would move the keys down.
        if (octave == 8)
            return;

        offset -= 12;
        ShiftOctave (1);
    }

    // Runs after the octave change, and the second scroll then uses the new offset together with
    // the new octave.
    UpdateKeyLabels (offset);
    ScrollToMappedKeys();
    repaint();
}

// Puts velocity, octave, mapping, bend, modulation and sustain back to their starting values. The
// keyboard and fields are set directly because the slider notifications arrive later; those then
// send the MIDI and fill in the velocity label.
void MTK::ResetControls()
{
    velocity = 90;
    keyboard->GetKeyboard().setVelocity ((float) velocity / 127.0f, false);
    octave = 5;
    UpdateKeyLabels (0);
    keyboard->GetKeyboard().SetKeyMappingOctave (octave);
    velocitySlider.setValue (90.0, juce::sendNotificationAsync);
    modSlider.setValue (0.0, juce::sendNotificationAsync);
    bendSlider.setValue (0.0, juce::sendNotificationAsync);
    SetSustain (false);
    handledKeys.Reset();
    // Needs both the new mapping and the new octave, so it comes after them.
    ScrollToMappedKeys();
    repaint();
}

//==============================================================================
void MTK::SetMidiListener (ZTMidiMessageListener* listener)
{
    keyboard->midiListener = listener;
}

void MTK::SetSustain (bool on)
{
    auto& keys = keyboard->GetKeyboard();

    // An unchanged state returns early, which also avoids loading the button's pictures again.
    if (keys.IsSustainOn() == on)
        return;

    keys.SetSustain (on);
    setSustainImages (on, 0.4f);
}

// Releases the keys and sustain before the window closes, so that no note is left sounding once
// key events stop arriving. The latch is cleared too, so the sustain key works normally at the
// next show.
void MTK::endNotes()
{
    keyboard->GetKeyboard().ReleaseHeldKeys();
    sustainLatched = false;
    SetSustain (false);
}

bool MTK::IsSustainOn() const
{
    return keyboard->GetKeyboard().IsSustainOn();
}

void MTK::SendModulation (float value)
{
    // The last value sent is remembered, so a repeated value sends nothing.
    if (value == modValue)
        return;

    auto* listener = keyboard->midiListener;

    // Without a listener modValue stays as it was, so the same value can still be sent once a
    // listener is set.
    if (listener == nullptr)
        return;

    // The value is scaled to 0 to 127 and cut to a whole number: 0.5 gives 63 and 1.0 gives 127.
    listener->HandleMidiMessage (juce::MidiMessage::controllerEvent (1, 1, (int) (value * 127.0f) & 127));
    modValue = value;
    // Set without notification, or sliderValueChanged would call back into this method.
    modSlider.setValue (value, juce::dontSendNotification);
    modSlider.repaint();
}

void MTK::SendPitchBend (float value)
{
    if (auto* listener = keyboard->midiListener)
    {
        // Maps -1 to 0, 0 to the centre 8192, and 1 to 16384, which the limit brings down to the
        // highest 14-bit value, 16383.
        const int position = juce::jlimit (0, 16383, (int) ((value + 1.0f) * 8192.0f));
        listener->HandleMidiMessage (juce::MidiMessage::pitchWheel (1, position));
    }

    bendSlider.setValue (value, juce::dontSendNotification);
    bendSlider.repaint();
}

void MTK::SetBend (float value, bool immediate)
{
    value = juce::jlimit (-1.0f, 1.0f, value);

    // Compared with the target and not the current value, so asking again for the value a glide is
    // heading to does not disturb it.
    if (value == bendTarget)
        return;

    stopTimer();
    bendTarget = value;

    if (immediate)
    {
        // Both value and target are set, so that a later glide starts from the position just sent.
        bendValue = value;
        SendPitchBend (value);
    }
    else
    {
        startTimer (mtkwindow::glideIntervalMs);
    }
}

// The glide starts from wherever bendValue is now, so letting go of a bend key halfway returns
// smoothly from that point.
void MTK::setBendTarget (float target)
{
    if (target == bendTarget)
        return;

    stopTimer();
    bendTarget = target;
    startTimer (mtkwindow::glideIntervalMs);
}

void MTK::timerCallback()
{
    bendValue += bendTarget > bendValue ? mtkwindow::glideStep : -mtkwindow::glideStep;
    bendValue = juce::jlimit (-1.0f, 1.0f, bendValue);

    // Within one step of the target the value snaps to it. Without this, rounding could make the
    // bend swing around the target and the timer run on.
    if (std::abs (bendValue - bendTarget) < mtkwindow::glideStep)
    {
        bendValue = bendTarget;
        stopTimer();
    }

    SendPitchBend (bendValue);
}

//==============================================================================
bool MTK::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Returning false leaves the key to other listeners while this window is suspended.
    if (suspended)
        return false;

    if (keyboard->GetKeyboard().keyPressed (key))
        return true;

    // Only claims the key, so that it is not passed on; the action itself is run from
    // keyStateChanged.
    return handledKeys.IsHandled (key);
}

bool MTK::keyStateChanged (bool keyIsDown, juce::Component*)
{
    if (suspended)
        return false;

    if (keyboard->GetKeyboard().keyStateChanged (keyIsDown))
        return true;

    // Reports presses and releases alike, which bend and sustain need because they last as long as
    // the key is held.
    return handledKeys.Update (isKeyDown, currentModifiers(), [this] (const MTKControlKeys::Key& key, bool isDown)
    {
        runKeyAction (key, isDown);
    });
}

void MTK::runKeyAction (const MTKControlKeys::Key& handled, bool pressed)
{
    switch (handled.action)
    {
        // Letting go aims at 0, so the bend glides back to the centre.
        case MTKControlKeys::Action::bendDown:   setBendTarget (pressed ? -1.0f : 0.0f); break;
        case MTKControlKeys::Action::bendUp:     setBendTarget (pressed ? 1.0f : 0.0f); break;
        case MTKControlKeys::Action::modulation: if (pressed) SendModulation (handled.amount); break;
        case MTKControlKeys::Action::octaveDown: if (pressed) ShiftOctave (-1); break;
        case MTKControlKeys::Action::octaveUp:   if (pressed) ShiftOctave (1); break;
        case MTKControlKeys::Action::stepDown:   if (pressed) StepKeys (-1); break;
        case MTKControlKeys::Action::stepUp:     if (pressed) StepKeys (1); break;

        case MTKControlKeys::Action::sustain:
            // While sustain is locked, pressing or releasing the plain sustain key changes
            // nothing.
            if (! sustainLatched)
                SetSustain (pressed);
            break;

        case MTKControlKeys::Action::sustainLock:
            if (pressed)
            {
                SetSustain (! IsSustainOn());
                // The latch follows the state just reached, so a second press that switches
                // sustain off also gives the plain key its effect back.
                sustainLatched = IsSustainOn();
            }
            break;
    }
}

//==============================================================================
void MTK::buttonClicked (juce::Button* button)
{
    if (button == &sustainButton)        SetSustain (! IsSustainOn());
    else if (button == &resetButton)     ResetControls();
    else if (button == &tabButtonExpand) ShowControls (true);
    else if (button == &tabButtonClose)  ShowControls (false);
    else if (button == &octaveDownButton) ShiftOctave (-1);
    else if (button == &octaveUpButton)  ShiftOctave (1);
    else if (button == &stepDownButton)  StepKeys (-1);
    else if (button == &stepUpButton)    StepKeys (1);
}

void MTK::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &velocitySlider)
    {
        velocity = (int) velocitySlider.getValue();
        // The keyboard takes velocity as a share from 0 to 1, so 90 becomes about 0.71.
        keyboard->GetKeyboard().setVelocity (juce::jlimit (0.0f, 1.0f, (float) velocitySlider.getValue() / 127.0f), false);
        velocityAmountLabel.setText (juce::String (velocity), juce::dontSendNotification);
    }
    else if (slider == &bendSlider)
    {
        const auto value = juce::jlimit (-1.0f, 1.0f, (float) bendSlider.getValue());

        if (value == bendTarget)
            return;

        // Dragging takes over from a glide: the timer stops, and value and target move together so
        // that nothing pulls the bend away.
        stopTimer();
        bendValue = bendTarget = value;
        SendPitchBend (value);
    }
    else if (slider == &modSlider)
    {
        SendModulation ((float) modSlider.getValue());
    }
}

// Uses a notified change, so sliderValueChanged sends the centre position as it does for a drag.
void MTK::sliderDragEnded (juce::Slider* slider)
{
    // The bend springs back once let go.
    if (slider == &bendSlider)
        bendSlider.setValue (0.0, juce::sendNotificationAsync);
}

//==============================================================================
juce::Component* MTK::guiManager() const
{
    return core != nullptr ? core->GetGuiManager() : nullptr;
}

// Counts as showing when this window sits in an attached dialog, when an existing dialog is
// suspended, even if closed for the preset list, or when a deferred show is waiting.
bool MTK::IsShowing() const
{
    const bool open = dialog != nullptr && getParentComponent() == dialog.get() && dialog->getParentComponent() != nullptr;
    return open || (dialog != nullptr && suspended) || isUpdatePending();
}

void MTK::listenToSources()
{
    auto* gui = core != nullptr ? core->GetGuiManager() : nullptr;

    if (gui == nullptr)
        return;

    // Removing before adding keeps one registration, however often the window is shown.
    gui->removeActionListener (this);
    gui->addActionListener (this);
    gui->removeKeyListener (this);
    gui->addKeyListener (this);

    if (auto* presets = gui->GetPresetService())
    {
        if (auto* broadcaster = presets->GetActionBroadcaster())
        {
            broadcaster->removeActionListener (this);
            broadcaster->addActionListener (this);
        }
    }
}

// Mirrors listenToSources and does no harm when nothing was registered, so closing and hiding can
// both call it.
void MTK::stopListeningToSources()
{
    auto* gui = core != nullptr ? core->GetGuiManager() : nullptr;

    if (gui == nullptr)
        return;

    gui->removeActionListener (this);
    gui->removeKeyListener (this);

    if (auto* presets = gui->GetPresetService())
        if (auto* broadcaster = presets->GetActionBroadcaster())
            broadcaster->removeActionListener (this);
}

void MTK::openDialog()
{
    auto* gui = guiManager();

    if (dialog == nullptr || gui == nullptr)
        return;

    // No bounds have been kept yet, so the dialog opens in the centre.
    if (lastDialogBounds.getWidth() < 1 || lastDialogBounds.getHeight() < 1)
    {
        dialog->ShowCentred (gui, this, mtkwindow::title, mtkwindow::dialogId);
    }
    else
    {
        // Works on a copy, since componentMovedOrResized can write lastDialogBounds while the
        // dialog is being placed.
        auto bounds = lastDialogBounds;
        dialog->ShowDialog (gui, this, mtkwindow::title, bounds, mtkwindow::dialogId);
    }

    keepDialogReachable();
}

// Moves the dialog so that at least 40 pixels of its width stay within the parent. In a parent
// 1000 wide an x of 990 becomes 960, and a dialog 518 wide may go left as far as -478. The caller
// makes sure the dialog exists.
void MTK::keepDialogReachable()
{
    auto* attachedTo = dialog->getParentComponent();

    if (attachedTo == nullptr)
        return;

    const auto size = attachedTo->getLocalBounds().transformedBy (attachedTo->getTransform());
    int x = dialog->getX(), y = dialog->getY();

    if (x + 40 > size.getWidth())
        x = size.getWidth() - 40;

    if (y + 40 > size.getHeight())
        y = size.getHeight() - 40;

    x = juce::jmax (x, 40 - dialog->getWidth());
    // Applied last, so the top edge stays visible even in a parent less than 40 pixels high.
    y = juce::jmax (y, 0);
    dialog->setTopLeftPosition (x, y);
}

void MTK::Show()
{
    if (IsShowing())
        return;

    juce::Logger::writeToLog ("Showing MTK");
    const bool firstShow = dialog == nullptr;

    if (firstShow)
    {
        // The dialog is kept after closing and freed only in the destructor, so the listeners are
        // attached once.
        dialog = std::make_unique<SafeDialog> (false, true, true);
        dialog->listener = this;
        dialog->addComponentListener (this);
    }

    listenToSources();
    openDialog();

    if (firstShow)
        ScrollToMappedKeys();
}

void MTK::Hide()
{
    if (! IsShowing())
        return;

    juce::Logger::writeToLog ("Hiding MTK");
    // Without this, a deferred show still waiting would open the window again after it was hidden.
    cancelPendingUpdate();
    endNotes();

    if (dialog != nullptr)
        dialog->CloseDialog();

    stopListeningToSources();

    // A window hidden while the preset list had its keys would otherwise count as showing for ever.
    suspended = false;
}

void MTK::OnDeferredUpdate()
{
    Show();
    ScrollToMappedKeys();
    // Cleared only after Show, so positions the dialog passes through while opening are not
    // remembered if the flag was set.
    ignoreDialogMoves = false;
    repaint();
}

void MTK::keepDialogBounds()
{
    if (dialog == nullptr || ignoreDialogMoves)
        return;

    juce::Rectangle<int> area (0, 0, dialog->getWidth(), dialog->getHeight());

    // Takes the frame off a resizable dialog, a border on either side and one in height, so the
    // kept size is not the outer size.
    if (dialog->IsResizable())
        area.setSize (area.getWidth() - 2 * SafeDialog::borderSize, area.getHeight() - SafeDialog::borderSize);

    // Kept where the dialog is shown again: in the coordinates of the component it is placed in.
    auto* into = dialog->GetHost() != nullptr ? dialog->GetHost() : guiManager();

    // A dialog without a parent has no meaningful position, so the earlier bounds are kept.
    if (into != nullptr && dialog->getParentComponent() != nullptr)
        lastDialogBounds = into->getLocalArea (dialog.get(), area);
}

void MTK::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (&component == dialog.get())
        keepDialogBounds();
}

// Shares its height with the minimum, so the user can change only the width.
juce::Rectangle<int> MTK::GetMaxDialogBounds()
{
    return { 0, 0, maxWidth, windowHeight };
}

juce::Rectangle<int> MTK::GetMinDialogBounds()
{
    return { 0, 0, minWidth, windowHeight };
}

// Takes over the size alone, since the position belongs to the dialog; setSize then leads to
// resized.
void MTK::DialogBoundsChanged (juce::Rectangle<int>& newBounds)
{
    if (newBounds != getBounds())
        setSize (newBounds.getWidth(), newBounds.getHeight());
}

// Never refuses to close. The bounds are read here because keepDialogBounds needs the dialog to be
// still attached to its parent.
bool MTK::CanCloseDialog (const juce::String&)
{
    stopListeningToSources();
    endNotes();
    keepDialogBounds();
    return true;
}

void MTK::actionListenerCallback (const juce::String& message)
{
    if (message == Events::showingModalDialog)
    {
        // The number of open modal dialogs decides, not the message itself, so the keys stay off
        // as long as the manager reports at least one.
        suspended = SafeDialogManager::getInstance()->GetNumModalDialogs() > 0;
    }
    else if (message == Events::closingModalDialog)
    {
        suspended = SafeDialogManager::getInstance()->GetNumModalDialogs() != 0;
    }
    else if (message == mtkwindow::presetDropShowing)
    {
        // Set before closing, so IsShowing still answers true while the preset list has the keys
        // and Show does not open a second time.
        suspended = true;

        if (IsShowing() && dialog != nullptr)
        {
            endNotes();
            dialog->CloseDialog();
        }
    }
    else if (message == mtkwindow::presetDropHiding)
    {
        // Cleared before the test, because IsShowing counts a suspended dialog as showing and the
        // window would not be reopened.
        suspended = false;

        if (! IsShowing())
            openDialog();

        suspended = false;
    }
}
