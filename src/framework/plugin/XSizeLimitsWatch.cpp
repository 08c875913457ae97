// JUCE declares its X window system only with the X headers, whose macros (None, Bool, Status ...)
// must not reach other files: this file is compiled on its own, without the shared headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

#include "framework/plugin/XSizeLimitsWatch.h"

namespace
{
// A WM_SIZE_HINTS property: flags, x, y, width, height, minimum width and height, maximum width and
// height, then the increments, aspects, base size and gravity the watch leaves as written.
constexpr unsigned long xSizeLimitsHintCount = 18;
enum XSizeLimitsHintIndex { flagsIndex = 0, minWidthIndex = 5 };
constexpr long xSizeLimitsFlags = PMinSize | PMaxSize;

juce::Rectangle<int> xSizeLimitsPhysical (juce::ComponentPeer& peer, juce::Rectangle<int> size)
{
    return (size.toDouble() * peer.getPlatformScaleFactor()).getSmallestIntegerContainer();
}
} // namespace

struct XSizeLimitsWatch::Connection
{
    ~Connection()
    {
        if (display == nullptr)
            return;

        juce::LinuxEventLoop::unregisterFdCallback (juce::X11Symbols::getInstance()->xConnectionNumber (display));
        juce::X11Symbols::getInstance()->xCloseDisplay (display);
    }

    /** A connection to the display JUCE's windows are on; false when it cannot be opened. */
    bool open (::Display* windowsDisplay)
    {
        auto* x11 = juce::X11Symbols::getInstance();
        display = x11->xOpenDisplay (DisplayString (windowsDisplay));

        if (display == nullptr)
            return false;

        juce::LinuxEventLoop::registerFdCallback (x11->xConnectionNumber (display), [this] (int) { serve(); });
        return true;
    }

    void watch (::Window newWindow)
    {
        window = newWindow;
        juce::X11Symbols::getInstance()->xSelectInput (display, window, PropertyChangeMask);
    }

    /** Reads what waits: true when the window's hints were written meanwhile. */
    bool hintsWritten()
    {
        auto* x11 = juce::X11Symbols::getInstance();
        bool written = false;

        while (x11->xPending (display) > 0)
        {
            XEvent event;
            x11->xNextEvent (display, &event);
            written = written || (event.type == PropertyNotify && event.xproperty.window == window
                                  && event.xproperty.atom == XA_WM_NORMAL_HINTS);
        }

        return written;
    }

    /** Each check reads the hints, and its round trip may take in further events: those are read
        here too, since the socket no longer wakes the loop for them. A write of the watch's own
        finds the limits in place at its next check, so this ends once nobody else writes; a
        watch that gave up only takes the events in. */
    void serve()
    {
        while (hintsWritten())
            if (! gaveUp)
                putLimitsBack (true);
    }

    /** Another write's answer is counted: the last of a burst leaves the hints alone instead. */
    bool mayAnswer()
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (answersInBurst > 0 && now - lastAnswerMs >= burstGapMs)
            answersInBurst = 0;

        if (answersInBurst >= maxAnswersInBurst)
        {
            gaveUp = true;
            juce::Logger::writeToLog ("Size limits: another client takes the size limits out of the window's size hints "
                                      "as often as they are put back; they are left to it until the window moves or is resized");
            return false;
        }

        ++answersInBurst;
        lastAnswerMs = now;
        return true;
    }

    /** Puts the limits into the hints as they are now, when they lack them. */
    void putLimitsBack (bool answeringAnotherWrite)
    {
        std::array<long, xSizeLimitsHintCount> hints {};

        {
            juce::XWindowSystemUtilities::GetXProperty current (display, window, XA_WM_NORMAL_HINTS, 0, (long) xSizeLimitsHintCount,
                                                                 false, XA_WM_SIZE_HINTS);

            // Format 32 arrives as longs; an older, shorter property keeps zeros in the rest.
            if (current.success && current.actualType == XA_WM_SIZE_HINTS && current.actualFormat == 32 && current.data != nullptr)
                std::copy_n (reinterpret_cast<const long*> (current.data), juce::jmin (current.numItems, xSizeLimitsHintCount), hints.begin());
        }

        const std::array<long, 4> limits { minimum.getWidth(), minimum.getHeight(), maximum.getWidth(), maximum.getHeight() };

        if ((hints[flagsIndex] & xSizeLimitsFlags) == xSizeLimitsFlags
            && std::equal (limits.begin(), limits.end(), hints.begin() + minWidthIndex))
            return;

        if (answeringAnotherWrite && ! mayAnswer())
            return;

        hints[flagsIndex] |= xSizeLimitsFlags;
        std::copy (limits.begin(), limits.end(), hints.begin() + minWidthIndex);

        auto* x11 = juce::X11Symbols::getInstance();
        x11->xChangeProperty (display, window, XA_WM_NORMAL_HINTS, XA_WM_SIZE_HINTS, 32, PropModeReplace,
                              reinterpret_cast<const unsigned char*> (hints.data()), (int) hints.size());
        x11->xFlush (display);
        ++writes;
    }

    /** A change of the window's own: a new burst, and limits given up on are put back. */
    void rearm()
    {
        answersInBurst = 0;
        gaveUp = false;
    }

    ::Display* display = nullptr;
    ::Window window = 0;
    juce::Rectangle<int> minimum, maximum;      // physical pixels
    int answersInBurst = 0;
    int writes = 0;
    juce::uint32 lastAnswerMs = 0;
    bool gaveUp = false;
};

XSizeLimitsWatch::XSizeLimitsWatch() = default;
XSizeLimitsWatch::~XSizeLimitsWatch() = default;

bool XSizeLimitsWatch::Hold (juce::ComponentPeer& peer, juce::Rectangle<int> minimum, juce::Rectangle<int> maximum)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* windowsDisplay = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    const auto window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();

    if (windowsDisplay == nullptr || window == 0 || minimum.isEmpty() || maximum.isEmpty())
        return false;

    if (connection == nullptr)
    {
        auto opened = std::make_unique<Connection>();

        if (! opened->open (windowsDisplay))
            return false;

        connection = std::move (opened);
    }

    // The window's size is its content's: the window manager's frame comes on top of it.
    const auto smallest = xSizeLimitsPhysical (peer, minimum).withZeroOrigin();
    const auto largest = xSizeLimitsPhysical (peer, maximum).withZeroOrigin();
    const auto wanted = largest.withSize (juce::jmax (smallest.getWidth(), largest.getWidth()),
                                          juce::jmax (smallest.getHeight(), largest.getHeight()));

    if (connection->window == window && connection->minimum == smallest && connection->maximum == wanted)
        return true;

    // A new native window (the peer was made anew) is watched from now on; the old one is gone.
    if (connection->window != window)
        connection->watch (window);

    connection->minimum = smallest;
    connection->maximum = wanted;
    connection->rearm();
    connection->putLimitsBack (false);
    connection->serve();
    return true;
}

void XSizeLimitsWatch::WindowResized()
{
    if (connection == nullptr || connection->window == 0)
        return;

    const bool hadGivenUp = connection->gaveUp;
    connection->rearm();

    if (hadGivenUp)
        connection->putLimitsBack (false);
}

bool XSizeLimitsWatch::HasGivenUp() const noexcept
{
    return connection != nullptr && connection->gaveUp;
}

int XSizeLimitsWatch::GetWriteCount() const noexcept
{
    return connection != nullptr ? connection->writes : 0;
}
