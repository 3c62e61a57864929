#pragma once

#include "DialogueIntelligence.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kolu::test
{
/** A detector state allocated the way the meter allocates it: C allocator, released before freeing. */
class DetectorState
{
public:
    DetectorState (int sampleRate, int blockLength)
        : size (di_state_size (sampleRate, blockLength)), memory (std::malloc (size > 0 ? size : 1))
    {
        if (memory == nullptr)
            throw std::bad_alloc();
    }
    ~DetectorState()
    {
        di_release (memory);
        std::free (memory);
    }
    DetectorState (const DetectorState&) = delete;
    DetectorState& operator= (const DetectorState&) = delete;

    void* get() const noexcept { return memory; }
    std::size_t bytes() const noexcept { return size; }

private:
    std::size_t size;
    void* memory;
};

/** The verdicts on a whole signal, laid back onto the signal's own samples: each call's verdict
    covers the block it was given delayed by the decision delay, as the meter applies it. The
    signal is followed by a decision delay of silence so that its end is judged too. */
inline std::vector<std::uint8_t> detectDialogue (const std::vector<float>& signal, int sampleRate,
                                                 const std::function<void (void*)>& afterEachBlock = {})
{
    const int blockLength = sampleRate / 50;
    const auto delay = static_cast<std::size_t> (static_cast<float> (DI_DECISION_DELAY_MS) * sampleRate / 1000.0f);
    DetectorState state (sampleRate, blockLength);
    if (di_init (state.get(), sampleRate, blockLength) != DI_OK)
        throw std::runtime_error ("di_init failed");

    std::vector<std::uint8_t> dialogue (signal.size(), 0);
    std::vector<float> block (static_cast<std::size_t> (blockLength), 0.0f);
    const std::size_t total = signal.size() + delay;
    for (std::size_t start = 0; start < total; start += static_cast<std::size_t> (blockLength))
    {
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = start + i < signal.size() ? signal[start + i] : 0.0f;

        const int verdict = di_process (state.get(), block.data(), blockLength);
        if (afterEachBlock)
            afterEachBlock (state.get());
        if (verdict < 0)
            throw std::runtime_error ("di_process refused a block");
        for (std::size_t i = 0; i < block.size(); ++i)
            if (start + i >= delay && start + i - delay < signal.size())
                dialogue[start + i - delay] = verdict == 1 ? 1 : 0;
    }
    return dialogue;
}

/** The share of samples in [start, end) marked as dialogue. */
inline double dialogueShare (const std::vector<std::uint8_t>& dialogue, std::size_t start, std::size_t end)
{
    std::size_t marked = 0;
    for (std::size_t i = start; i < end; ++i)
        marked += dialogue[i];
    return end > start ? static_cast<double> (marked) / static_cast<double> (end - start) : 0.0;
}

} // namespace kolu::test
