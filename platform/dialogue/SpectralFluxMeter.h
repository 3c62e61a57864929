#pragma once

#include <array>
#include <complex>

namespace kolu::dialogue
{
/** Measures how much the shape of the short-time spectrum changes from one frame to the next.

    Each frame's magnitude spectrum over the speech band is scaled to unit length, so the flux, the
    distance between consecutive scaled spectra, does not depend on the level: 0 for a spectrum that
    keeps its shape, up to the square root of 2 for spectra with nothing in common. Speech moves
    between phonemes several times a second and keeps its flux high; sustained notes keep it low.
    All tables live in fixed arrays. */
class SpectralFluxMeter
{
public:
    static constexpr int fftOrder = 9;
    static constexpr int fftSize = 1 << fftOrder;

    /** Builds the tables and forgets the previous spectrum. [any thread] */
    void prepare (int sampleRate) noexcept;

    struct Result
    {
        float flux = -1.0f;            // negative when either frame was too quiet to have a shape
        float speechBandEnergy = 0.0f; // mean square of the frame between 300 and 3400 Hz
    };

    /** Takes the newest n samples (n <= fftSize) and measures the frame they complete. [processing thread] */
    Result process (const float* samples, int n, bool frameIsAudible) noexcept;

private:
    static constexpr double lowestFrequencyHz = 100.0;
    static constexpr double highestFrequencyHz = 7000.0;
    static constexpr double speechBandLowHz = 300.0;
    static constexpr double speechBandHighHz = 3400.0;
    static constexpr int numBins = fftSize / 2 + 1;

    void transform() noexcept;

    std::array<float, fftSize> history{};
    std::array<float, fftSize> window{};
    std::array<std::complex<float>, fftSize / 2> twiddles{};
    std::array<std::complex<float>, fftSize> work{};
    std::array<float, numBins> previousShape{};
    std::array<float, numBins> shape{};
    int firstBin = 0;
    int lastBin = 0;
    int firstSpeechBin = 0;
    int lastSpeechBin = 0;
    float energyScale = 0.0f;
    bool previousWasAudible = false;
};

} // namespace kolu::dialogue
