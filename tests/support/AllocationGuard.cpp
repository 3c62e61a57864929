#include "AllocationGuard.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <malloc.h>
#include <pthread.h>

// Mutex locks are counted like allocations: std::mutex, juce::CriticalSection and the C library
// all lock through pthread_mutex_lock and pthread_mutex_trylock, which this file replaces and which
// then call the C library's own entry points under their old version names. Those names carry each
// processor's first glibc version: 2.2.5 on x86-64, 2.17 on 64-bit ARM. On any other processor the
// names are not known here, and binding a wrong one would fail to link: locks are not counted there.
// ThreadSanitizer intercepts the same functions for its own bookkeeping, so a build under it leaves
// them alone (and countsLocks() says so). Under AddressSanitizer the replacement is called by
// libGLdispatch's start-up before the C library's entry point can be reached through it, and the
// program dies before main: left alone there too.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define KOLU_COUNTS_LOCKS 0
#elif defined(__x86_64__)
#define KOLU_COUNTS_LOCKS 1
#define KOLU_LIBC_FIRST_VERSION "GLIBC_2.2.5"
#elif defined(__aarch64__)
#define KOLU_COUNTS_LOCKS 1
#define KOLU_LIBC_FIRST_VERSION "GLIBC_2.17"
#else
#define KOLU_COUNTS_LOCKS 0
#endif

namespace
{
thread_local int activeGuards = 0;
thread_local std::size_t allocationCount = 0;
thread_local std::size_t largestSize = 0; // since the innermost guard began
thread_local std::size_t lockCount = 0;

// Every thread's blocks of operator new not yet deleted, and their usable sizes.
std::atomic<std::int64_t> liveBlocks{ 0 };
std::atomic<std::int64_t> liveBytes{ 0 };

void noteAllocation (std::size_t size) noexcept
{
    if (activeGuards > 0)
    {
        ++allocationCount;
        if (size > largestSize)
            largestSize = size;
    }
}

void* noteLive (void* p) noexcept
{
    liveBlocks.fetch_add (1, std::memory_order_relaxed);
    liveBytes.fetch_add ((std::int64_t) malloc_usable_size (p), std::memory_order_relaxed);
    return p;
}

void release (void* p) noexcept
{
    if (p == nullptr)
        return;
    liveBlocks.fetch_sub (1, std::memory_order_relaxed);
    liveBytes.fetch_sub ((std::int64_t) malloc_usable_size (p), std::memory_order_relaxed);
    std::free (p);
}

void* allocate (std::size_t size)
{
    noteAllocation (size);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return noteLive (p);
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation (size);
    auto align = static_cast<std::size_t> (alignment);
    auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    if (void* p = std::aligned_alloc (align, rounded))
        return noteLive (p);
    throw std::bad_alloc();
}
} // namespace

namespace kolu::test
{
AllocationGuard::AllocationGuard() noexcept
    : countAtStart (allocationCount), locksAtStart (lockCount), largestBefore (largestSize)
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
std::size_t AllocationGuard::locks() const noexcept { return lockCount - locksAtStart; }
LiveAllocations liveAllocations() noexcept
{
    return { liveBlocks.load (std::memory_order_relaxed), liveBytes.load (std::memory_order_relaxed) };
}
bool AllocationGuard::countsLocks() noexcept
{
#if KOLU_COUNTS_LOCKS
    return true;
#else
    return false;
#endif
}
} // namespace kolu::test

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

// The lock counting (see the top of the file).
#if KOLU_COUNTS_LOCKS
// The C library's own entry points under their old version names, which stay exported.
extern "C"
{
    int libcMutexLock (pthread_mutex_t* mutex);
    int libcMutexTrylock (pthread_mutex_t* mutex);
    __asm__(".symver libcMutexLock,__pthread_mutex_lock@" KOLU_LIBC_FIRST_VERSION);
    __asm__(".symver libcMutexTrylock,__pthread_mutex_trylock@" KOLU_LIBC_FIRST_VERSION);

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        if (activeGuards > 0)
            ++lockCount;
        return libcMutexLock (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        if (activeGuards > 0)
            ++lockCount;
        return libcMutexTrylock (mutex);
    }
}
#endif
