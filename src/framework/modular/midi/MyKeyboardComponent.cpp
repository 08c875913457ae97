/*
 * Draws a piano keyboard with skin pictures or plain colours, and stands between the keyboard's
 * notes and one listener. Note-ons are passed on and recorded in heldNotes; note-offs remove the
 * record, or are held back while sustain is on until SetSustain (false) sends them. The painting
 * code reads the same list, so a sustained note stays lit after its key is up. ApplySkin loads the
 * pictures, sizes and colours, and useSkinImages then picks the drawing mode. Computer keys are
 * mapped as semitone offsets from a movable base octave.
 */
#include "framework/modular/midi/MyKeyboardComponent.h"

#include "framework/component/ZTSkin.h"

MyKeyboardComponent::MyKeyboardComponent (MyMidiKeyboardState& s, Orientation o)
    : MyMidiKeyboardComponent (s, o)
{
}

MyKeyboardComponent::~MyKeyboardComponent()
{
    // The image sets were built with a pointer to this component, so they are freed while it is
    // still whole.
    ClearSkinImages();
}

//==============================================================================
void MyKeyboardComponent::SetKeyLabel (int note, const juce::String& text)  { noteLabels[note] = text; repaint(); }
void MyKeyboardComponent::RemoveKeyLabel (int note)                         { noteLabels.erase (note); repaint(); }
void MyKeyboardComponent::ClearKeyLabels()                                  { noteLabels.clear(); repaint(); }
void MyKeyboardComponent::SetShowKeyLabels (bool show)                      { showKeyLabels = show; repaint(); }

void MyKeyboardComponent::SetKeyMapping (const juce::KeyPress& key, int offset)
{
    // The mapping is kept twice: keyMap supplies the names drawn on the keys and the lowest and
    // highest offsets, while the base gets its own copy through setKeyPressForNote. Change both
    // together or the labels will disagree with the keys.
    keyMap[offset] = key;
    setKeyPressForNote (key, offset);
    repaint();
}

void MyKeyboardComponent::RemoveKeyMapping (int offset)
{
    keyMap.erase (offset);
    removeKeyPressForNote (offset);
    repaint();
}

void MyKeyboardComponent::ClearKeyMappings()
{
    keyMap.clear();
    clearKeyMappings();
    repaint();
}

void MyKeyboardComponent::SetKeyMappingOctave (int octave)
{
    // A module may send any number; 12 x octave must stay a note.
    octave = juce::jlimit (0, maxKeyMappingOctave, octave);

    // Offset 4 is note 64 at octave 5 and note 76 at octave 6. The release therefore runs while
    // keyMappingOctave still has the old value, and is skipped when the octave stays the same.
    if (octave != keyMappingOctave)
        releaseKeyNotes();

    keyLabelOctave = octave;
    keyMappingOctave = octave;
    repaint();
}

int MyKeyboardComponent::GetHighestMappedOffset() const  { return keyMap.empty() ? 0 : keyMap.rbegin()->first; }
// With no mappings the lowest is 128 and the highest 0, so an empty map shows as lowest above
// highest.
int MyKeyboardComponent::GetLowestMappedOffset() const   { return keyMap.empty() ? 128 : keyMap.begin()->first; }

//==============================================================================
juce::MidiMessage MyKeyboardComponent::noteOnMessage (int channel, int note, float v)
{
    // Scales 0..1 to a MIDI velocity, so 0.25 gives 31.75 and rounds to 32; values outside the
    // range are clamped to 0 or 127.
    const auto velocityByte = (juce::uint8) juce::jlimit (0, 127, juce::roundToInt (v * 127.0f));
    // Channels count from 1: channel 1 gives status 0x90 and channel 16 gives 0x9F.
    return juce::MidiMessage (0x90 + channel - 1, note & 0x7F, velocityByte);
}

bool MyKeyboardComponent::IsHeld (int channel, int note) const
{
    for (const auto& m : heldNotes)
        if (m.getNoteNumber() == note && m.getChannel() == channel)
            return true;

    return false;
}

// Ignores the channel, unlike IsHeld: a key is painted as held whichever channel its note sounds
// on.
bool MyKeyboardComponent::IsNoteHeld (int note) const
{
    for (const auto& m : heldNotes)
        if (m.getNoteNumber() == note)
            return true;

    return false;
}

