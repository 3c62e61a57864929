#pragma once

#include "weighting/BiquadSection.h"
#include "weighting/LoudnessFilter.h"

#include <vector>

namespace kolu
{

/** The K-weighting of ITU-R BS.1770: a high shelf of about +4 dB above 1.7 kHz followed by the
    revised low-frequency B-curve high-pass at 38 Hz, per channel, in single precision. */
class KWeightingFilter : public LoudnessFilter
{
public:
    /** Builds both sections of every channel for the sample rate; refuses a rate at which the
        shelf would lie at or above the Nyquist frequency with std::invalid_argument. [message thread] */
    KWeightingFilter (int numChannels, float sampleRate);

    /** [audio thread] */
    void process (int numSamples, float** channels) override;

    /** [audio thread] */
    void processAddingSquares (int numSamples, const float* const* input, float** output, float* inputSquareSums,
                               double* outputSquareSums) override;

    /** [audio thread] */
    void clear() override;

    /** The shelf with the coefficients for the sample rate and zero state. [any thread] */
    static BiquadSection makePreFilterSection (float sampleRate);

    /** The high-pass with the coefficients for the sample rate and zero state. [any thread] */
    static BiquadSection makeHighPassSection (float sampleRate);

    std::vector<BiquadSection> preFilterSections;
    std::vector<BiquadSection> highPassSections;

    /** Both sections over every channel, without and with the sums of squares, in the form the active
        instruction-set level runs (chosen when the filter is built; every form gives the same bits). */
    using Pass = void (*) (BiquadSection* pre, BiquadSection* highPass, int numChannels, const float* const* input,
                           float* const* output, int numSamples, float* inputSquareSums,
                           double* outputSquareSums) noexcept;
    struct Passes
    {
        Pass withoutSums;
        Pass withSums;
    };

private:
    Passes passes;
};

} // namespace kolu
