// The main function of every test binary: JUCE's message manager lives on the test thread, so
// tests can broadcast, use timers and components, and pump the message loop while they wait.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace
{
/** A JUCE application passes over an X error (a window that closed between an event and a query
    about it, a property the window manager does not know), but a test binary is no JUCE
    application, and Xlib's own handler ends the whole process at the first one. The tests handle
    them as the program does. JUCE opens the same library later, so the handler set here is the one
    in force. */
void handleXErrorsAsTheProgramDoes()
{
    auto* library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);

    if (library == nullptr)
        return;

    using SetHandler = XErrorHandler (*) (XErrorHandler);

    if (auto setHandler = reinterpret_cast<SetHandler> (::dlsym (library, "XSetErrorHandler")))
        setHandler ([] (Display*, XErrorEvent*) { return 0; });
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    handleXErrorsAsTheProgramDoes();
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
