// A JUCE window at rest wakes nothing: its vblank timer runs only while a repaint is pending or a
// vblank listener is attached, JUCE's timer thread sleeps until a timer is due, the tooltip and
// pointer polls sleep wherever the pointer rests while nothing can change without an event, and a
// caret blinks only in the focused editor and only for a while. What is pending still comes: a
// repaint, a vblank listener's callbacks, a timer at its interval, a tooltip, a caret's blink after
// it moved, a request made at rest.
// Each test is a process of its own (a "gui" test), so no other test's timers are running.
#include "WindowManagerCheck.h"
#include "ui/CustomSearchControl.h"
#include "ui/QuietCaret.h"
#include "ui/ZTLookAndFeel.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

namespace
{
/** Whether JUCE's timer thread sleeps for long: blocked in a futex wait with no time-out or one
    more than 400 ms away, longer than any frame, than the thread's old 100 ms cap and than the
    300 ms it waits for the message thread to take a posted callback. JUCE's focus check of
    top-level windows still polls, backing off to 1.7 s, so "for ever" is not what a window at rest
    gives. The kernel's view of the call is in /proc/self/task/<tid>/syscall; its time-out is an
    absolute time on the monotonic clock. */
bool timerThreadSleepsLong()
{
    for (auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        if (task.getChildFile ("comm").loadFileAsString().trim() != "JUCE Timer")
            continue;

        // "<number> <arg1> ... <arg6> <sp> <pc>"; the time-out is the futex call's fourth argument.
        const auto call = task.getChildFile ("syscall").loadFileAsString().trim();
        auto fields = juce::StringArray::fromTokens (call, " ", "");

        if (fields.size() < 5 || fields[0].getIntValue() != SYS_futex
            || (fields[2].getHexValue32() & FUTEX_CMD_MASK) != FUTEX_WAIT_BITSET
            || (fields[2].getHexValue32() & FUTEX_CLOCK_REALTIME) != 0)
            return false;

        const auto address = fields[4].getHexValue64();

        if (address == 0)
            return true;

        // Read through the kernel, as the thread may leave the call meanwhile (and its stack then
        // holds anything); the value counts only if two reads agree and the thread is still in the
        // same call after them.
        timespec deadline {}, again {}, now {};
        iovec local { &deadline, sizeof (deadline) }, localAgain { &again, sizeof (again) },
              remote { (void*) address, sizeof (deadline) };

        if (process_vm_readv (getpid(), &local, 1, &remote, 1, 0) != (ssize_t) sizeof (deadline)
            || process_vm_readv (getpid(), &localAgain, 1, &remote, 1, 0) != (ssize_t) sizeof (again)
            || deadline.tv_sec != again.tv_sec || deadline.tv_nsec != again.tv_nsec
            || task.getChildFile ("syscall").loadFileAsString().trim() != call)
            return false;

        clock_gettime (CLOCK_MONOTONIC, &now);
        const auto leftMs = (double) (deadline.tv_sec - now.tv_sec) * 1000.0 + (double) (deadline.tv_nsec - now.tv_nsec) / 1.0e6;
        return leftMs > 400.0;
    }

    return false;
}

struct CountingContent : public juce::Component
{
    CountingContent() { setSize (300, 200); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); ++paints; }
    int paints = 0;
};

struct CountingTimer : public juce::Timer
{
    void timerCallback() override
    {
        stopTimer();
        firedAt = juce::Time::getMillisecondCounterHiRes();
    }

    double firedAt = 0;
};

/** Moves the pointer as a user does (the X test extension), so the windows get their crossing
    events; false when xdotool failed. */
bool movePointerTo (juce::Point<int> onScreen)
{
    // Not xdotool's --sync: it waits for ever when the pointer is there already.
    juce::ChildProcess xdotool;

    if (! xdotool.start (juce::StringArray { "xdotool", "mousemove", juce::String (onScreen.x), juce::String (onScreen.y) }, 0)
        || ! xdotool.waitForProcessToFinish (10000) || xdotool.getExitCode() != 0)
        return false;

    for (auto end = juce::Time::getMillisecondCounter() + 10000; juce::Time::getMillisecondCounter() < end; juce::Thread::sleep (5))
        if (juce::Desktop::getMousePosition() == onScreen)
            return true;

    return false;
}

