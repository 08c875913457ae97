// The on-screen keyboard: geometry and hit testing in the three orientations, pointers, computer
// keys, scrolling and layout, and what it paints.
#include "KeyboardFixture.h"

#include "support/AudioThread.h"
#include "support/ComponentImage.h"

namespace olvane::test
{
namespace
{
    using Kb = MyMidiKeyboardComponent;

    // Separators, hover, labels and shadow are made transparent so that a sampled pixel shows a
    // plain white, black or red key. Without this, a check for exact red could fail on something
    // drawn over the key.
    void setPlainColours (Kb& kb)
    {
        kb.setColour (Kb::whiteNoteColourId, juce::Colours::white);
        kb.setColour (Kb::blackNoteColourId, juce::Colours::black);
        kb.setColour (Kb::keySeparatorLineColourId, juce::Colours::transparentBlack);
        kb.setColour (Kb::mouseOverKeyOverlayColourId, juce::Colours::transparentBlack);
        kb.setColour (Kb::keyDownOverlayColourId, juce::Colours::red);
        kb.setColour (Kb::textLabelColourId, juce::Colours::transparentBlack);
        kb.setColour (Kb::shadowColourId, juce::Colours::transparentBlack);
    }

    // What the button's own click delivers (Button::triggerClick posts this command).
    void click (juce::Button& button)
    {
        // Button narrows the access of handleCommandMessage to protected, so the call goes through
        // Component, where it is public. It acts at once, with no message loop to run.
        static_cast<juce::Component&> (button).handleCommandMessage (0x2f3f4f99);
    }

