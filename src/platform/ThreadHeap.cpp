#include "platform/ThreadHeap.h"

#include <cstdint>
#include <cstdlib>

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

    auto* heap = reinterpret_cast<void*> (address & ~(threadHeapSize - 1));

    if (madvise (heap, threadHeapSize, MADV_HUGEPAGE) != 0)
        return false;

    // The heap's first 2 MB hold its header and the blocks taken before the hint, in small pages
    // already, so new pages there would still come one fault at a time (about 500 of them). They
    // are gathered into one huge page now, where the system can: a failure only leaves them be.
    madvise (heap, hugePageSize, MADV_COLLAPSE);
    return true;
#else
    return false;
#endif
}

} // namespace olvane::platform

#undef OLVANE_GLIBC_THREAD_HEAPS
