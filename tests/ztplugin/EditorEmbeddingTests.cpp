// JUCE's LV2 host shows a plug-in's editor in a holder window (an XEmbedComponent) into which the
// plug-in's own X connection puts its window; the holder takes that window in and sizes it only
// once JUCE has read the events about it. The plug-in host (tools/plugin-host) keeps an
// XEventQueueWatch while it checks an editor, since its own round trips take those events off
// JUCE's socket. Here a second X connection plays the plug-in, and one round trip on JUCE's
// connection right after it takes the events off the socket every time, as the host's checks did
// now and then on a loaded machine.
//
// Compiled alone: JUCE's X declarations come with the X headers and their macros.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "framework/plugin/XEventQueueWatch.h"
#include "support/EventRecorder.h"

#include <functional>

namespace olvane::test
{
namespace
{
/** An X connection of its own, as a plug-in's copy of JUCE has: the window it makes inside the
    holder is another client's window to JUCE, and the server's answers about it go to this
    connection only. */
struct EditorEmbeddingClient
{
    EditorEmbeddingClient() : display (XOpenDisplay (nullptr)) {}

    ~EditorEmbeddingClient()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    /** Makes a window inside `parent` and waits until the server has made it, so that the
        server has sent JUCE's connection its notice of the new child. */
    void createWindowInside (::Window parent, int width, int height)
    {
        window = XCreateSimpleWindow (display, parent, 0, 0, (unsigned) width, (unsigned) height, 0, 0, 0);
        XSync (display, False);
    }

    /** The size of a window as the server has it. */
    juce::Rectangle<int> sizeOf (::Window w) const
    {
        XWindowAttributes attributes {};

        if (w == 0 || XGetWindowAttributes (display, w, &attributes) == 0)
            return {};

        return { attributes.width, attributes.height };
    }

    bool isViewable (::Window w) const
    {
        XWindowAttributes attributes {};
        return XGetWindowAttributes (display, w, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    Display* display = nullptr;
    ::Window window = 0;
};

/** The holder on the desktop, as JUCE's LV2 host makes it for a plug-in's editor: it lets the
    embedded window give it its size. */
struct EditorEmbeddingHolder
{
    EditorEmbeddingHolder()
    {
        top.setBounds (40, 40, width, height);
        top.addAndMakeVisible (holder);
        holder.setBounds (top.getLocalBounds());
        top.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        top.setVisible (true);
    }

    ::Window hostWindow() { return (::Window) holder.getHostWindowID(); }

    static constexpr int width = 300, height = 200;

    juce::Component top;
    juce::XEmbedComponent holder { false, true };
};

/** One round trip on JUCE's connection: whatever the server sent before its answer lands in
    Xlib's queue, and JUCE's socket is left empty. Returns how many events wait there. */
int editorEmbeddingRoundTripOnJucesConnection()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto* x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    x11->xSync (display, False);
    return x11->xEventsQueued (display, QueuedAlready);
}
} // namespace

TEST (EditorEmbedding, AWindowPutIntoTheHolderDuringARoundTripIsTakenInAndSizedWithTheWatch)
{
    if (juce::XWindowSystem::getInstance()->getDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    const XEventQueueWatch watch;
    EditorEmbeddingClient plugin;
    ASSERT_NE (plugin.display, nullptr);
    EditorEmbeddingHolder editor;

    ASSERT_TRUE (EventRecorder::pumpUntil ([&] { return plugin.isViewable (editor.hostWindow()); }, 10000))
        << "the holder never showed";

    plugin.createWindowInside (editor.hostWindow(), 10, 10);
    ASSERT_GT (editorEmbeddingRoundTripOnJucesConnection(), 0) << "the round trip took no event off the socket";

    // Taken in, the window is given the holder's size: JUCE has read the notice of it.
    EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return plugin.sizeOf (plugin.window) == juce::Rectangle<int> (EditorEmbeddingHolder::width, EditorEmbeddingHolder::height); }, 10000))
        << "the embedded window is still " << plugin.sizeOf (plugin.window).toString() << ", the holder "
        << plugin.sizeOf (editor.hostWindow()).toString();
}
} // namespace olvane::test