    bool isDark (juce::Colour c)  { return c.getBrightness() < 0.5f; }
}

TEST (KeyboardComponent, KeyRectanglesHitTestsAndPixelsFollowTheGeometryInEveryOrientation)
{
    // Range 60..72, key width 16, ratios 0.7: C#4 (61) starts at (1 - 0.6 * 0.7) * 16 = 9.28 and is
    // 11.2 long; a 60-pixel key depth gives black keys 42 deep.
    struct Case { Kb::Orientation o; int w, h; juce::Rectangle<float> black61, white62; juce::Point<float> outside61; };
    // Facing left, the black keys lie against the right edge: 60 - 42 = 18. Facing right, notes
    // run upwards from the bottom: 61 starts at 200 - 9.28 - 11.2 = 179.52 and 62 at 200 - 32 =
    // 168. The outside point keeps the black key's centre, 9.28 + 5.6 = 14.88, but lies 50 deep,
    // past the 42 of the black key; 14.88 is under 16, so it belongs to 60.
    const Case cases[] = {
        { Kb::horizontalKeyboard,          200, 60, { 9.28f, 0, 11.2f, 42 },      { 16, 0, 16, 60 },   { 14.88f, 50 } },
        { Kb::verticalKeyboardFacingLeft,  60, 200, { 18, 9.28f, 42, 11.2f },     { 0, 16, 60, 16 },   { 10, 14.88f } },
        { Kb::verticalKeyboardFacingRight, 60, 200, { 0, 179.52f, 42, 11.2f },    { 0, 168, 60, 16 },  { 50, 185.12f } },
    };

    for (const auto& c : cases)
    {
        MyMidiKeyboardState state;
        DrivenKeyboard kb (state, c.o);
        setPlainColours (kb);
        kb.setScrollButtonsVisible (false);
        // The range holds 8 white keys, 128 pixels in all, which fit into the 200 available, so
        // the first key starts at the edge and the figures above need no scroll offset.
        kb.setAvailableRange (60, 72);
        kb.setBounds (0, 0, c.w, c.h);

        const auto r = kb.getRectangleForKey (61);
        EXPECT_NEAR (r.getX(), c.black61.getX(), 0.01f) << c.o;
        EXPECT_NEAR (r.getY(), c.black61.getY(), 0.01f) << c.o;
        EXPECT_NEAR (r.getWidth(), c.black61.getWidth(), 0.01f) << c.o;
        EXPECT_NEAR (r.getHeight(), c.black61.getHeight(), 0.01f) << c.o;
        EXPECT_EQ (kb.getRectangleForKey (62), c.white62) << c.o;

        float v = -1.0f;
        // The second argument receives how far down the key the point lies: 21 of 42 pixels gives
        // 0.5.
        EXPECT_EQ (kb.getNoteAtPosition (c.black61.getCentre(), &v), 61) << c.o;
        EXPECT_NEAR (v, 0.5f, 0.03f) << c.o << ": half way down a black key";
        EXPECT_EQ (kb.getNoteAtPosition (c.outside61, &v), 60) << c.o << ": below the black key is the white one";
        // The centre of 62 is only 30 deep, within reach of the black keys, but it is 24 along,
        // and 61 ends at 9.28 + 11.2 = 20.48.
        EXPECT_EQ (kb.getNoteAtPosition (c.white62.getCentre()), 62) << c.o;
        EXPECT_EQ (kb.getNoteAtPosition ({ -1.0f, -1.0f }), -1) << c.o;

        const auto image = paintToImage (kb);
        const auto at = [&] (juce::Point<float> p) { return image.getPixelAt ((int) p.x, (int) p.y); };
        EXPECT_TRUE (isDark (at (c.black61.getCentre()))) << c.o;
        EXPECT_FALSE (isDark (at (c.outside61))) << c.o;
        EXPECT_FALSE (isDark (at (c.white62.getCentre()))) << c.o;

        state.noteOn (1, 62, 1.0f);
        EXPECT_TRUE (coloursMatch (paintToImage (kb).getPixelAt ((int) c.white62.getCentreX(), (int) c.white62.getCentreY()),
                                   juce::Colours::red)) << c.o << ": a note that is on is drawn down";
    }
}

TEST (KeyboardComponent, AScrollButtonOrACoveringChildWinsTheHitTest)
{
    MyMidiKeyboardState state;
    DrivenKeyboard kb (state);
    kb.setBounds (0, 0, 300, 60);
    ASSERT_TRUE (kb.getScrollUpButton().isVisible());
    // The point is 5 pixels from the right end, on top of the scroll-up button, so no key is
    // reported although keys lie along the whole component.
    EXPECT_EQ (kb.getNoteAtPosition ({ 295.0f, 50.0f }), -1);
    EXPECT_GE (kb.getNoteAtPosition ({ 150.0f, 50.0f }), 0);
}

TEST (KeyboardComponent, ComputerKeysPlayOnceWhileHeldAndReleaseAtZeroVelocity)
{
    MyMidiKeyboardState state;
    NoteRecorder rec;
    state.addListener (&rec);
    DrivenKeyboard kb (state);
    kb.setVelocity (0.8f, true);

    // keyPressed only tells whether the key is mapped and plays nothing by itself: the recorder is
    // already listening, and the list below has no note from these two calls.
    EXPECT_TRUE (kb.keyPressed (juce::KeyPress ('a', 0, 0)));
    EXPECT_FALSE (kb.keyPressed (juce::KeyPress ('z', 0, 0)));

    kb.press ('a');
    kb.press (';');
    // A second press of a held key is what auto-repeat looks like, and it must not start the note
    // again.
    kb.press ('a');
    kb.release ('a');
    kb.release (';');

    // The first mapped key plays 72 and the semicolon lies 16 semitones higher, at 88. Releases
    // from computer keys carry velocity 0, not the 0.8 of the press.
    const std::vector<HeardNote> expected {
        { true, 1, 72, 0.8f }, { true, 1, 88, 0.8f }, { false, 1, 72, 0.0f }, { false, 1, 88, 0.0f } };
    EXPECT_EQ (rec.heard, expected);
}

TEST (KeyboardComponent, PointersShareKeysAndDragsPlayLegato)
{
    MyMidiKeyboardState state;
    NoteRecorder rec;
    state.addListener (&rec);
    DrivenKeyboard kb (state);
    kb.setVelocity (1.0f, false);
    kb.setBounds (0, 0, 400, 60);
    kb.setLowestVisibleKey (48);
    kb.setMidiChannel (2);

    // At 55 of 60 pixels the pointer is below the black keys, which end at 42, so it can only hit
    // a white one.
    const auto c60 = kb.centreOf (60).withY (55.0f), d62 = kb.centreOf (62).withY (55.0f);

    kb.pointer (c60, true, 0);
    kb.pointer (c60, true, 1);
    kb.pointer (c60, true, 40);  // beyond the tracked pointers: ignored
    kb.pointer (c60, false, 0);
    EXPECT_TRUE (state.isNoteOn (2, 60)) << "the second pointer still holds it";
    kb.pointer (c60, false, 1);

    kb.pointer (c60, true, 0);
    // Moving a held pointer to another key releases the old note before it starts the new one.
    kb.pointer (d62, true, 0);
    kb.pointer (d62, false, 0);

    // The first two entries cover both pointers on 60: one note on for the first to arrive, one
    // note off when the last leaves. Pointer releases carry velocity 1 here, unlike those of
    // computer keys.
    const std::vector<HeardNote> expected {
        { true, 2, 60, 1.0f }, { false, 2, 60, 1.0f },
        { true, 2, 60, 1.0f }, { false, 2, 60, 1.0f }, { true, 2, 62, 1.0f }, { false, 2, 62, 1.0f } };
    EXPECT_EQ (rec.heard, expected);
}

TEST (KeyboardComponent, LosingFocusReleasesEveryKeyAndPointerNote)
{
    MyMidiKeyboardState state;
    NoteRecorder rec;
    DrivenKeyboard kb (state);
    kb.setBounds (0, 0, 400, 60);
    kb.setLowestVisibleKey (48);

    kb.press ('a');
    kb.press ('s');
    kb.pointer (kb.centreOf (50).withY (55.0f), true, 3);
    // The recorder joins only after the notes have started, so it hears nothing but the releases.
    state.addListener (&rec);

    kb.focusLost (juce::Component::focusChangedDirectly);

    // Computer keys are released from the highest mapping down, 74 before 72, and the pointer's
    // note follows. The pointer's release has velocity 0 here, not the velocity it has when the
    // button is let go.
    const std::vector<HeardNote> expected { { false, 1, 74, 0.0f }, { false, 1, 72, 0.0f }, { false, 1, 50, 0.0f } };
    EXPECT_EQ (rec.heard, expected);

    // The late key-up and pointer-up still arrive after the focus has gone. Their notes are no
    // longer marked as held, so the list stays at three.
    kb.downKeys.clear();
    kb.keyStateChanged (false);
    kb.pointer (kb.centreOf (50).withY (55.0f), false, 3);
    EXPECT_EQ (rec.heard.size(), 3u) << "nothing is released twice";
}

TEST (KeyboardComponent, ScrollButtonsMoveByOctavesAndTheWheelByKeyWidths)
{
    struct Case { float from; int delta; float to; };
    // The buttons step to a multiple of 12 rather than by 12 keys: down from 50.5 gives 48, not
    // 38.5. Below 0 there is nothing, so the first key stays.
    const Case cases[] = { { 48, 1, 60 }, { 48, -1, 36 }, { 0, -1, 0 }, { 50.5f, -1, 48 }, { 120, 1, 108 } }; // 108: the last keys stay in view

    for (const auto& c : cases)
    {
        MyMidiKeyboardState state;
        DrivenKeyboard kb (state);
        kb.setBounds (0, 0, 200, 60);
        kb.setLowestVisibleKeyFloat (c.from);
        click (c.delta > 0 ? kb.getScrollUpButton() : kb.getScrollDownButton());
        EXPECT_FLOAT_EQ (kb.getLowestVisibleKeyFloat(), c.to) << c.from << " " << c.delta;
    }

    MyMidiKeyboardState state;
    DrivenKeyboard kb (state);
    kb.setBounds (0, 0, 200, 60);
    kb.setKeyWidth (10.0f);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    kb.mouseWheelMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0, 0,
                                         &kb, &kb, {}, {}, {}, 1, false), wheel);
    // Half a wheel step times the key width of 10 is 5 keys, which moves the start from 48 to 53.
    EXPECT_FLOAT_EQ (kb.getLowestVisibleKeyFloat(), 53.0f) << "horizontal: minus the vertical delta times the key width";
}

