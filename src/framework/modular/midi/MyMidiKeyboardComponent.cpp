/*
 * Turns pointer and computer-key input into note-ons and note-offs on a shared keyboard state, and
 * paints the keys from what is down and hovered. Pointer positions go through xyToNote to a note
 * number, while getKeyPos and getRectangleForKey go the other way, from note to pixels. Both
 * depend on firstKey and xOffset, which resized() brings up to date, so layout setters end by
 * calling it. The state's callbacks only raise a flag; a timer then repaints the keys whose look
 * has changed. Notes held by pointers and by computer keys are tracked separately, and
 * resetAnyKeysInUse ends both kinds.
 */
#include "framework/modular/midi/MyMidiKeyboardComponent.h"

namespace
{
    // Semitone offsets from C within an octave. White and black keys are kept apart because black
    // keys are painted after the white ones and hit-tested before them.
    constexpr int whiteNotes[] = { 0, 2, 4, 5, 7, 9, 11 };
    constexpr int blackNotes[] = { 1, 3, 6, 8, 10 };
}

// Scrolls the owner by octaves: a negative delta goes down and a positive one up. Drawing goes
// back to the owner, so a subclass can restyle the button.
class MyMidiKeyboardComponent::UpDownButton : public juce::Button
{
public:
    UpDownButton (MyMidiKeyboardComponent& c, int d) : juce::Button ({}), owner (c), delta (d) {}

    void clicked() override
    {
        auto note = (int) owner.firstKey;
        // Snaps to a C instead of moving a fixed twelve keys. From 40, down gives 39 / 12 = 3, so
        // note 36, and up gives 3 + 1 = 4, so note 48. From 36, the minus one makes down reach 24
        // rather than stay put. The setter clamps the result to the available range.
        note = delta < 0 ? (note - 1) / 12 : note / 12 + 1;
        owner.setLowestVisibleKeyFloat ((float) (note * 12));
    }

    void paintButton (juce::Graphics& g, bool isOver, bool isDown) override
    {
        owner.drawUpDownButton (g, getWidth(), getHeight(), isOver, isDown, delta > 0);
    }

private:
    MyMidiKeyboardComponent& owner;
    const int delta;
};

MyMidiKeyboardComponent::MyMidiKeyboardComponent (MyMidiKeyboardState& s, Orientation o)
    : state (s), orientation (o)
{
    scrollDown = std::make_unique<UpDownButton> (*this, -1);
    scrollUp = std::make_unique<UpDownButton> (*this, 1);
    // Added hidden; resized() decides when each button shows.
    addChildComponent (*scrollDown);
    addChildComponent (*scrollUp);

    const juce::String keys ("awsedftgyhujkolp;");
    // The position in the string is the semitone offset, so 'a' plays the C of the mapping octave,
    // 'w' the C sharp above it and ';' offset 16.
    for (int i = 0; i < keys.length(); ++i)
        setKeyPressForNote (juce::KeyPress (keys[i], 0, 0), i);

    // One slot per pointer, with -1 for no note. The slots must exist before any mouse event, as
    // they are later read without a bounds check.
    mouseOverNotes.insertMultiple (0, -1, maxPointers);
    mouseDownNotes.insertMultiple (0, -1, maxPointers);

    colourChanged();
    setWantsKeyboardFocus (true);
    state.addListener (this);
    startTimer (50);
}

MyMidiKeyboardComponent::~MyMidiKeyboardComponent()
{
    // The state holds a pointer to this listener, so it has to be removed before the object goes;
    // the state must therefore outlive the keyboard.
    state.removeListener (this);
}

juce::Button& MyMidiKeyboardComponent::getScrollDownButton() noexcept  { return *scrollDown; }
juce::Button& MyMidiKeyboardComponent::getScrollUpButton() noexcept    { return *scrollUp; }

//==============================================================================
void MyMidiKeyboardComponent::setVelocity (float v, bool useMousePosition)
{
    // Computer keys play at exactly this velocity. With useMousePosition set, pointer notes scale
    // it by how far along the key they strike.
    velocity = juce::jlimit (0.0f, 1.0f, v);
    useMousePositionForVelocity = useMousePosition;
}

