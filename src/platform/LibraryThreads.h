#pragma once

/** What keeps the code of this library mapped while a thread of it still runs there. A host may
    close the library (dlclose) as soon as its last instance is gone; a thread that has not yet
    left the library's code then runs into unmapped memory.

    Two ways, by how the thread ends:
    - A thread whose owner waits for it to leave its run function (juce::Thread::stopThread) still
      returns through the library's own code afterwards. It is marked (markLibraryThread()) first
      thing in its entry: the C runtime keeps a library mapped while a thread that registered a
      thread_local destructor from it has not ended, and unmaps it at a later close once the
      thread is gone. In the plug-in's libraries every thread made through pthread_create, JUCE's
      own included, starts marked (LibraryThreadStart.cpp); a std::thread starts in the C++
      runtime's library instead and is joined by its owner or marks itself in its lambda.
    - A thread that nobody waits for (a reaper of a child process, a disk call given up) may run
      for as long as it likes: keepLibraryLoaded() before it is started keeps the library for the
      rest of the process.

    In a program (no library) both do nothing of note.

    Threads: any; both are safe to call from several threads at once. */
namespace olvane::platform
{
/** Keeps the library that holds this code loaded for the rest of the process, past the host's
    last close. Logs why, the first time only. */
void keepLibraryLoaded (const char* why);

/** Marks the calling thread as one that runs in this library: the library stays mapped until the
    thread has ended. Call it first in the thread's entry (run(), the lambda of a std::thread); a
    second call on the same thread does nothing more. */
void markLibraryThread();

/** True when no thread of this library runs or is being started (those started through the
    library's own pthread_create and those marked by hand) and none was let go for good
    (keepLibraryLoaded). It holds when the library's statics are destroyed at its unload, and at
    a process's exit only once every instance has gone: what only the library's threads reach may
    then go with those statics. */
bool noThreadOfTheLibraryLeft();

/** LibraryThreadStart.cpp: +1 before a thread of the library is started, -1 once it has marked
    itself or its start failed, so a thread on its way in counts too. */
void countLibraryThreadStart (int change);
} // namespace olvane::platform
