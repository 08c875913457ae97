// The performance keyboard window without a display: the computer-key map, the control keys and
// the messages they send, octave and step limits, the layout, its life as a dialog over the GUI
// manager, and what it paints.
#include "MTKFixture.h"

#include "dialogs/SafeDialog.h"
#include "dialogs/SafeDialogManager.h"
#include "framework/component/PresetService.h"
#include "services/Events.h"
#include "support/ComponentImage.h"
#include "support/EventRecorder.h"

namespace olvane::test
{
namespace
{
/** A preset service that only broadcasts the drop list's two messages. */
struct DropListPresets : PresetService
{
    PresetInfo GetCurrentPreset() override                          { return {}; }
    bool IsLoading() override                                       { return false; }
    bool IsRestoringLastSession() override                          { return false; }
    bool IsFavorite (const juce::String&) override                  { return false; }
    void SetFavorite (const juce::String&, bool) override           {}
    void LoadPresetFile (const juce::File&) override                {}
    void LoadAdjacentPreset (int) override                          {}
    bool SavePreset (const PresetInfo&, bool, bool) override        { return false; }
    void ShowSaveDialog() override                                  {}
    bool IsDropListShowing() override                               { return false; }
    void ShowDropList (juce::Point<int>) override                   {}
    void HideDropList (bool) override                               {}
    // The pointer leads into this object, so the double has to outlive whatever listens through
    // it.
    juce::ActionBroadcaster* GetActionBroadcaster() override        { return &broadcaster; }

    juce::ActionBroadcaster broadcaster;
};
} // namespace

/** A shown window whose key-down test and modifiers the test drives; its MIDI goes to `midi()`. */
struct MTKTest : InstanceFixture
{
    MTKTest()
    {
        // The service is in place before the window is first shown, so a test can drive the window
        // with nothing more than the broadcaster's messages.
        kb.gui().SetPresetService (&presets);
        window = &kb.showWindow();
        // Only the codes in `down` count as held. Both sides are rebuilt from the bare key code,
        // which drops the modifiers, and JUCE compares letter codes without regard to case, so a
        // key pressed with shift or typed as "a" still matches its entry.
        window->isKeyDown = [this] (const juce::KeyPress& k)
        {
            for (auto code : down)
                if (juce::KeyPress (code) == juce::KeyPress (k.getKeyCode()))
                    return true;
            return false;
        };
        window->currentModifiers = [this] { return mods; };
    }

    // The body runs before any member is destroyed, so the GUI manager lets go of `presets` while
    // both still exist.
    ~MTKTest() override { kb.gui().SetPresetService (nullptr); }

    juce::StringArray& midi()        { return kb.shell.midi.heard; }

    // Counts whole lines that are equal to the given text; a longer line containing it does not
    // count.
    int logged (const juce::String& line) const
    {
        int count = 0;
        for (const auto& l : log.getLines())
            count += l == line ? 1 : 0;
        return count;
    }

    /** Presses a key as the GUI manager's key listener hears it; answers whether it was used. */
    bool press (int code, juce::ModifierKeys held = {})
    {
        // The modifiers and the held key are set before the window is called, because its two
        // replaced tests read them during the calls. The code is added once at most, so that a
        // single release takes it away even after repeated presses.
        mods = held;
        down.addIfNotAlreadyThere (code);
        const bool used = window->keyPressed (juce::KeyPress (code, held, 0), &kb.gui());
        // The state change is called first and or-ed with the earlier answer second. The other way
        // round, a used key press would skip the call.
        return window->keyStateChanged (true, &kb.gui()) || used;
    }

    bool release (int code)
    {
        // The key leaves the list before the window hears of the change, otherwise it would still
        // look held. The modifiers stay as they were during that call and are cleared afterwards.
        down.removeFirstMatchingValue (code);
        const bool used = window->keyStateChanged (false, &kb.gui());
        mods = {};
        return used;
    }

    void tap (int code, juce::ModifierKeys held = {})   { press (code, held); release (code); }

    /** Runs the glide timer's ticks until it stops (at most 100). */
    void glide()
    {
        // Calling the callback directly makes the glide independent of real time and of the
        // message loop. The limit of 100 keeps a timer that fails to stop from hanging the test.
        for (int i = 0; i < 100 && window->isTimerRunning(); ++i)
            window->timerCallback();
    }

