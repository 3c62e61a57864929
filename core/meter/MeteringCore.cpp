#include "meter/MeteringCore.h"

#include "limiting/LimitingLatency.h"
#include "meter/BlockMagnitudes.h"
#include "resampling/OversamplingFactor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace kolu
{

namespace
{
using readings::minusInfinity;

struct ConstructionArguments
{
    float sampleRate;
    int maxBlockSize;
    int rmsFrameLengthMs;
    bool useDialogueGating;
    int powerHistoryBlockSeconds;
    int queueSeconds;
    const LoudnessFilter* filter;
    std::size_t numChannels;
};

// Everything the constructor refuses, checked before any member is built so that the error names
// the real cause instead of whichever building block trips over it first.
int checkedRmsFrameLength (const ConstructionArguments& a, int accumulatorMs, int momentaryMs, int shortTermMs,
                           int mUpdateMs, int sUpdateMs, int rmsUpdateMs)
{
    if (!(std::isfinite (a.sampleRate) && a.sampleRate > 0.0f))
        throw std::runtime_error ("The sample rate must be a positive number");
    if (a.maxBlockSize < 1)
        throw std::runtime_error ("maxBlockSize must be at least one sample");
    if (a.rmsFrameLengthMs <= 0)
        throw std::runtime_error ("RmsFrameLengthMs needs to be greater than 0");
    if (momentaryMs % accumulatorMs != 0)
        throw std::runtime_error ("MomentaryFrameLengthMs needs to be a multiple of AccumulatorUpdateRateMs");
    if (shortTermMs % accumulatorMs != 0)
        throw std::runtime_error ("ShortTermFrameLengthMs needs to be a multiple of AccumulatorUpdateRateMs");
    if (mUpdateMs % accumulatorMs != 0)
        throw std::runtime_error ("M_UpdateRateMs needs to be a multiple of AccumulatorUpdateRateMs");
    if (sUpdateMs % accumulatorMs != 0)
        throw std::runtime_error ("S_UpdateRateMs needs to be a multiple of AccumulatorUpdateRateMs");
    if (a.rmsFrameLengthMs % rmsUpdateMs != 0)
        throw std::runtime_error ("RmsFrameLengthMs needs to be a multiple of RMS_UpdateRateMs");

    // Every result sits on a whole-sample boundary of 20 ms (and so of 100 ms, 400 ms and 3 s).
    if (std::fmod (static_cast<double> (a.sampleRate), 50.0) != 0.0)
        throw std::runtime_error ("The sample rate must give a whole number of samples per 20 ms and per 100 ms "
                                  "(a multiple of 50 Hz)");

    if (a.useDialogueGating && a.sampleRate != 44100.0f && a.sampleRate != 32000.0f && a.sampleRate != 48000.0f)
        throw std::runtime_error ("Dialogue gating is only supported for the following sample rates: 32kHz, 44.1kHz, "
                                  "48kHz");
    if (a.queueSeconds < 1)
        throw std::runtime_error ("queueSeconds must be at least 1");
    if (a.powerHistoryBlockSeconds < 1)
        throw std::runtime_error ("powerHistoryBlockSeconds must be at least 1");
    if (a.maxBlockSize > INT_MAX / 16)
        throw std::runtime_error ("maxBlockSize is too large");
    if (a.filter == nullptr)
        throw std::runtime_error ("The metering core needs a loudness filter");
    if (static_cast<std::size_t> (a.filter->numChannels) != a.numChannels || a.filter->sampleRate != a.sampleRate)
        throw std::runtime_error ("The loudness filter does not match the channels and sample rate of the meter");
    return a.rmsFrameLengthMs;
}

// Room for `seconds` of values that come every updateRateMs, `perUpdate` at a time, plus one.
std::size_t queueCapacity (int updateRateMs, int perUpdate, int seconds)
{
    const float valuesPerSecond = 1000.0f / static_cast<float> (updateRateMs);
    return static_cast<std::size_t> (valuesPerSecond * static_cast<float> (perUpdate * seconds)) + 1;
}

float decibels (float magnitude) noexcept { return 20.0f * std::log10 (magnitude); }

// The magnitude pass in the fastest form the active instruction-set level runs.
void replaceNonFiniteWithZero (float* samples, int numSamples) noexcept
{
    BlockMagnitudes::fastest().replaceNonFiniteWithZero (samples, numSamples);
}

// The square of a sample in the precision of the sum it is added to.
template <typename Sum>
Sum square (float sample) noexcept
{
    return static_cast<Sum> (sample) * static_cast<Sum> (sample);
}

// Adds the squares of `count` samples from `start` of every channel to that channel's running sum,
// one sample after the other, so that a block summed stretch by stretch gives exactly the sum of
// one pass over it. Two channels at a time: their sums are separate chains of additions, each
// waiting for its last, and side by side they overlap.
template <typename Sum>
void addSquares (float* const* channels, int numChannels, int start, int count, Sum* sums) noexcept
{
    int c = 0;
    for (; c + 2 <= numChannels; c += 2)
    {
        const float* first = channels[c] + start;
        const float* second = channels[c + 1] + start;
        Sum firstSum = sums[c];
        Sum secondSum = sums[c + 1];
        for (int i = 0; i < count; ++i)
        {
            firstSum += square<Sum> (first[i]);
            secondSum += square<Sum> (second[i]);
        }
        sums[c] = firstSum;
        sums[c + 1] = secondSum;
    }
    for (; c < numChannels; ++c)
    {
        const float* samples = channels[c] + start;
        Sum sum = sums[c];
        for (int i = 0; i < count; ++i)
            sum += square<Sum> (samples[i]);
        sums[c] = sum;
    }
}

} // namespace

MeteringCore::ChannelBuffers::ChannelBuffers (int numChannels, int length)
    : storage (static_cast<std::size_t> (numChannels),
               std::vector<float, CacheLineAllocator<float>> (static_cast<std::size_t> (length), 0.0f))
{
    for (auto& channel : storage)
        pointers.push_back (channel.data());
}

void MeteringCore::DetectorStateRelease::operator() (void* state) const noexcept
{
    if (release != nullptr)
        release (state);
    std::free (state);
}

MeteringCore::MeteringCore (LimiterConfiguration limiterConfigurationToUse, float sampleRateToUse,
                            int maxBlockSizeToUse, ChannelConfiguration channelConfigurationToUse, int rmsFrameLengthMs,
                            std::unique_ptr<LoudnessFilter>&& filter, bool useDialogueGating,
                            int powerHistoryBlockSeconds, int queueSeconds, unsigned long long startPosition,
                            DialogueDetectorCalls dialogueDetector)
    : RmsFrameLengthMs (checkedRmsFrameLength ({ sampleRateToUse, maxBlockSizeToUse, rmsFrameLengthMs,
                                                 useDialogueGating, powerHistoryBlockSeconds, queueSeconds,
                                                 filter.get(), channelConfigurationToUse.channels.size() },
                                               AccumulatorUpdateRateMs, MomentaryFrameLengthMs, ShortTermFrameLengthMs,
                                               M_UpdateRateMs, S_UpdateRateMs, RMS_UpdateRateMs)),
      numChannels (static_cast<int> (channelConfigurationToUse.channels.size())), sampleRate (sampleRateToUse),
      maxBlockSize (maxBlockSizeToUse), maxPosition (startPosition),
      shortTermQueue (queueCapacity (S_UpdateRateMs, 1, queueSeconds)),
      momentaryQueue (queueCapacity (M_UpdateRateMs, 1, queueSeconds)),
      truePeakQueue (queueCapacity (TruePeakUpdateRateMs, numChannels, queueSeconds)),
      gainReductionQueue (queueCapacity (TruePeakUpdateRateMs, numChannels, queueSeconds)),
      rmsQueue (queueCapacity (RMS_UpdateRateMs, numChannels, queueSeconds)),
      accumulatedPowerQueue (queueCapacity (AccumulatorUpdateRateMs, 1, queueSeconds)),
      accumulatedPowerHistory (1000 / AccumulatorUpdateRateMs * powerHistoryBlockSeconds, minusInfinity),
      channelConfiguration (std::move (channelConfigurationToUse)),
      oversamplingFactor (chooseOversamplingFactor (sampleRateToUse, limiterConfigurationToUse.IsEnabled)),
      detectorCalls (dialogueDetector),
      oversampledBlocks (numChannels,
                         BlockProcessor::lengthFor (static_cast<float> (TruePeakUpdateRateMs) / 1000.0f,
                                                    sampleRate * static_cast<float> (oversamplingFactor)),
                         OversampledBlockMeasure::Completion::atTheNextSample),
      accumulatorBlocks (
          BlockProcessor::lengthFor (static_cast<float> (AccumulatorUpdateRateMs) / 1000.0f, sampleRate)),
      accumulatorSquareSums (static_cast<std::size_t> (numChannels), 0.0),
      outputBlocks (BlockProcessor::lengthFor (static_cast<float> (AccumulatorUpdateRateMs) / 1000.0f, sampleRate)),
      rmsSquareSums (static_cast<std::size_t> (numChannels), 0.0f),
      dialogueBlockProcessor (static_cast<float> (AccumulatorUpdateRateMs) / 1000.0f, sampleRate, numChannels),
      momentaryCountdown (M_UpdateRateMs / AccumulatorUpdateRateMs),
      shortTermCountdown (S_UpdateRateMs / AccumulatorUpdateRateMs),
      rmsCountdown (RMS_UpdateRateMs / AccumulatorUpdateRateMs),
      rmsWindow (static_cast<std::size_t> (RmsFrameLengthMs / AccumulatorUpdateRateMs * numChannels)),
      recentPowers (static_cast<std::size_t> (ShortTermFrameLengthMs / AccumulatorUpdateRateMs), 0.0f),
      upsampledBufferSize (oversamplingFactor * maxBlockSize), upsampledBuffers (numChannels, upsampledBufferSize),
      limitedBuffers (numChannels, limiterConfigurationToUse.IsEnabled ? upsampledBufferSize : 0),
      gainBuffers (numChannels, upsampledBufferSize), crossfadeBuffers (numChannels, maxBlockSize),
      filterBuffers (numChannels, maxBlockSize), stretchInput (static_cast<std::size_t> (numChannels), nullptr),
      stretchOutput (static_cast<std::size_t> (numChannels), nullptr), loudnessFilter (std::move (filter)),
      limiterConfiguration (limiterConfigurationToUse), dialogueGatingEnabled (useDialogueGating),
      keepChannel (static_cast<std::size_t> (numChannels), 0)
{
    upsampledCounts.assign (static_cast<std::size_t> (numChannels), 0);
    configurePowerHistory();
    checkExactBlockLengths();
    buildChannelQueuesAndResamplers (queueSeconds, limiterConfigurationToUse.IsEnabled);
    buildLimiterSwitchRamps();
    connectBlockListeners();
    buildLimiter();
    if (dialogueGatingEnabled)
        buildDialogueGating();
}

void MeteringCore::configurePowerHistory()
{
    accumulatedPowerHistory.updateRateMs = AccumulatorUpdateRateMs;
    accumulatedPowerHistory.indexOffset = 1;
    accumulatedPowerHistory.sampleRate = sampleRate;
}

void MeteringCore::checkExactBlockLengths() const
{
    // The block processors round their lengths up; the history and the position arithmetic
    // assume exact 20 ms blocks at both rates.
    const int blockLength = accumulatorBlocks.getBlockLength();
    if (static_cast<double> (blockLength) * 1000.0 != static_cast<double> (AccumulatorUpdateRateMs) * sampleRate ||
        oversampledBlocks.getBlockLength() != blockLength * oversamplingFactor)
        throw std::runtime_error ("The sample rate must give a whole number of samples per 20 ms and per 100 ms "
                                  "(a multiple of 50 Hz)");
}

void MeteringCore::buildChannelQueuesAndResamplers (int queueSeconds, bool limiterEnabled)
{
    for (int c = 0; c < numChannels; ++c)
    {
        channelWeights.push_back (
            ChannelConfiguration::GetChannelWeight (channelConfiguration.channels[(std::size_t) c]));
        channelTruePeakQueues.push_back (
            std::make_unique<HistoryValueQueue> (queueCapacity (TruePeakUpdateRateMs, numChannels, queueSeconds)));
        channelRmsQueues.push_back (
            std::make_unique<HistoryValueQueue> (queueCapacity (RMS_UpdateRateMs, numChannels, queueSeconds)));
        channelGainReductionQueues.push_back (
            std::make_unique<HistoryValueQueue> (queueCapacity (TruePeakUpdateRateMs, numChannels, queueSeconds)));
        const float oversampledRate = sampleRate * static_cast<float> (oversamplingFactor);
        // Without a limiter the oversampled signal is only measured, never heard: the shorter
        // interpolator reads true peak well enough at a third of the cost. With a limiter
        // (limiting or bypassed) it is the audio path and keeps the long filter.
        upsamplers.push_back (std::make_unique<Resampler> (
            sampleRate, oversampledRate, maxBlockSize,
            limiterEnabled ? ResamplingFilterDesign::forListening : ResamplingFilterDesign::forTruePeakMeasurement));
        downsamplers.push_back (std::make_unique<Resampler> (oversampledRate, sampleRate, upsampledBufferSize));
    }
}

void MeteringCore::buildLimiterSwitchRamps()
{
    fadeLength = std::max (1, static_cast<int> (sampleRate * limiterSwitchFadeSeconds));
    for (int i = 0; i < fadeLength; ++i)
    {
        const float in = static_cast<float> (i + 1) * (1.0f / static_cast<float> (fadeLength));
        fadeInRamp.push_back (in);
        fadeOutRamp.push_back (1.0f - in);
    }
}

void MeteringCore::connectBlockListeners()
{
    if (dialogueGatingEnabled)
    {
        dialogueBlockProcessor.AddListener ([this] (int n, float** block) { CalculateDialogueGatedSignal (n, block); });
    }
}

void MeteringCore::buildLimiter()
{
    if (limiterConfiguration.IsEnabled)
    {
        limiter = std::make_shared<BrickWallLimiter> (
            sampleRate * static_cast<float> (oversamplingFactor), upsampledBufferSize, numChannels + 1,
            limiterConfiguration.LookAheadMs, limiterConfiguration.AveragingMs, 1);
        interSamplePeaks = InterSamplePeakChannel (numChannels, upsampledBufferSize);
        limiter->SetCeilingDb (static_cast<double> (limiterConfiguration.CeilingDb));
        limiterActive = limiterConfiguration.IsActive;
        limiterGainTargets = gainBuffers.pointers;
        if (!dialogueGatingEnabled)
            std::fill (limiterGainTargets.begin() + (numChannels > 0 ? 1 : 0), limiterGainTargets.end(), nullptr);

        limitingLatency = numChannels > 0 ? limitingLatencyInSamples (*upsamplers.back(), limiter->lookAheadSamples,
                                                                      *downsamplers.back())
                                          : 0;
        latencyDelay = std::make_unique<SignalDelayBuffer> (numChannels, static_cast<float> (limitingLatency));
        truePeakBypassDelay =
            std::make_unique<SignalDelayBuffer> (numChannels, static_cast<float> (limiter->lookAheadSamples - 1));
    }
    else
    {
        limiterConfiguration.IsActive = false;
    }
}

void MeteringCore::buildDialogueGating()
{
    const int blockLength = accumulatorBlocks.getBlockLength();
    dialogueDelaySamples = static_cast<int> (static_cast<float> (dialogueDelayMs) * sampleRate / 1000.0f);
    const auto oversampledDelay = static_cast<float> (dialogueDelaySamples * oversamplingFactor);
    dialogueInputDelay = std::make_unique<SignalDelayBuffer> (numChannels, static_cast<float> (dialogueDelaySamples));
    dialogueOutputDelay = std::make_unique<SignalDelayBuffer> (numChannels, static_cast<float> (dialogueDelaySamples));
    dialogueTruePeakDelay = std::make_unique<SignalDelayBuffer> (numChannels, oversampledDelay);
    dialogueGainDelay = std::make_unique<SignalDelayBuffer> (numChannels, oversampledDelay);

    if (detectorCalls.stateSize == nullptr || detectorCalls.init == nullptr || detectorCalls.process == nullptr ||
        detectorCalls.release == nullptr)
        throw std::runtime_error ("Dialogue gating needs a complete speech detector");

    dialogueStateSize = detectorCalls.stateSize (static_cast<int> (sampleRate), blockLength);
    if (dialogueStateSize == 0)
        throw std::runtime_error ("Could not allocate memory for Dialogue Intelligence");
    for (int i = 0; i < detectorStateCount; ++i)
    {
        // Zeroed, so that the detector sees a block it has never initialised.
        DetectorState state (std::calloc (1, dialogueStateSize), DetectorStateRelease{ nullptr });
        if (state == nullptr)
            throw std::runtime_error ("Could not allocate memory for Dialogue Intelligence");
        state.get_deleter().release = detectorCalls.release;
        dialogueDetectorStates.push_back (std::move (state));
    }
    initialiseDetectors();
}

MeteringCore::~MeteringCore() = default;

void MeteringCore::initialiseDetectors()
{
    const int blockLength = accumulatorBlocks.getBlockLength();
    for (auto& state : dialogueDetectorStates)
        if (detectorCalls.init (state.get(), static_cast<int> (sampleRate), blockLength) != 0)
            throw std::runtime_error ("The speech detector for dialogue gating could not be initialised");
}

LimiterConfiguration MeteringCore::getLimiterConfiguration() const noexcept
{
    // Only IsActive of the applied configuration changes after construction, on the processing thread, so it is
    // never read here; the other fields are read as built.
    LimiterConfiguration configuration;
    configuration.IsEnabled = limiterConfiguration.IsEnabled;
    configuration.IsActive = limiterActive.load();
    configuration.LookAheadMs = limiterConfiguration.LookAheadMs;
    configuration.AveragingMs = limiterConfiguration.AveragingMs;
    configuration.CeilingDb = limiterConfiguration.CeilingDb;
    return configuration;
}

int MeteringCore::getLatencyInSamples() const noexcept { return limitingLatency + dialogueDelaySamples; }

unsigned long long MeteringCore::getCurrentPositionInMs() const noexcept
{
    const auto position = currentPosition.load();
    const auto latency = static_cast<unsigned long long> (getLatencyInSamples());
    const auto rate = static_cast<unsigned long long> (sampleRate);
    const auto warmUp = static_cast<unsigned long long> (std::max (0, latencyWarmUpSamples.load()));
    if (position <= latency || rate == 0 || position < warmUp)
        return 0;
    return (position - warmUp) * 1000 / rate;
}

unsigned long long MeteringCore::GetMaxTransportPositionInMs() const noexcept
{
    const auto position = maxPosition.load();
    const auto latency = static_cast<unsigned long long> (getLatencyInSamples());
    const auto rate = static_cast<unsigned long long> (sampleRate);
    if (position <= latency || rate == 0)
        return 0;
    return (position - latency) * 1000 / rate;
}

int MeteringCore::getTailLengthInSamples() const noexcept
{
    // A 20 ms block is handed out once the first sample after it reaches its block processor. The
    // last input sample lies in the block that ends at G; every path must see the sample at G
    // (the output paths and the weighted path after the latency, the oversampled paths after the
    // upsampler's and the limiter's lag). Dialogue gating adds its delay to every path and cuts
    // the weighted signal into blocks once more before that delay.
    const auto end = static_cast<long long> (currentPosition.load());
    const auto block = static_cast<long long> (accumulatorBlocks.getBlockLength());
    const auto blockEnd = [block] (long long count) { return (count + block - 1) / block * block; };
    const long long lastBlockEnd = blockEnd (end);

    const long long oversampledLag =
        upsamplers.empty() ? 0
                           : upsamplers.front()->getDelayInSamples() +
                                 (limiter != nullptr ? (limiter->lookAheadSamples - 1) / oversamplingFactor : 0);
    const long long dialogue = dialogueDelaySamples;

    long long needed = std::max (lastBlockEnd + oversampledLag + dialogue, lastBlockEnd + limitingLatency + dialogue);
    if (dialogueGatingEnabled)
        needed = std::max (needed, blockEnd (lastBlockEnd + dialogue + 1) + limitingLatency);

    const long long tail = needed + 1 - end;
    return static_cast<int> (std::clamp (tail, 0LL, static_cast<long long> (INT_MAX)));
}

void MeteringCore::RequestProcessBlockPosition (unsigned long long position) noexcept
{
    requestedPosition.store (position, std::memory_order_relaxed);
    positionRequestPending.store (true, std::memory_order_release);
}

void MeteringCore::applyPendingPositionRequest()
{
    if (positionRequestPending.exchange (false, std::memory_order_acquire))
        SetCurrentProcessBlockPosition (requestedPosition.load (std::memory_order_relaxed));
}

void MeteringCore::checkBlock (int numSamples, float** channels) const
{
    if (numSamples < 0 || numSamples > maxBlockSize)
        throw std::invalid_argument ("MeteringCore::ProcessBlock: numSamples must lie between 0 and maxBlockSize");
    if (numSamples > 0 && numChannels > 0)
    {
        if (channels == nullptr)
            throw std::invalid_argument ("MeteringCore::ProcessBlock: no channel buffers");
        for (int c = 0; c < numChannels; ++c)
            if (channels[c] == nullptr)
                throw std::invalid_argument ("MeteringCore::ProcessBlock: a channel buffer is missing");
    }
}

int MeteringCore::upsample (int numSamples, float** channels, float** upsampled)
{
    // A single NaN or infinity would stay in the filter states and the limiter for good.
    const auto upsampleChannel = [&] (int c)
    {
        replaceNonFiniteWithZero (channels[c], numSamples);
        // Without a limiter the input is the returned audio: it is measured as the output file will hold it.
        if (limiter == nullptr)
            outputGrid.quantise (channels[c], numSamples);
        upsampledCounts[(std::size_t) c] =
            upsamplers[(std::size_t) c]->process (channels[c], upsampled[c], numSamples, upsampledBufferSize);
    };
    if (upsamplingHelpers != nullptr && numChannels > 1)
        upsamplingHelpers->forEachChannel (numChannels, upsampleChannel);
    else
        for (int c = 0; c < numChannels; ++c)
            upsampleChannel (c);

    const int numUpsampled = numChannels > 0 ? upsampledCounts.back() : 0;
    if (numUpsampled > upsampledBufferSize)
        throw std::runtime_error ("Buffer overflow in UpsampledChannelDataBuffer happend");
    return numUpsampled;
}

int MeteringCore::ProcessBlock (int numSamples, float** channels)
{
    // The resamplers, the limiter and the filters all decay into denormals on quiet input.
    const juce::ScopedNoDenormals noDenormals;

    checkBlock (numSamples, channels);
    applyPendingPositionRequest();
    const int numUpsampled = upsample (numSamples, channels, upsampledBuffers.data());
    return processUpsampled (numSamples, channels, upsampledBuffers.data(), numUpsampled);
}

void MeteringCore::setUpsamplingHelpers (ParallelChannels* helpers) noexcept { upsamplingHelpers = helpers; }

MeteringCore::UpsampledBlock::UpsampledBlock (const MeteringCore& core)
    : buffers (core.numChannels, core.upsampledBufferSize), capacity (core.upsampledBufferSize)
{
}

void MeteringCore::upsampleAhead (int numSamples, float** channels, UpsampledBlock& block)
{
    // The upsamplers decay into denormals as they do inside ProcessBlock, and are flushed alike.
    const juce::ScopedNoDenormals noDenormals;

    checkBlock (numSamples, channels);
    if (block.capacity != upsampledBufferSize || block.buffers.pointers.size() != (std::size_t) numChannels)
        throw std::invalid_argument ("MeteringCore::upsampleAhead: the block was made for another core");
    block.numSamples = numSamples;
    block.numUpsampled = upsample (numSamples, channels, block.buffers.data());
}

int MeteringCore::ProcessUpsampledBlock (int numSamples, float** channels, UpsampledBlock& block)
{
    const juce::ScopedNoDenormals noDenormals;

    checkBlock (numSamples, channels);
    if (block.capacity != upsampledBufferSize || block.buffers.pointers.size() != (std::size_t) numChannels ||
        block.numSamples != numSamples)
        throw std::invalid_argument ("MeteringCore::ProcessUpsampledBlock: the block was not upsampled for these "
                                     "samples");
    return processUpsampled (numSamples, channels, block.buffers.data(), block.numUpsampled);
}

int MeteringCore::processUpsampled (int numSamples, float** channels, float** upsampled, int numUpsampled)
{
    const auto position =
        currentPosition.load (std::memory_order_relaxed) + static_cast<unsigned long long> (numSamples);
    currentPosition.store (position);
    if (position > maxPosition.load (std::memory_order_relaxed))
        maxPosition.store (position);

    float** truePeakSource = upsampled;
    int numTruePeak = numUpsampled;
    int numGain = 0;
    int numOutput = numSamples;
    if (limiter != nullptr)
    {
        numOutput =
            runLimitingChain (numSamples, channels, upsampled, numUpsampled, truePeakSource, numTruePeak, numGain);
        // The limited audio is measured as the output file will hold it.
        for (int c = 0; c < numChannels; ++c)
            outputGrid.quantise (channels[c], numOutput);
    }

    if (limiter != nullptr && dialogueGatingEnabled)
        numGain = dialogueGainDelay->ProcessBlock (numGain, gainBuffers.data());
    if (dialogueGatingEnabled)
        numTruePeak = dialogueTruePeakDelay->ProcessBlock (numTruePeak, truePeakSource);

    // With a limiter the gains leave it beside the samples they were applied to (or, in bypass,
    // beside the delayed input), through delays of equal length: one cut into blocks serves both.
    jassert (limiter == nullptr || numGain == numTruePeak);
    measureOversampledBlocks (numTruePeak, truePeakSource, limiter != nullptr ? gainBuffers.data() : nullptr,
                              gainsUnreported && !dialogueGatingEnabled);

    // Only the valid output samples are weighted, so that loudness stays on the same timeline as
    // true peak and RMS while the limiting chain fills.
    if (dialogueGatingEnabled)
    {
        for (int c = 0; c < numChannels; ++c)
            std::copy (channels[c], channels[c] + numOutput, filterBuffers.pointers[(std::size_t) c]);
        loudnessFilter->process (numOutput, filterBuffers.data());
        dialogueBlockProcessor.ProcessBlock (numOutput, filterBuffers.data());
        numOutput = dialogueOutputDelay->ProcessBlock (numOutput, channels);
        measureRms (numOutput, channels);
    }
    else
    {
        weighAndMeasurePowerAndRms (numOutput, channels);
    }
    return numOutput;
}

void MeteringCore::startLimiterSwitch()
{
    switchUnderWay = true;
    switchCountdown = latencyDelay->getDelaySamples();
    fadePosition = 0;

    // The path that is about to be needed restarts from here, so that after the countdown it
    // delivers the same stretch of audio, sample for sample, as the path in use.
    if (limiterConfiguration.IsActive)
    {
        latencyDelay->clear();
        truePeakBypassDelay->clear();
    }
    else
    {
        limiter->Reset();
        interSamplePeaks.reset();
        for (auto& downsampler : downsamplers)
            downsampler->clear();
    }
}

int MeteringCore::runLimitingChain (int numSamples, float** channels, float** upsampled, int numUpsampled,
                                    float**& truePeakSource, int& numTruePeak, int& numGain)
{
    if (!switchUnderWay && limiterActive.load() != limiterConfiguration.IsActive)
        startLimiterSwitch();

    const bool limiting = limiterConfiguration.IsActive;
    const bool fading = switchUnderWay && switchCountdown <= 0;
    const bool runLimiter = limiting || switchUnderWay;
    const bool runBypass = !limiting || switchUnderWay;

    // The applied path ends in `channels`, the other one (during a switch) in crossfadeBuffers.
    int numBypass = 0;
    if (runBypass)
    {
        float** target = channels;
        if (limiting)
        {
            for (int c = 0; c < numChannels; ++c)
                std::copy (channels[c], channels[c] + numSamples, crossfadeBuffers.pointers[(std::size_t) c]);
            target = crossfadeBuffers.data();
        }
        numBypass = latencyDelay->ProcessBlock (numSamples, target);
    }

    int numLimited = 0;
    int numLimitedOutput = 0;
    // The limiter works in place; the oversampled input is kept apart only while the bypass path
    // still needs it below.
    float** limited = runBypass ? limitedBuffers.data() : upsampled;
    if (runLimiter)
    {
        if (runBypass)
            for (int c = 0; c < numChannels; ++c)
                std::copy (upsampled[c], upsampled[c] + numUpsampled, limited[c]);
        // The limiter also limits the peaks between the oversampled samples, which the downsampler
        // would otherwise rebuild over the ceiling.
        // The detector finds the limiter's peaks over the audio channels and its own channel in the
        // same pass, so the limiter need not read them again.
        float* const peaks = limiter->PeakInput();
        interSamplePeaks.processPeaks (numUpsampled, upsampled, peaks);
        numLimited = limiter->ProcessBlockWithPeaks (numUpsampled, limited, peaks, limiterGainTargets.data());

        float** target = limiting ? channels : crossfadeBuffers.data();
        for (int c = 0; c < numChannels; ++c)
            numLimitedOutput = downsamplers[(std::size_t) c]->process (limited[c], target[c], numLimited, numSamples);
        if (numLimitedOutput > numSamples)
            throw std::runtime_error ("Buffer overflow in channelData happend during downsampling limited signal");
    }

    int numBypassTruePeak = 0;
    if (runBypass)
        numBypassTruePeak = truePeakBypassDelay->ProcessBlock (numUpsampled, upsampled);

    int numOutput = limiting ? numLimitedOutput : numBypass;

    // True peak and gain reduction follow the limited signal only while limiting alone is heard;
    // during a fade the unlimited signal is measured, which never under-reads.
    gainsUnreported = false;
    if (limiting && !fading)
    {
        truePeakSource = limited;
        numTruePeak = numLimited;
        numGain = numLimited;
    }
    else
    {
        truePeakSource = upsampled;
        numTruePeak = numBypassTruePeak;
        numGain = numBypassTruePeak;
        // No gain is reported (a gain of 0 reads as "no value"). Only the dialogue delay needs the
        // zeros as samples; the gain-reduction blocks take them as a value.
        gainsUnreported = true;
        if (dialogueGatingEnabled)
            for (int c = 0; c < numChannels; ++c)
                std::fill (gainBuffers.pointers[(std::size_t) c], gainBuffers.pointers[(std::size_t) c] + numGain,
                           0.0f);
    }

    if (switchUnderWay)
    {
        const int numOther = limiting ? numBypass : numLimitedOutput;
        if (fading && numOther == numOutput)
        {
            crossfadeIntoOtherPath (numOutput, channels);
            if (fadePosition >= fadeLength)
            {
                limiterConfiguration.IsActive = !limiting;
                switchUnderWay = false;
                fadePosition = 0;
            }
        }
        switchCountdown = std::max (0, switchCountdown - numSamples);
    }
    return numOutput;
}

void MeteringCore::crossfadeIntoOtherPath (int numSamples, float** channels)
{
    const int start = fadePosition;
    for (int c = 0; c < numChannels; ++c)
    {
        float* output = channels[c];
        const float* other = crossfadeBuffers.pointers[(std::size_t) c];
        int ramp = start;
        for (int i = 0; i < numSamples; ++i, ++ramp)
            output[i] = ramp < fadeLength
                            ? output[i] * fadeOutRamp[(std::size_t) ramp] + other[i] * fadeInRamp[(std::size_t) ramp]
                            : other[i];
    }
    fadePosition = std::min (fadeLength, start + numSamples);
}

void MeteringCore::clearLimitingChain() noexcept
{
    for (auto& upsampler : upsamplers)
        upsampler->clear();
    for (auto& downsampler : downsamplers)
        downsampler->clear();
    if (limiter == nullptr)
        return;

    limiter->Reset();
    interSamplePeaks.reset();
    latencyDelay->clear();
    truePeakBypassDelay->clear();
    limiterConfiguration.IsActive = limiterActive.load();
    switchUnderWay = false;
    switchCountdown = 0;
    fadePosition = 0;
}

bool MeteringCore::SetCurrentProcessBlockPosition (unsigned long long position)
{
    if (position == currentPosition.load())
        return false;

    const auto blockLength = static_cast<unsigned long long> (accumulatorBlocks.getBlockLength());
    const auto factor = static_cast<unsigned long long> (oversamplingFactor);
    const auto accumulatorSkip = samplesUntilBoundary (position, blockLength);
    const auto rmsSkip = samplesUntilBoundary (position, blockLength);

    currentPosition.store (position);
    if (position > maxPosition.load())
        maxPosition.store (position);

    accumulatorPosition = position + accumulatorSkip;
    rmsPosition = position + rmsSkip;
    truePeakPosition = oversampledBlocks.restartAt (position * factor);
    gainReductionPosition = truePeakPosition;

    const auto blocks = accumulatorPosition / blockLength;
    const auto shortTermBlocks = static_cast<unsigned long long> (S_UpdateRateMs / AccumulatorUpdateRateMs);
    const auto momentaryBlocks = static_cast<unsigned long long> (M_UpdateRateMs / AccumulatorUpdateRateMs);
    const auto rmsBlocks = static_cast<unsigned long long> (RMS_UpdateRateMs / AccumulatorUpdateRateMs);
    momentaryCountdown = static_cast<int> (momentaryBlocks - blocks % momentaryBlocks);
    shortTermCountdown = static_cast<int> (shortTermBlocks - blocks % shortTermBlocks);
    rmsCountdown = static_cast<int> (rmsBlocks - blocks % rmsBlocks);

    // Nothing measured before the jump may be recorded after it: every path restarts from the new
    // position with empty filters, converters and delays, and loudness windows fill afresh.
    if (dialogueGatingEnabled)
    {
        dialogueBlockProcessor.realign (static_cast<int> (accumulatorSkip));
        accumulatorBlocks.realign (0);
    }
    else
    {
        accumulatorBlocks.realign (static_cast<int> (accumulatorSkip));
    }
    std::fill (accumulatorSquareSums.begin(), accumulatorSquareSums.end(), 0.0);
    outputBlocks.realign (static_cast<int> (rmsSkip));
    std::fill (rmsSquareSums.begin(), rmsSquareSums.end(), 0.0f);

    clearLimitingChain();
    loudnessFilter->clear();
    rmsWindow.clear();
    blocksSinceReset = 0;

    if (dialogueGatingEnabled)
    {
        dialogueInputDelay->clear();
        dialogueTruePeakDelay->clear();
        dialogueGainDelay->clear();
        dialogueOutputDelay->clear();
        initialiseDetectors();
    }
    return true;
}

void MeteringCore::publish (HistoryValueQueue& queue, HistoryValue value) noexcept
{
    // Never wait for the reader: a full queue loses the value, and the count tells the owner.
    if (!queue.push (value))
        droppedResults.fetch_add (1, std::memory_order_relaxed);
}

unsigned long long MeteringCore::getDroppedResultCount() const noexcept
{
    return droppedResults.load (std::memory_order_relaxed);
}

void MeteringCore::drainAccumulatedPowerHistory()
{
    HistoryValue block;
    while (accumulatedPowerQueue.pop (block))
        accumulatedPowerHistory.writeValue (accumulatedPowerHistory.getIndexForPosition (block.position), block.value);
}

HistoryValue MeteringCore::loudnessOverRecentBlocks (unsigned long long position, int numBlocks) const noexcept
{
    const auto ringSize = static_cast<unsigned long long> (recentPowers.size());
    const auto available = std::min (blocksSinceReset, static_cast<unsigned long long> (numBlocks));
    double sum = 0.0;
    for (unsigned long long k = 0; k < available; ++k)
        sum += recentPowers[(std::size_t) ((blocksSinceReset - 1 - k) % ringSize)];

    float loudness = 10.0f * std::log10 (static_cast<float> (sum / numBlocks)) - 0.691f;
    if (loudness < silenceThreshold)
        loudness = minusInfinity;
    return { position, loudness, available == static_cast<unsigned long long> (numBlocks) };
}

void MeteringCore::measureAccumulatedPower (int numSamples, float* const* weighted)
{
    accumulatorBlocks.process (
        numSamples,
        [this, weighted] (int start, int count)
        { addSquares (weighted, numChannels, start, count, accumulatorSquareSums.data()); },
        [this]
        {
            CalculateFilteredAccumulatedSignalPower (accumulatorBlocks.getBlockLength(), accumulatorSquareSums.data());
            std::fill (accumulatorSquareSums.begin(), accumulatorSquareSums.end(), 0.0);
        });
}

void MeteringCore::weighAndMeasurePowerAndRms (int numSamples, float* const* output)
{
    // Without dialogue gating the weighted and the output audio are the same samples after and
    // before the filter, cut at the same boundaries (the RMS cut is realigned as this one is): the
    // filter weighs each stretch of a block into filterBuffers and sums the squares of both as it
    // goes, those chains of additions running beside its own. Samples skipped after a jump are
    // weighted all the same, only not summed.
    int weighted = 0;
    const auto weighUpTo = [this, output, &weighted] (int end, bool sum)
    {
        if (end <= weighted)
            return;
        for (int c = 0; c < numChannels; ++c)
        {
            stretchInput[(std::size_t) c] = output[c] + weighted;
            stretchOutput[(std::size_t) c] = filterBuffers.pointers[(std::size_t) c] + weighted;
        }
        loudnessFilter->processAddingSquares (end - weighted, stretchInput.data(), stretchOutput.data(),
                                              sum ? rmsSquareSums.data() : nullptr,
                                              sum ? accumulatorSquareSums.data() : nullptr);
        weighted = end;
    };
    accumulatorBlocks.process (
        numSamples,
        [&weighUpTo] (int start, int count)
        {
            weighUpTo (start, false);
            weighUpTo (start + count, true);
        },
        [this]
        {
            CalculateFilteredAccumulatedSignalPower (accumulatorBlocks.getBlockLength(), accumulatorSquareSums.data());
            CalculateRms (accumulatorBlocks.getBlockLength(), rmsSquareSums.data());
            std::fill (accumulatorSquareSums.begin(), accumulatorSquareSums.end(), 0.0);
            std::fill (rmsSquareSums.begin(), rmsSquareSums.end(), 0.0f);
        });
    weighUpTo (numSamples, false);
}

void MeteringCore::measureRms (int numSamples, float* const* output)
{
    outputBlocks.process (
        numSamples,
        [this, output] (int start, int count) { addSquares (output, numChannels, start, count, rmsSquareSums.data()); },
        [this]
        {
            CalculateRms (outputBlocks.getBlockLength(), rmsSquareSums.data());
            std::fill (rmsSquareSums.begin(), rmsSquareSums.end(), 0.0f);
        });
}

void MeteringCore::CalculateFilteredAccumulatedSignalPower (int numSamples, const double* channelSquareSums)
{
    // Only ever called with a whole block (at least one sample).
    accumulatorPosition += static_cast<unsigned long long> (numSamples);
    const auto position = accumulatorPosition;

    double power = 0.0;
    for (int c = 0; c < numChannels; ++c)
        power += channelWeights[(std::size_t) c] * channelSquareSums[c];
    power /= numSamples;

    // The history allocates as it grows, so it is written on the draining side.
    publish (accumulatedPowerQueue, { position, static_cast<float> (power), true });

    recentPowers[(std::size_t) (blocksSinceReset % recentPowers.size())] = static_cast<float> (power);
    ++blocksSinceReset;

    if (--momentaryCountdown <= 0)
    {
        momentaryCountdown = M_UpdateRateMs / AccumulatorUpdateRateMs;
        publish (momentaryQueue, loudnessOverRecentBlocks (position, MomentaryFrameLengthMs / AccumulatorUpdateRateMs));
    }
    if (--shortTermCountdown <= 0)
    {
        shortTermCountdown = S_UpdateRateMs / AccumulatorUpdateRateMs;
        publish (shortTermQueue, loudnessOverRecentBlocks (position, ShortTermFrameLengthMs / AccumulatorUpdateRateMs));
    }
}

void MeteringCore::measureOversampledBlocks (int numSamples, float* const* source, float* const* gains,
                                             bool gainsAreZero)
{
    // One gain serves every channel: the limiter hands each the same gains, the zeros of a bypass are the same
    // for each, and the dialogue delay delays each alike.
    const float* firstGains = gains != nullptr && numChannels > 0 ? gains[0] : nullptr;
    oversampledBlocks.add (numSamples, source, firstGains, gainsAreZero,
                           [this, gains] (const float* peaks, const float* smallestGains)
                           {
                               const int blockLength = oversampledBlocks.getBlockLength();
                               if (gains != nullptr)
                                   CalculateGainReduction (blockLength, smallestGains);
                               CalculateTruePeak (blockLength, peaks);
                           });
}

void MeteringCore::CalculateTruePeak (int numSamples, const float* channelPeaks)
{
    truePeakPosition += static_cast<unsigned long long> (std::max (0, numSamples));
    const auto position = truePeakPosition / static_cast<unsigned long long> (oversamplingFactor);

    float overall = minusInfinity;
    for (int c = 0; c < numChannels; ++c)
    {
        const float value = numSamples > 0 ? decibels (channelPeaks[c]) : minusInfinity;
        publish (*channelTruePeakQueues[(std::size_t) c], { position, value, true });
        overall = std::max (overall, value);
    }
    publish (truePeakQueue, { position, overall < silenceThreshold ? minusInfinity : overall, true });
}

void MeteringCore::CalculateGainReduction (int numSamples, const float* channelSmallestGains)
{
    gainReductionPosition += static_cast<unsigned long long> (std::max (0, numSamples));
    const auto position = gainReductionPosition / static_cast<unsigned long long> (oversamplingFactor);

    float overall = 0.0f;
    for (int c = 0; c < numChannels; ++c)
    {
        float value = 0.0f;
        if (numSamples > 0)
        {
            value = std::abs (20.0f * std::log (channelSmallestGains[c]) / std::log (10.0f));
        }
        publish (*channelGainReductionQueues[(std::size_t) c], { position, value, true });
        overall = std::max (overall, value);
    }
    publish (gainReductionQueue, { position, overall, true });
}

void MeteringCore::CalculateRms (int numSamples, const float* channelSquareSums)
{
    // Only ever called with a whole block (at least one sample).
    rmsPosition += static_cast<unsigned long long> (numSamples);

    for (int c = 0; c < numChannels; ++c)
        rmsWindow.push_back ({ channelSquareSums[c], numSamples });

    if (--rmsCountdown > 0)
        return;
    rmsCountdown = RMS_UpdateRateMs / AccumulatorUpdateRateMs;

    float overall = minusInfinity;
    for (int c = 0; c < numChannels; ++c)
    {
        float sum = 0.0f;
        int count = 0;
        for (std::size_t k = (std::size_t) c; k < rmsWindow.size(); k += (std::size_t) numChannels)
        {
            sum += rmsWindow[k].first;
            count += rmsWindow[k].second;
        }
        const float value = count > 0 ? decibels (std::sqrt (sum / static_cast<float> (count))) : minusInfinity;
        publish (*channelRmsQueues[(std::size_t) c], { rmsPosition, value, true });
        overall = std::max (overall, value);
    }
    if (rmsWindow.full())
        publish (rmsQueue, { rmsPosition, overall < silenceThreshold ? minusInfinity : overall, true });
}

void MeteringCore::CalculateDialogueGatedSignal (int numSamples, float** block)
{
    std::fill (keepChannel.begin(), keepChannel.end(), 0);
    const auto dialogue = [this, block, numSamples] (int state, int channel) {
        return detectorCalls.process (dialogueDetectorStates[(std::size_t) state].get(), block[channel], numSamples) ==
               1;
    };

    switch (channelConfiguration.type)
    {
        case ChannelConfigurationType::Mono:
            if (numChannels >= 1 && dialogue (0, 0))
                keepChannel[0] = 1;
            break;
        case ChannelConfigurationType::Stereo:
            if (numChannels >= 2 && (dialogue (0, 0) || dialogue (1, 1)))
                keepChannel[0] = keepChannel[1] = 1;
            break;
        default:
            for (int c = 0; c < std::min (detectorStateCount, numChannels); ++c)
                keepChannel[(std::size_t) c] = dialogue (c, c) ? 1 : 0;
            break;
    }

    // The verdicts concern the audio the detector heard a decision delay ago: exactly what leaves
    // the input delay now.
    const int numDelayed = dialogueInputDelay->ProcessBlock (numSamples, block);
    for (int c = 0; c < numChannels; ++c)
        if (keepChannel[(std::size_t) c] == 0)
            std::fill (block[c], block[c] + std::max (0, numDelayed), 0.0f);
    measureAccumulatedPower (numDelayed, block);
}

} // namespace kolu
