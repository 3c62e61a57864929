/*
 * Checks the allocation guard against real allocations and locks. It counts only what happens on
 * its own thread and inside its own scope, and an outer guard also counts what a nested guard saw.
 * It also counts the locks taken through the standard library's mutex and the framework's critical
 * section, and those locks make no allocation.
 */
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace allocation_guard_test
{
using kolu::test::AllocationGuard;

TEST (AllocationGuard, CountsAllocationsInsideItsScopeOnly)
{
    // Allocated before the guard exists, so this allocation must not show in the guard's count.
    auto before = std::make_unique<int> (1);

    AllocationGuard guard;
    EXPECT_EQ (guard.allocations(), 0u);

    std::vector<int> v (16);
    auto p = std::make_unique<double[]> (4);
    // The vector of 16 ints and the array of 4 doubles each take one block: 2.
    EXPECT_EQ (guard.allocations(), 2u);
}

TEST (AllocationGuard, NestedGuardCountsOnlyItsOwnScope)
{
    AllocationGuard outer;
    auto a = std::make_unique<int> (1);
    {
        AllocationGuard inner;
        auto b = std::make_unique<int> (2);
        EXPECT_EQ (inner.allocations(), 1u);
    }
    // The outer count spans the inner scope too: a and b make 2.
    EXPECT_EQ (outer.allocations(), 2u);
}

TEST (AllocationGuard, AllocationsOnOtherThreadsAreNotCounted)
{
    AllocationGuard guard;
    std::thread t ([] { std::vector<int> v (100); });
    auto count = guard.allocations(); // std::thread itself allocates its state on this thread
    t.join();
    EXPECT_EQ (guard.allocations(), count);
}

TEST (AllocationGuard, CountsMutexLocksOfTheStandardLibraryAndTheFramework)
{
    // Without the replaced lock functions every count stays 0, so the test could only fail.
    if (!AllocationGuard::countsLocks())
        GTEST_SKIP() << "lock functions belong to the thread sanitizer in this build";
    std::mutex mutex;
    juce::CriticalSection section;
    AllocationGuard guard;
    {
        std::lock_guard lock (mutex);
    }
    {
        const juce::ScopedLock lock (section);
    }
    (void) mutex.try_lock();
    mutex.unlock();
    // The lock_guard, the ScopedLock and try_lock each pass through a lock or trylock call: 3.
    // Unlocking is not counted.
    EXPECT_EQ (guard.locks(), 3u);
    EXPECT_EQ (guard.allocations(), 0u);
}
} // namespace allocation_guard_test
