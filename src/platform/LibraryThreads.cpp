#include "platform/LibraryThreads.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#if ! JUCE_WINDOWS
 #include <dlfcn.h>
 #include <pthread.h>
#endif

namespace olvane::platform
{
namespace
{
    /** Turns true when the library's static objects are destroyed: at its unload, or at the
        process's exit. Only the test hold below reads it. */
    std::atomic<bool> libraryEnding { false };

    struct LibraryEndingFlag
    {
        ~LibraryEndingFlag() { libraryEnding = true; }
    } libraryEndingFlag;

    /** Threads of the library alive or being started, and whether one was let go for good. */
    std::atomic<int> libraryThreadsAlive { 0 };
    std::atomic<bool> libraryThreadLetGo { false };

    /** The mark: its destructor, registered from this library when the thread first touches it,
        runs when the thread ends, after the thread's last instruction in the library's other
        code; until then the C runtime does not unmap the library. */
    struct LibraryThreadMark
    {
        LibraryThreadMark() { ++libraryThreadsAlive; }

        ~LibraryThreadMark()
        {
            holdAtEnd();
            --libraryThreadsAlive;
        }

        /** A test's stand-in for a busy machine that preempts an ending thread:
            OLVANE_TEST_LIBRARY_THREAD_END_HOLD_MS (read once per load of the code, 0 to 10000)
            holds each marked thread in this library's code at its very end, after its owner has
            stopped waiting for it, for that long or until the library is being unloaded, and then
            a little longer: into code that is unmapped meanwhile, unless the unload waits.
            A thread that can still be joined is let go at once: its owner waits for it to have
            ended entirely, and a hold would only keep that owner waiting. */
        static void holdAtEnd()
        {
            static const int holdMs = []
            {
                const auto* value = std::getenv ("OLVANE_TEST_LIBRARY_THREAD_END_HOLD_MS");
                return value != nullptr ? juce::jlimit (0, 10000, juce::String (value).getIntValue()) : 0;
            }();

            if (holdMs == 0 || ! isDetached())
                return;

            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (holdMs);

            while (! libraryEnding && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

            // Unmapped by now, had the unload not waited for this thread.
            if (libraryEnding)
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }

        /** True when nobody can join the calling thread (pthread_detach, a juce::Thread). */
        static bool isDetached()
        {
           #if ! JUCE_WINDOWS
            pthread_attr_t attributes;

            if (pthread_getattr_np (pthread_self(), &attributes) != 0)
                return false;

            int state = PTHREAD_CREATE_JOINABLE;
            pthread_attr_getdetachstate (&attributes, &state);
            pthread_attr_destroy (&attributes);
            return state == PTHREAD_CREATE_DETACHED;
           #else
            return true;
           #endif
        }

        JUCE_DECLARE_NON_COPYABLE (LibraryThreadMark)
    };
} // namespace

void keepLibraryLoaded (const char* why)
{
    libraryThreadLetGo = true;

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

bool noThreadOfTheLibraryLeft()
{
    return libraryThreadsAlive.load() == 0 && ! libraryThreadLetGo.load();
}

void countLibraryThreadStart (int change)
{
    libraryThreadsAlive += change;
}
} // namespace olvane::platform
