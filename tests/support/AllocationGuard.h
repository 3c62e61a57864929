#pragma once

#include <cstddef>
#include <cstdint>

namespace kolu::test
{
/** Counts the heap allocations and the mutex locks made on the current thread while it is alive.

    The test executables replace the global operator new; while a guard is alive on a thread,
    every allocation on that thread is counted. Real-time code is wrapped in a guard:

        {
            AllocationGuard guard;
            processor.process (buffer);
            EXPECT_EQ (guard.allocations(), 0u);
        }

    Guards nest; the count of an inner guard includes only its own scope. */
class AllocationGuard
{
public:
    AllocationGuard() noexcept;
    ~AllocationGuard();

    AllocationGuard (const AllocationGuard&) = delete;
    AllocationGuard& operator= (const AllocationGuard&) = delete;

    /** Allocations counted on this thread since the guard was made. */
    std::size_t allocations() const noexcept;

    /** The size in bytes of the largest single allocation on this thread since the guard was made. */
    std::size_t largestAllocation() const noexcept;

    /** Mutex locks and lock attempts on this thread since the guard was made (always 0 in a
        sanitizer build, which keeps the lock functions for itself, and on a processor other than
        x86-64 and 64-bit ARM, whose C library's names for them the guard does not know). */
    std::size_t locks() const noexcept;

    /** False in a build whose lock functions cannot be counted. */
    static bool countsLocks() noexcept;

private:
    std::size_t countAtStart;
    std::size_t locksAtStart;
    std::size_t largestBefore;
};

/** What the program's C++ code holds on the heap now, across all threads: the blocks of the replaced global operator
    new not yet deleted, and their usable bytes. Ours, the framework's and any C++ library's count; what C code takes
    from malloc itself (a graphics driver's pools among it) does not, nor does what the allocator keeps for later. */
struct LiveAllocations
{
    std::int64_t blocks = 0;
    std::int64_t bytes = 0;
};
LiveAllocations liveAllocations() noexcept;

/** Asserts that the call makes no heap allocation on the calling thread. */
#define KOLU_EXPECT_NO_ALLOCATION(statement)                                          \
    do                                                                                \
    {                                                                                 \
        std::size_t koluAllocationsMade = 0;                                          \
        {                                                                             \
            ::kolu::test::AllocationGuard koluGuard;                                  \
            statement;                                                                \
            koluAllocationsMade = koluGuard.allocations();                            \
        }                                                                             \
        EXPECT_EQ (koluAllocationsMade, 0u) << "heap allocation inside: " #statement; \
    } while (false)

/** Asserts that the call neither allocates nor locks a mutex on the calling thread. */
#define KOLU_EXPECT_REAL_TIME_SAFE(statement)                                         \
    do                                                                                \
    {                                                                                 \
        std::size_t koluAllocationsMade = 0, koluLocksTaken = 0;                      \
        {                                                                             \
            ::kolu::test::AllocationGuard koluGuard;                                  \
            statement;                                                                \
            koluAllocationsMade = koluGuard.allocations();                            \
            koluLocksTaken = koluGuard.locks();                                       \
        }                                                                             \
        EXPECT_EQ (koluAllocationsMade, 0u) << "heap allocation inside: " #statement; \
        EXPECT_EQ (koluLocksTaken, 0u) << "mutex lock inside: " #statement;           \
    } while (false)

} // namespace kolu::test