TEST (KeyboardComponent, AKeyboardWiderThanItsRangeHidesTheButtonsAndReturnsToItsStart)
{
    MyMidiKeyboardState state;
    DrivenKeyboard kb (state);
    kb.setBounds (0, 0, 200, 60);
    kb.setLowestVisibleKey (40);
    EXPECT_TRUE (kb.getScrollDownButton().isVisible());
    EXPECT_TRUE (kb.getScrollUpButton().isVisible());

    kb.setAvailableRange (36, 60); // 15 white keys, 240 pixels: does not fit yet
    EXPECT_FLOAT_EQ (kb.getLowestVisibleKeyFloat(), 40.0f);

    // The 15 white keys need 15 x 16 = 240 pixels, so at 300 they all fit. A start of 40 would
    // hide keys for no reason, hence the return to 36.
    kb.setBounds (0, 0, 300, 60);
    EXPECT_FLOAT_EQ (kb.getLowestVisibleKeyFloat(), 36.0f);
    EXPECT_FALSE (kb.getScrollDownButton().isVisible());
    EXPECT_FALSE (kb.getScrollUpButton().isVisible());
}

TEST (KeyboardComponent, WhiteNoteTextNamesTheCsByOctave)
{
    MyMidiKeyboardState state;
    DrivenKeyboard kb (state);
    // The octave is note / 12 + middle C's octave - 5: 60 gives 5 + 3 - 5 = 3, and 0 gives -2.
    // With middle C in octave 4, 60 becomes C4.
    EXPECT_EQ (kb.getWhiteNoteText (60), "C3");
    EXPECT_EQ (kb.getWhiteNoteText (0), "C-2");
    EXPECT_EQ (kb.getWhiteNoteText (62), "");
    kb.setOctaveForMiddleC (4);
    EXPECT_EQ (kb.getWhiteNoteText (60), "C4");
}

