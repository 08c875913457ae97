#pragma once

#include "services/RestingPace.h"

#include <juce_events/juce_events.h>

/** Hands the X events that wait in Xlib's queue to JUCE's window code.

    JUCE reads its X connection only when the connection's socket becomes readable. Every round
    trip the message thread makes between two reads (the tooltip's pointer query, a paint waiting
    for its shared-memory completion, a property read) pulls whatever the server has sent by then
    into Xlib's queue and leaves the socket empty: a click or a key that arrived in that moment
    waits there, unseen, until some later event happens to wake the connection. A window that
    repaints often (each paint waits for its completion event) can keep that up for as long as it
    repaints: the events of its start-up, its focus and the clicks on it then wait for seconds.
    A window that embeds another connection's window (a host showing a plug-in's editor) takes it
    in and sizes it only through such events: left in the queue, the editor is never shown.

    The watch looks at the queue's length (no round trip) every 20 ms and lets JUCE's own
    connection callback read what waits. Nothing announces an event left in the queue, so the
    watch keeps looking even at rest, but slower: every 200 ms once two seconds passed without
    finding any, and at 20 ms again from the first it finds. Does nothing without an X display.

    Message thread only. */
class XEventQueueWatch : private juce::Timer
{
public:
    XEventQueueWatch();
    ~XEventQueueWatch() override;

    /** Dispatches whatever waits in the queue now; true when something did. */
    bool DispatchWaitingEvents();

    /** What the timer does: a dispatch, then the pace of the next look. */
    void Check();
    int GetCheckIntervalMs() const noexcept                 { return getTimerInterval(); }

    static constexpr int checkIntervalMs = 20, restingCheckIntervalMs = 200;

private:
    void timerCallback() override;

    olvane::services::RestingPace pace { checkIntervalMs, restingCheckIntervalMs, 2000 / checkIntervalMs };

    JUCE_DECLARE_NON_COPYABLE (XEventQueueWatch)
};
