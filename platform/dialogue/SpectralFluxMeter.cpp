/*
 * Turns each analysis frame into a level in the speech band and a level-free measure of how its
 * spectrum changed since the previous frame. prepare builds a Hann window, the FFT twiddles, the
 * bin ranges and the energy scale, and must run before process. process slides the newest samples
 * into a 512-sample history, windows and transforms it in place, and keeps the normalised
 * magnitude spectrum so that the next audible frame can be compared with it.
 */
#include "SpectralFluxMeter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kolu::dialogue
{
void SpectralFluxMeter::prepare (int sampleRate) noexcept
{
    for (int i = 0; i < fftSize; ++i)
        window[static_cast<std::size_t> (i)] =
            static_cast<float> (0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (i + 0.5) / fftSize));

    for (int i = 0; i < fftSize / 2; ++i)
        twiddles[static_cast<std::size_t> (i)] =
            std::polar (1.0f, static_cast<float> (-2.0 * std::numbers::pi * i / fftSize));

    // At 16000 Hz a bin is 31.25 Hz wide: bins 4 to 224 form the shape, and bins 10 to 108 the
    // speech band.
    const double binWidthHz = static_cast<double> (sampleRate) / fftSize;
    // The clamps keep each range at least one bin wide and inside the one-sided spectrum, above
    // DC.
    firstBin = std::clamp (static_cast<int> (std::ceil (lowestFrequencyHz / binWidthHz)), 1, numBins - 1);
    lastBin = std::clamp (static_cast<int> (std::floor (highestFrequencyHz / binWidthHz)), firstBin, numBins - 1);
    firstSpeechBin = std::clamp (static_cast<int> (std::ceil (speechBandLowHz / binWidthHz)), 1, numBins - 1);
    lastSpeechBin =
        std::clamp (static_cast<int> (std::floor (speechBandHighHz / binWidthHz)), firstSpeechBin, numBins - 1);

    // Parseval for a windowed frame: the one-sided bins' power, doubled, over N times the window's
    // mean square gives the mean square of the signal in those bins.
    double windowPower = 0.0;
    for (float w : window)
        windowPower += static_cast<double> (w) * w;
    // windowPower is already the sum over N samples, that is N times the mean square the comment
    // above speaks of.
    energyScale = static_cast<float> (2.0 / (fftSize * windowPower));

    history.fill (0.0f);
    previousShape.fill (0.0f);
    previousWasAudible = false;
}

SpectralFluxMeter::Result SpectralFluxMeter::process (const float* samples, int n, bool frameIsAudible) noexcept
{
    n = std::clamp (n, 0, fftSize);
    // With 320 new samples per call, each frame shares its oldest 192 samples with the previous
    // one.
    std::copy (history.begin() + n, history.end(), history.begin());
    std::copy (samples, samples + n, history.end() - n);

    Result result;
    // A quiet frame still enters the history, but the next audible frame has nothing to compare
    // with and reports no flux.
    if (!frameIsAudible)
    {
        previousWasAudible = false;
        return result;
    }

    for (std::size_t i = 0; i < work.size(); ++i)
        work[i] = { history[i] * window[i], 0.0f };
    transform();

    double sumOfSquares = 0.0;
    for (int bin = firstBin; bin <= lastBin; ++bin)
    {
        const float magnitude = std::abs (work[static_cast<std::size_t> (bin)]);
        shape[static_cast<std::size_t> (bin)] = magnitude;
        sumOfSquares += static_cast<double> (magnitude) * magnitude;
    }

    double speechBandPower = 0.0;
    for (int bin = firstSpeechBin; bin <= lastSpeechBin; ++bin)
        speechBandPower += std::norm (work[static_cast<std::size_t> (bin)]);
    result.speechBandEnergy = static_cast<float> (speechBandPower * energyScale);

    // A frame with no power in the shape's bins still reports its speech-band energy, but it has
    // no shape to normalise.
    if (sumOfSquares <= 0.0)
    {
        previousWasAudible = false;
        return result;
    }

    const auto scale = static_cast<float> (1.0 / std::sqrt (sumOfSquares));
    double distance = 0.0;
    for (int bin = firstBin; bin <= lastBin; ++bin)
    {
        auto& value = shape[static_cast<std::size_t> (bin)];
        value *= scale;
        const double difference = value - previousShape[static_cast<std::size_t> (bin)];
        distance += difference * difference;
    }

    const bool comparable = previousWasAudible;
    // The swap keeps this shape for the next call; the old buffer becomes scratch, and only the
    // bins from firstBin to lastBin are ever written or compared.
    std::swap (shape, previousShape);
    previousWasAudible = true;
    if (comparable)
        result.flux = static_cast<float> (std::sqrt (distance));
    return result;
}

void SpectralFluxMeter::transform() noexcept
{
    // Iterative radix-2 decimation in time: bit-reversed order, then the butterflies.
    for (int i = 1, j = 0; i < fftSize; ++i)
    {
        int bit = fftSize >> 1;
        // Counts j upward in bit-reversed order: it clears the leading ones, then sets the next
        // bit.
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swapping only when i < j exchanges each pair once.
        if (i < j)
            std::swap (work[static_cast<std::size_t> (i)], work[static_cast<std::size_t> (j)]);
    }

    for (int length = 2; length <= fftSize; length <<= 1)
    {
        const int half = length / 2;
        // A stride of N / length picks the twiddle exp(-2πik / length) from the table built for
        // the full size.
        const int stride = fftSize / length;
        for (int start = 0; start < fftSize; start += length)
        {
            for (int k = 0; k < half; ++k)
            {
                auto& even = work[static_cast<std::size_t> (start + k)];
                auto& odd = work[static_cast<std::size_t> (start + k + half)];
                const auto rotated = odd * twiddles[static_cast<std::size_t> (k * stride)];
                odd = even - rotated;
                even += rotated;
            }
        }
    }
}

} // namespace kolu::dialogue
