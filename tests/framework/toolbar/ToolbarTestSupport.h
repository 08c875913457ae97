#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace olvane::test
{
/** Counts the change messages of broadcasters, delivering them at once on request (they are
    otherwise posted to the message loop). */
struct ClickCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster* source) override { sources.add (source); }

    /** Delivers what the broadcaster has queued and answers how many arrived in all. */
    int deliver (juce::ChangeBroadcaster& b)
    {
        b.dispatchPendingMessages();
        return sources.size();
    }

    juce::Array<juce::ChangeBroadcaster*> sources;
};

/** A mouse event on a component, as JUCE delivers it. */
inline juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<int> position, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, position.toFloat(), now, 1, false);
}

inline const juce::ModifierKeys leftMouse { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightMouse { juce::ModifierKeys::rightButtonModifier };

/** A press and a release at one point with the given buttons. */
inline void clickAt (juce::Component& c, juce::Point<int> at, juce::ModifierKeys mods = leftMouse)
{
    c.mouseDown (mouseEventAt (c, at, mods));
    c.mouseUp (mouseEventAt (c, at, mods));
}

} // namespace olvane::test
