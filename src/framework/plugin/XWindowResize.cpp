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
