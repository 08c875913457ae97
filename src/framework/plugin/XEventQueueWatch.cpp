// JUCE declares its X window system only with the X headers, whose macros (None, Bool, Status ...)
// must not reach other files: this file is compiled on its own, without the shared headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "framework/plugin/XEventQueueWatch.h"

XEventQueueWatch::XEventQueueWatch()
{
    startTimer (checkIntervalMs);
}

XEventQueueWatch::~XEventQueueWatch()
{
    stopTimer();
}

bool XEventQueueWatch::DispatchWaitingEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return false;

    auto* x11 = juce::X11Symbols::getInstance();
    int waiting = 0;

    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        waiting = x11->xEventsQueued (display, QueuedAlready);
    }

    if (waiting == 0)
        return false;

    // JUCE's callback reads the queue to its end, as it does when the socket wakes it.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x11->xConnectionNumber (display));
    return true;
}

void XEventQueueWatch::Check()
{
    if (const auto interval = pace.After (DispatchWaitingEvents()); getTimerInterval() != interval)
        startTimer (interval);
}

void XEventQueueWatch::timerCallback()
{
    Check();
}