void MyMidiKeyboardComponent::setMidiChannel (int channel)
{
    if (channel != midiChannel)
    {
        // Must come before the channel changes, so that held notes get their note-off on the
        // channel they were started on.
        resetAnyKeysInUse();
        midiChannel = juce::jlimit (1, 16, channel);
    }
}

void MyMidiKeyboardComponent::setKeyWidth (float width)
{
    if (width != keyWidth) { keyWidth = width; resized(); }
}

void MyMidiKeyboardComponent::setBlackNoteWidthProportion (float ratio)
{
    if (ratio != blackNoteWidthRatio) { blackNoteWidthRatio = ratio; resized(); }
}

void MyMidiKeyboardComponent::setBlackNoteLengthProportion (float ratio)
{
    if (ratio != blackNoteLengthRatio) { blackNoteLengthRatio = ratio; resized(); }
}

void MyMidiKeyboardComponent::setScrollButtonWidth (int width)
{
    if (width != scrollButtonWidth) { scrollButtonWidth = width; resized(); }
}

void MyMidiKeyboardComponent::setScrollButtonsVisible (bool visible)
{
    if (visible != canScroll) { canScroll = visible; resized(); }
}

void MyMidiKeyboardComponent::setOrientation (Orientation newOrientation)
{
    if (newOrientation != orientation) { orientation = newOrientation; resized(); }
}

// Both ends are inclusive and clamped to the MIDI range 0..127. The lowest note must not be above
// the highest, because the pair then serves as the limits for firstKey.
void MyMidiKeyboardComponent::setAvailableRange (int lowest, int highest)
{
    if (lowest != rangeStart || highest != rangeEnd)
    {
        rangeStart = juce::jlimit (0, 127, lowest);
        rangeEnd = juce::jlimit (0, 127, highest);
        firstKey = juce::jlimit ((float) rangeStart, (float) rangeEnd, firstKey);
        resized();
    }
}

void MyMidiKeyboardComponent::setLowestVisibleKeyFloat (float key)
{
    key = juce::jlimit ((float) rangeStart, (float) rangeEnd, key);

    if (key != firstKey)
    {
        const bool wholeKeyChanged = (int) key != (int) firstKey;
        firstKey = key;

        if (wholeKeyChanged)
            sendChangeMessage();

        resized();
    }
}

void MyMidiKeyboardComponent::setOctaveForMiddleC (int octave)
{
    octaveNumForMiddleC = octave;
    repaint();
}

// Replaces any key already on this offset, so a note has at most one computer key. keyStateChanged
// relies on that: with two keys on one note, the one that is up would end the note the other
// holds.
void MyMidiKeyboardComponent::setKeyPressForNote (const juce::KeyPress& key, int offset)
{
    removeKeyPressForNote (offset);
    keyPresses.add (key);
    keyPressNotes.add (offset);
}

void MyMidiKeyboardComponent::removeKeyPressForNote (int offset)
{
    // Goes backwards so that a removal does not shift entries still to be visited. The two arrays
    // are parallel, so both must lose the same index.
    for (int i = keyPressNotes.size(); --i >= 0;)
    {
        if (keyPressNotes.getUnchecked (i) == offset)
        {
            keyPressNotes.remove (i);
            keyPresses.remove (i);
        }
    }
}

void MyMidiKeyboardComponent::clearKeyMappings()
{
    // Has to run while the mappings still exist: keyStateChanged looks only at mapped keys, so it
    // would never end a note whose key had been removed.
    resetAnyKeysInUse();
    keyPressNotes.clear();
    keyPresses.clear();
}

//==============================================================================
juce::Range<float> MyMidiKeyboardComponent::getKeyPosition (int note, float width) const
{
    const float r = blackNoteWidthRatio;
    // Start positions in white-key widths. The black keys sit off-centre over the joints between
    // white keys, and their starts move with the ratio so that they stay over the joint.
    const float table[] = { 0.0f, 1.0f - r * 0.6f, 1.0f, 2.0f - r * 0.4f, 2.0f, 3.0f,
                            4.0f - r * 0.7f, 4.0f, 5.0f - r * 0.5f, 5.0f, 6.0f - r * 0.3f, 6.0f };

    const int octave = note / 12;
    const int n = note % 12;
    const float start = (float) octave * 7.0f * width + table[n] * width;
    const float length = isBlackKey (note) ? r * width : width;
    return { start, start + juce::jmax (0.0f, length) };
}

