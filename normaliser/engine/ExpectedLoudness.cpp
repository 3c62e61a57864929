/*
 * Rebuilds the output meter's integrated loudness from the analysis's momentary contributions
 * shifted by the gain, with trial values overriding single slots, by gating them afresh.
 */
#include "ExpectedLoudness.h"

#include <mutex>

namespace kolu
{

float expectedIntegratedLoudness (const LoudnessMeter& analysis, float gainDb,
                                  const std::vector<MomentaryReplacements>& replacements, float trialGainDb)
{
    // Trial values were measured at trialGainDb, so they move by the difference: gain 6.2 dB after
    // a 6.0 dB trial raises them by 0.2 dB; measured at the same gain the shift is zero.
    const auto trialShift = gainDb - trialGainDb;
    std::vector<float> contributions (static_cast<std::size_t> (analysis.momentaryHistory.getLastIndex()) + 1);
    for (std::size_t index = 0; index < contributions.size(); ++index)
        contributions[index] = analysis.getMomentaryContribution (index) + gainDb; // minus infinity stays so
    // Chunks are applied in order, so a later value for a slot overwrites an earlier one; indices
    // past the analysed history are dropped.
    for (const auto& chunk : replacements)
        for (const auto& [index, contribution] : chunk)
            if (index < contributions.size())
                contributions[static_cast<std::size_t> (index)] = contribution + trialShift;

    // A fresh gate with the analysis's gating type and absolute threshold, so the gates fall at
    // the output's level and not at the source's.
    IntegratedLoudnessGate gate (analysis.integratedGate.gatingType);
    gate.absoluteGate = analysis.integratedGate.absoluteGate;
    LoudnessDistribution distribution;
    std::lock_guard lock (distribution.mutex);
    for (const auto contribution : contributions)
        gate.recordValue (distribution, contribution);
    return LoudnessMeter::gatedIntegratedLoudness (gate, distribution);
}

} // namespace kolu
