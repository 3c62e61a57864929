/*
 * Checks FixedQueue as a bounded first-in-first-out queue. A push when it is full, or a pop or
 * back when it is empty, throws and leaves count as it was. Values come out in push order across
 * wrap-around, clear empties it, and a zero or negative capacity is handled.
 */
#include "buffers/FixedQueue.h"

#include <gtest/gtest.h>

namespace fixed_queue_test
{

using namespace kolu;

TEST (FixedQueue, OverflowAndUnderflowChangeNothing)
{
    FixedQueue<double> q (2);
    q.push (1);
    q.push (2);
    EXPECT_THROW (q.push (3), std::overflow_error);
    EXPECT_EQ (q.count, 2);
    EXPECT_EQ (q.back(), 2);
    EXPECT_EQ (q.pop(), 1);
    EXPECT_EQ (q.pop(), 2);
    EXPECT_THROW (q.pop(), std::underflow_error);
    EXPECT_THROW (q.back(), std::underflow_error);
    EXPECT_EQ (q.count, 0);
}

TEST (FixedQueue, WrapsAroundInFifoOrder)
{
    FixedQueue<float> q (3);
    float next = 0.0f, expected = 0.0f;
    for (int round = 0; round < 10; ++round)
    {
        // Each round refills to capacity and pops two, so one value is carried over. With capacity
        // 3, round 0 pushes 0, 1, 2 and pops 0, 1; round 1 pushes 3, 4 and pops 2, 3. The slots
        // therefore wrap several times in ten rounds.
        while (q.count < q.capacity)
            q.push (next++);
        EXPECT_EQ (q.back(), next - 1.0f);
        EXPECT_EQ (q.pop(), expected++);
        EXPECT_EQ (q.pop(), expected++);
    }
}

TEST (FixedQueue, ClearDropsValuesAndKeepsOrderOfLaterPushes)
{
    FixedQueue<int> q (4);
    q.push (1);
    q.push (2);
    q.push (3);
    q.clear();
    EXPECT_EQ (q.count, 0);
    EXPECT_THROW (q.pop(), std::underflow_error);
    q.push (7);
    q.push (8);
    EXPECT_EQ (q.pop(), 7);
    EXPECT_EQ (q.pop(), 8);
}

TEST (FixedQueue, ZeroCapacityHoldsNothingAndNeverDividesByZero)
{
    // With capacity 0, clear, push, pop and back must only throw or do nothing.
    FixedQueue<double> q (0);
    q.clear();
    EXPECT_THROW (q.push (1.0), std::overflow_error);
    EXPECT_THROW (q.pop(), std::underflow_error);
    EXPECT_THROW (q.back(), std::underflow_error);
    EXPECT_EQ (q.count, 0);
}

TEST (FixedQueue, NegativeCapacityIsRefused) { EXPECT_THROW (FixedQueue<double> (-1), std::invalid_argument); }

} // namespace fixed_queue_test