juce::Range<float> MyMidiKeyboardComponent::getKeyPos (int note) const
{
    // Shifts the extent so that rangeStart lies at 0 when xOffset is 0. Keys scrolled off the low
    // end get negative positions.
    return getKeyPosition (note, keyWidth) - xOffset - getKeyPosition (rangeStart, keyWidth).getStart();
}

float MyMidiKeyboardComponent::getBlackNoteLength() const
{
    const int across = orientation == horizontalKeyboard ? getHeight() : getWidth();
    return (float) across * blackNoteLengthRatio;
}

// Facing left, notes rise down the screen and black keys start at the right edge. Facing right,
// notes rise from the bottom, hence height - x - w, and black keys start at the left edge.
juce::Rectangle<float> MyMidiKeyboardComponent::getRectangleForKey (int note) const
{
    const auto pos = getKeyPos (note);
    const float x = pos.getStart(), w = pos.getLength();
    const float black = getBlackNoteLength();
    const float width = (float) getWidth(), height = (float) getHeight();

    if (isBlackKey (note))
    {
        switch (orientation)
        {
            case horizontalKeyboard:          return { x, 0.0f, w, black };
            case verticalKeyboardFacingLeft:  return { width - black, x, black, w };
            case verticalKeyboardFacingRight: return { 0.0f, height - x - w, black, w };
        }
    }
    else
    {
        switch (orientation)
        {
            case horizontalKeyboard:          return { x, 0.0f, w, height };
            case verticalKeyboardFacingLeft:  return { 0.0f, x, width, w };
            case verticalKeyboardFacingRight: return { 0.0f, height - x - w, width, w };
        }
    }

    return {};
}

int MyMidiKeyboardComponent::getNoteAtPosition (juce::Point<float> position, float* positionVelocity)
{
    float v = 0.0f;
    const int note = xyToNote (position, v);

    if (positionVelocity != nullptr)
        *positionVelocity = v;

    return note;
}

// Returns -1 when the point is outside the component, is covered by another component or meets no
// key.
int MyMidiKeyboardComponent::xyToNote (juce::Point<float> pos, float& mousePositionVelocity)
{
    mousePositionVelocity = 0.0f;
    const juce::Point<int> whole ((int) pos.x, (int) pos.y);

    if (! getLocalBounds().contains (whole))
        return -1;

    auto* top = getTopLevelComponent();
    // Asks which component is in front at this point, so a scroll button or anything else lying
    // over the keys blocks them.
    if (top->getComponentAt (top->getLocalPoint (this, whole)) != this)
        return -1;

    juce::Point<float> p ((float) whole.x, (float) whole.y);

    // Turns vertical layouts into the horizontal one: x runs from low to high notes, and y runs
    // from the end where black keys begin to the front of the keys.
    if (orientation == verticalKeyboardFacingLeft)
        p = { p.y, (float) getWidth() - p.x };
    else if (orientation == verticalKeyboardFacingRight)
        p = { (float) getHeight() - p.y, p.x };

    // remappedXYToNote subtracts xOffset again, so it is added here to cancel out.
    return remappedXYToNote (p + juce::Point<float> (xOffset, 0.0f), mousePositionVelocity);
}

int MyMidiKeyboardComponent::remappedXYToNote (juce::Point<float> pos, float& mousePositionVelocity) const
{
    const float blackLength = getBlackNoteLength();
    const float along = pos.x - xOffset;

    // Black keys lie over the white ones, so they are tested first within their length; otherwise
    // the white key beneath would be returned.
    if (pos.y < blackLength)
    {
        // Starts at the C at or below rangeStart, for example 36 for a range from 41; the check on
        // each note drops those outside the range.
        for (int base = 12 * (rangeStart / 12); base <= rangeEnd; base += 12)
        {
            for (auto n : blackNotes)
            {
                const int note = base + n;

                if (note >= rangeStart && note <= rangeEnd && getKeyPos (note).contains (along))
                {
                    // Velocity grows towards the front of the key: 30 pixels down a 60-pixel black
                    // key gives 0.5. White keys use their full length as the scale.
                    mousePositionVelocity = juce::jmax (0.0f, pos.y / blackLength);
                    return note;
                }
            }
        }
    }

    const float keyLength = (float) (orientation == horizontalKeyboard ? getHeight() : getWidth());

    for (int base = 12 * (rangeStart / 12); base <= rangeEnd; base += 12)
    {
        for (auto n : whiteNotes)
        {
            const int note = base + n;

            if (note >= rangeStart && note <= rangeEnd && getKeyPos (note).contains (along))
            {
                mousePositionVelocity = juce::jmax (0.0f, pos.y / keyLength);
                return note;
            }
        }
    }

    mousePositionVelocity = 0.0f;
    return -1;
}