void MyKeyboardComponent::handleNoteOn (MyMidiKeyboardState* source, int channel, int note, float v)
{
    // A repeated note-on is dropped, so striking a sustained note again doesn't reach the listener
    // a second time. This also keeps heldNotes to one entry per note and channel.
    if (IsHeld (channel, note))
        return;

    const auto m = noteOnMessage (channel, note, v);

    if (listener != nullptr)
        listener->handleNoteOn (source, channel, note, v);

    // With neither a listener nor sustain there is nothing to release later, so the note isn't
    // recorded.
    if (listener != nullptr || sustain)
        heldNotes.add (m);

    repaintNote (note);
}

void MyKeyboardComponent::handleNoteOff (MyMidiKeyboardState* source, int channel, int note, float v)
{
    // Stops a note-off whose note isn't in the list on any channel, such as a second release of
    // the same key.
    if (! IsNoteHeld (note))
        return;

    // Under sustain the note stays in heldNotes and the listener hears nothing yet; SetSustain
    // (false) comes back through here to end it.
    if (! sustain)
    {
        if (listener != nullptr)
            listener->handleNoteOff (source, channel, note, v);

        for (int i = 0; i < heldNotes.size(); ++i)
        {
            if (heldNotes.getReference (i).getNoteNumber() == note && heldNotes.getReference (i).getChannel() == channel)
            {
                // Removal shifts the later entries down, and there is at most one match, so the
                // search ends here.
                heldNotes.remove (i);
                break;
            }
        }
    }

    repaintNote (note);
}

void MyKeyboardComponent::SetSustain (bool on)
{
    if (on == sustain)
        return;

    // Must be cleared before the loop below, since handleNoteOff keeps its notes while this flag
    // is set.
    sustain = on;

    if (on)
        return;

    // Releases all recorded notes, including those whose keys are still down. It walks backwards
    // because handleNoteOff removes the entry it ends.
    for (int i = heldNotes.size(); --i >= 0;)
    {
        // The listener is called inside the loop and may shorten the list, so the index is checked
        // again.
        if (i >= heldNotes.size())
            continue;

        const auto m = heldNotes.getReference (i);
        // The source is null here, so a listener must not rely on getting a keyboard state.
        handleNoteOff (nullptr, m.getChannel(), m.getNoteNumber(), 0.0f);
    }

    heldNotes.clear();
    repaint();
}

//==============================================================================
void MyKeyboardComponent::ClearSkinImages()
{
    keyImages.clear();
    keyImageLoaded.fill (false);
    topCImage.reset();
    // Sends the drawing back to plain colours until ApplySkin finds a full set of pictures again.
    useSkinImages = false;
}

void MyKeyboardComponent::ApplySkin (ZTSkin& skin)
{
    // A skin without sections leaves the present pictures and colours in place.
    if (skin.GetNumSections() <= 0)
        return;

    ClearSkinImages();

    static const char* const names[] = { "C", "C-sharp", "D", "D-sharp", "E", "F", "F-sharp",
                                         "G", "G-sharp", "A", "A-sharp", "B" };
    bool allWhite = true;

    // The index is the semitone above C, the same as note % 12 in imageFor, so the names must stay
    // in this order.
    for (int i = 0; i < 12; ++i)
    {
        auto* set = keyImages.add (new StateImageSet (this, {}));
        keyImageLoaded[(size_t) i] = set->LoadFromSkin (&skin, names[i]);

        // The white keys decide whether pictures are used at all; a missing black key picture
        // doesn't turn them off.
        if (! isBlackKey (i))
            allWhite = allWhite && keyImageLoaded[(size_t) i];
    }

    topCImage = std::make_unique<StateImageSet> (this, juce::String());
    const bool topC = topCImage->LoadFromSkin (&skin, "topC");
    // Needs all seven white pictures and the top C, since fillBackground stops painting the white
    // key colour in picture mode.
    useSkinImages = allWhite && topC;

    const auto text = [&] (const char* section, const char* entry, const char* property)
    {
        return skin.GetSectionProperty (section, entry, property).toString();
    };
    const auto number = [&] (const char* section, const char* entry, const char* property)
    {
        return (float) skin.GetSectionProperty (section, entry, property);
    };
    const auto colour = [&] (const char* entry, const char* property, const char* section = "ColorsUsedWithSkinOrColorMode")
    {
        const auto t = text (section, entry, property);
        // A missing colour becomes the default Colour, which is fully transparent, so it replaces
        // the earlier colour instead of keeping it.
        return t.isEmpty() ? juce::Colour() : juce::Colour::fromString (t);
    };

    setScrollButtonsVisible (text ("Shapes", "showArrowButtons", "showab") == "yes");

    // Sizes that are missing or zero fail these tests and leave the current value alone, unlike
    // the colours below.
    if (const auto w = number ("Shapes", "whiteKeyWidth", "wkwidth"); w > 0.0f)
        setKeyWidth (w);
    if (const auto r = number ("Shapes", "blackKeyWidthRatio", "bkwr"); r > 0.0f)
        setBlackNoteWidthProportion (r);
    if (const auto r = number ("Shapes", "blackKeyLengthRatio", "bklr"); r > 0.0f)
        setBlackNoteLengthProportion (r);
    if (const auto w = (int) number ("Shapes", "scrollbuttonWidth", "sbw"); w >= 1)
        setScrollButtonWidth (w);

    playOverlayColour = colour ("playOverlayColor", "playcolor");
    setColour (keySeparatorLineColourId, colour ("keySepLineColor", "kslcolor"));
    setColour (textLabelColourId, colour ("textLabelColor", "tlcolor"));
    blackKeyLabelColour = colour ("blackKeytextLabelColor", "bktlcolor");
    setColour (upDownButtonBackgroundColourId, colour ("upDownButtonBackColor", "butbackcolor"));
    setColour (upDownButtonArrowColourId, colour ("upDownButtonArrowColor", "arrowcolor"));
    arrowHoverColour = colour ("upDownButtonArrowColorHover", "arrowcolorHover");
    arrowPushedColour = colour ("upDownButtonArrowColorPushed", "arrowcolorPushed");
    arrowBorderColour = colour ("upDownButtonArrowBorder", "arrowborder");
    setColour (whiteNoteColourId, colour ("whiteNotecolor", "wncolor", "ColorsOnlyUsedInColorOnlyMode"));
    setColour (blackNoteColourId, colour ("blackNotecolor", "bncolor", "ColorsOnlyUsedInColorOnlyMode"));
    setColour (mouseOverKeyOverlayColourId, colour ("mouseOverColor", "mocolor", "ColorsOnlyUsedInColorOnlyMode"));
    setColour (keyDownOverlayColourId, colour ("KeyDownOverColor", "kdocolor", "ColorsOnlyUsedInColorOnlyMode"));
    transparentBackground = text ("ColorsUsedWithSkinOrColorMode", "transparentBackground", "transb") == "yes";
    // Called last because it reads both the white key colour and transparentBackground, and the
    // flag is set just above.
    colourChanged();
}