    static constexpr auto shift = juce::ModifierKeys::shiftModifier;

    // Members are destroyed in reverse order, so `kb` goes before the preset broadcaster and the
    // log it may still use.
    CapturingLogger log;
    DropListPresets presets;
    KeyboardInstance kb;
    MTK* window = nullptr;
    juce::Array<int> down;
    juce::ModifierKeys mods;
};

TEST_F (MTKTest, TheKeyMapFollowsThePhysicalRowsFromTheStartOffset)
{
    // The characters are in the order of the semitones, one per offset from 0 to 16: A is C, W is
    // C sharp, S is D, and so on up to the semicolon at E.
    const char* keys = "AWSEDFTGYHUJKOLP;";

    for (int i = 0; i < 17; ++i)
    {
        midi().clear();
        tap (keys[i]);
        // The first key plays 60 (hex 3c), the C of octave 5, and the last plays 76 (hex 4c). The
        // 5a in the note-on is the initial velocity of 90.
        const auto note = juce::String::toHexString (60 + i);
        EXPECT_EQ (midi(), juce::StringArray ("90 " + note + " 5a", "80 " + note + " 00")) << keys[i];
    }

    auto& keyboard = window->GetKeyboard().GetKeyboard();
    EXPECT_EQ (keyboard.GetHighestMappedOffset(), 16) << "the eleventh white key (offset 17) has no key";

    // With the start at offset 1 the lowest mapped key is the black C sharp, so the upper-row key
    // Q takes it with note 61 (3d). A stays on the white keys and moves to the next one, D, which
    // is 62 (3e).
    window->UpdateKeyLabels (1);
    midi().clear();
    tap ('Q');
    tap ('A');
    EXPECT_EQ (midi(), juce::StringArray ("90 3d 5a", "80 3d 00", "90 3e 5a", "80 3e 00"));
    EXPECT_EQ (keyboard.GetLowestMappedOffset(), 1);

    // The velocity slider sets the velocity of the keys played.
    window->GetVelocitySlider().setValue (127.0, juce::sendNotificationSync);
    // The slider change was sent synchronously, so the new velocity already holds here without
    // running the message loop.
    midi().clear();
    tap ('A');
    EXPECT_EQ (midi()[0], "90 3e 7f");
    EXPECT_EQ (window->GetVelocity(), 127);
}

TEST_F (MTKTest, OctaveChangesScrollTheMappedKeysIntoView)
{
    auto& keys = window->GetKeyboard().GetKeyboard();

    // The shifts add up: from octave 5 the loop visits 8, then 0, then 4, which covers both ends
    // and a return to the middle.
    for (const int shift : { 3, -8, 4 })
    {
        window->ShiftOctave (shift);
        const int base = 12 * window->GetOctave();
        // The rectangles of the first and the last mapped key together span everything the
        // computer keys can play, so this one range has to lie within the view.
        const auto span = keys.getRectangleForKey (base + keys.GetLowestMappedOffset())
                              .getUnion (keys.getRectangleForKey (base + keys.GetHighestMappedOffset()));
        const auto view = window->GetViewport().getViewArea().toFloat();
        EXPECT_TRUE (view.getX() <= span.getX() && span.getRight() <= view.getRight()) << "octave " << window->GetOctave();
        // The scroll bar counts in pixels of the scrolled content, so its start must equal the
        // left edge of the view.
        EXPECT_EQ (window->GetScrollBar().getCurrentRangeStart(), view.getX());
    }
}

TEST_F (MTKTest, PitchBendSendsTheFourteenBitValueAndGlidesWhileAKeyIsHeld)
{
    // The data bytes are the low seven bits, then the high seven: 00 00 is 0, 00 40 is 64 * 128 =
    // 8192, the centre, and 7f 7f is 16383.
    for (const auto& [value, bytes] : { std::pair { -1.0f, "e0 00 00" }, std::pair { 0.0f, "e0 00 40" },
                                        std::pair { 1.0f, "e0 7f 7f" } })
    {
        midi().clear();
        window->SendPitchBend (value);
        EXPECT_EQ (midi(), juce::StringArray (bytes)) << value;
    }

    midi().clear();
    // The bend starts from the centre. The check of the first message below also requires that
    // this call sends nothing itself, as the list was cleared before it.
    window->SetBend (0.0f, true);
    EXPECT_TRUE (press ('+', shift));
    EXPECT_TRUE (window->isTimerRunning());
    glide();

    // From 0 to 1 there are twenty steps of 0.05; one message fewer is accepted as well.
    EXPECT_GE (midi().size(), 19) << midi().joinIntoString ("|");
    EXPECT_LE (midi().size(), 20) << "one message per step of 0.05";
    // Hex 43 and 19 give 67 * 128 + 25 = 8601, which is 409 above the centre of 8192, about a
    // twentieth of the upper half.
    EXPECT_EQ (midi()[0], "e0 19 43") << "one step of 0.05 first";
    EXPECT_EQ (midi()[midi().size() - 1], "e0 7f 7f");
    EXPECT_FLOAT_EQ (window->GetBendValue(), 1.0f);

    midi().clear();
    // The key is no longer held, so the same timer ticks now carry the bend down from 1 to the
    // centre.
    EXPECT_TRUE (release ('+'));
    glide();
    EXPECT_EQ (midi()[midi().size() - 1], "e0 00 40") << "releasing glides back to the centre";

    // The slider springs back when let go, and that is sent too.
    window->GetBendSlider().setValue (0.5, juce::sendNotificationSync);
    midi().clear();
    window->sliderDragEnded (&window->GetBendSlider());
    // The message is waited for with the message loop running, so it need not arrive within the
    // call above.
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return midi().contains ("e0 00 40"); }));
}