TEST (KeyboardComponent, NotesFromAnotherThreadAreDrawnAfterTheStateCheckRepaintingOnlyChangedKeys)
{
    MyMidiKeyboardState state;
    DrivenKeyboard kb (state);
    setPlainColours (kb);
    kb.setScrollButtonsVisible (false);
    kb.setAvailableRange (60, 72);
    kb.setBounds (0, 0, 200, 60);

    // Every area the keyboard asks to repaint, as its cached image hears of them.
    struct RepaintRecorder : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        // A repaint of the whole component is noted as an empty rectangle, so it can never pass
        // for a key's area. Returning true lets the component carry on with its usual repaint.
        bool invalidateAll() override                           { areas.add ({}); return true; }
        bool invalidate (const juce::Rectangle<int>& a) override { areas.add (a); return true; }
        void releaseResources() override {}
        juce::Array<juce::Rectangle<int>> areas;
    };

    // The keyboard takes ownership of the recorder, so the plain pointer is valid only until the
    // cached image is replaced at the end.
    auto* repaints = new RepaintRecorder();
    kb.setCachedComponentImage (repaints);
    // Repaint areas are whole pixels, so the key's rectangle is rounded outwards to match.
    auto keyArea = [&] (int note) { return kb.getRectangleForKey (note).getSmallestIntegerContainer(); };

    repaints->areas.clear(); // setting the recorder repaints the whole keyboard
    AudioThread::run ([&] { state.noteOn (9, 64, 1.0f); });
    EXPECT_TRUE (repaints->areas.isEmpty()) << "the other thread only marks the state";
    kb.checkStateNow();
    EXPECT_EQ (repaints->areas, juce::Array<juce::Rectangle<int>> (keyArea (64))) << "only the key that changed";

    const auto centre = kb.centreOf (64).withY (55.0f);
    EXPECT_TRUE (coloursMatch (paintToImage (kb).getPixelAt ((int) centre.x, (int) centre.y), juce::Colours::red));

    repaints->areas.clear();
    kb.checkStateNow();
    EXPECT_TRUE (repaints->areas.isEmpty()) << "nothing changed since the last check";

    // Between two checks, 64 moves from channel 9 to channel 3. The keyboard compares whether a
    // key is down on any channel, so only 61 counts as changed.
    AudioThread::run ([&] { state.noteOn (2, 61, 1.0f); state.noteOn (3, 64, 1.0f); state.noteOff (9, 64, 0.0f); });
    kb.checkStateNow();
    EXPECT_EQ (repaints->areas, juce::Array<juce::Rectangle<int>> (keyArea (61)))
        << "64 is still down on another channel";

    // This deletes the recorder, so repaints must not be read beyond this point.
    kb.setCachedComponentImage (nullptr);
}

} // namespace olvane::test