//==============================================================================
void MyMidiKeyboardComponent::repaintNote (int note)
{
    // Also filters out the -1 that stands for no note, so callers can pass it unchecked.
    if (note >= rangeStart && note <= rangeEnd)
        repaint (getRectangleForKey (note).getSmallestIntegerContainer());
}

bool MyMidiKeyboardComponent::isMouseOverNote (int note) const
{
    return mouseOverNotes.contains (note);
}

void MyMidiKeyboardComponent::releasePointerNote (int pointerIndex, int note, float eventVelocity)
{
    // The slot is cleared first so that the search below finds only other pointers. With two
    // pointers on note 60, the first to leave sends nothing and the second sends the note-off.
    mouseDownNotes.set (pointerIndex, -1);

    if (! mouseDownNotes.contains (note))
        state.noteOff (midiChannel, note, eventVelocity);
}

// Brings one pointer's hover and held note up to date, and is where pointers start notes. With
// isDown false it ends whatever note the pointer holds.
void MyMidiKeyboardComponent::updateNoteUnderMouse (juce::Point<float> pos, bool isDown, int pointerIndex)
{
    // Guards the unchecked array reads below; pointers beyond maxPointers are ignored.
    if (pointerIndex < 0 || pointerIndex >= maxPointers)
        return;

    float positionVelocity = 0.0f;
    const int newNote = xyToNote (pos, positionVelocity);
    const int oldNote = mouseOverNotes.getUnchecked (pointerIndex);
    const int oldNoteDown = mouseDownNotes.getUnchecked (pointerIndex);
    // Striking halfway along a key with velocity 0.8 gives 0.4.
    const float eventVelocity = useMousePositionForVelocity ? positionVelocity * velocity : velocity;

    if (newNote != oldNote)
    {
        repaintNote (oldNote);
        repaintNote (newNote);
        mouseOverNotes.set (pointerIndex, newNote);
    }

    if (isDown)
    {
        // Does nothing while the pointer stays on the same key, so a drag does not retrigger it.
        // On a slide, the old note is released before the new one starts.
        if (newNote != oldNoteDown)
        {
            if (oldNoteDown >= 0)
                releasePointerNote (pointerIndex, oldNoteDown, eventVelocity);

            // A second pointer on a sounding key holds it too, so the note lasts until the last
            // pointer leaves; only the first one plays it.
            if (newNote >= 0)
            {
                if (! mouseDownNotes.contains (newNote))
                    state.noteOn (midiChannel, newNote, eventVelocity);

                mouseDownNotes.set (pointerIndex, newNote);
            }
        }
    }
    else if (oldNoteDown >= 0)
    {
        releasePointerNote (pointerIndex, oldNoteDown, eventVelocity);
    }
}

void MyMidiKeyboardComponent::updateNoteUnderMouse (const juce::MouseEvent& e, bool isDown)
{
    updateNoteUnderMouse (e.position, isDown, e.source.getIndex());
}

void MyMidiKeyboardComponent::mouseMove (const juce::MouseEvent& e)   { updateNoteUnderMouse (e, false); }
void MyMidiKeyboardComponent::mouseEnter (const juce::MouseEvent& e)  { updateNoteUnderMouse (e, false); }
void MyMidiKeyboardComponent::mouseExit (const juce::MouseEvent& e)   { updateNoteUnderMouse (e, false); }

void MyMidiKeyboardComponent::mouseDown (const juce::MouseEvent& e)
{
    float v = 0.0f;
    const int note = xyToNote (e.position, v);

    // mouseDownOnKey can veto the note by returning false.
    if (note >= 0 && mouseDownOnKey (note, e))
        updateNoteUnderMouse (e, true);
}