/** The caret among the editor's children, or null. */
QuietCaret* caretOf (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
    {
        if (auto* caret = dynamic_cast<QuietCaret*> (child))
            return caret;

        if (auto* caret = caretOf (*child))
            return caret;
    }

    return nullptr;
}

class QuietWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! olvane::test::windowManagerIsRunning())
            GTEST_SKIP() << "needs a display with a window manager (xvfb-run and evilwm -fn fixed)";

        window = std::make_unique<juce::DocumentWindow> ("Quiet", juce::Colours::black, juce::DocumentWindow::allButtons);
        window->setUsingNativeTitleBar (true);
        window->setContentNonOwned (&content, true);
        window->centreWithSize (300, 200);
        window->setVisible (true);
        ASSERT_TRUE (pumpUntil ([this] { return content.paints > 0; })) << "the window never painted";
    }

    void TearDown() override
    {
        if (window != nullptr)
            window->clearContentComponent();

        window.reset();
    }

    /** Runs the message loop until the condition holds; false if it never did (a generous bound,
        only there so that a fault fails instead of hanging). */
    static bool pumpUntil (std::function<bool()> condition)
    {
        for (auto end = juce::Time::getMillisecondCounter() + 60000; juce::Time::getMillisecondCounter() < end;)
        {
            if (condition())
                return true;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }

        return condition();
    }

    /** A point on screen well away from the window. */
    juce::Point<int> awayFromTheWindow() const
    {
        return window->getScreenBounds().getBottomRight() + juce::Point<int> (150, 150);
    }

    /** Clicks an empty part of the window and waits until the window has the keyboard focus. */
    bool activate()
    {
        movePointerTo (content.getScreenBounds().getCentre() + juce::Point<int> (0, 60));
        juce::ChildProcess xdotool;

        if (! xdotool.start (juce::StringArray { "xdotool", "click", "1" }, 0) || ! xdotool.waitForProcessToFinish (10000))
            return false;

        window->toFront (true);
        return pumpUntil ([this] { return window->isActiveWindow(); });
    }

    /** Clicks where the pointer is (the X test extension) and turns the message loop until
        `seen` holds. */
    static bool clickAndWait (std::function<bool()> seen)
    {
        juce::ChildProcess xdotool;

        if (! xdotool.start (juce::StringArray { "xdotool", "click", "1" }, 0))
            return false;

        return pumpUntil ([&] { return ! xdotool.isRunning() && seen(); });
    }

    CountingContent content;
    std::unique_ptr<juce::DocumentWindow> window;
};

TEST_F (QuietWindow, APaintedWindowLetsTheTimerThreadSleepAndARepaintStillComes)
{
    ASSERT_TRUE (pumpUntil (timerThreadSleepsLong)) << "the window kept the timer thread waking";

    for (int round = 0; round < 3; ++round)
    {
        const auto paintsBefore = content.paints;
        content.repaint();
        ASSERT_TRUE (pumpUntil ([&] { return content.paints > paintsBefore; })) << "round " << round;
        ASSERT_TRUE (pumpUntil (timerThreadSleepsLong)) << "round " << round;
    }
}

TEST_F (QuietWindow, AVBlankListenerAddedAtRestIsCalledAndTheWindowRestsAgainWithoutIt)
{
    ASSERT_TRUE (pumpUntil (timerThreadSleepsLong));

    int vblanks = 0;
    auto attachment = std::make_unique<juce::VBlankAttachment> (&content, [&] { ++vblanks; });
    ASSERT_TRUE (pumpUntil ([&] { return vblanks >= 3; })) << "an animation attached at rest never moved";
    EXPECT_FALSE (timerThreadSleepsLong());

    attachment.reset();
    EXPECT_TRUE (pumpUntil (timerThreadSleepsLong));
}

