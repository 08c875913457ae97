#pragma once

// Counts the allocations a thread makes while it asks to be counted: the benchmarks that must show
// an audio path allocating nothing include this file once. It replaces the program's global
// operator new and delete, so a program includes it from exactly one source file.
#include <atomic>
#include <cstdlib>
#include <new>

namespace olvane::bench
{
inline std::atomic<long> countedAllocations { 0 };
inline thread_local bool countingAllocations = false;
} // namespace olvane::bench

void* operator new (std::size_t size)
{
    if (olvane::bench::countingAllocations)
        ++olvane::bench::countedAllocations;

    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)                 { return operator new (size); }
void operator delete (void* p) noexcept                 { std::free (p); }
void operator delete[] (void* p) noexcept               { std::free (p); }
void operator delete (void* p, std::size_t) noexcept    { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept  { std::free (p); }
