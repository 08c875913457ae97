// The program's shmat (platform/WindowImageMemory.cpp) is linked into this test binary too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>
#include <vector>

#ifndef MADV_POPULATE_WRITE
 // Older headers lack the constant though the running kernel may know the request. 23 is the value
 // Linux gives it.
 #define MADV_POPULATE_WRITE 23
#endif

namespace
{
/** How many pages of [address, address + size) the system backs now. */
size_t residentPages (void* address, size_t size)
{
    // Rounded up, as mincore writes one byte for each page begun: with 4096-byte pages, 4097 bytes
    // need two entries. The lowest bit of an entry tells whether the page is resident.
    const auto pageSize = (size_t) ::sysconf (_SC_PAGESIZE);
    std::vector<unsigned char> resident ((size + pageSize - 1) / pageSize);

    if (::mincore (address, size, resident.data()) != 0)
        return 0;

    return (size_t) std::count_if (resident.begin(), resident.end(), [] (unsigned char page) { return (page & 1) != 0; });
}

// Tries the request on a single page, because having the constant at build time says nothing about
// the kernel the test runs on.
bool systemBacksOnRequest()
{
    const auto size = (size_t) ::sysconf (_SC_PAGESIZE);
    auto* probe = ::mmap (nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const bool known = probe != MAP_FAILED && ::madvise (probe, size, MADV_POPULATE_WRITE) == 0;

    if (probe != MAP_FAILED)
        ::munmap (probe, size);

    return known;
}
} // namespace

TEST (WindowImageMemory, ASegmentAttachedForWritingIsBackedWholeAndOneForReadingIsLeftAlone)
{
    if (! systemBacksOnRequest())
        GTEST_SKIP() << "this system backs no memory on request (Linux before 5.14)";

    const auto pageSize = (size_t) ::sysconf (_SC_PAGESIZE);
    const auto size = 300 * pageSize;    // a small window's image

    for (const bool forWriting : { true, false })
    {
        const auto id = ::shmget (IPC_PRIVATE, size, IPC_CREAT | 0600);
        ASSERT_GE (id, 0);

        // A new segment has no pages until something touches them, so pages counted next were
        // backed by the attach itself.
        auto* attached = ::shmat (id, nullptr, forWriting ? 0 : SHM_RDONLY);
        ::shmctl (id, IPC_RMID, nullptr);     // goes with the last detach
        ASSERT_NE (attached, reinterpret_cast<void*> (-1));

        // All 300 pages are expected for writing and none for reading.
        EXPECT_EQ (residentPages (attached, size), forWriting ? size / pageSize : 0) << (forWriting ? "writing" : "reading");

        // Written after the count, since the write would itself back a page. The last byte shows
        // the mapping reaches its full size.
        if (forWriting)
            static_cast<char*> (attached)[size - 1] = 1;     // and usable

        ::shmdt (attached);
    }
}

TEST (WindowImageMemory, AFailedAttachFailsAsTheCLibrarysDoes)
{
    errno = 0;
    // No segment has the ID -1. Callers rely on both the returned pointer and errno, so the
    // replacement has to give the two as the library would.
    EXPECT_EQ (::shmat (-1, nullptr, 0), reinterpret_cast<void*> (-1));
    EXPECT_EQ (errno, EINVAL);
}
