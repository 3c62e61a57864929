/*
 * Runs true-peak limiting and its metering. Each host block is cleaned of non-finite samples,
 * upsampled per channel, scanned for inter-sample peaks, limited by the BrickWallLimiter base at
 * the oversampled rate, and downsampled back in place. ProcessBlock also advances the transport
 * position. It cuts the limited samples into update-period blocks whose true peak, gain reduction
 * and threshold go into queues. A worker started by the constructor drains those queues every
 * update period into the sectorised histories and the mutex-guarded display rings that the getters
 * read; the destructor stops it.
 */
#include "HistoryTruePeakBrickWallLimiter.h"

#include "limiting/LimitingLatency.h"
#include "meter/BlockMagnitudes.h"
#include "resampling/OversamplingFactor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace kolu
{
namespace
{
constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

// Ceiling division: with an update rate of 20 ms, a display period of 50 ms gives (50 + 19) / 20 =
// 3 values, so a display ring spans at least the display's period.
std::size_t displayCapacity (unsigned short displayUpdateRateMs)
{
    const auto rate = static_cast<std::size_t> (HistoryTruePeakBrickWallLimiter::updateRateMs);
    return (static_cast<std::size_t> (displayUpdateRateMs) + rate - 1) / rate;
}

// An empty ring gives −∞.
float largestOf (const boost::circular_buffer<float>& ring) noexcept
{
    float largest = minusInfinity;
    for (float value : ring)
        largest = std::max (largest, value);
    return largest;
}
} // namespace

int HistoryTruePeakBrickWallLimiter::oversamplingFactorFor (float rate) noexcept
{
    return chooseOversamplingFactor (static_cast<double> (rate), true);
}

// Runs inside the base-class initialiser, so a bad argument throws before any member is built.
float HistoryTruePeakBrickWallLimiter::checkedSampleRate (float rate, int blockSize, int channels)
{
    if (channels < 1)
        throw std::runtime_error ("The limiter needs at least one channel");
    if (blockSize < 1)
        throw std::runtime_error ("The limiter needs a block size of at least one sample");
    // Every 20 ms value is filed at the end of its block; a block that is not a whole number of host
    // samples would drift off the history's grid and stop the worker later on.
    const double samplesPer20Ms = static_cast<double> (rate) * updateRateMs / 1000.0;
    // At 48000 Hz a period holds 48000 × 20 / 1000 = 960 samples and passes. 44056 Hz gives 881.12
    // and throws, as does any rate below 50 Hz, which gives less than one sample. NaN fails
    // isfinite.
    if (!std::isfinite (rate) || rate <= 0.0f || samplesPer20Ms != std::floor (samplesPer20Ms) || samplesPer20Ms < 1.0)
        throw std::runtime_error (
            "The sample rate must give a whole number of samples per 20 ms (a multiple of 50 Hz)");
    return rate;
}

// The base limiter runs at the oversampled rate and block size, with one channel more than the
// host's: the limiter's own channel, which the peak detector also fills. The measure's block is
// one update period of host samples times the oversampling factor.
HistoryTruePeakBrickWallLimiter::HistoryTruePeakBrickWallLimiter (float hostRate, int maxBlockSizeToUse, int channels,
                                                                  float lookAheadMsToUse, float averagingMsToUse,
                                                                  unsigned short displayUpdateRateMs,
                                                                  unsigned long long startPosition)
    : BrickWallLimiter (checkedSampleRate (hostRate, maxBlockSizeToUse, channels) *
                            static_cast<float> (oversamplingFactorFor (hostRate)),
                        maxBlockSizeToUse * oversamplingFactorFor (hostRate), channels + 1, lookAheadMsToUse,
                        averagingMsToUse, 1),
      numChannels (channels), oversamplingFactor (oversamplingFactorFor (hostRate)), inputSampleRate (hostRate),
      maxInputBlockSize (maxBlockSizeToUse), lookAheadMs (lookAheadMsToUse), averagingMs (averagingMsToUse),
      truePeakHistory (historyBlockValues, historySectorValues, updateRateMs, hostRate),
      gainReductionHistory (historyBlockValues, historySectorValues, updateRateMs, hostRate),
      thresholdHistory (historyBlockValues, historySectorValues, updateRateMs, hostRate), truePeakQueue (queueCapacity),
      gainReductionQueue (queueCapacity), thresholdQueue (queueCapacity),
      truePeakDisplay (displayCapacity (displayUpdateRateMs)),
      gainReductionDisplay (displayCapacity (displayUpdateRateMs)), maxPosition (startPosition),
      interSamplePeaks (channels, maxBlockSizeToUse * oversamplingFactorFor (hostRate)),
      measuredBlocks (channels,
                      static_cast<int> (std::lround (static_cast<double> (hostRate) * updateRateMs / 1000.0)) *
                          oversamplingFactorFor (hostRate),
                      OversampledBlockMeasure::Completion::atItsLastSample)
{
    const float oversampledRate = hostRate * static_cast<float> (oversamplingFactor);
    const int oversampledBlockSize = maxBlockSizeToUse * oversamplingFactor;
    for (int c = 0; c < channels; ++c)
    {
        upsampledStorage.emplace_back ((std::size_t) oversampledBlockSize, 0.0f);
        // Gains start at unity, so a measure read before any limiting shows no reduction.
        gainStorage.emplace_back ((std::size_t) oversampledBlockSize, 1.0f);
        upsampledChannelData.push_back (upsampledStorage.back().data());
        gainValues.push_back (gainStorage.back().data());
        upsamplers.push_back (std::make_unique<Resampler> (hostRate, oversampledRate, maxBlockSizeToUse));
        downsamplers.push_back (std::make_unique<Resampler> (oversampledRate, hostRate, oversampledBlockSize));
        channelTruePeakQueues.push_back (std::make_unique<ValueQueue> (queueCapacity));
        channelGainReductionQueues.push_back (std::make_unique<ValueQueue> (queueCapacity));
        channelTruePeakDisplay.emplace_back (displayCapacity (displayUpdateRateMs));
        channelGainReductionDisplay.emplace_back (displayCapacity (displayUpdateRateMs));
    }
    // Every channel gets identical resamplers, so the last pair stands for all channels' latency.
    latencyInSamples = limitingLatencyInSamples (*upsamplers.back(), lookAheadSamples, *downsamplers.back());

    // Started last, when everything the worker touches exists.
    processingFuture = std::async (std::launch::async, [this] { runTruePeakAndGainReductionProcessing(); });
    processingPaused = false;
}

HistoryTruePeakBrickWallLimiter::~HistoryTruePeakBrickWallLimiter()
{
    {
        // isRunning changes under the worker's mutex, so the worker cannot test it, miss the
        // notify and then sleep a full period.
        const std::lock_guard lock (wakeMutex);
        isRunning = false;
    }
    wake.notify_all();
    // Waiting for the worker keeps it from touching members after they are destroyed.
    if (processingFuture.valid())
        processingFuture.wait();
}

int HistoryTruePeakBrickWallLimiter::ProcessBlock (int numSamples, float** channels)
{
    if (numSamples < 0 || numSamples > maxInputBlockSize)
        throw std::invalid_argument ("The limiter engine takes blocks of 0 to its prepared block size");

    // Counts host samples up to the latency, then stops changing.
    const int warmUp = latencyWarmUpSamples.load (std::memory_order_relaxed);
    if (warmUp < latencyInSamples)
        latencyWarmUpSamples.store (std::min (latencyInSamples, warmUp + numSamples), std::memory_order_relaxed);

    // The position counts host samples; maxPosition keeps the furthest one reached, even after
    // moveToPosition jumps back.
    const auto position =
        currentPosition.load (std::memory_order_relaxed) + static_cast<unsigned long long> (numSamples);
    currentPosition.store (position);
    if (position > maxPosition.load (std::memory_order_relaxed))
        maxPosition.store (position);

    int numLimited = 0;
    // numLimited is the number of oversampled samples the limiter produced, and only those are
    // measured.
    const int numOutput = limitInPlace (numSamples, channels, numLimited);
    measureBlocks (numLimited);
    return numOutput;
}

// Same limiting as ProcessBlock, but the position, warm-up and measurements stay untouched.
int HistoryTruePeakBrickWallLimiter::LimitBlock (int numSamples, float** channels)
{
    if (numSamples < 0 || numSamples > maxInputBlockSize)
        throw std::invalid_argument ("The limiter engine takes blocks of 0 to its prepared block size");
    int numLimited = 0;
    return limitInPlace (numSamples, channels, numLimited);
}

int HistoryTruePeakBrickWallLimiter::limitInPlace (int numSamples, float** channels, int& numLimited)
{
    // A single NaN or infinity would stay in the resampler and limiter states for good.
    const auto& magnitudes = BlockMagnitudes::fastest();
    for (int c = 0; c < numChannels; ++c)
        magnitudes.replaceNonFiniteWithZero (channels[c], numSamples);
    if (numSamples > 0)
        chainEmpty = false;

    const int upsampledCapacity = maxInputBlockSize * oversamplingFactor;
    int numUpsampled = 0;
    // All channels produce the same count, so the last one's result is kept.
    for (int c = 0; c < numChannels; ++c)
        numUpsampled = upsamplers[(std::size_t) c]->process (channels[c], upsampledChannelData[(std::size_t) c],
                                                             numSamples, upsampledCapacity);
    if (numUpsampled > upsampledCapacity)
        throw std::runtime_error ("Buffer overflow in UpsampledChannelDataBuffer happend");

    // The limiter also limits the peaks between the oversampled samples, which the downsampler
    // would otherwise rebuild over the ceiling.
    // The detector finds the limiter's peaks over the host channels and its own channel in the same
    // pass, so the limiter need not read them again.
    float* const peaks = PeakInput();
    interSamplePeaks.processPeaks (numUpsampled, upsampledChannelData.data(), peaks);
    numLimited =
        BrickWallLimiter::ProcessBlockWithPeaks (numUpsampled, upsampledChannelData.data(), peaks, gainValues.data());

    int numOutput = 0;
    for (int c = 0; c < numChannels; ++c)
        numOutput = downsamplers[(std::size_t) c]->process (upsampledChannelData[(std::size_t) c], channels[c],
                                                            numLimited, numSamples);
    if (numOutput > numSamples)
        throw std::runtime_error ("Buffer overflow in channelData happend during downsampling limited signal");
    return numOutput;
}

// Clears the signal chain only: positions, histories and display rings keep their values.
void HistoryTruePeakBrickWallLimiter::Reset()
{
    for (auto& upsampler : upsamplers)
        upsampler->clear();
    for (auto& downsampler : downsamplers)
        downsampler->clear();
    interSamplePeaks.reset();
    BrickWallLimiter::Reset();
    chainEmpty = true;
}

void HistoryTruePeakBrickWallLimiter::moveToPosition (unsigned long long position) noexcept
{
    // Measurement positions are in oversampled samples: host position 1000 with a factor of 4
    // restarts the block grid at 4000. Both block positions take the grid position restartAt
    // returns.
    const auto oversampled = position * static_cast<unsigned long long> (oversamplingFactor);
    truePeakBlockPosition = measuredBlocks.restartAt (oversampled);
    gainReductionBlockPosition = truePeakBlockPosition;
    currentPosition.store (position);
    if (position > maxPosition.load())
        maxPosition.store (position);
}

unsigned long long HistoryTruePeakBrickWallLimiter::GetMaxTransportPositionInMs() const noexcept
{
    const auto furthest = maxPosition.load();
    const auto latency = static_cast<unsigned long long> (latencyInSamples);
    // Subtracting the latency maps the furthest output back to audible time; below it the answer
    // is 0 instead of an unsigned wrap. At 48000 Hz with 960 samples of latency, 48960 gives 1000
    // ms.
    if (furthest <= latency)
        return 0;
    return (furthest - latency) * 1000ull / static_cast<unsigned long long> (inputSampleRate);
}

float HistoryTruePeakBrickWallLimiter::getLargestRecentTruePeak() const
{
    // The worker appends under the same mutex.
    const std::lock_guard lock (truePeakDisplayMutex);
    return largestOf (truePeakDisplay);
}

float HistoryTruePeakBrickWallLimiter::getLargestRecentGainReduction() const
{
    const std::lock_guard lock (gainReductionDisplayMutex);
    return largestOf (gainReductionDisplay);
}

std::string HistoryTruePeakBrickWallLimiter::getWorkerErrorMessage() const
{
    // Empty until the worker has failed; the message is written before the failure flag is
    // released.
    return hasWorkerFailed() ? workerErrorMessage : std::string();
}

void HistoryTruePeakBrickWallLimiter::measureBlocks (int numSamples) noexcept
{
    // Straight over the limited oversampled samples and their gains, handed on every 20 ms.
    measuredBlocks.add (numSamples, upsampledChannelData.data(), gainValues[0], false,
                        [this] (const float* peaks, const float* smallestGains) noexcept
                        {
                            const int blockLength = measuredBlocks.getBlockLength();
                            // Called once per completed block with each channel's largest peak and
                            // smallest gain.
                            CalculateGainReduction (blockLength, smallestGains);
                            CalculateTruePeak (blockLength, peaks);
                        });
}

void HistoryTruePeakBrickWallLimiter::CalculateTruePeak (int numSamples, const float* channelPeaks) noexcept
{
    truePeakBlockPosition += static_cast<unsigned long long> (std::max (0, numSamples));
    // Back to host samples: 3840 oversampled samples at a factor of 4 file at position 960.
    const auto position = truePeakBlockPosition / static_cast<unsigned long long> (oversamplingFactor);

    float overall = minusInfinity;
    for (int c = 0; c < numChannels; ++c)
    {
        const float peak = channelPeaks[c];
        // A peak of 0.5 gives 20 × log10 0.5 ≈ −6.02 dB; an empty block or a zero peak gives −∞.
        const float value = numSamples > 0 && peak > 0.0f ? 20.0f * std::log10 (peak) : minusInfinity;
        channelTruePeakQueues[(std::size_t) c]->push ({ position, value });
        overall = std::max (overall, value);
    }
    // Only the overall value is floored: per-channel values below truePeakFloorDb still go
    // through.
    truePeakQueue.push ({ position, overall < truePeakFloorDb ? minusInfinity : overall });

    auto threshold = static_cast<float> (GetCeilingDb());
    // When the threshold changed since the last block, the higher of the previous and current
    // values is filed for this block.
    if (thresholdChanged.exchange (false))
        threshold = std::max (threshold, static_cast<float> (previousThresholdDb.load()));
    thresholdQueue.push ({ position, threshold });
}

void HistoryTruePeakBrickWallLimiter::CalculateGainReduction (int numSamples,
                                                              const float* channelSmallestGains) noexcept
{
    gainReductionBlockPosition += static_cast<unsigned long long> (std::max (0, numSamples));
    const auto position = gainReductionBlockPosition / static_cast<unsigned long long> (oversamplingFactor);

    float overall = minusInfinity;
    for (int c = 0; c < numChannels; ++c)
    {
        const float smallest = std::abs (channelSmallestGains[c]);
        // The reduction is the smallest gain's magnitude in dB: 0.5 gives |20 × log10 0.5| ≈ 6.02
        // and a gain of 1 gives 0. An empty block reports 0.
        const float value = numSamples > 0 ? std::abs (20.0f * std::log (smallest) / std::log (10.0f)) : 0.0f;
        channelGainReductionQueues[(std::size_t) c]->push ({ position, value });
        overall = std::max (overall, value);
    }
    gainReductionQueue.push ({ position, overall });
}

void HistoryTruePeakBrickWallLimiter::fileValue (SectorisedHistoryVector& history, const HistoryValue& value)
{
    // The history maps the sample position to its own slot.
    history.writeValue (history.getIndexForPosition (value.position), value.value);
}

void HistoryTruePeakBrickWallLimiter::drainQueues()
{
    HistoryValue value;
    while (truePeakQueue.pop (value))
    {
        fileValue (truePeakHistory, value);
        // Locked per value so the editor's readers wait at most for one push; a full display ring
        // drops its oldest value.
        const std::lock_guard lock (truePeakDisplayMutex);
        truePeakDisplay.push_back (value.value);
    }
    while (gainReductionQueue.pop (value))
    {
        fileValue (gainReductionHistory, value);
        const std::lock_guard lock (gainReductionDisplayMutex);
        gainReductionDisplay.push_back (value.value);
    }
    while (thresholdQueue.pop (value))
        fileValue (thresholdHistory, value);

    for (std::size_t c = 0; c < channelTruePeakQueues.size(); ++c)
    {
        while (channelTruePeakQueues[c]->pop (value))
        {
            const std::lock_guard lock (channelTruePeakMutex);
            channelTruePeakDisplay[c].push_back (value.value);
        }
        while (channelGainReductionQueues[c]->pop (value))
        {
            const std::lock_guard lock (channelGainReductionMutex);
            channelGainReductionDisplay[c].push_back (value.value);
        }
    }
}

void HistoryTruePeakBrickWallLimiter::runTruePeakAndGainReductionProcessing()
{
    try
    {
        std::unique_lock lock (wakeMutex);
        while (isRunning)
        {
            // While paused, the queues are left to fill and the wait below still runs.
            if (!processingPaused.load())
            {
                // The wake mutex is released while draining so the destructor can set isRunning
                // without waiting for a drain.
                lock.unlock();
                drainQueues();
                lock.lock();
            }
            // Sleeps one update period, or less if the destructor clears isRunning and notifies.
            wake.wait_for (lock, std::chrono::milliseconds (updateRateMs), [this] { return !isRunning; });
        }
    }
    catch (const std::exception& e)
    {
        // The worker stops for good. The text is kept for getWorkerErrorMessage, and the flag is
        // released after it is written.
        workerErrorMessage = e.what();
        workerFailed.store (true, std::memory_order_release);
    }
    catch (...)
    {
        workerErrorMessage = "Unkown issue";
        workerFailed.store (true, std::memory_order_release);
    }
}

} // namespace kolu
