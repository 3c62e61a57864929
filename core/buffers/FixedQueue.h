#pragma once

#include <stdexcept>
#include <vector>

namespace kolu
{

/** A ring queue of fixed capacity: the delay lines of the resampler, the limiter and the
    dialogue gating. Overflow and underflow are errors, never silent loss. Storage is allocated
    once at construction; push, pop, back and clear never allocate. [one thread] */
template <typename T>
class FixedQueue
{
public:
    /** A queue of capacity 0 holds nothing: every push overflows. Negative capacities are refused. */
    explicit FixedQueue (int queueCapacity) : buffer (checkedCapacity (queueCapacity), T{}), capacity (queueCapacity) {}

    /** Stores v as the newest value; std::overflow_error, with nothing changed, when full. */
    void push (T v)
    {
        if (count == capacity)
            throw std::overflow_error ("No more memory left in queue");
        ++count;
        writeIndex = next (writeIndex);
        buffer[static_cast<std::size_t> (writeIndex)] = v;
    }

    /** Removes and returns the oldest value; std::underflow_error when empty. */
    T pop()
    {
        if (count == 0)
            throw std::underflow_error ("Trying to pop from an empty queue");
        --count;
        readIndex = next (readIndex);
        return buffer[static_cast<std::size_t> (readIndex)];
    }

    /** The newest value; std::underflow_error when empty. */
    T back() const
    {
        if (count == 0)
            throw std::underflow_error ("Trying to read from an empty queue");
        return buffer[static_cast<std::size_t> (writeIndex)];
    }

    /** Drops every stored value; the storage keeps its contents. */
    void clear() noexcept
    {
        if (count == 0)
            return;
        readIndex = (readIndex + count) % capacity; // count > 0 implies capacity > 0
        count = 0;
    }

    std::vector<T> buffer;
    int count = 0;
    int capacity;
    int readIndex = -1;
    int writeIndex = -1;

private:
    static std::size_t checkedCapacity (int queueCapacity)
    {
        if (queueCapacity < 0)
            throw std::invalid_argument ("A queue cannot have a negative capacity");
        return static_cast<std::size_t> (queueCapacity);
    }

    // Only called when capacity > 0 (push into a non-full queue, pop from a non-empty one).
    int next (int index) const noexcept { return index + 1 == capacity ? 0 : (index + 1) % capacity; }
};

} // namespace kolu