void MyMidiKeyboardComponent::mouseDrag (const juce::MouseEvent& e)
{
    float v = 0.0f;
    const int note = xyToNote (e.position, v);

    // Away from the keys nothing is updated, so the last note keeps sounding until the pointer
    // reaches another key or is released.
    if (note >= 0 && mouseDraggedToKey (note, e))
        updateNoteUnderMouse (e, true);
}

void MyMidiKeyboardComponent::mouseUp (const juce::MouseEvent& e)
{
    // Runs without checking for a key, so letting go outside the keyboard still ends the note, and
    // it comes first so that the note-off precedes mouseUpOnKey.
    updateNoteUnderMouse (e, false);

    float v = 0.0f;
    const int note = xyToNote (e.position, v);

    if (note >= 0)
        mouseUpOnKey (note, e);
}

void MyMidiKeyboardComponent::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const float amount = (orientation == horizontalKeyboard && wheel.deltaX != 0.0f)
                             ? wheel.deltaX
                             : (orientation == verticalKeyboardFacingLeft ? wheel.deltaY : -wheel.deltaY);

    // The movement is scaled by the key width. On a horizontal keyboard a deltaY of 0.5 with no
    // deltaX gives an amount of -0.5, which at width 16 moves firstKey up by 8.
    setLowestVisibleKeyFloat (firstKey - amount * keyWidth);
}

bool MyMidiKeyboardComponent::keyPressed (const juce::KeyPress& key)
{
    // Claims the mapped keys so that they are not passed on; the notes themselves are started in
    // keyStateChanged.
    return keyPresses.contains (key);
}

// Compares each mapped key with the note it is recorded as holding, and sends only the
// differences. Returns true if a note started or ended.
bool MyMidiKeyboardComponent::keyStateChanged (bool)
{
    bool changed = false;

    // A silenced key becomes playable again once it is seen to be up.
    for (int i = silencedKeyCodes.size(); --i >= 0;)
        if (! isKeyDown (juce::KeyPress (silencedKeyCodes.getUnchecked (i))))
            silencedKeyCodes.remove (i);

    for (int i = keyPresses.size(); --i >= 0;)
    {
        // With mapping octave 5, offset 4 plays note 64. In octave 10, offsets from 8 upwards pass
        // 127 and are skipped.
        const int note = 12 * keyMappingOctave + keyPressNotes.getUnchecked (i);

        if (note < 0 || note > 127)
            continue;

        if (isKeyDown (keyPresses.getReference (i)))
        {
            // The first test stops key repeat from retriggering a note; the second keeps quiet a
            // key that was still down when its note was ended by releaseKeyNotes.
            if (! keysPressed[(size_t) note] && ! silencedKeyCodes.contains (keyPresses.getReference (i).getKeyCode()))
            {
                keysPressed.set ((size_t) note);
                state.noteOn (midiChannel, note, velocity);
                changed = true;
            }
        }
        else if (keysPressed[(size_t) note])
        {
            keysPressed.reset ((size_t) note);
            state.noteOff (midiChannel, note, 0.0f);
            changed = true;
        }
    }

    return changed;
}

void MyMidiKeyboardComponent::focusLost (FocusChangeType)
{
    // Without keyboard focus the key releases may not arrive here, which would leave notes
    // hanging.
    resetAnyKeysInUse();
}

void MyMidiKeyboardComponent::releaseKeyNotes()
{
    // Keys that are physically down are silenced first; otherwise the next key event would find
    // them down with no note recorded and start them again.
    for (const auto& key : keyPresses)
        if (isKeyDown (key))
            silencedKeyCodes.addIfNotAlreadyThere (key.getKeyCode());

    if (keysPressed.any())
    {
        for (int note = 127; note >= 0; --note)
            if (keysPressed[(size_t) note])
                state.noteOff (midiChannel, note, 0.0f);

        keysPressed.reset();
    }
}

void MyMidiKeyboardComponent::resetAnyKeysInUse()
{
    releaseKeyNotes();

    // Each pointer's slot is cleared before the search, so a note held by several pointers gets a
    // single note-off, sent with the last of them.
    for (int i = maxPointers; --i >= 0;)
    {
        const int note = mouseDownNotes.getUnchecked (i);

        if (note >= 0)
        {
            mouseDownNotes.set (i, -1);
            mouseOverNotes.set (i, -1);

            if (! mouseDownNotes.contains (note))
                state.noteOff (midiChannel, note, 0.0f);
        }
    }
}

