// The performance keyboard window over a plugin-sized GUI manager in a real window: real key
// presses (xdotool, through the X server, so JUCE's own key-down state is the real one) reach it
// through the GUI manager's key listeners, and pictures of the window expanded and collapsed go to
// the build tree. Needs a display with a window manager (the "gui" tests).
#include "MTKFixture.h"

#include "dialogs/SafeDialog.h"
#include "support/ComponentImage.h"
#include "support/EventRecorder.h"

namespace olvane::test
{
struct MTKOnScreen : InstanceFixture
{
    MTKOnScreen()
    {
        auto& gui = kb.gui();
        gui.setWantsKeyboardFocus (true);
        gui.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        gui.setVisible (true);
        EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return gui.isShowing() && gui.getPeer() != nullptr; }));

        window = &kb.showWindow();
        EventRecorder::pump (100);

        // The keys go to the X window with the input focus, and inside it to the GUI manager.
        const auto id = juce::String ((juce::int64) (juce::pointer_sized_int) gui.getPeer()->getNativeHandle());
        xdotool ("windowfocus --sync " + id);
        EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return gui.getPeer()->isFocused(); }));
        gui.grabKeyboardFocus();
        EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return gui.hasKeyboardFocus (false); }));
    }

    static bool xdotool (const juce::String& arguments)
    {
        juce::ChildProcess process;

        if (! process.start ("xdotool " + arguments))
            return false;

        process.waitForProcessToFinish (10000);
        return process.getExitCode() == 0;
    }

    bool heard (const juce::String& bytes)
    {
        return EventRecorder::pumpUntil ([&] { return kb.shell.midi.heard.contains (bytes); });
    }

    KeyboardInstance kb;
    MTK* window = nullptr;
};

TEST_F (MTKOnScreen, RealKeyPressesPlayBendModulateAndHoldTheSustain)
{
    ASSERT_TRUE (juce::File ("/usr/bin/xdotool").existsAsFile()) << "install xdotool (scripts/install-deps.sh)";
    ASSERT_TRUE (window->IsShowing());

    EXPECT_TRUE (xdotool ("keydown a"));
    EXPECT_TRUE (heard ("90 3c 5a")) << kb.shell.midi.heard.joinIntoString ("|");
    EXPECT_TRUE (xdotool ("keyup a"));
    EXPECT_TRUE (heard ("80 3c 00"));

    EXPECT_TRUE (xdotool ("keydown Tab"));
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return window->IsSustainOn(); }));
    EXPECT_TRUE (xdotool ("keyup Tab"));
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return ! window->IsSustainOn(); }));

    EXPECT_TRUE (xdotool ("key shift+Tab"));
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return window->IsSustainLatched() && window->IsSustainOn(); }));
    EXPECT_TRUE (xdotool ("key shift+Tab"));
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return ! window->IsSustainOn(); }));

    EXPECT_TRUE (xdotool ("keydown plus"));
    EXPECT_TRUE (heard ("e0 7f 7f")) << "holding + glides to the top";
    kb.shell.midi.heard.clear();
    EXPECT_TRUE (xdotool ("keyup plus"));
    EXPECT_TRUE (heard ("e0 00 40")) << "and back once released";

    EXPECT_TRUE (xdotool ("key 9"));
    EXPECT_TRUE (heard ("b0 01 7f"));
}

TEST_F (MTKOnScreen, PicturesOfTheWindowExpandedAndCollapsed)
{
    auto* dialog = window->GetDialog();
    ASSERT_NE (dialog, nullptr);
    const auto shots = juce::File (OLVANE_KEYBOARD_SHOTS_DIR);

    window->GetKeyboard().GetState().noteOn (1, 64, 1.0f);
    EXPECT_TRUE (savePng (dialog->createComponentSnapshot (dialog->getLocalBounds()), shots.getChildFile ("mtk-expanded.png")));

    window->ShowControls (false);
    EXPECT_TRUE (savePng (dialog->createComponentSnapshot (dialog->getLocalBounds()), shots.getChildFile ("mtk-collapsed.png")));
    EXPECT_EQ (window->GetViewport().getWidth(), 307 + 145);
}

} // namespace olvane::test