TEST_F (MTKTest, NumberKeysSendModulationOnceAndNothingWithoutAListener)
{
    // The third byte is the modulation value: 7f is 127, 45 is 69 and 0d is 13. Key 1 puts the
    // slider at 0.11, and 0.11 * 127 = 13.97 is cut down to 13, not rounded.
    for (const auto& [key, bytes] : { std::pair { '9', "b0 01 7f" }, std::pair { '5', "b0 01 45" },
                                      std::pair { '1', "b0 01 0d" } })
    {
        midi().clear();
        tap (key);
        EXPECT_EQ (midi(), juce::StringArray (bytes)) << key;
    }

    midi().clear();
    tap ('1');
    EXPECT_TRUE (midi().isEmpty()) << "the same value twice is sent once";

    // The listener is put back before the check, so the empty list shows that the value of key 9
    // was neither sent nor kept for later.
    window->SetMidiListener (nullptr);
    tap ('9');
    window->SetMidiListener (&kb.shell.midi);
    EXPECT_TRUE (midi().isEmpty());
    // 0.11 is the value left by key 1; without a listener key 9 does not move the slider either.
    EXPECT_NEAR (window->GetModSlider().getValue(), 0.11, 1.0e-6) << "the slider stays without a listener";
}

TEST_F (MTKTest, ShiftTabLatchesSustainAndOnlyShiftTabUnlatchesIt)
{
    tap (juce::KeyPress::tabKey, shift);
    EXPECT_TRUE (window->IsSustainOn());
    EXPECT_TRUE (window->IsSustainLatched());

    // The key is pressed and released, but the latched sustain holds back the note-off, so just
    // the note-on is heard until the latch is undone.
    tap ('A');
    tap (juce::KeyPress::tabKey);
    EXPECT_TRUE (window->IsSustainOn()) << "Tab does nothing while latched";
    EXPECT_EQ (midi(), juce::StringArray ("90 3c 5a"));

    // Unlatching releases the sustain, and with it goes the note-off that was held back for A.
    tap (juce::KeyPress::tabKey, shift);
    EXPECT_FALSE (window->IsSustainOn());
    EXPECT_FALSE (window->IsSustainLatched());
    EXPECT_EQ (midi(), juce::StringArray ("90 3c 5a", "80 3c 00"));

    // Plain Tab holds the sustain only while held.
    press (juce::KeyPress::tabKey);
    EXPECT_TRUE (window->IsSustainOn());
    release (juce::KeyPress::tabKey);
    EXPECT_FALSE (window->IsSustainOn());

    // Plain "z" takes the octave down, as the steps test shows; with shift held it is a different
    // key press and the octave stays at its initial 5.
    tap ('z', shift);
    EXPECT_EQ (window->GetOctave(), 5) << "modifiers must match exactly";

    tap (juce::KeyPress::tabKey, shift);
    // After a reset the two flags differ: the latch is still set while the sustain itself is off.
    // Code that asks whether notes are being held must therefore look at the sustain, not at the
    // latch.
    window->ResetControls();
    EXPECT_TRUE (window->IsSustainLatched()) << "reset keeps the latch";
    EXPECT_FALSE (window->IsSustainOn());
}