// The state calls this on whichever thread changes it, so it only sets a flag and leaves the
// repainting to the timer on the message thread.
void MyMidiKeyboardComponent::handleNoteOn (MyMidiKeyboardState*, int, int, float)  { shouldCheckState = true; }
void MyMidiKeyboardComponent::handleNoteOff (MyMidiKeyboardState*, int, int, float) { shouldCheckState = true; }

void MyMidiKeyboardComponent::timerCallback()
{
    // The flag is cleared before the scan, so a change arriving during it sets the flag again and
    // is picked up on the next tick.
    if (! shouldCheckState.exchange (false))
        return;

    for (int note = rangeStart; note <= rangeEnd; ++note)
    {
        const bool down = isNoteDrawnDown (note);

        if (keysCurrentlyDrawnDown[(size_t) note] != down)
        {
            keysCurrentlyDrawnDown.set ((size_t) note, down);
            repaintNote (note);
        }
    }
}

//==============================================================================
void MyMidiKeyboardComponent::resized()
{
    const int width = getWidth(), height = getHeight();

    // Setters may call this before the component has a size; the layout is then worked out when it
    // gets one.
    if (width <= 0 || height <= 0)
        return;

    const float w = (float) (orientation == horizontalKeyboard ? width : height);

    // If the whole range fits, there is nothing to scroll, so the view returns to the lowest key.
    if ((int) firstKey != rangeStart
        && getKeyPos (rangeEnd).getEnd() - getKeyPos (rangeStart).getStart() <= w)
    {
        firstKey = (float) rangeStart;
        sendChangeMessage();
        repaint();
    }

    scrollDown->setVisible (canScroll && firstKey > (float) rangeStart);
    // From here until xOffset is set again, getKeyPos measures from the start of the range, which
    // the calculations below depend on.
    xOffset = 0.0f;

    if (canScroll)
    {
        // At most half the keyboard's length, so the two buttons cannot overlap: a width of 12 on
        // a length of 20 becomes 10.
        const int buttonWidth = juce::jmin (scrollButtonWidth, (int) w / 2);
        auto r = getLocalBounds();

        if (orientation == horizontalKeyboard)
        {
            scrollDown->setBounds (r.removeFromLeft (buttonWidth));
            scrollUp->setBounds (getLocalBounds().removeFromRight (buttonWidth));
        }
        else if (orientation == verticalKeyboardFacingLeft)
        {
            scrollDown->setBounds (r.removeFromTop (buttonWidth));
            scrollUp->setBounds (getLocalBounds().removeFromBottom (buttonWidth));
        }
        else
        {
            scrollDown->setBounds (r.removeFromBottom (buttonWidth));
            scrollUp->setBounds (getLocalBounds().removeFromTop (buttonWidth));
        }

        float unused = 0.0f;
        // Finds the last key the view may start on without leaving a large gap after the top note.
        // With width 20 and range 0..127 the keys end at 1500; a view of 800 puts the limit at
        // 700, inside note 60, so the result is 61. Starting from 72 is then pulled back to 61.
        const int lastStartKey = remappedXYToNote ({ getKeyPos (rangeEnd).getEnd() - w, 0.0f }, unused) + 1;

        if (lastStartKey >= 0 && (int) firstKey > lastStartKey)
        {
            firstKey = (float) juce::jlimit (rangeStart, rangeEnd, lastStartKey);
            sendChangeMessage();
        }

        // Must be read while xOffset is still 0, as getKeyPos subtracts it.
        xOffset = getKeyPos ((int) firstKey).getStart();
    }
    else
    {
        firstKey = (float) rangeStart;
    }

    // Tested after xOffset is final, because it asks whether the top key starts beyond the visible
    // end.
    scrollUp->setVisible (canScroll && getKeyPos (rangeEnd).getStart() > w);
    repaint();
}

