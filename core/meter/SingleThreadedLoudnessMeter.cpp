/*
 * A loudness meter that drains the core's result queues itself, on the processing thread, straight
 * after each block. Both block overrides run the core's processing and then drainQueues, which
 * advances the latency warm-up, moves every queued value into the histories and the accumulated
 * power history, and pushes each channel's values into its display ring under that ring's mutex.
 * The queues therefore only ever hold what one block produced.
 */
#include "meter/SingleThreadedLoudnessMeter.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace kolu
{

namespace
{
// The normaliser's meter: every ring shows only the newest value, histories grow in 300 s blocks of
// 30 s sectors, and the queues only need to hold what one block produces, with room to spare.
constexpr unsigned short newestValueOnlyMs = 1;
constexpr unsigned long long streamStart = 0;
constexpr int noShortTermValuesYet = 0;
constexpr int historyBlockSeconds = 300;
constexpr int historySectorSeconds = 30;
constexpr int queueSeconds = 60;

// pop returns false once the queue is empty, so every value the last block queued is handed on.
template <typename Add>
void drain (HistoryValueQueue& queue, Add&& add)
{
    HistoryValue historyValue;
    while (queue.pop (historyValue))
        add (historyValue);
}

// The mutex guards only the ring write: popping from the single-consumer queue needs no lock,
// while the ring is shared with whatever else takes that mutex.
void drainIntoRing (HistoryValueQueue& queue, boost::circular_buffer<float>& ring, std::mutex& mutex)
{
    HistoryValue historyValue;
    while (queue.pop (historyValue))
    {
        std::lock_guard lock (mutex);
        ring.push_back (historyValue.value);
    }
}
} // namespace

SingleThreadedLoudnessMeter::SingleThreadedLoudnessMeter (LimiterConfiguration limiting, float inputSampleRate,
                                                          int largestBlockSize, ChannelConfiguration channelLayout,
                                                          MeterPreset presetToUse, WarningSettings warningSettingsToUse,
                                                          int rmsWindowLengthMs, DialogueDetectorCalls dialogueDetector)
    : LoudnessMeter (limiting, inputSampleRate, largestBlockSize, std::move (channelLayout), std::move (presetToUse),
                     warningSettingsToUse, newestValueOnlyMs, streamStart, noShortTermValuesYet, rmsWindowLengthMs,
                     historyBlockSeconds, historySectorSeconds, queueSeconds, dialogueDetector)
{
}

int SingleThreadedLoudnessMeter::ProcessBlock (int numSamples, float** channels)
{
    const auto outputSamples = MeteringCore::ProcessBlock (numSamples, channels);
    // The input count is passed, not the output count, because the warm-up counts input samples
    // fed while the latency fills.
    drainQueues (numSamples);
    return outputSamples;
}

int SingleThreadedLoudnessMeter::ProcessUpsampledBlock (int numSamples, float** channels, UpsampledBlock& block)
{
    const auto outputSamples = MeteringCore::ProcessUpsampledBlock (numSamples, channels, block);
    drainQueues (numSamples);
    return outputSamples;
}

void SingleThreadedLoudnessMeter::drainQueues (int numSamples)
{
    // Until the delays have filled, the shown position must not run ahead of the audio measured.
    const auto latency = getLatencyInSamples();
    const auto warmUp = latencyWarmUpSamples.load();
    // Example: with a latency of 480, blocks of 256 take the warm-up from 0 to 256, then to min
    // (480, 512) = 480; after that it is no longer written.
    if (warmUp < latency)
        latencyWarmUpSamples = std::min (latency, warmUp + numSamples);

    drain (momentaryQueue, [this] (HistoryValue v) { addMomemtaryLoudnessHistoryValue (v); });
    drain (shortTermQueue, [this] (HistoryValue v) { addShortTermLoudnessHistoryValue (v); });
    drain (truePeakQueue, [this] (HistoryValue v) { addTruePeakHistoryValue (v); });
    drain (rmsQueue, [this] (HistoryValue v) { addRmsHistoryValue (v); });
    drain (gainReductionQueue, [this] (HistoryValue v) { addGainReductionHistoryValue (v); });
    // The power history grows here, on the draining side, so the core's processing never has to
    // allocate for it.
    drainAccumulatedPowerHistory();

    // Each kind of per-channel ring has one mutex shared by all channels.
    for (std::size_t channel = 0; channel < static_cast<std::size_t> (numChannels); ++channel)
    {
        drainIntoRing (*channelTruePeakQueues[channel], channelTruePeakDisplay[channel], channelTruePeakMutex);
        drainIntoRing (*channelRmsQueues[channel], channelRmsDisplay[channel], channelRmsMutex);
        drainIntoRing (*channelGainReductionQueues[channel], channelGainReductionDisplay[channel],
                       channelGainReductionMutex);
    }
}

} // namespace kolu