TEST_F (MTKTest, StepsAndOctavesStopAtTheEndsOfTheKeyboard)
{
    auto& keyboard = window->GetKeyboard().GetKeyboard();
    struct Case { int octave, offset, step, octaveAfter, offsetAfter; };

    // Octave and offset act like a two-digit number with twelve offsets to the octave: 5/11 steps
    // up to 6/0 and 5/0 steps down to 4/11. The first two rows are the ends, 0/0 and 8/11, where a
    // step changes nothing.
    for (const auto& c : { Case { 0, 0, -1, 0, 0 }, Case { 8, 11, 1, 8, 11 }, Case { 5, 11, 1, 6, 0 },
                           Case { 5, 0, -1, 4, 11 }, Case { 3, 4, 1, 3, 5 } })
    {
        // The shift is relative, so the difference from the present octave is what brings the
        // window to the row's starting point.
        window->ShiftOctave (c.octave - window->GetOctave());
        window->UpdateKeyLabels (c.offset);
        window->StepKeys (c.step);

        const auto label = juce::String (c.octave) + "/" + juce::String (c.offset) + " step " + juce::String (c.step);
        EXPECT_EQ (window->GetOctave(), c.octaveAfter) << label;
        EXPECT_EQ (keyboard.GetLowestMappedOffset(), c.offsetAfter) << label;
        // The keyboard component keeps a base octave of its own, which must follow the window's or
        // the keys would play other notes than the window reports.
        EXPECT_EQ (keyboard.getKeyPressBaseOctave(), c.octaveAfter) << label;
    }

    // A shift far past the end is cut to the top octave, 8, and is not refused.
    window->ShiftOctave (20);
    EXPECT_EQ (window->GetOctave(), 8);
    tap ('x');
    EXPECT_EQ (window->GetOctave(), 8);
    tap ('z');
    EXPECT_EQ (window->GetOctave(), 7);
}

TEST_F (MTKTest, ARemapEndsTheNoteItsKeyHoldsAndTheKeyStaysSilentUntilPressedAgain)
{
    // The expected bytes are those A plays after the remap: an octave up turns 60 into 72 (48),
    // and a step up moves A from C to D, 62 (3e).
    struct Case { int control; const char* on; const char* off; };

    // Octave up ("x") and step up ("v") while A holds note 60.
    for (const auto& c : { Case { 'x', "90 48 5a", "80 48 00" }, Case { 'v', "90 3e 5a", "80 3e 00" } })
    {
        // Each row must begin with A on note 60, so the octave change of the first row has to be
        // undone before the second.
        window->ResetControls();
        midi().clear();
        press ('A');
        tap (c.control);
        // The note-off carries the old number, 60. Were it worked out from the new mapping, it
        // would name 72 or 62 and leave 60 sounding.
        EXPECT_EQ (midi(), juce::StringArray ("90 3c 5a", "80 3c 00")) << (char) c.control;

        tap ('S');   // another key's event: the A still held must not start its new note
        release ('A');
        // Two messages come from A before the remap and two from S. A fifth would mean that A
        // started again while held or sent a second note-off when let go.
        EXPECT_EQ (midi().size(), 4) << midi().joinIntoString ("|");

        midi().clear();
        tap ('A');
        EXPECT_EQ (midi(), juce::StringArray (c.on, c.off)) << (char) c.control;
    }
}

