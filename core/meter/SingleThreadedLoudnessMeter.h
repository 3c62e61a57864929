#pragma once

#include "meter/LoudnessMeter.h"

namespace kolu
{

/** A LoudnessMeter that drains its queues on the thread that processes the audio, right after
    each block: the meter of the normaliser's analysis and normalisation passes. Every ring keeps
    only its newest value, histories are kept in 300 s blocks of 30 s sectors, and the queues
    hold 60 s of results. */
class SingleThreadedLoudnessMeter : public LoudnessMeter
{
public:
    SingleThreadedLoudnessMeter (LimiterConfiguration limiterConfiguration, float sampleRate, int maxBlockSize,
                                 ChannelConfiguration channelConfiguration, MeterPreset preset,
                                 WarningSettings warningSettings, int rmsWindowLengthMs,
                                 DialogueDetectorCalls dialogueDetector = {});

    /** The core's processing followed by draining every queue into the histories, spans,
        distributions and rings. Returns what the core returned. [processing thread] */
    int ProcessBlock (int numSamples, float** channels) override;

    /** The same for a block oversampled ahead (MeteringCore::upsampleAhead). [processing thread] */
    int ProcessUpsampledBlock (int numSamples, float** channels, UpsampledBlock& block) override;

private:
    void drainQueues (int numSamples);
};

} // namespace kolu
