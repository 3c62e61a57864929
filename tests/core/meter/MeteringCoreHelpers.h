#pragma once

#include "meter/MeteringCore.h"
#include "weighting/KWeightingFilter.h"

#include <memory>
#include <vector>

namespace kolu::test
{
/** What the core under test is built with; the defaults make a stereo K-weighted meter at 48 kHz
    without limiter and without dialogue gating. */
struct CoreSettings
{
    LimiterConfiguration limiter{};
    float sampleRate = 48000.0f;
    int maxBlockSize = 4096;
    ChannelConfigurationType layout = Stereo;
    int rmsFrameLengthMs = 300;
    bool dialogueGating = false;
    int powerHistoryBlockSeconds = 60;
    int queueSeconds = 30;
    unsigned long long startPosition = 0;
    DialogueDetectorCalls detector{};
};

inline std::unique_ptr<MeteringCore> makeCore (const CoreSettings& s)
{
    ChannelConfiguration configuration (s.layout);
    const int numChannels = static_cast<int> (configuration.channels.size());
    return std::make_unique<MeteringCore> (s.limiter, s.sampleRate, s.maxBlockSize, configuration, s.rmsFrameLengthMs,
                                           std::make_unique<KWeightingFilter> (numChannels, s.sampleRate),
                                           s.dialogueGating, s.powerHistoryBlockSeconds, s.queueSeconds,
                                           s.startPosition, s.detector);
}

inline LimiterConfiguration limiterOn (float ceilingDb = -1.0f, bool active = true)
{
    return { true, active, 10.0f, 5.0f, ceilingDb };
}

/** Feeds every channel of the signal in blocks of the given lengths (repeated cyclically) and
    returns the valid output samples of every channel, concatenated. */
inline std::vector<std::vector<float>> feed (MeteringCore& core, const std::vector<std::vector<float>>& input,
                                             const std::vector<int>& blockLengths)
{
    const auto numChannels = input.size();
    std::vector<std::vector<float>> output (numChannels);
    std::vector<std::vector<float>> block (numChannels);
    std::vector<float*> pointers (numChannels);
    const auto length = input.empty() ? 0 : input[0].size();
    std::size_t start = 0;
    for (std::size_t b = 0; start < length; ++b)
    {
        const auto n = std::min (static_cast<std::size_t> (blockLengths[b % blockLengths.size()]), length - start);
        for (std::size_t c = 0; c < numChannels; ++c)
        {
            block[c].assign (input[c].begin() + static_cast<std::ptrdiff_t> (start),
                             input[c].begin() + static_cast<std::ptrdiff_t> (start + n));
            pointers[c] = block[c].data();
        }
        const int written = core.ProcessBlock (static_cast<int> (n), pointers.data());
        for (std::size_t c = 0; c < numChannels; ++c)
            output[c].insert (output[c].end(), block[c].begin(), block[c].begin() + written);
        start += n;
    }
    return output;
}

/** The same signal on every channel. */
inline std::vector<std::vector<float>> onChannels (const std::vector<float>& signal, int numChannels)
{
    return std::vector<std::vector<float>> (static_cast<std::size_t> (numChannels), signal);
}

/** Everything waiting in a result queue, in order. */
inline std::vector<HistoryValue> drain (HistoryValueQueue& queue)
{
    std::vector<HistoryValue> values;
    HistoryValue value;
    while (queue.pop (value))
        values.push_back (value);
    return values;
}

/** Empties every result queue of the core and returns how many values they held. */
inline std::size_t countAll (MeteringCore& core)
{
    std::size_t count = 0;
    for (auto* queue : { &core.momentaryQueue, &core.shortTermQueue, &core.truePeakQueue, &core.gainReductionQueue,
                         &core.rmsQueue, &core.accumulatedPowerQueue })
        count += drain (*queue).size();
    for (auto* list : { &core.channelTruePeakQueues, &core.channelGainReductionQueues, &core.channelRmsQueues })
        for (auto& queue : *list)
            count += drain (*queue).size();
    return count;
}

/** Drains every queue of the core, so that full queues never hide later values; the block powers go
    into the power history. */
inline void drainAll (MeteringCore& core)
{
    core.drainAccumulatedPowerHistory();
    drain (core.momentaryQueue);
    drain (core.shortTermQueue);
    drain (core.truePeakQueue);
    drain (core.gainReductionQueue);
    drain (core.rmsQueue);
    for (auto* list : { &core.channelTruePeakQueues, &core.channelGainReductionQueues, &core.channelRmsQueues })
        for (auto& queue : *list)
            drain (*queue);
}
} // namespace kolu::test
