#include "AllocationGuard.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local int activeGuards = 0;
thread_local std::size_t allocationCount = 0;
thread_local std::size_t largestSize = 0; // since the innermost guard began

void noteAllocation (std::size_t size) noexcept
{
    if (activeGuards > 0)
    {
        ++allocationCount;
        if (size > largestSize)
            largestSize = size;
    }
}

void* allocate (std::size_t size)
{
    noteAllocation (size);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation (size);
    auto align = static_cast<std::size_t> (alignment);
    auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    if (void* p = std::aligned_alloc (align, rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace kolu::test
{
AllocationGuard::AllocationGuard() noexcept : countAtStart (allocationCount), largestBefore (largestSize)
{
    ++activeGuards;
    largestSize = 0;
}
AllocationGuard::~AllocationGuard()
{
    --activeGuards;
    if (largestBefore > largestSize)
        largestSize = largestBefore; // an enclosing guard keeps seeing the largest of its whole scope
}
std::size_t AllocationGuard::allocations() const noexcept { return allocationCount - countAtStart; }
std::size_t AllocationGuard::largestAllocation() const noexcept { return largestSize; }
} // namespace kolu::test

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); }
    catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); }
    catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
