#pragma once

#include "weighting/LeqMCoefficients.h"
#include "weighting/LoudnessFilter.h"

#include <array>
#include <vector>

namespace kolu
{

/** The Leq(M) weighting: a 33-tap FIR that trims the lowest and highest frequencies, then a
    cascade of biquads that follows the BS.468 noise-weighting curve lowered to 0 dB at 2 kHz.

    Only the sample rates with a designed cascade are accepted; weighting with the FIR alone
    would give a plainly wrong reading. */
class LeqMFilter : public LoudnessFilter
{
public:
    static constexpr int numFirTaps = 33;

    /** The FIR taps, the same at every rate, newest input against the first tap. */
    static const std::array<float, numFirTaps> firTaps;

    /** Builds every channel's FIR and cascade; a sample rate without a cascade is refused with
        std::runtime_error naming the supported rates. [message thread] */
    LeqMFilter (int numChannels, float sampleRate);

    /** [audio thread] */
    void process (int numSamples, float** channels) override;

    /** [audio thread] */
    void clear() override;

    /** The cascade of the rate, or nullptr when the rate has none. [any thread] */
    static const LeqMCascade* findCascade (float sampleRate) noexcept;

    /** A circular history of the last inputs, kept twice over so that the newest numFirTaps
        values always lie side by side. */
    struct FirState
    {
        std::array<float, 2 * numFirTaps> history{};
        int writePosition = 0;
    };

    /** A biquad of the cascade in transposed direct form II. The state is double precision:
        the low-frequency sections have poles within 0.1 % of the unit circle. */
    struct Section
    {
        double b0, b1, b2, a1, a2;
        double s1 = 0.0, s2 = 0.0;
    };

    std::vector<FirState> firFilters;
    std::vector<std::vector<Section>> iirSections;
};

} // namespace kolu
