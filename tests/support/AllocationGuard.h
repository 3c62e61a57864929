#pragma once

#include <cstddef>

namespace kolu::test
{
/** Counts the heap allocations made on the current thread while it is alive.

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

private:
    std::size_t countAtStart;
    std::size_t largestBefore;
};

/** Asserts that the call makes no heap allocation on the calling thread. */
#define KOLU_EXPECT_NO_ALLOCATION(statement)                                                          \
    do                                                                                               \
    {                                                                                                \
        std::size_t koluAllocationsMade = 0;                                                         \
        {                                                                                            \
            ::kolu::test::AllocationGuard koluGuard;                                                 \
            statement;                                                                               \
            koluAllocationsMade = koluGuard.allocations();                                           \
        }                                                                                            \
        EXPECT_EQ (koluAllocationsMade, 0u) << "heap allocation inside: " #statement;                \
    } while (false)

} // namespace kolu::test
