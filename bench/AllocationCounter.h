#pragma once

// Counts the allocations and mutex locks a thread makes while it asks to be counted: the
// benchmarks that must show an audio path allocating nothing include this file once. It replaces
// the program's global operator new and delete, so a program includes it from exactly one source
// file.
//
// JUCE's HeapBlock (MIDI buffers, memory blocks) calls malloc and realloc directly, and locks are
// pthread mutexes whatever class wraps them. Those are seen through the linker's symbol wrapping
// of the benchmark program alone (olvane_bench_count_allocations in bench/CMakeLists.txt): every
// call from code linked in statically (ours and JUCE's) reaches the __wrap_ functions below,
// which count and pass on to the C library's own. Code in shared libraries (libstdc++'s insides,
// a module the processor opens) is not seen, except through operator new.
#include <atomic>
#include <cstdlib>
#include <new>

#include <pthread.h>

namespace olvane::bench
{
inline std::atomic<long> countedAllocations { 0 };   // operator new, malloc, calloc, realloc
inline std::atomic<long> countedLocks { 0 };         // pthread_mutex_lock and _trylock
inline thread_local bool countingAllocations = false;

inline void countAllocation() noexcept
{
    if (countingAllocations)
        ++countedAllocations;
}
} // namespace olvane::bench

extern "C"
{
void* __real_malloc (std::size_t);
void* __real_calloc (std::size_t, std::size_t);
void* __real_realloc (void*, std::size_t);
int __real_pthread_mutex_lock (pthread_mutex_t*);
int __real_pthread_mutex_trylock (pthread_mutex_t*);

void* __wrap_malloc (std::size_t size)
{
    olvane::bench::countAllocation();
    return __real_malloc (size);
}

void* __wrap_calloc (std::size_t count, std::size_t size)
{
    olvane::bench::countAllocation();
    return __real_calloc (count, size);
}

void* __wrap_realloc (void* p, std::size_t size)
{
    olvane::bench::countAllocation();
    return __real_realloc (p, size);
}

int __wrap_pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (olvane::bench::countingAllocations)
        ++olvane::bench::countedLocks;

    return __real_pthread_mutex_lock (mutex);
}

int __wrap_pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    if (olvane::bench::countingAllocations)
        ++olvane::bench::countedLocks;

    return __real_pthread_mutex_trylock (mutex);
}
}

void* operator new (std::size_t size)
{
    // Counted once here: the C library's malloc below is not the wrapped one.
    olvane::bench::countAllocation();

    if (auto* p = __real_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)                 { return operator new (size); }

// The library's nothrow forms (std::stable_sort's buffer) must pair with the delete below too.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    olvane::bench::countAllocation();
    return __real_malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void operator delete (void* p, const std::nothrow_t&) noexcept               { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept             { std::free (p); }
void operator delete (void* p) noexcept                 { std::free (p); }
void operator delete[] (void* p) noexcept               { std::free (p); }
void operator delete (void* p, std::size_t) noexcept    { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept  { std::free (p); }