TEST_F (MTKTest, EveryWayOfHidingEndsTheHeldAndTheSustainedNotes)
{
    // Brings the window to a state with one held note and one note that only the sustain keeps
    // alive, hides it in the given way and checks that both end. A failed assertion leaves this
    // function, not the whole test.
    auto playThenHide = [this] (const char* way, const std::function<void()>& hide)
    {
        midi().clear();
        tap (juce::KeyPress::tabKey, shift);   // sustain latched
        tap ('S');                              // 62, sustained
        press ('A');                            // 60, held
        ASSERT_EQ (midi(), juce::StringArray ("90 3e 5a", "90 3c 5a")) << way;

        // The expected order is fixed: the held note 60 ends first, then the sustained 62, as the
        // sustain is released after the keys.
        hide();
        EXPECT_EQ (midi(), juce::StringArray ("90 3e 5a", "90 3c 5a", "80 3c 00", "80 3e 00")) << way;
        EXPECT_FALSE (window->IsSustainOn()) << way;
        EXPECT_FALSE (window->IsSustainLatched()) << way;
        // Takes A off the fixture's list of held keys, so that the next way of hiding starts with
        // no key down.
        release ('A');
    };

    auto* dialog = window->GetDialog();

    // The command toggles: called on a shown window it hides it, and the call that follows shows
    // it again for the next case.
    playThenHide ("command", [this] { kb.showWindow(); });
    kb.showWindow();

    playThenHide ("preset list", [&]
    {
        presets.broadcaster.sendActionMessage ("preset-drop-showing");
        // Action messages are delivered through the message loop, so the dialog leaves its parent
        // some time after the send; the checks after `hide()` need that to have happened.
        ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return dialog->getParentComponent() == nullptr; }));
    });
    presets.broadcaster.sendActionMessage ("preset-drop-hiding");
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return dialog->getParentComponent() != nullptr; }));

    playThenHide ("close button", [this] { EXPECT_TRUE (window->CanCloseDialog ("MTK")); });
}

TEST_F (MTKTest, TheLayoutGivesTheKeyboardViewWhatThePanelLeaves)
{
    // At 518 wide, 18 + 10 pixels of margin leave 490. The control panel takes 145 of them, which
    // gives the keyboard area 345, and the view is 38 narrower than that, 307.
    window->setSize (518, MTK::windowHeight);
    EXPECT_EQ (window->GetKeyboardArea().getWidth(), 345);
    EXPECT_EQ (window->GetViewport().getWidth(), 307);
    // The frame is as wide as the whole keyboard, not just its visible part. Its height of 85 is
    // the 18 pixel strip with the octave names plus the 67 pixels of keys below it.
    EXPECT_EQ (window->GetFrame().getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 1344, 85));
    EXPECT_EQ (window->GetKeyboard().getBounds(), juce::Rectangle<int> (0, 18, 1344, 67));
    EXPECT_EQ (window->GetScrollBar().getBounds(), juce::Rectangle<int> (182, 98, 307, 10));
    EXPECT_EQ (window->GetScrollBar().getSingleStepSize(), 18.0);

    // Hiding the panel leaves the window's width alone; the 145 pixels go to the keyboard view.
    window->ShowControls (false);
    EXPECT_EQ (window->getWidth(), 518);
    EXPECT_EQ (window->GetViewport().getWidth(), 307 + 145);

    // The view keeps its share of the scroll range through a resize.
    window->GetViewport().setViewPosition (1344, 0);
    // Position 1344 lies past the end, so the viewport stops at 1344 - 452 = 892, its rightmost
    // place. After the resize the wider view must still touch the right end.
    window->setSize (900, MTK::windowHeight);
    EXPECT_EQ (window->GetViewport().getViewArea().getRight(), 1344);

    // A user resize of the dialog hands the window its new width.
    juce::Rectangle<int> resizedTo (40, 50, 1000, MTK::windowHeight);
    window->DialogBoundsChanged (resizedTo);
    EXPECT_EQ (window->getWidth(), 1000);
    // The controls are still hidden here, so just the margins of 18 and 10 are taken off.
    EXPECT_EQ (window->GetKeyboardArea().getWidth(), 1000 - 18 - 10);

    // The least and the greatest height are both 115, so the width is all that a resize can
    // change.
    EXPECT_EQ (window->GetMinDialogBounds(), juce::Rectangle<int> (0, 0, 400, 115));
    EXPECT_EQ (window->GetMaxDialogBounds(), juce::Rectangle<int> (0, 0, 1530, 115));
    EXPECT_FALSE (window->CanResizeDialogVertically());
}

