#pragma once

#include "meter/LoudnessMeter.h"

#include <optional>
#include <string>
#include <vector>

namespace kolu::cli
{

/** What the program's analysis view shows of a measured file, with no value where the meter has none (silence,
    or too short a file for a loudness range). */
struct LoudnessReadings
{
    std::optional<float> integratedLoudness;
    std::optional<float> loudnessRange;
    std::optional<float> maxMomentaryLoudness;
    std::optional<float> maxShortTermLoudness;
    std::optional<float> maxTruePeak;

    /** The preset's verdict: the integrated loudness within its tolerance, and no true-peak or short-term
        error. `problems` names each rule broken, empty when the file complies. */
    bool complies = false;
    std::vector<std::string> problems;

    std::string fullScaleUnit; // "LUFS", "LKFS" or the Leq(M) unit, as the preset shows it
    std::string relativeUnit;  // "LU" or its Leq(M) counterpart
};

/** Reads a meter after its pass has ended. [the thread that owns the meter, no pass running] */
LoudnessReadings readLoudness (LoudnessMeter& meter);

} // namespace kolu::cli
