// Window images in shared memory come up backed in one go.
//
// JUCE keeps a window's image in a System V shared memory segment, which the system backs page by
// page as each is first written, and the first paint clears the whole image: 3.4 MB for the main
// window, about 850 page faults. In a virtual machine each fault is an exit to the host, and the
// faults took about 10 ms of every start, on the message thread, before the first frame.
//
// This definition stands in front of the C library's shmat for the whole program (it is linked
// into the program itself, so the dynamic linker finds it first): it attaches as the next shmat
// does (the C library's, or a sanitizer's in front of that) and then has the system back the
// segment in one call. Only a segment attached for writing is backed. Where the system does not
// know the request (Linux before 5.14) the call fails and the pages come one by one as before.
#include <cerrno>
#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#ifndef MADV_POPULATE_WRITE
 #define MADV_POPULATE_WRITE 23
#endif

extern "C" void* shmat (int id, const void* address, int flags)
{
    using Attach = void* (*) (int, const void*, int);
    static const auto next = reinterpret_cast<Attach> (::dlsym (RTLD_NEXT, "shmat"));

    if (next == nullptr)
    {
        errno = ENOSYS;
        return reinterpret_cast<void*> (-1);
    }

    auto* attached = next (id, address, flags);

    if (attached == reinterpret_cast<void*> (-1) || (flags & SHM_RDONLY) != 0)
        return attached;

    const auto savedError = errno;
    struct shmid_ds segment {};

    if (::shmctl (id, IPC_STAT, &segment) == 0)
        ::madvise (attached, segment.shm_segsz, MADV_POPULATE_WRITE);

    errno = savedError;
    return attached;
}
