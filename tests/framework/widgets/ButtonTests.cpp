/*
 * Calls the mouse handlers of ZTButton directly and compares what a ControlRecorder receives as
 * the module, values and coded notes, with the button's state, its host gesture and its picture.
 * The Buttons fixture owns the buttons and supplies the time they read, so a test can step exactly
 * onto a time limit. A plain press sends 1.0 inside a gesture and its release sends 0.0 and closes
 * it; the tests vary who presses, when, and what interrupts. Clicks that JUCE posts arrive through
 * the message loop, so it has to be pumped before their effect can be checked.
 */
#include "ControlRecorder.h"
#include "WidgetPictures.h"

#include "framework/component/ControlMappingService.h"
#include "framework/component/GuiManager.h"
#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/widgets/ZTButton.h"
#include "support/ComponentImage.h"
#include "support/EventRecorder.h"
#include "support/ScriptedMenuRunner.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

namespace olvane::test
{
namespace
{
/** A button whose repeat clicks a test can make, as JUCE's repeat timer does while it is held. */
struct TestButton : ZTButton
{
    using ZTButton::ZTButton;
    // Calling the handler directly gives a repeat at a chosen moment, with no real waiting.
    void repeatClick() { clicked(); }
};

/** Buttons on a panel of one headless instance, with a clock the test moves. */
struct Buttons : ::testing::Test
{
    Buttons()
    {
        ResourceManager::AddUser();
        panel.setSize (300, 100);
    }

    // The buttons are deleted while the resource user is still registered. Without clear() they
    // would live until the members are destroyed, which happens after this body.
    ~Buttons() override
    {
        buttons.clear();
        ResourceManager::RemoveUser();
    }

    // The returned reference stays valid until the fixture ends, because the button is owned by
    // the array and the panel only shows it.
    TestButton& add (ControlRecorder& module, juce::Rectangle<int> bounds = { 0, 0, 40, 40 })
    {
        // The lambda reads now through the fixture on each call, so moving the time takes effect
        // at once in buttons already made.
        auto* b = buttons.add (new TestButton (&core, [this] { return now; }));
        b->SetDescriptor (&module.descriptor);
        b->SetName (module.descriptor.name);
        b->setBounds (bounds);
        panel.addAndMakeVisible (b);
        core.GetContainer()->RegisterComponent (b);
        return *b;
    }

    juce::int64 now = 1'000'000;
    PrefsUser prefs;
    ZTCore core;
    // Refers to the core's own container, so it has to stay below core in this list.
    juce::Component& panel { *core.GetContainer() };
    juce::OwnedArray<TestButton> buttons;
};

using Values = std::vector<double>;
} // namespace

TEST_F (Buttons, SetValueShowsAndSendsPressedFromHalfUp)
{
    struct Case { double value; bool down; double sent; };
    // 0.5 itself counts as down, values outside 0 to 1 end up as 0.0 or 1.0, and a value that is
    // not a number lands on the pressed side.
    const Case cases[] = { { 0.49, false, 0.0 }, { 0.5, true, 1.0 }, { -3.0, false, 0.0 },
                           { std::nan (""), true, 1.0 }, { 7.0, true, 1.0 } };
    ControlRecorder module;
    auto& button = add (module);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        module.clear();
        // In the last case the button is already down from the one before, and 1.0 is still sent.
        // The button's own state does not hold a send back.
        button.SetValue (c.value, true, true, false);
        EXPECT_EQ (button.IsDown(), c.down);
        EXPECT_EQ (button.GetValue(), c.sent);
        EXPECT_EQ (module.values, Values { c.sent });
    }

    module.clear();
    // The button is still down, as it was before the last send. What differs is that the module
    // now reports 1.0 itself, and that stops the send.
    module.moduleValue = 1.0;
    button.SetValue (1.0, true, true, false);
    EXPECT_TRUE (module.values.empty()) << "the module already holds the value";
}