//==============================================================================
juce::String MyKeyboardComponent::getWhiteNoteText (int note)
{
    const auto it = noteLabels.find (note);
    return it != noteLabels.end() ? it->second : juce::String();
}

void MyKeyboardComponent::colourChanged()
{
    // An opaque component promises JUCE to cover its whole area. With a transparent background in
    // picture mode fillBackground paints nothing, so the promise must be withdrawn or stale pixels
    // would show.
    setOpaque (! transparentBackground && findColour (whiteNoteColourId).isOpaque());
    repaint();
}

void MyKeyboardComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The event is converted to the target's coordinates; with no target the wheel does nothing.
    if (wheelTarget != nullptr)
        wheelTarget->mouseWheelMove (e.getEventRelativeTo (wheelTarget), wheel);
}

void MyKeyboardComponent::fillBackground (juce::Graphics& g)
{
    // Without pictures this fill is the body of the white keys, so drawWhiteNote needs to add just
    // the overlays and lines.
    if (! useSkinImages)
        g.fillAll (findColour (whiteNoteColourId));
    else if (! transparentBackground)
        g.fillAll (juce::Colours::black);
}

StateImageSet* MyKeyboardComponent::imageFor (int note) const
{
    // A C that ends the range takes its own picture: with rangeEnd at 96, note 96 uses topC while
    // note 84 uses the ordinary C.
    if (note % 12 == 0 && note == rangeEnd && topCImage != nullptr)
        return topCImage.get();

    const int index = note % 12;
    // Null tells drawImage that there is no picture, and it then returns false without drawing.
    return keyImageLoaded[(size_t) index] ? keyImages[index] : nullptr;
}

bool MyKeyboardComponent::drawImage (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver)
{
    auto* set = imageFor (note);

    if (set == nullptr)
        return false;

    // Pictures take the context's opacity, which the previous key's drawing may have left at 0.
    g.setOpacity (1.0f);
    const auto whole = area.toNearestInt();
    const bool facingRight = orientation == verticalKeyboardFacingRight;
    // State 2 is down, 1 is mouse over and 0 is idle, with down winning over mouse over. The
    // picture gets a quarter turn when the keyboard is vertical and faces right.
    set->Draw (g, isDown ? 2 : (isOver ? 1 : 0), facingRight, facingRight ? juce::MathConstants<float>::halfPi : 0.0f, &whole);
    return true;
}

