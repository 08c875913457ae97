#pragma once

#include "framework/modular/midi/MyMidiKeyboardComponent.h"
#include "ui/StateImageSet.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <map>

class ZTSkin;

/** Told of the notes a module keyboard reports; both do nothing by default. */
class DrovixKeyboardListener
{
public:
    virtual ~DrovixKeyboardListener() = default;

    virtual void handleNoteOn (MyMidiKeyboardState*, int /*channel*/, int /*note*/, float /*velocity*/)  {}
    virtual void handleNoteOff (MyMidiKeyboardState*, int /*channel*/, int /*note*/, float /*velocity*/) {}
};

/** The on-screen keyboard of a module: skin images or colours, note labels, the names of the mapped
    computer keys, a sustain mode and the list of notes it has reported (`heldNotes`).

    Threads: message thread. Its state callbacks run on the thread that changes the state, which the
    module keyboard keeps on the message thread. */
class MyKeyboardComponent : public MyMidiKeyboardComponent
{
public:
    MyKeyboardComponent (MyMidiKeyboardState& state, Orientation orientation);
    ~MyKeyboardComponent() override;

    virtual void ApplySkin (ZTSkin& skin);

    void SetKeyLabel (int note, const juce::String& text);
    void RemoveKeyLabel (int note);
    void ClearKeyLabels();
    void SetShowKeyLabels (bool show);
    void SetKeyMapping (const juce::KeyPress& key, int offset);
    void RemoveKeyMapping (int offset);
    void ClearKeyMappings();
    /** Kept within 0..maxKeyMappingOctave (the octaves that hold notes); the notes the keys hold
        end first, so each key's note-off goes to the note it started. */
    void SetKeyMappingOctave (int octave);
    static constexpr int maxKeyMappingOctave = 10;

    /** Ends every note the mouse and the computer keys hold. */
    void ReleaseHeldKeys()                                      { resetAnyKeysInUse(); }
    int GetHighestMappedOffset() const;
    int GetLowestMappedOffset() const;
    int GetKeyLabelOctave() const noexcept                      { return keyLabelOctave; }
    juce::Rectangle<float> GetKeyRectangle (int note) const     { return getRectangleForKey (note); }

    /** Switching sustain off reports a note-off for every held note, newest first. */
    void SetSustain (bool on);
    bool IsSustainOn() const noexcept                           { return sustain; }
    bool IsHeld (int channel, int note) const;
    bool IsNoteHeld (int note) const;
    int GetNumHeldNotes() const noexcept                        { return heldNotes.size(); }
    void ClearSkinImages();
    bool UsesSkinImages() const noexcept                        { return useSkinImages; }
    juce::Colour GetPlayOverlayColour() const noexcept          { return playOverlayColour; }

    void handleNoteOn (MyMidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (MyMidiKeyboardState*, int channel, int note, float velocity) override;
    juce::String getWhiteNoteText (int note) override;
    void colourChanged() override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    DrovixKeyboardListener* listener = nullptr;
    juce::Component* wheelTarget = nullptr;
    juce::Font labelFont;
    bool useLabelFont = false;
    juce::Colour blackKeyLabelColour { 0xFFFFFFFF };

protected:
    void fillBackground (juce::Graphics&) override;
    void drawWhiteNote (int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;
    void drawUpDownButton (juce::Graphics&, int w, int h, bool isOver, bool isDown, bool movesOctavesUp) override;

private:
    StateImageSet* imageFor (int note) const;
    bool drawImage (int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver);
    void drawKeyName (int note, juce::Graphics&, juce::Rectangle<float> area, int heightCut);
    static juce::MidiMessage noteOnMessage (int channel, int note, float velocity);

    std::map<int, juce::String> noteLabels;
    juce::Colour playOverlayColour = juce::Colour (0xFFFFA500).withAlpha ((juce::uint8) 0x80);
    juce::Colour arrowHoverColour { 0xFFFFFFFF }, arrowPushedColour { 0xFFFFFFFF }, arrowBorderColour { 0xFF828182 };
    bool showKeyLabels = false;
    std::map<int, juce::KeyPress> keyMap;
    int keyLabelOctave = 6;
    bool sustain = false;
    juce::Array<juce::MidiMessage> heldNotes;
    bool useSkinImages = false;
    bool transparentBackground = false;
    juce::OwnedArray<StateImageSet> keyImages;
    std::array<bool, 12> keyImageLoaded {};
    std::unique_ptr<StateImageSet> topCImage;
    juce::Colour lastKeyColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyKeyboardComponent)
};
