#pragma once

#include <vector>

namespace kolu
{

namespace test
{
struct InterSamplePeakChannelPasses;
} // namespace test

/** The detector channel the limiting chain hands the limiter next to the audio channels.

    At a factor of 2 a tone near the top of the band can peak well between two oversampled samples, where the limiter
    does not look, and the downsampled signal go over the ceiling. This channel carries, per oversampled sample, the
    signed value of largest magnitude among all channels' samples and the points half-way between them (a short
    interpolator); the limiter limits it too, and its own output is dropped.

    What it reports is raised by a small fixed headroom: where the limiter changes the gain fast (a loud onset out of
    silence) the gain's spectrum reaches above the base band, and the rebuilt signal rings up to about 0.2 dB over the
    samples held (a meter with a short interpolator reads wideband material up to 0.1 dB higher still). Material that
    stays more than the headroom under the ceiling passes as it is.

    A half-way point needs four samples after it: it joins the detector 3.5 samples late, which the look-ahead absorbs.
    Non-finite values are passed over, as the limiter's own detector does. process and reset never allocate. */
class InterSamplePeakChannel
{
public:
    /** For numChannels channels and blocks of up to maxBlockSize samples (std::invalid_argument
        when either is negative). [message thread] */
    InterSamplePeakChannel (int numChannels, int maxBlockSize);

    /** Fills detector with numSamples values (0 to maxBlockSize, else std::invalid_argument) from numSamples samples of
        every channel; detector is a buffer of its own, none of the channels. [audio thread] */
    void process (int numSamples, const float* const* channels, float* detector);

    /** Like process, but fills peaks with what the limiter's own peak finder would read over the channels followed by
        the detector channel: per sample, of the channels' samples and the detector value, the one of largest magnitude
        with its sign (the first wins a tie, non-finite samples are passed over, 0 when all are 0). The limiter takes it
        whole (BrickWallLimiter::ProcessBlockWithPeaks) instead of finding the peaks again. Either call carries the
        detector on from the last block of either. [audio thread] */
    void processPeaks (int numSamples, const float* const* channels, float* peaks);

    /** Forgets the samples kept from the last block. [audio thread] */
    void reset() noexcept;

    /** Samples each channel keeps from one block to the next: the interpolator's reach less one. */
    static constexpr int historyLength = 7;

    /** How far above the largest sample or half-way point the reported value lies, in dB. */
    static constexpr float headroomDb = 0.2f;

    /** Fills detector with numSamples values from the blocks of numChannels channels, each with its
        historyLength samples before it. [audio thread] */
    using DetectFunction = void (*) (const float* const* blocks, int numChannels, int numSamples,
                                     float* detector) noexcept;

private:
    // Lets the tests run the plain twins, built for any processor.
    friend struct test::InterSamplePeakChannelPasses;
    static DetectFunction plainDetector (bool withSamples) noexcept;

    void run (DetectFunction function, int numSamples, const float* const* channels, float* out);

    // Room after the samples in a window for the last vector of samples to be read whole.
    static constexpr int vectorPadding = 16;
    // The values at a block's start worked out in the window (at least historyLength), and the
    // multiple of every vector width in which the rest is read from the caller's buffers.
    static constexpr int headLength = 16;
    static constexpr int bodyStep = 16;

    int numChannels;
    int maxBlockSize;
    int windowLength = 0;
    // Per channel, windowLength samples: the historyLength samples before the values worked out in
    // it (the oldest first), then the samples of those values and the padding.
    std::vector<float> windows;
    std::vector<float*> blockStarts;      // where the samples of the values begin in `windows`
    std::vector<const float*> bodyStarts; // where the values after the head begin in the caller's buffers
    // The fastest versions the active instruction-set level runs: the detector channel, and the peaks with the samples.
    DetectFunction detect;
    DetectFunction detectPeaks;
};

} // namespace kolu