TEST_F (Buttons, AClickSendsPressAndReleaseInsideOneHostGesture)
{
    ControlRecorder module;
    auto& button = add (module);
    GestureCounter gestures (button);
    // Fatal on failure, because the parameter is read through this pointer below.
    ASSERT_NE (gestures.parameter, nullptr);

    button.mouseDown (mouseAt (button, { 5, 5 }, leftButton));
    EXPECT_TRUE (button.IsDown());
    EXPECT_EQ (button.GetValue(), 1.0);
    EXPECT_EQ (module.values, Values { 1.0 });
    EXPECT_EQ (gestures.parameter->getValue(), 1.0f);

    // Released away from the button: JUCE's own click follows the release and sends nothing.
    button.mouseUp (mouseAt (button, { 500, 5 }, leftButton));
    // Gives a posted click time to arrive, so the values checked next also show that it added
    // nothing.
    EventRecorder::pump (20);
    EXPECT_FALSE (button.IsDown());
    EXPECT_EQ (module.values, (Values { 1.0, 0.0 }));
    EXPECT_EQ (gestures.parameter->getValue(), 0.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
}

TEST_F (Buttons, AClickNotFromTheMouseSendsOffThenOnUnlessRightAfterAPress)
{
    ControlRecorder module;
    auto& button = add (module);

    // triggerClick only posts a message, so nothing has happened when it returns. Such a click has
    // no press and release of its own; it sends 0.0 and then 1.0, and the button stays at 1.0.
    button.triggerClick();
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return module.values.size() >= 2; }, 2000));
    EXPECT_EQ (module.values, (Values { 0.0, 1.0 }));
    EXPECT_EQ (button.GetValue(), 1.0);

    // A mouse press at the current time starts the guard. Its own values are dropped by the clear
    // that follows.
    click (button);
    module.clear();
    // One millisecond short of clickGuardMs the click is ignored; one more, exactly clickGuardMs
    // after the press, and it counts.
    now += ZTButton::clickGuardMs - 1;
    button.triggerClick();
    // The wait is needed: without it the list would be empty merely because the click had not been
    // delivered yet.
    EventRecorder::pump (50);
    EXPECT_TRUE (module.values.empty()) << "within the guard time of a mouse press";

    now += 1;
    button.triggerClick();
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return module.values.size() >= 2; }, 2000));
    EXPECT_EQ (module.values, (Values { 0.0, 1.0 }));
}

TEST_F (Buttons, AStillPopupReleaseOpensTheControlMenuWithoutAValue)
{
    ControlRecorder module;
    auto& button = add (module, { 30, 20, 40, 40 });
    button.SetMouseForwarded (true);
    button.parameterIndex = 0;
    auto runner = std::make_unique<ScriptedMenuRunner>();
    // The manager takes ownership of the runner below, so a plain pointer is kept for reading its
    // counts.
    auto* menus = runner.get();
    core.GetGuiManager()->SetMenuRunner (std::move (runner));

    button.mouseDown (mouseAt (button, { 6, 7 }, rightButton));
    button.mouseUp (mouseAt (button, { 6, 7 }, rightButton));
    EXPECT_EQ (menus->shows, 1);
    // The menu area is in screen coordinates. The button sits at (30, 20) in the panel, so handing
    // on the local point unchanged would not pass.
    EXPECT_EQ (menus->lastArea.getPosition(), button.localPointToGlobal (juce::Point<int> (6, 7)));
    EXPECT_TRUE (module.values.empty());
    EXPECT_EQ (module.popupUps, 1) << "the module still hears the release";

    button.mouseDown (mouseAt (button, { 6, 7 }, rightButton));
    // Released 14 pixels from the press and marked as dragged, which is what sets it apart from
    // the click above.
    button.mouseUp (mouseAt (button, { 20, 7 }, rightButton, { 6, 7 }, true));
    EXPECT_EQ (menus->shows, 1) << "a dragged popup click opens nothing";
    EXPECT_TRUE (module.values.empty());
}

TEST_F (Buttons, GroupDragSelectsTouchedGroupButtonsAndTellsEach)
{
    ControlRecorder first ("first"), second ("second"), third ("third"), loner ("loner");
    // a covers x 0 to 39, b 50 to 89 and c 100 to 139, with the loner below b. Since a sits at the
    // panel's origin, its local points are panel points too.
    auto& a = add (first, { 0, 0, 40, 40 });
    auto& b = add (second, { 50, 0, 40, 40 });
    auto& c = add (third, { 100, 0, 40, 40 });
    add (loner, { 50, 50, 40, 40 });

    for (auto* member : { &a, &b, &c })
        member->SetGroupDrag (true);

    a.mouseDown (mouseAt (a, { 10, 10 }, leftButton));
    // The codes in this test: 13 goes to the pressed button, 14 to one that joins, 15 to one that
    // leaves, and 16 to the pressed button when the drag ends.
    EXPECT_EQ (first.codes(), std::vector<int> { 13 });

    // (60, 20) falls inside b and short of c, so one button joins.
    a.mouseDrag (mouseAt (a, { 60, 20 }, leftButton, { 10, 10 }, true));
    ASSERT_EQ (second.codes(), std::vector<int> { 14 });
    EXPECT_EQ (second.notes[0].pointer, &first.descriptor) << "the joining member hears who selects";
    EXPECT_TRUE (third.notes.empty());
    EXPECT_EQ (a.GetGroupSelection(), (juce::Array<juce::Component*> { &a, &b }));

    // (20, 60) is outside b, which leaves the selection. It is also below a, but the pressed
    // button stays selected wherever the pointer goes.
    a.mouseDrag (mouseAt (a, { 20, 60 }, leftButton, { 10, 10 }, true));
    EXPECT_EQ (second.codes(), (std::vector<int> { 14, 15 }));
    EXPECT_TRUE (loner.notes.empty()) << "a button without group drag never joins";

    a.mouseUp (mouseAt (a, { 20, 60 }, leftButton));
    EXPECT_EQ (first.codes(), (std::vector<int> { 13, 16 }));
    EXPECT_EQ (first.values, (Values { 1.0, 0.0 }));
    EXPECT_EQ (a.GetGroupSelection(), juce::Array<juce::Component*> { &a }) << "kept after the release";
}

