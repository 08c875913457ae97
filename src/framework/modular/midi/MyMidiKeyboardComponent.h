#pragma once

#include "framework/modular/midi/MyMidiKeyboardState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <bitset>
#include <functional>
#include <memory>

/** A piano keyboard over notes 0..127 (or a narrower range), horizontal or vertical, played with the
    mouse (up to 32 pointers) and with mapped computer keys, scrolled with two buttons and the wheel.
    Its notes go only into its state; it draws a key down while the state has the note on.

    Threads: message thread, except the state callbacks, which may come from any thread that plays
    into the state and only set an atomic flag that the 50 ms timer turns into repaints. */
class MyMidiKeyboardComponent : public juce::Component,
                                public MyMidiKeyboardStateListener,
                                public juce::ChangeBroadcaster,
                                private juce::Timer
{
public:
    enum Orientation
    {
        horizontalKeyboard = 0,
        verticalKeyboardFacingLeft = 1,
        verticalKeyboardFacingRight = 2
    };

    enum ColourIds
    {
        whiteNoteColourId          = 0x1005000,
        blackNoteColourId          = 0x1005001,
        keySeparatorLineColourId   = 0x1005002,
        mouseOverKeyOverlayColourId = 0x1005003,
        keyDownOverlayColourId     = 0x1005004,
        textLabelColourId          = 0x1005005,
        shadowColourId             = 0x1005006,
        upDownButtonBackgroundColourId = 0x1004000,
        upDownButtonArrowColourId  = 0x1004001
    };

    static constexpr int maxPointers = 32;

    /** The state must outlive the component. */
    MyMidiKeyboardComponent (MyMidiKeyboardState& state, Orientation orientation);
    ~MyMidiKeyboardComponent() override;

    void setVelocity (float velocity, bool useMousePosition);
    void setMidiChannel (int channel);
    void setKeyWidth (float width);
    void setBlackNoteWidthProportion (float ratio);
    void setBlackNoteLengthProportion (float ratio);
    void setScrollButtonWidth (int width);
    void setScrollButtonsVisible (bool visible);
    void setOrientation (Orientation newOrientation);
    void setAvailableRange (int lowest, int highest);
    void setLowestVisibleKeyFloat (float key);
    void setLowestVisibleKey (int key)                    { setLowestVisibleKeyFloat ((float) key); }
    void setOctaveForMiddleC (int octave);
    void setKeyPressBaseOctave (int octave)               { keyMappingOctave = octave; }
    void setKeyPressForNote (const juce::KeyPress& key, int offset);
    void removeKeyPressForNote (int offset);
    void clearKeyMappings();

    float getVelocity() const noexcept                    { return velocity; }
    int getMidiChannel() const noexcept                   { return midiChannel; }
    float getKeyWidth() const noexcept                    { return keyWidth; }
    float getBlackNoteWidthProportion() const noexcept    { return blackNoteWidthRatio; }
    float getBlackNoteLengthProportion() const noexcept   { return blackNoteLengthRatio; }
    int getScrollButtonWidth() const noexcept             { return scrollButtonWidth; }
    bool areScrollButtonsVisible() const noexcept         { return canScroll; }
    Orientation getOrientation() const noexcept           { return orientation; }
    int getRangeStart() const noexcept                    { return rangeStart; }
    int getRangeEnd() const noexcept                      { return rangeEnd; }
    float getLowestVisibleKeyFloat() const noexcept       { return firstKey; }
    int getOctaveForMiddleC() const noexcept              { return octaveNumForMiddleC; }
    int getKeyPressBaseOctave() const noexcept            { return keyMappingOctave; }
    juce::Button& getScrollDownButton() noexcept;
    juce::Button& getScrollUpButton() noexcept;

    /** Start and end along the keyboard from note 0; the black-key ratio is read at each call. */
    virtual juce::Range<float> getKeyPosition (int note, float width) const;
    juce::Range<float> getKeyPos (int note) const;
    float getKeyStartPosition (int note) const            { return getKeyPos (note).getStart(); }
    juce::Rectangle<float> getRectangleForKey (int note) const;
    float getBlackNoteLength() const;

    /** The note under a point of this component, -1 for none; the position velocity grows from the
        keys' back edge to 1 at the front. */
    int getNoteAtPosition (juce::Point<float> position, float* positionVelocity = nullptr);

    static bool isBlackKey (int note) noexcept            { return ((1 << (note % 12)) & 0x54A) != 0; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType) override;
    void colourChanged() override;

    void handleNoteOn (MyMidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (MyMidiKeyboardState*, int channel, int note, float velocity) override;

    /** Whether a key is down right now; JUCE's by default, replaced by tests. */
    std::function<bool (const juce::KeyPress&)> isKeyDown = [] (const juce::KeyPress& k)
    {
        return k.isCurrentlyDown();
    };

    /** Drives the repaint timer's work at once (tests). */
    void checkStateNow()                                  { timerCallback(); }

protected:
    virtual void fillBackground (juce::Graphics&);
    virtual void drawWhiteNote (int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                                juce::Colour lineColour, juce::Colour textColour);
    virtual void drawBlackNote (int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                                juce::Colour noteFillColour);
public:
    virtual juce::String getWhiteNoteText (int note);
protected:
    virtual void drawUpDownButton (juce::Graphics&, int w, int h, bool isOver, bool isDown, bool movesOctavesUp);
    virtual bool mouseDownOnKey (int note, const juce::MouseEvent&)     { juce::ignoreUnused (note); return true; }
    virtual bool mouseDraggedToKey (int note, const juce::MouseEvent&)  { juce::ignoreUnused (note); return true; }
    virtual void mouseUpOnKey (int note, const juce::MouseEvent&)       { juce::ignoreUnused (note); }

    void repaintNote (int note);

    /** Ends the notes the mouse and the computer keys hold (see releaseKeyNotes). */
    void resetAnyKeysInUse();

    /** Ends the notes the computer keys hold; a key still down stays silent until it is
        released, so a remapped key does not start its new note at the next key event. */
    void releaseKeyNotes();
    bool isNoteDrawnDown (int note) const { return state.isNoteOnForChannels (midiInChannelMask, note); }
    bool isMouseOverNote (int note) const;

    /** Tracks one pointer (index 0..31; others are ignored) at a point of this component. */
    void updateNoteUnderMouse (juce::Point<float> pos, bool isDown, int pointerIndex);

    MyMidiKeyboardState& state;
    float blackNoteLengthRatio = 0.7f;
    float blackNoteWidthRatio = 0.7f;
    float xOffset = 0.0f;
    float keyWidth = 16.0f;
    int scrollButtonWidth = 12;
    Orientation orientation;
    int midiChannel = 1;
    int midiInChannelMask = 0xFFFF;
    float velocity = 1.0f;
    juce::Array<int> mouseOverNotes, mouseDownNotes;
    std::bitset<128> keysPressed, keysCurrentlyDrawnDown;
    std::atomic<bool> shouldCheckState { false };
    int rangeStart = 0, rangeEnd = 127;
    float firstKey = 48.0f;
    bool canScroll = true;
    bool useMousePositionForVelocity = true;
    juce::Array<juce::KeyPress> keyPresses;
    juce::Array<int> keyPressNotes;
    juce::Array<int> silencedKeyCodes;
    int keyMappingOctave = 6;
    int octaveNumForMiddleC = 3;

private:
    class UpDownButton;
    std::unique_ptr<UpDownButton> scrollDown, scrollUp;

    int xyToNote (juce::Point<float> pos, float& mousePositionVelocity);
    int remappedXYToNote (juce::Point<float> pos, float& mousePositionVelocity) const;
    void updateNoteUnderMouse (const juce::MouseEvent&, bool isDown);
    void releasePointerNote (int pointerIndex, int note, float eventVelocity);
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyMidiKeyboardComponent)
};
