// Keyboards in a real window: clicks and key presses through the window's peer, and pictures of
// the three orientations, image mode and sustained notes in the build tree. Needs a display with a
// window manager (the "gui" tests).
#include "KeyboardFixture.h"

#include "framework/component/InstanceDoubles.h"
#include "framework/component/ZTMidiMessageListener.h"
#include "framework/component/ZTSkin.h"
#include "framework/modular/midi/ZTKeyboard.h"
#include "support/ComponentImage.h"
#include "support/EventRecorder.h"
#include "support/SkinBuilder.h"
#include "ui/ResourceManager.h"

namespace olvane::test
{
namespace
{
    struct MidiRecorder : ZTMidiMessageListener
    {
        void HandleMidiMessage (const juce::MidiMessage& m) override
        {
            // Bytes come out in lower-case hex with spaces between them, so a full-velocity note
            // 60 on channel 1 reads "90 3c 7f".
            heard.add (juce::String::toHexString (m.getRawData(), m.getRawDataSize()));
        }
        juce::StringArray heard;
    };

    /** A key picture of the project's own: a flat face with a darker rim, one shade per state. */
    juce::MemoryBlock keyPicture (juce::Colour face, int w, int h)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        g.fillAll (face.darker (0.5f));
        g.setColour (face);
        // The face leaves one pixel of the darker rim at the left, right and bottom, and none at
        // the top.
        g.fillRoundedRectangle (1.0f, 0.0f, (float) w - 2.0f, (float) h - 1.0f, 2.0f);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    }

    juce::File shotFile (const juce::String& name)
    {
        return juce::File (OLVANE_KEYBOARD_SHOTS_DIR).getChildFile (name + ".png");
    }
}

struct KeyboardOnScreen : InstanceFixture
{
    /** The resource registry the skin's pictures live in, for this test alone (outlives the keyboards). */
    struct RegistryUse
    {
        RegistryUse()  { ResourceManager::AddUser(); }
        ~RegistryUse() { ResourceManager::RemoveUser(); }
    } registry;

    KeyboardOnScreen()
    {
        window.setSize (700, 420);
        // An opaque component promises to fill all of its area, which the paint method of Window
        // does.
        window.setOpaque (true);

        for (auto* k : { &horizontal, &left, &right })
        {
            k->midiListener = &midi;
            window.addAndMakeVisible (*k);
        }

        horizontal.setBounds (10, 10, 500, 70);
        left.setBounds (520, 10, 70, 400);
        right.setBounds (600, 10, 70, 400);

        window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        window.setVisible (true);
        // A window manager shows the window some time after the request, and the tests need its
        // peer, so the constructor waits. It uses EXPECT because ASSERT returns from the function,
        // which gtest does not allow in a constructor.
        EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }));
    }

    // Sends what a real click would: a move to the point without buttons, the press 20 ms later
    // and the release 80 ms after the move. Points are in the window's coordinates. Passing false
    // leaves the button, and so the key, held down.
    void clickAt (juce::Point<float> at, bool release = true)
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto source = juce::MouseInputSource::InputSourceType::mouse;
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (source, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, time);
        peer->handleMouseEvent (source, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                juce::MouseInputSource::defaultPressure, 0.0f, time + 20);
        if (release)
            peer->handleMouseEvent (source, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, time + 80);
    }

    juce::Point<float> keyCentre (ZTKeyboard& k, int note)
    {
        auto& keys = k.GetKeyboard();
        // GetKeyRectangle answers in the keyboard component's own coordinates, while the peer
        // expects the window's, so the centre is converted.
        return window.getLocalPoint (&keys, keys.GetKeyRectangle (note).getCentre());
    }

    struct Window : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
    } window;

    // Members are destroyed in reverse order, so the three keyboards go first, while the recorder
    // they report to and the window they sit in still exist.
    MidiRecorder midi;
    ZTKeyboard horizontal { nullptr, MyMidiKeyboardComponent::horizontalKeyboard };
    ZTKeyboard left { nullptr, MyMidiKeyboardComponent::verticalKeyboardFacingLeft };
    ZTKeyboard right { nullptr, MyMidiKeyboardComponent::verticalKeyboardFacingRight };
};

TEST_F (KeyboardOnScreen, ClicksThroughThePeerPlayTheKeyUnderThePointerInEveryOrientation)
{
    for (auto* k : { &horizontal, &left, &right })
    {
        midi.heard.clear();
        // With a fixed velocity the message does not depend on how far down the key the click
        // lands; 1.0 becomes 7f.
        k->GetKeyboard().setVelocity (1.0f, false);
        const int note = juce::roundToInt (k->GetKeyboard().getLowestVisibleKeyFloat()) + 4;
        clickAt (keyCentre (*k, note));
        EXPECT_EQ (midi.heard.joinIntoString ("|"),
                   "90 " + juce::String::toHexString (note) + " 7f|80 " + juce::String::toHexString (note) + " 7f")
            << k->GetKeyboard().getOrientation();
    }
}