//==============================================================================
void MyMidiKeyboardComponent::paint (juce::Graphics& g)
{
    // The order gives the layering: background, white keys, shadow and front line, then black keys
    // over them all.
    fillBackground (g);

    const auto lineColour = findColour (keySeparatorLineColourId);
    const auto textColour = findColour (textLabelColourId);

    for (int base = 0; base < 128; base += 12)
        for (auto n : whiteNotes)
        {
            const int note = base + n;
            // The last octave's loop runs past 127, so this check also keeps out notes that do not
            // exist.
            if (note >= rangeStart && note <= rangeEnd)
                drawWhiteNote (note, g, getRectangleForKey (note), isNoteDrawnDown (note),
                               isMouseOverNote (note), lineColour, textColour);
        }

    const float x = getKeyPos (rangeEnd).getEnd();
    const float width = (float) getWidth(), height = (float) getHeight();
    const auto shadowColour = findColour (shadowColourId);

    if (! shadowColour.isTransparent())
    {
        juce::Point<float> from, to;
        juce::Rectangle<float> band;

        switch (orientation)
        {
            // The shadow is five pixels deep and fades out from the edge where the black keys
            // begin.
            case horizontalKeyboard:          from = { 0, 0 }; to = { 0, 5 }; band = { 0, 0, x, 5 }; break;
            case verticalKeyboardFacingLeft:  from = { width - 1, 0 }; to = { width - 5, 0 }; band = { width - 5, 0, 5, x }; break;
            case verticalKeyboardFacingRight: from = { 0, 0 }; to = { 5, 0 }; band = { 0, 0, 5, x }; break;
        }

        g.setGradientFill (juce::ColourGradient (shadowColour, from, shadowColour.withAlpha (0.0f), to, false));
        g.fillRect (band);
    }

    if (! lineColour.isTransparent())
    {
        g.setColour (lineColour);

        switch (orientation)
        {
            case horizontalKeyboard:          g.fillRect (0.0f, height - 1.0f, x, 1.0f); break;
            case verticalKeyboardFacingLeft:  g.fillRect (0.0f, 0.0f, 1.0f, x); break;
            case verticalKeyboardFacingRight: g.fillRect (width - 1.0f, 0.0f, 1.0f, x); break;
        }
    }

    const auto blackColour = findColour (blackNoteColourId);

    for (int base = 0; base < 128; base += 12)
        for (auto n : blackNotes)
        {
            const int note = base + n;
            if (note >= rangeStart && note <= rangeEnd)
                drawBlackNote (note, g, getRectangleForKey (note), isNoteDrawnDown (note),
                               isMouseOverNote (note), blackColour);
        }
}

void MyMidiKeyboardComponent::fillBackground (juce::Graphics& g)
{
    g.fillAll (findColour (whiteNoteColourId));
}

void MyMidiKeyboardComponent::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area,
                                             bool isDown, bool isOver, juce::Colour lineColour, juce::Colour textColour)
{
    // Starts transparent because the background has already supplied the white; hover is blended
    // over the pressed colour, so a key can show both.
    auto overlay = juce::Colours::transparentBlack;

    if (isDown)  overlay = findColour (keyDownOverlayColourId);
    if (isOver)  overlay = overlay.overlaidWith (findColour (mouseOverKeyOverlayColourId));

    g.setColour (overlay);
    g.fillRect (area);

    const auto text = getWhiteNoteText (note);

    if (text.isNotEmpty())
    {
        // Narrow keys get smaller text: a key width of 10 gives 9, while wide keys stop at 12.
        const float fontHeight = juce::jmin (12.0f, keyWidth * 0.9f);
        g.setColour (textColour);
        g.setFont (juce::Font (fontHeight).withHorizontalScale (0.8f));

        switch (orientation)
        {
            case horizontalKeyboard:
                g.drawText (text, area.withTrimmedLeft (1.0f).withTrimmedBottom (2.0f), juce::Justification::centredBottom, false);
                break;
            case verticalKeyboardFacingLeft:
                g.drawText (text, area.reduced (2.0f), juce::Justification::centredLeft, false);
                break;
            case verticalKeyboardFacingRight:
                g.drawText (text, area.reduced (2.0f), juce::Justification::centredRight, false);
                break;
        }
    }

    if (! lineColour.isTransparent())
    {
        g.setColour (lineColour);

        switch (orientation)
        {
            // Each key draws only the line on its low-note side, so neighbours do not double it.
            case horizontalKeyboard:          g.fillRect (area.withWidth (1.0f)); break;
            case verticalKeyboardFacingLeft:  g.fillRect (area.withHeight (1.0f)); break;
            case verticalKeyboardFacingRight: g.fillRect (area.removeFromBottom (1.0f)); break;
        }

        // The top key has no neighbour to draw its far line, so it adds one itself, a pixel
        // outside its own area.
        if (note == rangeEnd)
        {
            switch (orientation)
            {
                case horizontalKeyboard:          g.fillRect (area.expanded (1.0f, 0.0f).removeFromRight (1.0f)); break;
                case verticalKeyboardFacingLeft:  g.fillRect (area.expanded (0.0f, 1.0f).removeFromBottom (1.0f)); break;
                case verticalKeyboardFacingRight: g.fillRect (area.expanded (0.0f, 1.0f).removeFromTop (1.0f)); break;
            }
        }
    }
}

