#pragma once

#include <cstddef>
#include <new>

namespace kolu
{

/** An allocator for the sample buffers of the processing chain that starts every buffer on a cache
    line, so that how the vector kernels' loads and stores fall on cache lines, and which buffers
    share address bits, no longer depends on where the heap happened to place them. */
template <typename T>
struct CacheLineAllocator
{
    using value_type = T;
    static constexpr std::size_t alignment = 64;

    CacheLineAllocator() noexcept = default;
    template <typename U>
    CacheLineAllocator (const CacheLineAllocator<U>&) noexcept
    {
    }

    T* allocate (std::size_t n)
    {
        return static_cast<T*> (::operator new (n * sizeof (T), std::align_val_t{ alignment }));
    }
    void deallocate (T* p, std::size_t) noexcept { ::operator delete (p, std::align_val_t{ alignment }); }

    template <typename U>
    bool operator== (const CacheLineAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace kolu
