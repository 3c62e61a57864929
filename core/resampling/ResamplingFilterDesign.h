#pragma once

#include <vector>

namespace kolu
{

/** Length and band edges of one resampling filter: taps on either side of the centre per polyphase branch, and
    the band edges as fractions of the lower rate, which only set the Kaiser window's parameter. */
struct ResamplingFilterShape
{
    int halfLengthPerPhase;
    double passbandEdge;
    double stopbandEdge;
};

/** The low-pass prototype shared by the whole-ratio upsampler and downsampler: a Kaiser-windowed sinc at the higher
    rate with 2 * ratio * halfLengthPerPhase + 1 taps, its cut-off at the lower rate's Nyquist frequency and its taps
    summing to 1. Linear phase, so its group delay is exactly halfLengthPerPhase samples of the lower rate. */
struct ResamplingFilterDesign
{
    static constexpr double passbandEdge = 0.4535;
    static constexpr double stopbandEdge = 0.5465;

    /** For signals that are heard (the limiter's chain): flat to 0.01 dB up to 20 kHz at 44.1 kHz, over 130 dB
        image and alias rejection. */
    static constexpr ResamplingFilterShape forListening{ 48, passbandEdge, stopbandEdge };

    /** For signals that are only measured (the true-peak reading of a meter without limiter): 32 taps per branch
        instead of 96, Kaiser's trade-off between transition width and attenuation deciding the accuracy. A sine up
        to the passband edge, 0.45 of the lower rate, reads its true peak within 0.05 dB (measured: 0.035 dB at 4x
        and 8x); the stopband as far above Nyquist buys about 54 dB against images of what lies below 0.45, moving
        a peak by at most 0.02 dB. Narrower edges would read tones near 0.45 up to 0.1 dB low; 70 dB with this
        passband needs half length 24. Symmetric about Nyquist, so the sinc's zeros stay on the input samples. */
    static constexpr ResamplingFilterShape forTruePeakMeasurement{ 16, 0.45, 0.55 };

    /** The taps for a whole ratio of at least 1 (ratio 1 gives the single tap 1); throws std::invalid_argument for
        a half length below 1, taps past half the largest int or band edges outside 0 < passband < stopband < 1.
        [any thread] */
    static std::vector<double> designLowPass (int ratio, const ResamplingFilterShape& shape);
};

} // namespace kolu
