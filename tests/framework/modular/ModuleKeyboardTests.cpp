// The module keyboard: what the module and the MIDI listener hear of played and queued notes,
// sustain, the skin table and image mode, MIDI input and the any-thread entries.
#include "KeyboardFixture.h"
#include "PatchFixture.h"

#include "framework/component/TestWidget.h"

#include "framework/component/ZTMidiMessageListener.h"
#include "framework/modular/midi/ZTKeyboard.h"
#include "support/AudioThread.h"
#include "support/ComponentImage.h"
#include "support/EventRecorder.h"
#include "support/SkinBuilder.h"
#include "ui/ResourceManager.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstring>

namespace olvane::test
{
namespace
{
    /** Records the messages the keyboard hands to the processor, as "90 3c 5f". */
    struct MidiRecorder : ZTMidiMessageListener
    {
        void HandleMidiMessage (const juce::MidiMessage& m) override
        {
            // Bytes come out in hex with spaces between them. The low digit of the first is the
            // channel less one, so a note-off on channel 3 begins with 82.
            heard.add (juce::String::toHexString (m.getRawData(), m.getRawDataSize()));
        }
        juce::StringArray heard;
    };

    // A plain press or release for calling the mouse handlers directly, without a window: the
    // press position equals the current one, with a single click and no drag.
    juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0, 0, 0, 0, 0,
                                 &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false);
    }

    juce::MemoryBlock pngOf (juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, 16, 60, true);
        juce::Graphics (image).fillAll (colour);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    }
}

/** A loaded test module and a keyboard made with a descriptor of the module's, 400 x 60, scrolled
    so that B3 (59) is the first key. */
struct ModuleKeyboardTest : PatchTest
{
    /** The resource registry the skins' pictures live in, for this test alone (outlives the keyboard). */
    struct RegistryUse
    {
        RegistryUse()  { ResourceManager::AddUser(); }
        ~RegistryUse() { ResourceManager::RemoveUser(); }
    } registry;

    ModuleKeyboardTest()
    {
        instance = std::make_unique<PatchInstance>();
        EXPECT_TRUE (instance->load());
        // events() and mark() find this keyboard's lines in the module's record by this name.
        std::strcpy (descriptor.name, "kb");
        kb = std::make_unique<ZTKeyboard> (&instance->core, MyMidiKeyboardComponent::horizontalKeyboard);
        kb->SetDescriptor (&descriptor);
        kb->midiListener = &midi;
        kb->setBounds (0, 0, 400, 60);
        kb->setVisible (true);
        kb->GetKeyboard().setLowestVisibleKey (59); // key 60 clear of the scroll button
    }

    // The keyboard was given pointers to the recorder, the descriptor and the core of the base
    // class's instance, so it goes before them.
    ~ModuleKeyboardTest() override { kb.reset(); }

    /** The keyboard's events since the last mark, as "41 64,0,3" (code, then the three integers). */
    juce::StringArray events() const
    {
        const auto lines = module.linesContaining ("descriptor=kb code=");
        juce::StringArray out;
        // Lines before the mark are skipped by index. "code=39 value=0 ints=62,0,0" becomes "39
        // 62,0,0"; a line whose value is not 0 keeps that text and so fails the comparison.
        for (int i = eventMark; i < lines.size(); ++i)
            out.add (lines[i].fromFirstOccurrenceOf ("code=", false, false).replace (" value=0 ints=", " "));
        return out;
    }

    // The module's record is not cleared, its length is remembered; the MIDI recorder is emptied.
    void mark()  { eventMark = module.linesContaining ("descriptor=kb code=").size(); midi.heard.clear(); }

    void click (int note, float y, bool down)
    {
        auto& keys = kb->GetKeyboard();
        // The key gives x and the caller gives y, because the height of the click on the key
        // decides the velocity.
        const auto p = keys.GetKeyRectangle (note).getCentre().withY (y);
        if (down)
            keys.mouseDown (mouseAt (keys, p));
        else
            keys.mouseUp (mouseAt (keys, p));
    }

    ZTControlDescriptor descriptor;
    MidiRecorder midi;
    std::unique_ptr<ZTKeyboard> kb;
    int eventMark = 0;
};

TEST_F (ModuleKeyboardTest, AClickGoesToTheListenerAndTheModuleAndItsReleaseToo)
{
    click (62, 45.0f, true);   // three quarters down the key: velocity 0.75 -> 95
    click (62, 45.0f, false);

    // 90 and 80 are note-on and note-off on channel 1, 3e is note 62 and 5f is 95, the velocity
    // that the release carries too.
    EXPECT_EQ (midi.heard, juce::StringArray ("90 3e 5f", "80 3e 5f"));
    // The last integer is 0 for a clicked note, although its message is on channel 1; queued notes
    // report their channel there.
    EXPECT_EQ (events(), juce::StringArray ("39 62,0,0", "40 62,0,0"));
    EXPECT_EQ (kb->GetKeyboard().GetNumHeldNotes(), 0);
}

