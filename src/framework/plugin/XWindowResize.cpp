// JUCE declares its X window system only with the X headers, whose macros (None, Bool, Status ...)
// must not reach other files: this file is compiled on its own, without the shared headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

#include "framework/plugin/XWindowResize.h"

namespace
{
/** JUCE's display and the peer's window, or a null display when either is missing. */
std::pair<::Display*, ::Window> displayAndWindowOf (juce::ComponentPeer& peer)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    const auto window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    return { window != 0 ? display : nullptr, window };
}

juce::Rectangle<int> physicalSizeOf (juce::ComponentPeer& peer, juce::Rectangle<int> size)
{
    return (size.toDouble() * peer.getPlatformScaleFactor()).getSmallestIntegerContainer();
}
} // namespace

bool XWindowResize::RequestSize (juce::ComponentPeer& peer, juce::Rectangle<int> size)
{
    const auto [display, window] = displayAndWindowOf (peer);

    if (display == nullptr || size.isEmpty())
        return false;

    const auto physical = physicalSizeOf (peer, size);
    auto* x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    x11->xResizeWindow (display, window, (unsigned int) physical.getWidth(), (unsigned int) physical.getHeight());
    x11->xFlush (display);
    return true;
}

bool XWindowResize::SetSizeLimits (juce::ComponentPeer& peer, juce::Rectangle<int> minimum, juce::Rectangle<int> maximum)
{
    const auto [display, window] = displayAndWindowOf (peer);

    if (display == nullptr || minimum.isEmpty() || maximum.isEmpty())
        return false;

    auto* x11 = juce::X11Symbols::getInstance();
    auto* hints = x11->xAllocSizeHints();

    if (hints == nullptr)
        return false;

    // The window's size is its content's: the window manager's frame comes on top of it.
    const auto smallest = physicalSizeOf (peer, minimum);
    const auto largest = physicalSizeOf (peer, maximum);
    hints->min_width = smallest.getWidth();
    hints->min_height = smallest.getHeight();
    hints->max_width = juce::jmax (smallest.getWidth(), largest.getWidth());
    hints->max_height = juce::jmax (smallest.getHeight(), largest.getHeight());
    hints->flags = PMinSize | PMaxSize;

    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        x11->xSetWMNormalHints (display, window, hints);
        x11->xFlush (display);
    }

    x11->xFree (hints);
    return true;
}
