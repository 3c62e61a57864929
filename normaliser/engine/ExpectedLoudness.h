#pragma once

#include "meter/LoudnessMeter.h"

#include <utility>
#include <vector>

namespace kolu
{

/** Momentary values a trial meter measured on the limited audio: history slot and what it contributes to the
    integrated loudness (minus infinity for a window that was not complete). */
using MomentaryReplacements = std::vector<std::pair<unsigned long long, float>>;

/** The integrated loudness the output meter will read on the normalised file, worked out without reading the file
    again: every momentary value the analysis counted, raised by the gain, except in the slots that trial meters
    measured on the limited audio, whose values are taken as they are.

    The values are gated at the output's level, not at the source's: the absolute gate (−70 LUFS) and the relative
    gate fall where they will fall on the written file. Gated at the source's level, a quiet source raised by many
    dB loses the values between −70 and −70 less the gain that the output meter counts, which on sparse material
    (hits with quiet decays between them) places the relative gate several LU too high.

    `replacements` are applied in order, so a later value for a slot wins. They were measured with the gain
    `trialGainDb`; for a gain a little away from it they are moved by the difference, which is how the loudness of a
    gain the search corrects after its last pass is worked out without another pass.
    [any thread, the analysis quiescent] */
float expectedIntegratedLoudness (const LoudnessMeter& analysis, float gainDb,
                                  const std::vector<MomentaryReplacements>& replacements = {},
                                  float trialGainDb = 0.0f);

} // namespace kolu