TEST_F (MTKTest, TheWheelMovesTheViewOneKeyRightOnlyForANegativeVerticalDelta)
{
    window->GetViewport().setViewPosition (400, 0);

    // The view is not put back between the rows, so each x builds on the one before: 400 goes to
    // 418, back to 400 and then to 382. A positive vertical delta and a purely horizontal one
    // therefore both move one key, 18 pixels, to the left.
    for (const auto& [dx, dy, x] : { std::tuple { 0.0f, -0.5f, 418 }, std::tuple { 0.0f, 0.5f, 400 },
                                     std::tuple { 0.7f, 0.0f, 382 } })
    {
        juce::MouseWheelDetails wheel { dx, dy, false, false, false };
        const auto e = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0, 0,
                                         window, window, juce::Time(), {}, juce::Time(), 1, false);
        // The event goes to the innermost keyboard component, yet it is the surrounding viewport
        // that has to move.
        window->GetKeyboard().GetKeyboard().mouseWheelMove (e, wheel);
        EXPECT_EQ (window->GetViewport().getViewPositionX(), x) << dx << "," << dy;
    }
}

TEST_F (MTKTest, ShowingOpensOneNonModalResizableDialogAndHidingClosesIt)
{
    auto* dialog = window->GetDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (window->IsShowing());
    EXPECT_TRUE (kb.shell.IsComputerKeyboardShowing());
    EXPECT_EQ (dialog->GetTitle(), "QWERTY Keyboard");
    EXPECT_EQ (dialog->GetDialogId(), "MTK");
    EXPECT_FALSE (dialog->IsModal());
    EXPECT_TRUE (dialog->IsResizable());
    EXPECT_EQ (dialog->getParentComponent(), &kb.gui());
    EXPECT_EQ (logged ("Showing MTK"), 1);

    const auto kept = window->GetLastDialogBounds();
    EXPECT_EQ (kept.getPosition(), dialog->getPosition()) << "centred, and its place kept";

    kb.showWindow();
    EXPECT_EQ (logged ("Showing MTK"), 1) << "the command hides a shown window";
    EXPECT_FALSE (window->IsShowing());
    EXPECT_EQ (logged ("Hiding MTK"), 1);
    EXPECT_EQ (dialog->getParentComponent(), nullptr);

    // Moved while hidden nothing; shown again at the kept place, reachable.
    dialog->setTopLeftPosition (5000, 5000);
    // The dialog had no parent when it was moved to 5000, so that move must not have replaced the
    // kept place.
    kb.showWindow();
    EXPECT_EQ (dialog->getPosition(), kept.getPosition());
    EXPECT_EQ (dialog, window->GetDialog()) << "the same dialog serves every show";

    // Kept far off, it comes back where at least 40 pixels of it can still be reached.
    dialog->setTopLeftPosition (2000, 1500);
    // While the dialog is shown, a move is recorded as it is, even this far out; the place is
    // corrected on the next show.
    EXPECT_EQ (window->GetLastDialogBounds().getPosition(), juce::Point<int> (2000, 1500));
    // The first call hides the window and the second shows it again.
    kb.showWindow();
    kb.showWindow();
    EXPECT_LE (dialog->getX(), kb.gui().getWidth() - 40);
    EXPECT_LE (dialog->getY(), kb.gui().getHeight() - 40);
    // Together with the check of the right limit this pins x to the last few pixels before width -
    // 40, which a centred dialog would not meet.
    EXPECT_GT (dialog->getX(), kb.gui().getWidth() - 60) << "pulled in, not centred";

    // The close button asks the window, which lets go of the sustain.
    window->SetSustain (true);
    EXPECT_TRUE (window->CanCloseDialog ("MTK"));
    EXPECT_FALSE (window->IsSustainOn());
}

TEST_F (MTKTest, AModalDialogTakesTheKeysAwayUntilTheLastOneCloses)
{
    EventRecorder relayed;
    kb.gui().addActionListener (&relayed);

    // The content is declared before the dialog that shows it, so it is destroyed after it.
    juce::Component content;
    content.setSize (200, 100);
    SafeDialog modal (true, true, false);
    modal.ShowCentred (&kb.gui(), &content, "Question", "question");
    ASSERT_TRUE (relayed.waitFor (Events::showingModalDialog)) << "the GUI manager relays the dialog manager";
    // The recorder and the window are separate listeners, so hearing the message in one does not
    // prove that the other has acted on it.
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return window->IsSuspended(); }));

    // A suspended window must report the keys as unused, not just stay silent, so that they can go
    // on to other listeners.
    EXPECT_FALSE (press ('A'));
    EXPECT_FALSE (release ('A'));
    EXPECT_FALSE (press ('9'));
    release ('9');
    EXPECT_TRUE (midi().isEmpty());

    modal.CloseDialog();
    ASSERT_TRUE (relayed.waitFor (Events::closingModalDialog));
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return ! window->IsSuspended(); }));

    EXPECT_TRUE (press ('A'));
    EXPECT_TRUE (release ('A'));
    EXPECT_EQ (midi(), juce::StringArray ("90 3c 5a", "80 3c 00"));
    // The recorder is a local object and the GUI manager outlives it, so it has to be removed
    // before the test ends.
    kb.gui().removeActionListener (&relayed);
}

