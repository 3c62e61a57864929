#pragma once

#include <vector>

/** The low-pass prototype shared by the whole-ratio upsampler and downsampler.

    A Kaiser-windowed sinc at the higher rate (ratio times the lower rate) with
    2 * ratio * halfLengthPerPhase + 1 taps: linear phase, so its group delay is exactly
    ratio * halfLengthPerPhase samples of the higher rate, i.e. halfLengthPerPhase samples of the
    lower rate. The band edges are fractions of the lower rate: the passband reaches
    `passbandEdge`, the stopband starts at `stopbandEdge`, and the cut-off lies half-way, at the
    lower rate's Nyquist frequency. The taps sum to 1 (gain 1 at DC). */
struct ResamplingFilterDesign
{
    static constexpr double passbandEdge = 0.4535;
    static constexpr double stopbandEdge = 0.5465;

    /** The taps for a whole ratio of at least 1 (ratio 1 gives the single tap 1). [any thread] */
    static std::vector<double> designLowPass (int ratio, int halfLengthPerPhase);

    /** Kaiser's window parameter for the attenuation this length and transition band reach. [any thread] */
    static double kaiserBeta (int ratio, int halfLengthPerPhase);
};
