#pragma once

#include <vector>

namespace kolu
{

/** Length and band edges of one resampling filter: taps on either side of the centre per
    polyphase branch, and the band edges as fractions of the lower rate. The edges only set the
    Kaiser window's parameter; the cut-off always lies at the lower rate's Nyquist frequency. */
struct ResamplingFilterShape
{
    int halfLengthPerPhase;
    double passbandEdge;
    double stopbandEdge;
};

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

    /** For signals that are heard (the limiter's chain): flat to 0.01 dB up to 20 kHz at
        44.1 kHz, over 130 dB image and alias rejection. */
    static constexpr ResamplingFilterShape forListening{ 48, passbandEdge, stopbandEdge };

    /** For signals that are only measured (the true-peak reading of a meter without limiter):
        32 taps per branch instead of 96. With a length this short, Kaiser's trade-off between
        transition width and attenuation decides the accuracy. The passband is taken out to
        0.45 of the lower rate, so that a sine up to there reads its true peak within 0.05 dB
        (measured: within 0.035 dB at 4x and 8x); the stopband starts as far above the Nyquist
        frequency (0.55), which buys about 54 dB against the images of what lies below 0.45.
        An image that low moves a peak reading by at most 0.02 dB. Narrower edges would reject
        images better but read tones near 0.45 up to 0.1 dB low; 70 dB with a passband to 0.45
        needs 48 taps per branch (half length 24). Symmetric about the Nyquist frequency, so
        that the sinc's zeros stay on the input samples. */
    static constexpr ResamplingFilterShape forTruePeakMeasurement{ 16, 0.45, 0.55 };

    /** The taps for a whole ratio of at least 1 (ratio 1 gives the single tap 1). [any thread] */
    static std::vector<double> designLowPass (int ratio, int halfLengthPerPhase);
    /** The same for any length and band edges (band edges inside 0 .. 1, passband below stopband). [any thread] */
    static std::vector<double> designLowPass (int ratio, const ResamplingFilterShape& shape);

    /** Kaiser's window parameter for the attenuation this length and transition band reach. [any thread] */
    static double kaiserBeta (int ratio, int halfLengthPerPhase);
    static double kaiserBeta (int ratio, const ResamplingFilterShape& shape);
};

} // namespace kolu
