#include "platform/LibraryThreads.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#if ! JUCE_WINDOWS
 #include <dlfcn.h>
#endif

namespace olvane::platform
{
namespace
{
    /** The mark: its destructor, registered from this library when the thread first touches it,
        runs when the thread ends, after the thread's last instruction in the library's other
        code; until then the C runtime does not unmap the library. */
    struct LibraryThreadMark
    {
        LibraryThreadMark() = default;
        ~LibraryThreadMark() { delayAtEnd(); }

        /** A test's stand-in for a busy machine that preempts an ending thread:
            OLVANE_TEST_LIBRARY_THREAD_END_DELAY_MS (read once per load of the code, 0 to 10000)
            holds each marked thread that long in this library's code at its very end, after its
            owner has stopped waiting for it. */
        static void delayAtEnd()
        {
            static const int delayMs = []
            {
                const auto* value = std::getenv ("OLVANE_TEST_LIBRARY_THREAD_END_DELAY_MS");
                return value != nullptr ? juce::jlimit (0, 10000, juce::String (value).getIntValue()) : 0;
            }();

            if (delayMs > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (delayMs));
        }

        JUCE_DECLARE_NON_COPYABLE (LibraryThreadMark)
    };
} // namespace

void keepLibraryLoaded (const char* why)
{
   #if ! JUCE_WINDOWS
    static std::once_flag kept;

    std::call_once (kept, [why]
    {
        Dl_info info {};

        if (dladdr (reinterpret_cast<void*> (&keepLibraryLoaded), &info) == 0 || info.dli_fname == nullptr)
            return;

        // The handle is never closed; RTLD_NODELETE keeps the library even past the host's last
        // dlclose. In a program (no library) there is nothing to keep beyond what stays anyway.
        if (dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr)
            juce::Logger::writeToLog (juce::String ("The library stays loaded: ") + why);
    });
   #else
    juce::ignoreUnused (why);
   #endif
}

void markLibraryThread()
{
    thread_local LibraryThreadMark mark;
    juce::ignoreUnused (mark);
}
} // namespace olvane::platform