TEST_F (ModuleKeyboardTest, AQueuedNoteFromAnotherThreadIsShownAndReportedOnlyToTheModule)
{
    // Note 65 was never on, so its note-off changes no state. It is there to show that the module
    // is told all the same.
    AudioThread::run ([&] { kb->QueueNoteOn (3, 64, 0.5f); kb->QueueNoteOff (3, 65, 1.0f); });
    EXPECT_FALSE (kb->GetState().isNoteOn (3, 64)) << "nothing changes before the message thread applies it";

    kb->ApplyQueuedNotes();

    EXPECT_TRUE (kb->GetState().isNoteOn (3, 64));
    EXPECT_TRUE (kb->GetKeyboard().IsHeld (3, 64));
    EXPECT_EQ (kb->GetNumQueuedNotes(), 0);
    EXPECT_TRUE (midi.heard.isEmpty());
    // Velocity 0.5 becomes 0 and 1.0 becomes 1; the last integer is channel 3.
    EXPECT_EQ (events(), juce::StringArray ("41 64,0,3", "42 65,1,3"))
        << "velocity truncated to a whole number; the ignored note-off still goes out";

    const auto centre = kb->GetKeyboard().GetKeyRectangle (64).getCentre().withY (55.0f);
    const auto pixel = paintToImage (*kb).getPixelAt ((int) centre.x, (int) centre.y);
    EXPECT_FALSE (coloursMatch (pixel, kb->GetKeyboard().findColour (MyMidiKeyboardComponent::whiteNoteColourId)))
        << "the held note is drawn down";

    // A later click on it is the user's own note again.
    kb->GetState().noteOff (3, 64, 0.0f);
    // This note-off goes straight into the state and not through the queue, so the listener does
    // hear it: 82 is a note-off on channel 3, 40 is note 64.
    EXPECT_EQ (midi.heard.joinIntoString ("|"), "82 40 00");
}

TEST_F (ModuleKeyboardTest, SustainHoldsReleasedNotesUntilItGoesOffNewestFirst)
{
    auto& keys = kb->GetKeyboard();
    keys.SetSustain (true);

    click (60, 59.0f, true);
    click (60, 59.0f, false);
    click (60, 59.0f, true);
    click (60, 59.0f, false);
    click (64, 59.0f, true);
    click (64, 59.0f, false);
    // Three presses and three releases give just two messages, the note-ons of 60 and 64. The
    // releases are held back, and pressing 60 again while it is sustained sends nothing.
    ASSERT_EQ (midi.heard.size(), 2) << midi.heard.joinIntoString ("|");

    midi.heard.clear();
    keys.SetSustain (false);

    // 64 (40 in hex) was pressed last and ends first, then 60 (3c), both with velocity 0.
    EXPECT_EQ (midi.heard, juce::StringArray ("80 40 00", "80 3c 00"));
    // The module's record was not marked after the presses, so their two events come before the
    // two releases.
    EXPECT_EQ (events(), juce::StringArray ("39 60,0,0", "39 64,0,0", "40 64,0,0", "40 60,0,0"));
    EXPECT_EQ (keys.GetNumHeldNotes(), 0);
}

TEST_F (ModuleKeyboardTest, ProcessMidiBufferQueuesOnlyNotesInsideTheInputRange)
{
    kb->inputLowNote = 36;
    kb->inputHighNote = 96;

    juce::MidiBuffer buffer;
    buffer.addEvent (juce::MidiMessage::noteOn (2, 30, (juce::uint8) 100), 0);
    buffer.addEvent (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 127), 1);
    buffer.addEvent (juce::MidiMessage::controllerEvent (2, 7, 100), 2);
    buffer.addEvent (juce::MidiMessage::pitchWheel (2, 9000), 3);
    buffer.addEvent (juce::MidiMessage::noteOn (2, 96, (juce::uint8) 0), 4);
    buffer.addEvent (juce::MidiMessage::noteOff (2, 97, (juce::uint8) 64), 5);

    // A null buffer is allowed and, like an empty one, queues nothing.
    kb->ProcessMidiBuffer (nullptr);
    juce::MidiBuffer empty;
    kb->ProcessMidiBuffer (&empty);
    EXPECT_EQ (kb->GetNumQueuedNotes(), 0);

    kb->ProcessMidiBuffer (&buffer);
    // Of the six events, notes 30 and 97 lie outside 36 to 96, and the controller and the pitch
    // wheel are not notes. That leaves 60 and 96, which also shows that the upper limit belongs to
    // the range.
    EXPECT_EQ (kb->GetNumQueuedNotes(), 2);
    kb->ApplyQueuedNotes();
    // A note-on with velocity 0 counts as a note-off in MIDI, so 96 arrives as code 42. Velocity
    // 127 is 1.0 and is reported as 1.
    EXPECT_EQ (events(), juce::StringArray ("41 60,1,2", "42 96,0,2"));
}