void MyMidiKeyboardComponent::drawBlackNote (int, juce::Graphics& g, juce::Rectangle<float> area,
                                             bool isDown, bool isOver, juce::Colour noteFillColour)
{
    auto c = noteFillColour;

    if (isDown)  c = c.overlaidWith (findColour (keyDownOverlayColourId));
    if (isOver)  c = c.overlaidWith (findColour (mouseOverKeyOverlayColourId));

    g.setColour (c);
    g.fillRect (area);

    if (isDown)
    {
        g.setColour (noteFillColour);
        g.drawRect (area);
    }
    else
    {
        // A raised key gets a lighter top inset by an eighth on each side and seven eighths long:
        // 12 by 70 on a 16 by 80 key. The darker strip left at the front makes it look raised.
        g.setColour (c.brighter (0.4f));
        const auto sideIndent = 1.0f / 8.0f;
        const auto topIndent = 7.0f / 8.0f;
        const auto w = area.getWidth(), h = area.getHeight();

        switch (orientation)
        {
            case horizontalKeyboard:
                g.fillRect (area.reduced (w * sideIndent, 0).removeFromTop (h * topIndent));
                break;
            case verticalKeyboardFacingLeft:
                g.fillRect (area.reduced (0, h * sideIndent).removeFromRight (w * topIndent));
                break;
            case verticalKeyboardFacingRight:
                g.fillRect (area.reduced (0, h * sideIndent).removeFromLeft (w * topIndent));
                break;
        }
    }
}

juce::String MyMidiKeyboardComponent::getWhiteNoteText (int note)
{
    // Note 60 gives 5 + octaveNumForMiddleC - 5, so it is labelled with that octave: C3 when it is
    // 3, with note 0 then C-2. Other notes get no text.
    if (note % 12 == 0)
        return "C" + juce::String (note / 12 + octaveNumForMiddleC - 5);

    return {};
}

void MyMidiKeyboardComponent::drawUpDownButton (juce::Graphics& g, int w, int h, bool isOver, bool isDown, bool movesOctavesUp)
{
    g.fillAll (findColour (upDownButtonBackgroundColourId));

    float angle = 0.0f;

    switch (orientation)
    {
        // Angles are fractions of a clockwise turn from an arrow pointing right. Facing left,
        // higher notes lie further down, so the up arrow points down at 0.25.
        case horizontalKeyboard:          angle = movesOctavesUp ? 0.0f : 0.5f; break;
        case verticalKeyboardFacingLeft:  angle = movesOctavesUp ? 0.25f : 0.75f; break;
        case verticalKeyboardFacingRight: angle = movesOctavesUp ? 0.75f : 0.25f; break;
    }

    juce::Path path;
    path.addTriangle (0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f);
    path.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::twoPi * angle, 0.5f, 0.5f));

    g.setColour (findColour (upDownButtonArrowColourId).withAlpha (isDown ? 1.0f : (isOver ? 0.6f : 0.4f)));
    g.fillPath (path, path.getTransformToScaleToFit (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f, true));
}

void MyMidiKeyboardComponent::colourChanged()
{
    // An opaque component must cover its whole area, which the background fill does only when the
    // white-note colour has no transparency.
    setOpaque (findColour (whiteNoteColourId).isOpaque());
    repaint();
}
