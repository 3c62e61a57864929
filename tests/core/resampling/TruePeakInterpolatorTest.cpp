#include "core/weighting/FilterMeasurement.h"
#include "resampling/OversamplingFactor.h"
#include "resampling/Resampler.h"
#include "resampling/ResamplingFilterDesign.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

namespace true_peak_interpolator_test
{

using namespace kolu;

// The short interpolator a meter without limiter reads true peak through (see
// ResamplingFilterDesign::forTruePeakMeasurement), at the factors such a meter uses.
namespace
{
constexpr auto shape = ResamplingFilterDesign::forTruePeakMeasurement;

Resampler makeInterpolator (double rate, int maxInput)
{
    const int factor = chooseOversamplingFactor (rate, false);
    return Resampler (static_cast<float> (rate), static_cast<float> (rate * factor), maxInput, shape);
}

std::vector<float> upsample (Resampler& up, const std::vector<float>& input)
{
    std::vector<float> output (input.size() * static_cast<std::size_t> (up.getRateRatio()));
    const int written =
        up.process (input.data(), output.data(), static_cast<int> (input.size()), static_cast<int> (output.size()));
    output.resize (static_cast<std::size_t> (written));
    return output;
}
} // namespace

// Sines at several fractions of the rate, up to 0.45, and several phases: the largest
// oversampled value against the exact peak of the sine at the same instants (the best any
// interpolator at this factor can read), and every output against the exact sine there, which
// also shows that the filter's delay is removed.
TEST (TruePeakInterpolator, ReadsSinesUpTo045OfTheRateWithinFiveHundredthsOfADecibel)
{
    const double fractions[]{ 1.0 / 4.0, 1.0 / 6.0, 1.0 / 8.0, 0.4, 0.43, 0.449 };
    const double phases[]{ 0.0, std::numbers::pi / 8.0, std::numbers::pi / 4.0, 0.7, std::numbers::pi / 2.0, 2.0 };
    constexpr double amplitude = 0.8;
    constexpr std::size_t length = 6000;
    constexpr std::size_t transient = 200;

    for (double rate : { 44100.0, 48000.0 })
    {
        double worstPeakDb = 0.0;
        for (double fraction : fractions)
            for (double phase : phases)
            {
                SCOPED_TRACE (std::to_string (rate) + " Hz, sine at " + std::to_string (fraction) + " fs, phase " +
                              std::to_string (phase));
                std::vector<float> input (length);
                for (std::size_t i = 0; i < length; ++i)
                    input[i] = static_cast<float> (
                        amplitude * std::sin (2.0 * std::numbers::pi * fraction * static_cast<double> (i) + phase));

                auto up = makeInterpolator (rate, static_cast<int> (length));
                const int factor = up.getRateRatio();
                ASSERT_EQ (up.getDelayInSamples(), shape.halfLengthPerPhase);
                const auto output = upsample (up, input);

                double reading = 0.0, exactPeak = 0.0, worstSampleError = 0.0;
                for (std::size_t j = transient * static_cast<std::size_t> (factor); j < output.size(); ++j)
                {
                    const double t = static_cast<double> (j) / factor;
                    const double exact = amplitude * std::sin (2.0 * std::numbers::pi * fraction * t + phase);
                    reading = std::max (reading, std::abs (static_cast<double> (output[j])));
                    exactPeak = std::max (exactPeak, std::abs (exact));
                    worstSampleError = std::max (worstSampleError, std::abs (output[j] - exact));
                }
                const double peakErrorDb = 20.0 * std::log10 (reading / exactPeak);
                worstPeakDb = std::max (worstPeakDb, std::abs (peakErrorDb));
                EXPECT_LT (std::abs (peakErrorDb), 0.05);
                EXPECT_LT (worstSampleError / amplitude, 0.01);
            }
        RecordProperty ("worst_true_peak_error_dB_at_" + std::to_string (static_cast<int> (rate)),
                        std::to_string (worstPeakDb));
    }
}

// The images of everything up to 0.45 of the rate land at 0.55 and above; there the filter
// must attenuate them by about 54 dB (the most 32 taps per branch give with the passband
// reaching 0.45), and the passband must stay flat.
TEST (TruePeakInterpolator, ImageRejectionAndPassbandFlatness)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (std::to_string (rate) + " Hz");
        const int m = shape.halfLengthPerPhase;
        auto up = makeInterpolator (rate, 8 * m);
        const int factor = up.getRateRatio();
        const auto response = upsample (up, kolu::test::makeImpulse (static_cast<std::size_t> (4 * m), m));
        const int numTaps = 2 * factor * m + 1;
        ASSERT_GE (static_cast<int> (response.size()), numTaps);

        // Frequencies as fractions of the lower rate; the response is taken at the higher rate.
        auto gainDb = [&] (double fraction)
        { return kolu::test::upsamplerResponseGainDb (response, numTaps, factor, fraction); };

        constexpr int points = 1000;
        double deviation = 0.0, image = -400.0;
        for (int i = 0; i <= points; ++i)
            deviation = std::max (deviation, std::abs (gainDb (0.45 * i / points)));
        for (int i = 0; i <= points * factor; ++i)
            image = std::max (image, gainDb (0.55 + (factor / 2.0 - 0.55) * i / (points * factor)));

        RecordProperty ("passband_deviation_dB_x" + std::to_string (factor), std::to_string (deviation));
        RecordProperty ("image_rejection_dB_x" + std::to_string (factor), std::to_string (-image));
        EXPECT_LT (deviation, 0.025);
        EXPECT_LT (image, -53.0);
    }
}

} // namespace true_peak_interpolator_test