void MyKeyboardComponent::drawKeyName (int note, juce::Graphics& g, juce::Rectangle<float> area, int heightCut)
{
    // At label octave 5 the base is note 60, so note 64 looks up offset 4; notes below the base
    // have no offset and get no name.
    const int base = 12 * keyLabelOctave;

    if (! showKeyLabels || note < base)
        return;

    const auto it = keyMap.find (note - base);

    if (it == keyMap.end() || it->second.getKeyCode() == 0)
        return;

    auto r = area.toNearestInt();
    // Lifts the name off the key's bottom edge, by 2 pixels on white keys and 5 on black; jmin
    // stops the height from going below 0.
    r.setHeight (r.getHeight() - juce::jmin (r.getHeight(), heightCut));
    g.drawText (it->second.getTextDescription(), r, juce::Justification::centredBottom, true);
}

void MyKeyboardComponent::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                         bool isOver, juce::Colour lineColour, juce::Colour textColour)
{
    if (useLabelFont)
        g.setFont (labelFont);

    // Differs from isDown: a sustained note is held with its key up, and so is a note recorded in
    // heldNotes by any other route.
    const bool held = IsNoteHeld (note);

    if (useSkinImages)
    {
        drawImage (note, g, area, isDown, isOver);
    }
    else
    {
        // The layers build up in order: key down, then mouse over, then held. A key that is both
        // down and held gets the key-down colour twice.
        auto overlay = juce::Colours::transparentBlack;
        if (isDown)  overlay = findColour (keyDownOverlayColourId);
        if (isOver)  overlay = overlay.overlaidWith (findColour (mouseOverKeyOverlayColourId));
        if (held)    overlay = overlay.overlaidWith (findColour (keyDownOverlayColourId));
        g.setColour (overlay);
        g.fillRect (area);
    }

    if (held)
    {
        g.setColour (playOverlayColour);
        g.fillRect (area);
    }

    // The base draws the label and separators; a transparent overlay leaves the key as painted.
    MyMidiKeyboardComponent::drawWhiteNote (note, g, area, false, false, lineColour, textColour);
    drawKeyName (note, g, area, 2);
}

void MyKeyboardComponent::drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                         bool isOver, juce::Colour noteFillColour)
{
    if (useLabelFont)
        g.setFont (labelFont);

    const bool held = IsNoteHeld (note);

    if (useSkinImages)
    {
        drawImage (note, g, area, isDown, isOver);
    }
    else
    {
        auto fill = noteFillColour;
        // The tint is mixed into the fill beforehand because the base paints the whole black key
        // from this one colour.
        if (held)
            fill = fill.overlaidWith (findColour (keyDownOverlayColourId));
        MyMidiKeyboardComponent::drawBlackNote (note, g, area, isDown, isOver, fill);
    }

    if (held)
    {
        g.setColour (playOverlayColour);
        g.fillRect (area);
    }

    // Also serves drawKeyName below, which sets no colour of its own.
    g.setColour (blackKeyLabelColour);

    if (const auto label = getWhiteNoteText (note); label.isNotEmpty())
        g.drawText (label, area.toNearestInt(), juce::Justification::centredBottom, true);

    drawKeyName (note, g, area, 5);
}

void MyKeyboardComponent::drawUpDownButton (juce::Graphics& g, int w, int h, bool isOver, bool isDown, bool movesOctavesUp)
{
    g.setColour (findColour (upDownButtonBackgroundColourId));
    g.fillRect (g.getClipBounds());

    // A button 20 wide and 60 high gets a = 12: the up arrow has its back edge at x = 4 from y =
    // 24 to 36 and its tip at (16, 30).
    const float fw = (float) w, fh = (float) h, a = 0.6f * fw;
    juce::Path arrow;

    if (movesOctavesUp)
        arrow.addTriangle (0.2f * fw, fh / 2 - a / 2, 0.8f * fw, fh / 2, 0.2f * fw, fh / 2 + a / 2);
    else
        arrow.addTriangle (0.2f * fw, fh / 2, 0.8f * fw, fh / 2 - a / 2, 0.8f * fw, fh / 2 + a / 2);

    // Vertical keyboards turn the arrow a quarter clockwise about its own centre, so one pointing
    // right points down.
    if (orientation != horizontalKeyboard)
    {
        const auto c = arrow.getBounds().getCentre();
        arrow.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi, c.x, c.y));
    }

    g.setColour (isDown ? arrowPushedColour : (isOver ? arrowHoverColour : findColour (upDownButtonArrowColourId)));
    g.fillPath (arrow);
    g.setColour (arrowBorderColour);
    g.strokePath (arrow, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
