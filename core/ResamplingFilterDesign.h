#pragma once

#include <vector>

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
        a third of the length. Its accuracy is set by what the reading needs: a sine up to
        0.45 of the rate must read its peak within 0.05 dB and the images of what lies up to
        0.45 must be attenuated by about 70 dB. Kaiser's rule for these edges
        (0.40 .. 0.60 of the lower rate) gives 100 dB for 32 taps per branch; the window's
        transition is wider than the rule assumes, so what it reaches is less (the resampler
        tests measure it). Kept symmetric about the Nyquist frequency, so that the
        sinc's zeros stay on the input samples. */
    static constexpr ResamplingFilterShape forTruePeakMeasurement{ 16, 0.40, 0.60 };

    /** The taps for a whole ratio of at least 1 (ratio 1 gives the single tap 1). [any thread] */
    static std::vector<double> designLowPass (int ratio, int halfLengthPerPhase);
    /** The same for any length and band edges (band edges inside 0 .. 1, passband below stopband). [any thread] */
    static std::vector<double> designLowPass (int ratio, const ResamplingFilterShape& shape);

    /** Kaiser's window parameter for the attenuation this length and transition band reach. [any thread] */
    static double kaiserBeta (int ratio, int halfLengthPerPhase);
    static double kaiserBeta (int ratio, const ResamplingFilterShape& shape);
};