TEST_F (Buttons, HeldButtonsAlwaysEndAtZeroWithTheirGestureClosed)
{
    {
        SCOPED_TRACE ("auto-repeat");
        ControlRecorder module;
        auto& button = add (module);
        button.SetAutoRepeat (true);
        GestureCounter gestures (button);

        button.mouseDown (mouseAt (button, { 5, 5 }, leftButton));
        now += 500;
        // To the module a repeat is a release and a new press, 0.0 and then 1.0. The press, two
        // repeats and the release make 1, 0 1, 0 1, 0, all within one gesture.
        button.repeatClick();
        now += 150;
        button.repeatClick();
        EXPECT_TRUE (button.IsDown()) << "a repeat keeps the button held";
        button.mouseUp (mouseAt (button, { 5, 5 }, leftButton));

        EXPECT_EQ (module.values, (Values { 1.0, 0.0, 1.0, 0.0, 1.0, 0.0 }));
        EXPECT_EQ (button.GetValue(), 0.0);
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
    }

    {
        SCOPED_TRACE ("disabled while held");
        ControlRecorder module;
        auto& button = add (module, { 50, 0, 40, 40 });
        button.SetMouseForwarded (true);
        GestureCounter gestures (button);

        button.mouseDown (mouseAt (button, { 5, 5 }, leftButton));
        // Disabling the panel disables the button too, since JUCE counts a child of a disabled
        // parent as disabled. If the button simply went quiet now, the module would stay at 1.0
        // and the host gesture would stay open.
        panel.setEnabled (false);
        button.mouseUp (mouseAt (button, { 5, 5 }, leftButton));
        panel.setEnabled (true);

        EXPECT_EQ (module.values, (Values { 1.0, 0.0 }));
        EXPECT_FALSE (button.IsDown());
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
        EXPECT_EQ (module.leftUps, 0) << "a disabled button forwards no release";

        // The button is enabled again, but its press has already been ended, so there is nothing
        // left to release.
        button.mouseUp (mouseAt (button, { 5, 5 }, leftButton));
        EXPECT_EQ (module.values.size(), 2u) << "a release without a press sends nothing";
    }
}

TEST_F (Buttons, WhileAFileDialogIsOpenPressesChangeTheButtonButTellNobody)
{
    ControlRecorder module;
    auto& button = add (module);
    // With group drag on, a press would normally send the module a note as well, so the empty
    // notes below cover that path too.
    button.SetGroupDrag (true);
    GestureCounter gestures (button);
    core.GetGuiManager()->SetFileDialogOpen (true);

    button.mouseDown (mouseAt (button, { 5, 5 }, leftButton));
    EXPECT_TRUE (button.IsDown());
    button.mouseUp (mouseAt (button, { 5, 5 }, leftButton));
    core.GetGuiManager()->SetFileDialogOpen (false);

    EXPECT_TRUE (module.values.empty());
    EXPECT_TRUE (module.notes.empty());
    // Compares the counts instead of fixing a number: what matters is that no gesture is left
    // open.
    EXPECT_EQ (gestures.begins, gestures.ends);
}

TEST_F (Buttons, APressTakenByMidiLearnSendsNothing)
{
    // A mapping service that is learning all the time. Returning true from SetLearnTarget claims
    // the press, and target keeps the component that was offered.
    struct Learning : ControlMappingService
    {
        bool IsLearning() override                            { return true; }
        void SetLearning (bool) override                      {}
        bool SetLearnTarget (ZTComponent* c, bool) override   { target = c; return true; }
        void UnlearnControl (ZTComponent*) override           {}
        void UnlearnAll() override                            {}
        juce::String GetMappingDescription (ZTComponent*) override { return {}; }
        void PaintLearnHighlight (juce::Graphics& g, juce::Component&) override { g.fillAll (juce::Colours::yellow); }
        ZTComponent* target = nullptr;
    };

    Learning* learning = nullptr;
    ZTCore::Seams seams;
    // The service is handed over to the core, so the test keeps only a plain pointer, which is
    // good for as long as learningCore lives.
    seams.createControlMapping = [&] (ZTCore&) { auto l = std::make_unique<Learning>(); learning = l.get(); return l; };
    // The service is supplied at construction, so the fixture's core cannot be used here. The
    // button is declared after this core and is therefore destroyed before it.
    ZTCore learningCore (seams);
    ControlRecorder module;
    ZTButton button (&learningCore);
    button.SetDescriptor (&module.descriptor);
    button.setSize (20, 20);
    button.setVisible (true);

    click (button);
    EXPECT_EQ (learning->target, &button);
    EXPECT_TRUE (module.values.empty());
    EXPECT_FALSE (button.IsDown());
    EXPECT_TRUE (coloursMatch (paintToImage (button).getPixelAt (10, 10), juce::Colours::yellow)) << "learn highlight";
}