TEST_F (MTKTest, ThePresetListHidesTheDialogAndBringsItBackWhereItWas)
{
    auto* dialog = window->GetDialog();
    dialog->setTopLeftPosition (60, 70);
    const auto kept = window->GetLastDialogBounds();
    EXPECT_EQ (kept.getPosition(), juce::Point<int> (60, 70));

    presets.broadcaster.sendActionMessage ("preset-drop-showing");
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return dialog->getParentComponent() == nullptr; }));
    // Showing and being attached are separate states: the list takes the dialog off its parent,
    // but the window still counts as shown, which is how it knows to come back.
    EXPECT_TRUE (window->IsShowing()) << "still counts as showing";
    EXPECT_FALSE (press ('A'));
    release ('A');

    presets.broadcaster.sendActionMessage ("preset-drop-hiding");
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return dialog->getParentComponent() != nullptr; }));
    EXPECT_EQ (dialog->getPosition(), kept.getPosition());
    EXPECT_FALSE (window->IsSuspended());
    EXPECT_TRUE (press ('A'));

    // Hidden while the list is open, the window can still be shown again later.
    presets.broadcaster.sendActionMessage ("preset-drop-showing");
    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return dialog->getParentComponent() == nullptr; }));
    // This clears the showing state while the dialog is already detached by the list.
    kb.shell.ShowComputerKeyboard (false);
    EXPECT_FALSE (window->IsShowing());
    // The message that the list has closed was not sent, so an explicit show must attach the
    // dialog by itself.
    kb.shell.ShowComputerKeyboard (true);
    EXPECT_NE (dialog->getParentComponent(), nullptr);
}

//==============================================================================
TEST_F (MTKTest, TheFrameNamesTheOctavesAndMarksTheMappedKeys)
{
    auto& frame = window->GetFrame();
    const auto image = paintToImage (frame);
    auto& keys = window->GetKeyboard().GetKeyboard();

    // C4 (60) to E5 (76) are mapped at octave 5.
    const int mappedX = (int) keys.getRectangleForKey (66).getCentreX();
    const int plainX = (int) keys.getRectangleForKey (40).getCentreX();
    // Row 15 lies within the 18 pixel strip and below the names' usual place in the cells, and
    // note 66 is in the middle of the mapped range from 60 to 76, while 40 is well below it.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (mappedX, 15), juce::Colour (SpecialMTKFrame::mappedColour)));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (plainX, 15), juce::Colour (SpecialMTKFrame::stripColour)));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (plainX, 0), juce::Colour (SpecialMTKFrame::stripColour)
                                                             .interpolatedWith (juce::Colours::black, 0.3f), 3))
        << "the strip's outline is a faint black";

    // Every C's cell holds its name in black; the cell of D holds none.
    auto blackPixelsIn = [&] (juce::Rectangle<int> cell)
    {
        int count = 0;
        for (int y = cell.getY(); y < cell.getBottom(); ++y)
            for (int x = cell.getX(); x < cell.getRight(); ++x)
                count += image.getPixelAt (x, y).getBrightness() < 0.2f ? 1 : 0;
        return count;
    };

    // Looks at a cell of 12 by 14 pixels starting 3 pixels right of each C. More than five black
    // pixels are taken as a name, whatever its exact glyphs.
    for (int note = 0; note <= 120; note += 12)
        EXPECT_GT (blackPixelsIn ({ (int) keys.getKeyPos (note).getStart() + 3, 2, 12, 14 }), 5) << note;

    EXPECT_EQ (blackPixelsIn ({ (int) keys.getKeyPos (50).getStart() + 3, 2, 12, 14 }), 0);
    // Row 80 is 62 pixels into the keys, and note 40 is an E, a white key.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (plainX, 80), juce::Colours::white)) << "the keyboard below the strip";
}