TEST_F (QuietWindow, ATimerStartedAfterALongSleepWaitsItsWholeIntervalAndTheClockIsCurrent)
{
    ASSERT_TRUE (pumpUntil (timerThreadSleepsLong));

    // The sleep so far must not be taken off the new timer's interval.
    juce::Thread::sleep (400);
    EXPECT_GE (juce::Time::getApproximateMillisecondCounter() + 1, juce::Time::getMillisecondCounter());

    CountingTimer timer;
    const auto startedAt = juce::Time::getMillisecondCounterHiRes();
    timer.startTimer (250);
    ASSERT_TRUE (pumpUntil ([&] { return timer.firedAt > 0; }));
    EXPECT_GE (timer.firedAt - startedAt, 249.0);
}

TEST_F (QuietWindow, TheTooltipAndPointerPollsSleepWhereverThePointerRestsAndATipStillComesAndGoes)
{
    juce::TextButton button ("Tipped");
    button.setTooltip ("A tip");
    button.setBounds (50, 50, 120, 40);
    content.addAndMakeVisible (button);
    constexpr int delayMs = 300;
    juce::TooltipWindow tooltip (nullptr, delayMs);
    ASSERT_TRUE (activate());

    const auto overButton = button.getScreenBounds().getCentre();
    const auto tipNearButton = [&]
    {
        return tooltip.isVisible()
            && tooltip.getScreenBounds().getCentre().getDistanceFrom (overButton) < 100;
    };

    // Away from the window, then over a part of it with no tip: nothing keeps waking.
    for (auto restingAt : { awayFromTheWindow(), content.getScreenBounds().getCentre().translated (0, 60) })
    {
        ASSERT_TRUE (movePointerTo (restingAt));
        EXPECT_TRUE (pumpUntil (timerThreadSleepsLong)) << "a poll kept waking at " << restingAt.toString();
        EXPECT_FALSE (tooltip.isVisible());
    }

    // Resting over the button: the tip comes after its delay, then everything sleeps with it up.
    ASSERT_TRUE (movePointerTo (overButton));
    const auto arrivedAt = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (pumpUntil (tipNearButton)) << "no tip over the button";
    EXPECT_GE (juce::Time::getMillisecondCounter() - arrivedAt, (juce::uint32) delayMs - 10);
    EXPECT_TRUE (pumpUntil (timerThreadSleepsLong)) << "a poll kept waking with the tip up";
    EXPECT_TRUE (tooltip.isVisible());

    // A press hides it. (Whether it comes back over the still pointer depends on where JUCE saw
    // the press: a pixel off from the pointer, as under some window managers, lets it come back.)
    ASSERT_TRUE (clickAndWait ([&] { return ! tooltip.isVisible(); })) << "a press left the tip up";
    EXPECT_TRUE (pumpUntil (timerThreadSleepsLong)) << "a poll kept waking after the press";

    // Moved within the button it comes again; leaving the window hides it and all sleeps again.
    ASSERT_TRUE (movePointerTo (overButton.translated (20, 0)));
    ASSERT_TRUE (pumpUntil (tipNearButton)) << "no tip after the pointer moved on after a press";
    ASSERT_TRUE (movePointerTo (awayFromTheWindow()));
    ASSERT_TRUE (pumpUntil ([&] { return ! tooltip.isVisible(); })) << "the tip stayed when the pointer left";
    EXPECT_TRUE (pumpUntil (timerThreadSleepsLong));
}