TEST_F (Buttons, PaintsSkinStatesOverlaysAndTextColours)
{
    ControlRecorder module;
    auto& button = add (module, { 0, 0, 40, 40 });
    const auto normal = juce::Colour (0xFF204080), pushed = juce::Colour (0xFF80C020);

    // The random part keeps the id from meeting a skin that another test registered in the same
    // process.
    SkinBuilder skin ("button-skin-" + juce::Uuid().toString());
    skin.addItem ("button", "normal", "image", pngOf (normal, 40, 40));
    skin.addItem ("button", "pushed", "image", pngOf (pushed, 40, 40));
    // Only the left half answers the mouse.
    skin.addItem ("button", "hitTest", "image", pngCells ({ juce::Colours::black, juce::Colours::transparentBlack }, 20, 40, 2));
    button.SetSkinId (skin.registerResources());

    const auto overlayId = juce::Uuid();
    {
        juce::ValueTree list ("resources"), item ("resource");
        item.setProperty ("id", overlayId.toString(), nullptr);
        item.setProperty ("type", 1, nullptr);
        item.setProperty ("data", pngOf (juce::Colours::white, 10, 10), nullptr);
        list.appendChild (item, nullptr);
        ResourceManager::LoadModuleResources (list);
    }

    EXPECT_TRUE (coloursMatch (paintToImage (button).getPixelAt (2, 2), normal));
    // The hit picture is two cells of 20 x 40, the left opaque and the right transparent, so x 5
    // hits and x 35 misses.
    EXPECT_TRUE (button.hitTest (5, 20));
    EXPECT_FALSE (button.hitTest (35, 20));

    button.SetOverlay (overlayId);
    EXPECT_TRUE (button.HasOverlays());
    EXPECT_TRUE (coloursMatch (paintToImage (button).getPixelAt (20, 20), normal)) << "hidden until content shows";

    button.ShowContent (true);
    button.mouseDown (mouseAt (button, { 5, 5 }, leftButton));
    // The 10 x 10 overlay, centred on 40 x 40, covers 15 to 24 both ways: (20, 20) is inside it,
    // while (2, 2) and (12, 12) still show the skin.
    auto picture = paintToImage (button);
    EXPECT_TRUE (coloursMatch (picture.getPixelAt (2, 2), pushed));
    EXPECT_TRUE (coloursMatch (picture.getPixelAt (20, 20), juce::Colours::white)) << "no pushed overlay: overlay 0, centred";
    EXPECT_TRUE (coloursMatch (picture.getPixelAt (12, 12), pushed)) << "the overlay keeps its own size";
    button.mouseUp (mouseAt (button, { 5, 5 }, leftButton));

    // Clearing state 1 before state 0 matters: in the other order the button would have no
    // overlays left after the first call, and the two steps could not be told apart.
    button.SetStateOverlay (juce::Uuid::null(), 1);
    EXPECT_TRUE (button.HasOverlays()) << "clearing an empty state leaves overlay 0";
    button.SetStateOverlay (juce::Uuid::null(), 0);
    EXPECT_FALSE (button.HasOverlays());

    // Text: a state colour with alpha 0 draws in the first colour.
    const juce::String block = juce::String::charToString (0x2588);
    // Full blocks at a height of 40 give solid areas of colour, so a row through the middle does
    // not depend on the shapes of letters.
    button.SetText (block + block + block);
    button.SetFont ({}, 40.0f, true, false);
    button.SetTextColour (juce::Colour (0xFFFF0000), 0, true);
    button.SetTextColour (juce::Colour (0x0000FF00), 2, false);
    button.mouseDown (mouseAt (button, { 5, 5 }, leftButton));
    picture = paintToImage (button);
    button.mouseUp (mouseAt (button, { 5, 5 }, leftButton));

    int red = 0;

    // Counts along the row because the exact place of the text depends on the font. The pushed
    // picture behind it is far from red, beyond the tolerance of 40, so a match comes from the
    // text.
    for (int x = 0; x < 40; ++x)
        red += coloursMatch (picture.getPixelAt (x, 20), juce::Colour (0xFFFF0000), 40) ? 1 : 0;

    EXPECT_GT (red, 10) << "pushed text in the first colour";
}

} // namespace olvane::test