TEST_F (ModuleKeyboardTest, MidiInputReachesTheKeyboardFromTheMidiThread)
{
    // The input callback a device hands its messages to; it runs on the MIDI thread.
    struct Input : juce::MidiInputCallback
    {
        explicit Input (ZTKeyboard& k) : keyboard (k) {}
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
        {
            // ProcessMidiBuffer() takes a buffer, so the single message is wrapped in one at
            // sample position 0.
            juce::MidiBuffer buffer;
            buffer.addEvent (m, 0);
            keyboard.ProcessMidiBuffer (&buffer);
        }
        ZTKeyboard& keyboard;
    } input (*kb);

    const auto note = juce::MidiMessage::noteOn (1, 72, (juce::uint8) 127);

    // With the ALSA sequencer, a virtual output of JUCE's plays into an input opened on it, whose
    // callback runs on JUCE's MIDI thread. This machine and CI have no sound devices (no
    // /dev/snd): there the test feeds the same callback entry from a thread of its own, as the
    // device thread would.
    std::unique_ptr<juce::MidiOutput> output;
    // Declared after `input` and `output`, so the device closes before the callback it uses and
    // the output that feeds it are gone.
    std::unique_ptr<juce::MidiInput> device;

    if (juce::File ("/dev/snd/seq").exists())
        output = juce::MidiOutput::createNewDevice ("Olvane keyboard test");

    if (output != nullptr)
    {
        // The virtual output is listed among the inputs under its own name. If it is not found,
        // `device` stays null and the test takes the direct way.
        for (const auto& info : juce::MidiInput::getAvailableDevices())
            if (info.name == output->getName())
                device = juce::MidiInput::openDevice (info.identifier, &input);
    }

    if (device != nullptr)
    {
        std::cout << "[ info ] ALSA sequencer: a virtual output plays into an opened input\n";
        device->start();
        output->sendMessageNow (note);
        // The note comes in on another thread and needs the message loop to be applied, so the
        // test turns the loop until the state shows it.
        EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return kb->GetState().isNoteOn (1, 72); }));
        device->stop();
    }
    else
    {
        std::cout << "[ info ] no ALSA sequencer: feeding the MIDI input callback directly\n";
        AudioThread::run ([&] { input.handleIncomingMidiMessage (nullptr, note); });
    }

    // After the direct call the note is still queued and is applied here. On the ALSA way it is on
    // already, and this call must not report it again: one event is expected either way.
    kb->ApplyQueuedNotes();
    EXPECT_TRUE (kb->GetState().isNoteOn (1, 72));
    EXPECT_EQ (events(), juce::StringArray ("41 72,1,1"));
}

TEST_F (ModuleKeyboardTest, AValueSetOnAnyThreadEndsAllNotesAndPlays63Once)
{
    // The thread-safe setter is what a mapping or a module uses; off the message thread it only
    // queues, and whatever the update manager applies afterwards must not play the note again.
    auto& updates = instance->core.GetGuiManager()->GetUpdateManager();

    for (const bool fromAudioThread : { false, true })
    {
        kb->GetState().noteOn (5, 70, 1.0f);
        // Leaves the note-on of 70 out of what is compared below.
        mark();

        if (fromAudioThread)
        {
            AudioThread::run ([&] { kb->SetNormalisedValueThreadSafe (0.5, true, true, true); });
            EXPECT_TRUE (kb->GetState().isNoteOn (5, 70)) << "no state change off the message thread";
            EXPECT_TRUE (midi.heard.isEmpty());
            EXPECT_TRUE (events().isEmpty());
        }
        else
        {
            kb->SetNormalisedValueThreadSafe (0.5, true, true, true);
            EXPECT_FALSE (kb->GetState().isNoteOn (5, 70)) << "ends at once on the message thread";
        }

        // Both queues are emptied twice, so that a second playing of the note, caused by the first
        // round, would show up in the events.
        updates.ApplyPending();
        kb->ApplyQueuedNotes();
        updates.ApplyPending();
        kb->ApplyQueuedNotes();

        EXPECT_FALSE (kb->GetState().isNoteOn (5, 70)) << fromAudioThread;
        EXPECT_TRUE (kb->GetState().isNoteOn (1, 63)) << fromAudioThread;
        // A note-off on channel 5 for note 70 (46 in hex). Note 63 is absent because queued notes
        // are not passed to the listener.
        EXPECT_EQ (midi.heard, juce::StringArray ("84 46 00")) << fromAudioThread;
        // 0.5 of 127 is 63.5, which gives note 63; it is played with velocity 1 on channel 1.
        EXPECT_EQ (events(), juce::StringArray ("40 70,0,0", "41 63,1,1")) << fromAudioThread;
        // Channel 0 means all channels to JUCE. Without this, 63 would still be on in the second
        // pass.
        kb->GetState().allNotesOff (0);
    }
}

