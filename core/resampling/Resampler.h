#pragma once

#include "buffers/CacheLineAllocator.h"
#include "buffers/FixedQueue.h"
#include "resampling/FastFirKernels.h"
#include "resampling/MirroredDownsamplingKernel.h"
#include "resampling/MirroredUpsamplingKernel.h"
#include "resampling/ResamplerKernel.h"
#include "resampling/ResamplingFilterDesign.h"

#include <array>
#include <vector>

namespace kolu
{

/** Converts one channel between two rates whose ratio is a whole number: up to the oversampled
    rate for true-peak measurement and limiting, and back down afterwards.

    A linear-phase polyphase FIR (see ResamplingFilterDesign) with its group delay removed from
    the stream: the first outputs the filter makes are dropped, so output sample j stands for the
    same instant as input sample j / ratio (upsampling) or j * ratio (downsampling). What remains
    is a lag in the count: the stream of outputs starts `getDelayInSamples` source samples late.

    `process` consumes all of its input, writes at most maxOutput samples and keeps the rest in
    `fifo`, which comes out first at the next call. Coefficients and buffers are made at
    construction; `process` and `clear` never allocate. */
class Resampler
{
public:
    /** Refuses rates that are not positive, a ratio that is not a whole number or is above
        `maxRateRatio`, a negative maxInputLength and a filter shape the design refuses
        (std::invalid_argument). The shape is the long one for audio that is heard unless the
        output only feeds a measurement. [message thread] */
    Resampler (float sourceRate, float destinationRate, int maxInputLength,
               const ResamplingFilterShape& filterShape = ResamplingFilterDesign::forListening);

    // The upsampler's call lists point into its own tap buffers: a copy would read the original's.
    Resampler (const Resampler&) = delete;
    Resampler& operator= (const Resampler&) = delete;
    Resampler (Resampler&&) noexcept = default;
    Resampler& operator= (Resampler&&) noexcept = default;

    /** Converts numInput samples and returns how many it wrote (at most maxOutput). When the
        surplus would not fit into `fifo`, throws std::runtime_error before anything is consumed
        or written. [audio thread] */
    int process (const float* input, float* output, int numInput, int maxOutput);

    /** The lag of the output stream in source-rate samples: the filter's half length per phase
        (m) when upsampling, ratio * m when downsampling, 0 for equal rates. [any thread] */
    int getDelayInSamples() const noexcept;

    /** Forgets the signal: filter history zeroed, `fifo` emptied, the start-up lag restarted. [audio thread] */
    void clear() noexcept;

    /** Number of outputs the next call with numInput samples makes, before any maxOutput limit. [any thread] */
    int getNumOutputsFor (int numInput) const noexcept;

    /** The whole ratio of the larger rate to the smaller one (1 for equal rates). [any thread] */
    int getRateRatio() const noexcept { return rateRatio; }
    /** True when the destination rate is the larger one. [any thread] */
    bool getIsUpsampling() const noexcept { return isUpsampling; }
    /** Outputs `fifo` can hold: all that one call of maxInputLength samples makes. [any thread] */
    int getFifoCapacity() const noexcept { return fifoCapacity; }
    /** Outputs held back for the next call. [audio thread] */
    int getNumSamplesInFifo() const noexcept { return fifo.count; }

    /** Taps on either side of the centre per polyphase branch (m) of this resampler's filter. [any thread] */
    int getHalfLengthPerPhase() const noexcept { return halfLength; }

    /** The half length per phase of the default filter, for audio that is heard. */
    static constexpr int halfLengthPerPhase = ResamplingFilterDesign::forListening.halfLengthPerPhase;
    /** Largest whole ratio accepted. */
    static constexpr int maxRateRatio = 16;
    /** Input is filtered in chunks of at most this many samples (times the ratio when
        downsampling, twice as many with the fast FIR kernels), which bounds
        the work buffers. */
    static constexpr int converterBlockLength = 256;

private:
    int convertChunk (const float* input, int numInput, float* target) noexcept;
    int upsampleChunk (int numInput, float* target) noexcept;
    int downsampleChunk (const float* input, int numInput, float* target) noexcept;
    void storePhases (const float* input, int numInput) noexcept;
    void restartHistory() noexcept;
    int initialInputsBeforeOutput() const noexcept;

    int rateRatio;
    bool isUpsampling;
    int halfLength;
    int maxInputLength;
    int fifoCapacity;
    FixedQueue<float> fifo;
    int chunkLength = converterBlockLength;