TEST_F (QuietWindow, ARequestMadeFromATimerReachesTheDisplayWhileTheProgramIsIdle)
{
    // A bare window instead of the document window, whose focus check makes a round trip (which
    // sends what waits) now and then; the pointer away, so that no pointer event comes either.
    window.reset();
    CountingContent bare;
    bare.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    bare.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return bare.paints > 0; }));
    ASSERT_TRUE (movePointerTo (bare.getScreenBounds().getBottomRight() + juce::Point<int> (150, 150)));
    ASSERT_TRUE (pumpUntil (timerThreadSleepsLong));

    // Its title set from a timer: nothing else is sent after it.
    struct Retitler : juce::Timer
    {
        void timerCallback() override { stopTimer(); target->setName ("Renamed at rest"); }
        juce::Component* target = nullptr;
    } retitler;

    retitler.target = &bare;
    retitler.startTimer (50);
    ASSERT_TRUE (pumpUntil ([&] { return ! retitler.isTimerRunning(); }));

    const auto titleOnTheDisplay = [&]
    {
        juce::ChildProcess xprop;
        const auto id = juce::String ((juce::pointer_sized_uint) bare.getWindowHandle());

        if (! xprop.start (juce::StringArray { "xprop", "-id", id, "WM_NAME" }))
            return juce::String();

        // Turned while xprop runs, so the program answers as it would at rest.
        while (xprop.isRunning())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        return xprop.readAllProcessOutput();
    };

    EXPECT_TRUE (pumpUntil ([&] { return titleOnTheDisplay().contains ("Renamed at rest"); }))
        << titleOnTheDisplay();
    bare.removeFromDesktop();
}

TEST_F (QuietWindow, ACaretBlinksOnlyInTheFocusedEditorAndOnlyForAWhileAfterItMoved)
{
    // The program's two kinds of editor: one drawn by its look and feel, and the search field.
    ZTLookAndFeel look;
    juce::TextEditor plain;
    plain.setLookAndFeel (&look);
    CustomSearchControl search;
    plain.setBounds (10, 10, 200, 24);
    search.setBounds (10, 50, 200, 24);
    content.addAndMakeVisible (plain);
    content.addAndMakeVisible (search);
    ASSERT_TRUE (movePointerTo (awayFromTheWindow()));

    auto* plainCaret = caretOf (plain);
    auto* searchCaret = caretOf (search);
    ASSERT_NE (plainCaret, nullptr);
    ASSERT_NE (searchCaret, nullptr);

    // No editor has the focus: no caret wakes anything.
    EXPECT_TRUE (pumpUntil (timerThreadSleepsLong)) << "an unfocused editor's caret kept the timer thread waking";
    EXPECT_FALSE (plainCaret->isBlinking());
    EXPECT_FALSE (searchCaret->isBlinking());

    ASSERT_TRUE (activate());
    plain.grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return plain.hasKeyboardFocus (false); }));

    // It blinks (shown, then hidden, then shown), then stays shown and the program sleeps.
    const auto blinks = [&] (QuietCaret& caret)
    {
        int changes = 0;
        bool last = caret.isVisible();
        return pumpUntil ([&]
        {
            changes += caret.isVisible() != last ? 1 : 0;
            last = caret.isVisible();
            return changes >= 2;
        });
    };

    const auto focusedAt = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (blinks (*plainCaret)) << "the focused editor's caret did not blink";
    ASSERT_TRUE (pumpUntil ([&] { return ! plainCaret->isBlinking(); }));
    EXPECT_GE (juce::Time::getMillisecondCounter() - focusedAt, (juce::uint32) QuietCaret::blinkingMs - 500);
    EXPECT_TRUE (plainCaret->isVisible()) << "a caret that stopped blinking must stay shown";
    EXPECT_TRUE (pumpUntil (timerThreadSleepsLong));

    // Typing blinks it again; the focus moving on hides it and the other editor's caret blinks.
    plain.insertTextAtCaret ("a");
    EXPECT_TRUE (plainCaret->isBlinking());
    EXPECT_TRUE (blinks (*plainCaret));

    search.grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return search.hasKeyboardFocus (false); }));
    EXPECT_FALSE (plainCaret->isBlinking());
    EXPECT_FALSE (plainCaret->isVisible());
    EXPECT_TRUE (blinks (*searchCaret));

    plain.setLookAndFeel (nullptr);
}

} // namespace
