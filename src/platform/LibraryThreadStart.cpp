// The start of every thread a plug-in library makes through pthread_create: JUCE's own (its timer
// thread, the format wrapper's message thread, every juce::Thread) run no code of ours before
// their run(), and one preempted in JUCE's last instructions, after its owner's stopThread saw it
// end, would otherwise still be in the library's code when the host closes it. The plug-in
// libraries are linked with --wrap=pthread_create: the linker sends their own calls to
// pthread_create here, and this hands the thread to the real one with an entry that marks it as a
// thread of the library (markLibraryThread, LibraryThreads.h) before it runs what it was made for.
//
// Only calls from the library's own objects are wrapped. A std::thread starts in the C++ runtime's
// shared library, whose call is not: its owner joins it, or its entry marks it by hand.
//
// Threads: called on any thread; each start owns its Start until the new thread takes it.
#include "platform/LibraryThreads.h"

#include <cerrno>
#include <new>
#include <pthread.h>

extern "C" int __real_pthread_create (pthread_t* thread,
                                      const pthread_attr_t* attributes,
                                      void* (*routine) (void*),
                                      void* argument);

namespace
{
/** What the new thread was made to run: handed over by its creator, freed by the thread. */
struct LibraryThreadStart
{
    void* (*routine) (void*);
    void* argument;
};

void* runMarkedLibraryThread (void* raw)
{
    const auto start = *static_cast<LibraryThreadStart*> (raw);
    delete static_cast<LibraryThreadStart*> (raw);

    olvane::platform::markLibraryThread();
    olvane::platform::countLibraryThreadStart (-1);
    return start.routine (start.argument);
}
} // namespace

/** Hidden: resolved inside the library at its link, never offered to the host or other libraries. */
extern "C" __attribute__ ((visibility ("hidden"))) int __wrap_pthread_create (pthread_t* thread,
                                                                             const pthread_attr_t* attributes,
                                                                             void* (*routine) (void*),
                                                                             void* argument)
{
    auto* start = new (std::nothrow) LibraryThreadStart { routine, argument };

    if (start == nullptr)
        return EAGAIN;

    olvane::platform::countLibraryThreadStart (1);
    const auto result = __real_pthread_create (thread, attributes, runMarkedLibraryThread, start);

    if (result != 0)
    {
        olvane::platform::countLibraryThreadStart (-1);
        delete start;
    }

    return result;
}
