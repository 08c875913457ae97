#pragma once

#include "dialogs/SafeDialog.h"
#include "dialogs/SafeDialogListener.h"
#include "dialogs/SafeDialogManager.h"
#include "support/CapturingLogger.h"
#include "support/EventRecorder.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace juce
{
// Readable failures for the geometry checks.
inline void PrintTo (const Rectangle<int>& r, std::ostream* os)  { *os << r.toString(); }
inline void PrintTo (const Point<int>& p, std::ostream* os)      { *os << p.toString(); }
} // namespace juce

namespace olvane::test
{
/** A dialog owner that records what it hears and answers as told. */
class RecordingOwner : public SafeDialogListener
{
public:
    struct Answer
    {
        juce::String dialogId;
        int result;
        juce::var value;
    };

    juce::Rectangle<int> GetMaxDialogBounds() override    { return maxBounds; }
    juce::Rectangle<int> GetMinDialogBounds() override    { return minBounds; }
    bool CanResizeDialogVertically() override             { return vertical; }
    bool CanResizeDialogHorizontally() override           { return horizontal; }
    void DialogBoundsChanged (juce::Rectangle<int>& r) override { boundsChanges.push_back (r); }
    void DialogShown() override                           { ++shownCount; }

    bool CanCloseDialog (const juce::String& dialogId) override
    {
        closeRequests.add (dialogId);
        return allowClose;
    }

    bool DialogResult (const juce::String& dialogId, int result, juce::var value) override
    {
        answers.push_back ({ dialogId, result, value });

        if (onAnswer)
            onAnswer (answers.back());

        return acceptAnswers;
    }

    juce::Rectangle<int> maxBounds { 0, 0, 32767, 32767 }, minBounds { 0, 0, 32767, 32767 };
    bool vertical = true, horizontal = true, allowClose = true, acceptAnswers = true;
    std::function<void (const Answer&)> onAnswer;

    std::vector<Answer> answers;
    std::vector<juce::Rectangle<int>> boundsChanges;
    juce::StringArray closeRequests;
    int shownCount = 0;
};

/** A window stand-in that is not on the desktop: a host of 1024 x 830 whose whole area is one
    child, the main component, over which the dialogs are shown. Holds one user of the registry and
    records its events and the log. */
class DialogFixture : public ::testing::Test
{
protected:
    DialogFixture();
    ~DialogFixture() override;

    SafeDialogManager& manager() { return *SafeDialogManager::getInstance(); }

    /** Pumps the message loop until the condition holds (false after 5 s). */
    static bool waitUntil (const std::function<bool()>& condition);

    /** Delivers what is queued (clicks, events, deferred updates). */
    static void settle();

    juce::Component host, main;
    EventRecorder events;
    CapturingLogger log;
};

/** A plain content component of a given size. */
std::unique_ptr<juce::Component> makeContent (int width, int height);

/** Hands a key press to `start` and on up through its parents until one uses it, as a window
    does with the component that has the keyboard focus. */
bool pressKey (juce::Component& start, const juce::KeyPress& key);

/** A mouse event on `component` at `position` for a gesture that went down at `downPosition`. */
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<int> position,
                          juce::Point<int> downPosition);

/** The frame position at which a centred dialog of the given frame size sits in a host. */
juce::Point<int> centredPosition (juce::Rectangle<int> host, int frameWidth, int frameHeight);

} // namespace olvane::test