TEST_F (KeyboardOnScreen, KeyPressesThroughThePeerPlayTheMappedNotes)
{
    auto& keys = horizontal.GetKeyboard();
    horizontal.SetDefaultKeyMappings();
    juce::Array<int> down;
    // Key events handed to the peer do not change the state of the physical keyboard, so the test
    // answers the key-down question from its own list.
    keys.isKeyDown = [&] (const juce::KeyPress& k) { return down.contains (k.getKeyCode()); };
    keys.grabKeyboardFocus();
    // The peer delivers key presses to the focused component, and focus may arrive late, so
    // nothing is sent until it is there.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return keys.hasKeyboardFocus (false); }));

    auto* peer = window.getPeer();
    down.add ('a');
    peer->handleKeyUpOrDown (true);
    peer->handleKeyPress ('a', 'a');
    // This second key-down with the key still in the list acts as a repeat and must not add a
    // second note on.
    peer->handleKeyUpOrDown (true);
    down.clear();
    peer->handleKeyUpOrDown (false);

    // Hex 48 is 72, the note of the first mapped key, and the release has velocity 0.
    EXPECT_EQ (midi.heard.joinIntoString ("|"), "90 48 7f|80 48 00");
}

TEST_F (KeyboardOnScreen, PicturesOfTheOrientationsImageModeAndSustainedNotes)
{
    // Colour mode in the three orientations, with a played note.
    clickAt (keyCentre (horizontal, 62), false);
    for (auto* k : { &horizontal, &left, &right })
    {
        k->GetKeyboard().SetKeyLabel (60, "C3");
        // Note 64 goes into the state of all three keyboards and stays on. The held-note count of
        // the left keyboard further down includes it.
        k->GetState().noteOn (1, 64, 1.0f);
        k->GetKeyboard().checkStateNow();
    }
    EXPECT_TRUE (savePng (paintToImage (window), shotFile ("keyboards-colour-mode")));

    // Image mode from key pictures of the project's own.
    SkinBuilder builder ("keys");
    // Each key's pictures differ a little, so every item names pictures of its own.
    int tint = 0;
    for (const auto* name : { "C", "D", "E", "F", "G", "A", "B", "topC" })
    {
        ++tint;
        for (const auto& [state, shade] : { std::pair { "normal", juce::Colours::ivory }, { "hover", juce::Colours::lightyellow },
                                            { "pushed", juce::Colours::lightblue } })
            builder.addItem (name, state, "image", keyPicture (shade.darker (0.02f * (float) tint), 16, 70));
    }
    // The black keys keep counting from 9 to 13, so their shades differ too. They are 49 high, 0.7
    // of the 70-pixel white keys, and have a picture for the normal state only.
    for (const auto* name : { "C-sharp", "D-sharp", "F-sharp", "G-sharp", "A-sharp" })
        builder.addItem (name, "normal", "image", keyPicture (juce::Colours::black.brighter (0.2f + 0.02f * (float) ++tint), 11, 49));
    // The pictures are registered before the skin that names them is loaded and applied.
    builder.registerResources();
    ZTSkin skin;
    skin.LoadFromValueTree (builder.getTree());
    horizontal.ApplySkin (skin);
    ASSERT_TRUE (horizontal.GetKeyboard().UsesSkinImages());
    const auto shot = paintToImage (horizontal);
    for (const int note : { 0, 2, 12, 14 })
    {
        // The keys tested are C and D of the two lowest octaves, so pictures must repeat from one
        // octave to the next. Row 65 lies below the black keys' 49 pixels, where only a white key
        // can show.
        const auto centre = horizontal.GetKeyboard().GetKeyRectangle (note).getCentre().withY (65.0f);
        EXPECT_GT (shot.getPixelAt ((int) centre.x, (int) centre.y).getBrightness(), 0.8f) << "every white key shows its picture: " << note;
    }
    EXPECT_TRUE (savePng (shot, shotFile ("keyboard-image-mode")));

    // Sustained notes keep their overlay after the release.
    auto& keys = left.GetKeyboard();
    // From here on a released key stays in the held notes, so both clicks below still count after
    // their button is up.
    keys.SetSustain (true);
    const int first = juce::roundToInt (keys.getLowestVisibleKeyFloat()) + 2;
    clickAt (keyCentre (left, first));
    clickAt (keyCentre (left, first + 5));
    EXPECT_EQ (keys.GetNumHeldNotes(), 3) << "64 from the state, and the two clicks";
    const auto centre = keys.GetKeyRectangle (first).getCentre();
    const auto pixel = paintToImage (keys).getPixelAt ((int) centre.x, (int) centre.y);
    // A pixel in white, grey or black has equal red and blue, so more red than blue can only come
    // from the overlay.
    EXPECT_GT (pixel.getRed(), pixel.getBlue()) << "the orange held overlay";
    EXPECT_TRUE (savePng (paintToImage (left), shotFile ("keyboard-sustained")));
}

} // namespace olvane::test