    // The prototype split into rateRatio polyphase branches of `tapsPerBranch` taps each, one
    // after the other, each reversed in time so that an output is an inner product over
    // consecutive samples. Upsampling: branch p makes the outputs at phase p / ratio.
    // Downsampling: branch p weighs the inputs at p, p + ratio, p + 2 ratio, ... of the window.
    // Zero taps at either end of a branch are left out of the work (`branchFirstTap`,
    // `branchNumTaps`): the branch on the input samples has only its centre tap.
    int tapsPerBranch = 1;
    std::vector<float> coefficients;
    std::vector<int> branchFirstTap;
    std::vector<int> branchNumTaps;
    ResamplerKernel::Kernels kernels;

    // Upsampling: the branches after the first in mirrored pairs (p, ratio - p), their taps folded
    // into halves over the sums and differences of mirrored inputs (MirroredUpsamplingKernel), up
    // to MirroredUpsamplingKernel::maxPairs pairs and the branch that is its own mirror per call;
    // the last call also makes branch 0, whose only tap that is not zero is its centre.
    struct MirroredGroup
    {
        int numPairs = 0;
        std::array<MirroredUpsamplingKernel::Pair, MirroredUpsamplingKernel::maxPairs + 1> pairs{};
    };
    std::vector<float> mirroredTaps;
    std::vector<MirroredGroup> mirroredGroups;
    MirroredUpsamplingKernel::Function mirroredFilters = MirroredUpsamplingKernel::fastest();
    void pairMirroredBranches (const std::vector<double>& prototype);

    // Upsampling without fused multiply-add: every branch at once as a fast FIR algorithm
    // (FastFirUpsamplingKernel) where it takes the ratio, instead of the mirrored groups. Its
    // outputs are grouped by their place in the stream: `outputPosition` counts the outputs per
    // branch (downsampling: the outputs) since the start (modulo 2^32, of which the kernel uses the
    // last bits).
    FastFirUpsamplingKernel::Function fastFir = nullptr;
    FastFirUpsamplingKernel::Taps fastFirTaps;
    FastFirUpsamplingKernel::Work fastFirWork;
    unsigned outputPosition = 0;

    // Upsampling: the last historyLength inputs (the whole filter's reach, less one, and what the
    // fast FIR kernel reads before it), followed by the chunk being converted and the kernel's read padding.
    int historyLength = 0;
    int historyBefore = 0;
    std::vector<float, CacheLineAllocator<float>> history;
    std::vector<float, CacheLineAllocator<float>> converted;

    // Downsampling: the inputs de-interleaved as they arrive into one stream per branch
    // (`phaseStride` apart), so that each branch runs over consecutive samples. Frame f of the
    // streams holds the `rateRatio` inputs from the start of output window f on; the next output's
    // window starts at frame `outputFrame`, the next input goes to place `writePhase` of frame
    // `writeFrame`. The streams hold the frames of several chunks: the frames still needed move
    // back to the front only when the next chunk would not fit, once every `chunksPerMove` chunks
    // instead of after every chunk. The `framesBefore` frames before the next output's window are
    // kept too (zeros at the start): the fast FIR kernel reads them.
    static constexpr int chunksPerMove = 2;
    static constexpr int framesBefore = FastFirDownsamplingKernel::framesBefore;
    int phaseStride = 0;
    std::vector<float, CacheLineAllocator<float>> phases;
    int outputFrame = 0;
    int writeFrame = 0;
    int writePhase = 0;

    // Downsampling: the filter is symmetric, so branch p weighs its inputs with the taps of
    // branch ratio - p in reverse order, and the branch half-way through the ratio (even ratios)
    // mirrors itself over the two halves of its taps. Each such pair runs as one
    // (MirroredDownsamplingKernel) from its places in `coefficients` and `phases`: the taps and the
    // signal from the first tap of branch p on, the mirror at the last tap of branch ratio - p.
    // Branch 0 holds only the centre tap.
    struct DownsamplingPairPlace
    {
        int firstTap = 0;
        int numTaps = 0;
        int signal = 0;
        int mirror = 0;
    };
    std::array<DownsamplingPairPlace, maxRateRatio / 2> downsamplingPairs{};
    int numDownsamplingPairs = 0;
    float downsamplingCentreTap = 0.0f;
    int downsamplingCentre = 0;
    MirroredDownsamplingKernel::Function downsamplingKernel;
    void pairDownsamplingBranches();

    // Downsampling without fused multiply-add: the branches as a fast FIR algorithm
    // (FastFirDownsamplingKernel) where it takes the ratio, instead of the mirrored pairs. Its
    // outputs are grouped by their place in the stream, `outputPosition`.
    FastFirDownsamplingKernel::Function downsamplingFastFir = nullptr;
    FastFirDownsamplingKernel::Taps downsamplingFastFirTaps;
    FastFirDownsamplingKernel::Carry downsamplingCarry;
    FastFirDownsamplingKernel::Work downsamplingWork;

    // Inputs still to take before the next output: the start-up lag, then (downsampling) the
    // inputs between two outputs.
    int inputsBeforeOutput = 0;
};

} // namespace kolu
