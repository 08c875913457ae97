#include "platform/ThreadHeap.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#if defined(__GLIBC__) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__) && UINTPTR_MAX == UINT64_MAX
 #define OLVANE_GLIBC_THREAD_HEAPS 1
 #include <sys/mman.h>
 #include <unistd.h>
 #ifndef MADV_COLLAPSE
  #define MADV_COLLAPSE 25     // Linux 6.1 on; older systems refuse it
 #endif
#else
 #define OLVANE_GLIBC_THREAD_HEAPS 0
#endif

namespace olvane::platform
{

bool AskHugePagesForThisThreadsHeap() noexcept
{
#if OLVANE_GLIBC_THREAD_HEAPS
    // glibc's HEAP_MAX_SIZE on 64-bit systems: twice the largest mmap threshold.
    constexpr std::uintptr_t threadHeapSize = 64 * 1024 * 1024, hugePageSize = 2 * 1024 * 1024;

    auto* probe = std::malloc (64);

    if (probe == nullptr)
        return false;

    const auto address = reinterpret_cast<std::uintptr_t> (probe);
    std::free (probe);

    // The main heap lies below the break.
    if (address < reinterpret_cast<std::uintptr_t> (sbrk (0)))
        return false;

    const auto heapAddress = address & ~(threadHeapSize - 1);
    auto* heap = reinterpret_cast<void*> (heapAddress);

    // A heap outlives its thread: glibc hands it to the next new thread. One asked before keeps
    // its hint and its gathered first 2 MB, and asking again would take the process's
    // memory-map lock for writing twice more, which every other thread's page faults and new
    // threads' stacks wait for. The loading threads of a start-up mostly get the heaps of the
    // reading threads that ended just before. The list is only a shortcut: a heap missed in it
    // (its slot not yet written, or beyond the first 64) is asked again, which does no harm.
    static std::atomic<std::uintptr_t> askedHeaps[64] {};
    static std::atomic<size_t> numAskedHeaps { 0 };

    const auto numKnown = std::min (numAskedHeaps.load (std::memory_order_relaxed), std::size (askedHeaps));

    for (size_t i = 0; i < numKnown; ++i)
        if (askedHeaps[i].load (std::memory_order_relaxed) == heapAddress)
            return true;

    if (madvise (heap, threadHeapSize, MADV_HUGEPAGE) != 0)
        return false;

    // The heap's first 2 MB hold its header and the blocks taken before the hint, in small pages
    // already, so new pages there would still come one fault at a time (about 500 of them). They
    // are gathered into one huge page now, where the system can: a failure only leaves them be.
    madvise (heap, hugePageSize, MADV_COLLAPSE);

    if (auto slot = numAskedHeaps.fetch_add (1, std::memory_order_relaxed); slot < std::size (askedHeaps))
        askedHeaps[slot].store (heapAddress, std::memory_order_relaxed);

    return true;
#else
    return false;
#endif
}

} // namespace olvane::platform

#undef OLVANE_GLIBC_THREAD_HEAPS
