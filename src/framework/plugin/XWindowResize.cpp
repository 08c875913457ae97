// JUCE declares its X window system only with the X headers, whose macros (None, Bool, Status ...)
// must not reach other files: this file is compiled on its own, without the shared headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/plugin/XWindowResize.h"

bool XWindowResize::RequestSize (juce::ComponentPeer& peer, juce::Rectangle<int> size)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    const auto window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();

    if (display == nullptr || window == 0 || size.isEmpty())
        return false;

    const auto physical = (size.toDouble() * peer.getPlatformScaleFactor()).getSmallestIntegerContainer();
    auto* x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    x11->xResizeWindow (display, window, (unsigned int) physical.getWidth(), (unsigned int) physical.getHeight());
    x11->xFlush (display);
    return true;
}
