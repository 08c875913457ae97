#include "app/StartupHeap.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

#if defined(__GLIBC__) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
 #define OLVANE_GLIBC_HEAP 1
 #include <malloc.h>
 #include <sys/mman.h>
 #include <unistd.h>
#else
 #define OLVANE_GLIBC_HEAP 0
#endif

namespace olvane::app
{
namespace
{
// glibc's defaults, which Settle restores.
constexpr int startupHeapDefaultTopPad = 128 * 1024, startupHeapDefaultMmapThreshold = 128 * 1024;

// Enough for the start-up with many thousand products and the first window images.
constexpr int startupHeapTopPad = 64 * 1024 * 1024, startupHeapMmapThreshold = 16 * 1024 * 1024;
constexpr std::uintptr_t startupHeapHugePage = 2 * 1024 * 1024;
} // namespace

void StartupHeap::Prepare()
{
#if OLVANE_GLIBC_HEAP
    if (mallopt (M_TOP_PAD, startupHeapTopPad) == 0 || mallopt (M_MMAP_THRESHOLD, startupHeapMmapThreshold) == 0)
        return;

    // The heap grows now, by the pad, while nothing else allocates: blocks are taken until the
    // break moves, and given back, which leaves the grown top (trimming keeps the pad).
    auto* before = static_cast<char*> (sbrk (0));
    void* blocks[64] = {};
    size_t taken = 0;

    while (taken < std::size (blocks) && static_cast<char*> (sbrk (0)) == before)
        blocks[taken++] = malloc (64 * 1024);

    auto after = reinterpret_cast<std::uintptr_t> (sbrk (0));

    for (size_t i = 0; i < taken; ++i)
        free (blocks[i]);

    auto start = (reinterpret_cast<std::uintptr_t> (before) + startupHeapHugePage - 1) & ~(startupHeapHugePage - 1);
    auto end = after & ~(startupHeapHugePage - 1);

    // Only a hint: without transparent huge pages the heap is as it would have been.
    if (before != reinterpret_cast<char*> (-1) && end > start)
        madvise (reinterpret_cast<void*> (start), end - start, MADV_HUGEPAGE);
#endif
}

void StartupHeap::Settle()
{
#if OLVANE_GLIBC_HEAP
    mallopt (M_TOP_PAD, startupHeapDefaultTopPad);
    mallopt (M_MMAP_THRESHOLD, startupHeapDefaultMmapThreshold);
#endif
}

} // namespace olvane::app

#undef OLVANE_GLIBC_HEAP
