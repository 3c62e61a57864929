#pragma once

#include "core/TestProgramme.h"
#include "meter/SingleThreadedLoudnessMeter.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kolu::test
{
/** What a meter reports for a whole programme. The loudness series are read back from the meter's
    histories: element i belongs to the interval that ends at (i + 1) × the measure's interval. */
struct MeterReadings
{
    float integratedLoudness = 0.0f;
    float loudnessRange = 0.0f;
    float maxTruePeak = 0.0f;
    std::vector<float> momentary; // one value per 20 ms
    std::vector<float> shortTerm; // one value per 100 ms
};

inline MeterPreset ebuPreset() { return MeterPreset::GetFactoryPresets (false).at ("EBU R-128 v.3"); }

/** Feeds a programme to a meter exactly as the normaliser's analysis does: blocks of blockSize samples,
    integrated loudness and loudness range brought up to date after every block, and the meter's tail
    of silence after the last block so that the end of the programme is measured in full. */
inline void feedLikeTheNormaliser (SingleThreadedLoudnessMeter& meter, const Programme& programme, int blockSize)
{
    const auto numChannels = static_cast<std::size_t> (programme.numChannels());
    std::vector<std::vector<float>> buffers (numChannels, std::vector<float> (static_cast<std::size_t> (blockSize)));
    std::vector<float*> pointers;
    for (auto& b : buffers)
        pointers.push_back (b.data());

    auto feed = [&] (std::size_t start, std::size_t count, bool silent)
    {
        for (std::size_t ch = 0; ch < numChannels; ++ch)
        {
            if (silent)
                std::fill_n (buffers[ch].begin(), count, 0.0f);
            else
                std::copy_n (programme.channels[ch].begin() + static_cast<std::ptrdiff_t> (start), count,
                             buffers[ch].begin());
        }
        meter.ProcessBlock (static_cast<int> (count), pointers.data());
        meter.updateIntegratedLoudness();
        meter.updateLoudnessRange();
    };

    const auto total = programme.numSamples();
    const auto block = static_cast<std::size_t> (blockSize);
    for (std::size_t start = 0; start < total; start += block)
        feed (start, std::min (block, total - start), false);

    for (auto tail = static_cast<std::size_t> (std::max (0, meter.getTailLengthInSamples())); tail > 0;)
    {
        const auto count = std::min (block, tail);
        feed (0, count, true);
        tail -= count;
    }
}

/** Every stored value of a history, empty slots included (they hold the history's empty value). */
inline std::vector<float> readHistory (const SectorisedHistoryVector& history)
{
    std::vector<float> values;
    if (history.GetMaxValue() == history.emptyValue)
        return values;
    const auto last = history.getLastIndex();
    values.reserve (last + 1);
    for (unsigned long long i = 0; i <= last; ++i)
        values.push_back (history.readValue (i));
    return values;
}

/** Measures a programme with a new SingleThreadedLoudnessMeter: no limiter, true peak on, 300 ms RMS. */
inline MeterReadings measureWithMeter (const Programme& programme, const MeterPreset& preset = ebuPreset(),
                                       int blockSize = 8192)
{
    SingleThreadedLoudnessMeter meter (LimiterConfiguration{}, static_cast<float> (programme.sampleRate), blockSize,
                                       ChannelConfiguration (programme.layout), preset, WarningSettings{}, 300);
    feedLikeTheNormaliser (meter, programme, blockSize);

    MeterReadings readings;
    readings.integratedLoudness = meter.integratedLoudness.load();
    readings.loudnessRange = meter.loudnessRange.load();
    readings.maxTruePeak = meter.truePeakHistory.GetMaxValue();
    readings.momentary = readHistory (meter.momentaryHistory);
    readings.shortTerm = readHistory (meter.shortTermHistory);
    return readings;
}

} // namespace kolu::test