TEST_F (ModuleKeyboardTest, TheSkinTableSetsShapesAndColoursAndImagesNeedEveryWhiteKeyAndTopC)
{
    auto& keys = kb->GetKeyboard();
    SkinBuilder builder ("keys");
    builder.addPlainItem ("Shapes", "whiteKeyWidth", "data", {});
    // The item just added is the first row of its section; the key width is set on that row as a
    // property.
    builder.getTree().getChildWithName ("Sections").getChildWithName ("Shapes").getChild (0).setProperty ("wkwidth", 20, nullptr);
    // All seven white keys get a picture and topC is left out on purpose, to show that the set
    // counts as a whole.
    for (const auto* name : { "C", "D", "E", "F", "G", "A", "B" })
        builder.addItem (name, "normal", "image", pngOf (juce::Colours::ivory));
    builder.registerResources();

    ZTSkin skin;
    skin.LoadFromValueTree (builder.getTree());
    kb->ApplySkin (skin);

    EXPECT_FALSE (keys.UsesSkinImages()) << "no topC: colour mode";
    EXPECT_FALSE (keys.areScrollButtonsVisible()) << "no showArrowButtons = yes";
    EXPECT_FLOAT_EQ (keys.getKeyWidth(), 20.0f);
    EXPECT_EQ (keys.findColour (MyMidiKeyboardComponent::whiteNoteColourId), juce::Colour()) << "missing colours are transparent";

    // The tree has gained an item since the skin was loaded, so registering, loading and applying
    // are all done again.
    builder.addItem ("topC", "normal", "image", pngOf (juce::Colours::ivory));
    builder.registerResources();
    skin.LoadFromValueTree (builder.getTree());
    kb->ApplySkin (skin);
    EXPECT_TRUE (keys.UsesSkinImages());

    keys.ClearSkinImages();
    EXPECT_FALSE (keys.UsesSkinImages());
}

/** A keyboard in an instance whose module container knows one skin by name. */
struct KeyboardSkinRelease : InstanceFixture
{
    struct RegistryUse
    {
        RegistryUse()  { ResourceManager::AddUser(); }
        ~RegistryUse() { ResourceManager::RemoveUser(); }
    } registry;

    KeyboardSkinRelease()
    {
        core.GetGuiManager()->SetContainer (&container);
        SkinBuilder builder ("keys");
        builder.addItem ("C", "normal", "image", pngOf (juce::Colours::ivory));
        container.table["keys"] = builder.registerResources();
    }

    // `container` is declared after `core` and is destroyed before it, so the GUI manager has to
    // let go of it first.
    ~KeyboardSkinRelease() override { core.GetGuiManager()->SetContainer (nullptr); }

    ZTCore core;
    ContainerDouble container;
};

TEST_F (KeyboardSkinRelease, AHiddenKeyboardGivesItsSkinBackAndTakesItAgainWhenShown)
{
    ZTKeyboard kb (&core, MyMidiKeyboardComponent::horizontalKeyboard);
    kb.setVisible (true);
    kb.SetSkinName ("keys");
    ASSERT_TRUE (kb.IsSkinLoaded());
    // The container is asked once, with the skin name and "keyboard" joined by a slash.
    EXPECT_EQ (container.lookups, juce::StringArray ("keys/keyboard"));

    kb.setVisible (false);
    EXPECT_FALSE (kb.IsSkinLoaded());
    kb.setVisible (true);
    EXPECT_TRUE (kb.IsSkinLoaded()) << "loaded again by its remembered name";

    // The same hiding as above with the switch off, so the difference in the result comes from the
    // preference alone.
    ZTPrefs::getInstance()->GetFrameworkSwitches().releaseHiddenImages = false;
    kb.setVisible (false);
    EXPECT_TRUE (kb.IsSkinLoaded()) << "kept while the preferences say so";
    // The preferences are shared, so the switch goes back on at the end.
    ZTPrefs::getInstance()->GetFrameworkSwitches().releaseHiddenImages = true;
}

} // namespace olvane::test