TEST_F (MTKTest, MappedKeysShowTheNamesOfTheirComputerKeys)
{
    auto& keys = window->GetKeyboard().GetKeyboard();

    // Dark pixels along the bottom of a key, clear of its separator lines.
    auto darkAtTheBottomOf = [&] (int note)
    {
        // The keys are painted afresh on each call, so the last check sees the effect of turning
        // the labels off.
        const auto image = paintToImage (keys);
        const auto key = keys.getRectangleForKey (note).toNearestInt();
        const auto strip = key.withTop (key.getBottom() - (keys.isBlackKey (note) ? 20 : 16)).reduced (3, 0).withTrimmedBottom (2);
        int count = 0;
        for (int y = strip.getY(); y < strip.getBottom(); ++y)
            for (int x = strip.getX(); x < strip.getRight(); ++x)
                count += std::abs (image.getPixelAt (x, y).getBrightness() - (keys.isBlackKey (note) ? 0.0f : 1.0f)) > 0.5f ? 1 : 0;
        return count;
    };

    EXPECT_GT (darkAtTheBottomOf (60), 5) << "A";
    EXPECT_GT (darkAtTheBottomOf (61), 5) << "W, on a black key";
    // 60 + 17 is the first white key past the last mapped one.
    EXPECT_EQ (darkAtTheBottomOf (77), 0) << "offset 17 has no key";
    EXPECT_EQ (darkAtTheBottomOf (59), 0) << "below the mapped keys";

    keys.SetShowKeyLabels (false);
    EXPECT_EQ (darkAtTheBottomOf (60), 0);
}

TEST_F (MTKTest, TheScrollBarIsADarkBedWithAPurpleThumb)
{
    auto& bar = window->GetScrollBar();
    const auto image = paintToImage (bar);
    // Scales the middle of the visible range to the bar's width. With a bar and view of 307 over
    // 1344, a view at 0 gives 153.5 * 307 / 1344, so pixel 35.
    const int thumbX = (int) ((bar.getCurrentRangeStart() + bar.getCurrentRangeSize() / 2) * bar.getWidth() / bar.getMaximumRangeLimit());
    // Picks a pixel of the bare track: near the left end when the view has scrolled past 100,
    // otherwise near the right end.
    const int outsideX = bar.getCurrentRangeStart() > 100.0 ? 4 : bar.getWidth() - 4;

    EXPECT_TRUE (coloursMatch (image.getPixelAt (thumbX, 0), juce::Colour (MTKScrollbarLF::frameColour)));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (thumbX, 5), juce::Colour (MTKScrollbarLF::thumbColour)));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (outsideX, 5), juce::Colour (MTKScrollbarLF::trackColour)));
}

TEST_F (MTKTest, YellowSlidersDrawTheirBarFromTheLeftOrFromTheCentre)
{
    const auto purple = juce::Colour (YellowSlider::barColour);

    struct Case { bool bipolar; double value; int purpleFrom, purpleTo; };

    // 104 pixels wide inside: w = 100, half = 50.
    for (const auto& c : { Case { false, 0.25, 2, 26 }, Case { false, 0.0, 2, 2 }, Case { true, 0.75, 52, 76 },
                           Case { true, 0.25, 27, 52 }, Case { true, 0.5, 52, 52 } })
    {
        YellowSlider slider ("s", c.bipolar);
        slider.setSliderStyle (juce::Slider::LinearBar);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (0.0, 1.0);
        slider.setValue (c.value, juce::dontSendNotification);
        slider.setSize (104, 16);
        const auto image = paintToImage (slider);
        const auto label = juce::String ((int) c.bipolar) + " " + juce::String (c.value);

        // The two pixels at either end belong to the border and are left out.
        for (int x = 2; x < 102; ++x)
        {
            const bool inBar = x >= c.purpleFrom && x <= c.purpleTo;
            EXPECT_TRUE (coloursMatch (image.getPixelAt (x, 8), inBar ? purple : juce::Colours::black)) << label << " x " << x;
        }

        EXPECT_TRUE (coloursMatch (image.getPixelAt (0, 8), juce::Colour (YellowSlider::outlineColour))) << label;
        EXPECT_TRUE (coloursMatch (image.getPixelAt (50, 15), juce::Colour (YellowSlider::outlineColour))) << label;
    }
}

} // namespace olvane::test
