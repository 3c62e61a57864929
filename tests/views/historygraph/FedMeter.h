#pragma once

#include "meter/LoudnessMeter.h"

#include <functional>
#include <memory>

namespace kolu::test
{

/** Values of the five histories at a time (ms). */
struct ProgrammeValues
{
    float momentary, shortTerm, truePeak, rms, gainReduction;
};

/** A 48 kHz stereo meter without limiter, fed history values directly: the views read histories, spans and
    rings, not audio, and a test should not wait for hours of audio to be measured. */
class FedMeter
{
public:
    static constexpr float sampleRate = 48000.0f;
    static constexpr unsigned long long samplesPerMs = 48;

    static std::unique_ptr<LoudnessMeter> make (const MeterPreset& preset = {}, const WarningSettings& warnings = {})
    {
        return std::make_unique<LoudnessMeter> (LimiterConfiguration{}, sampleRate, 512, ChannelConfiguration (Stereo),
                                                preset, warnings, 1, 0, 0, 300, 300, 30, 1);
    }

    /** Writes every history from fromMs up to toMs with the values the function gives and moves the meter's
        position to toMs. Values of plus infinity are left out (a hole). */
    static void feed (LoudnessMeter& meter, unsigned long long fromMs, unsigned long long toMs,
                      const std::function<ProgrammeValues (unsigned long long)>& valuesAt)
    {
        const auto write = [&] (unsigned long long intervalMs, auto add, auto pick)
        {
            for (auto endMs = (fromMs / intervalMs + 1) * intervalMs; endMs <= toMs; endMs += intervalMs)
            {
                const auto value = pick (valuesAt (endMs - intervalMs));
                if (value != std::numeric_limits<float>::infinity())
                    (meter.*add) ({ endMs * samplesPerMs, value, true });
            }
        };
        write (20, &LoudnessMeter::addMomemtaryLoudnessHistoryValue, [] (auto v) { return v.momentary; });
        write (100, &LoudnessMeter::addShortTermLoudnessHistoryValue, [] (auto v) { return v.shortTerm; });
        write (20, &LoudnessMeter::addTruePeakHistoryValue, [] (auto v) { return v.truePeak; });
        write (100, &LoudnessMeter::addRmsHistoryValue, [] (auto v) { return v.rms; });
        write (20, &LoudnessMeter::addGainReductionHistoryValue, [] (auto v) { return v.gainReduction; });
        meter.SetCurrentProcessBlockPosition (toMs * samplesPerMs);
    }

    /** Moves the meter's position (and its furthest position, when further) without writing values. */
    static void moveTo (LoudnessMeter& meter, unsigned long long ms)
    {
        meter.SetCurrentProcessBlockPosition (ms * samplesPerMs);
    }
};

} // namespace kolu::test
