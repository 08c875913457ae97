#pragma once

namespace olvane::platform
{

/** Asks that the calling thread's heap be backed by transparent huge pages, as the start-up does
    for the main heap (app::StartupHeap). The threads that read the caches and load the products
    at start-up fill megabytes each, and every new 4 KB page costs a page fault, which in a virtual
    machine is much of a cold start; with huge pages (where the system offers them on request) one
    fault serves 2 MB.

    glibc serves each thread from an arena whose heap is one region of 64 MB, aligned to its size:
    a block the thread allocates shows which region is its own. The region's first 2 MB, which
    the thread has begun to use in small pages, are gathered into a huge page where the system
    can. Only a hint, and returns whether it was given: it is not where the thread is served by
    the main heap (which StartupHeap covers) or where the allocator is not glibc's (the sanitizer
    builds bring their own). A heap already asked (by an ended thread whose heap this thread
    was given) is not asked again. Any thread: the heaps asked are remembered in atomics. */
bool AskHugePagesForThisThreadsHeap() noexcept;

} // namespace olvane::platform
