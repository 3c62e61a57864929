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

/** Converts one channel between two rates whose ratio is a whole number: up to the oversampled rate for
    true-peak measurement and limiting, and back down afterwards.

    A linear-phase polyphase FIR (ResamplingFilterDesign) whose first outputs are dropped, so output j stands for
    the instant of input j / ratio (upsampling) or j * ratio (downsampling), `getDelayInSamples` source samples
    late. `process` consumes all of its input, writes at most maxOutput samples and keeps the rest in `fifo` for
    the next call. Coefficients and buffers are made at construction; `process` and `clear` never allocate. */
class Resampler
{
public:
    /** Refuses rates that are not positive, a ratio that is not a whole number or above `maxRateRatio`, a
        maxInputLength that is negative or whose outputs would overflow an int, and a shape the design refuses
        (std::invalid_argument). The long shape is for audio that is heard; a resampler that only feeds a
        measurement may take a shorter one. [message thread] */
    Resampler (float sourceRate, float destinationRate, int maxInputLength,
               const ResamplingFilterShape& filterShape = ResamplingFilterDesign::forListening);

    // The kernels' pairs point into the resampler's own buffers: a copy would read the original's.
    Resampler (const Resampler&) = delete;
    Resampler& operator= (const Resampler&) = delete;
    Resampler (Resampler&&) noexcept = default;
    Resampler& operator= (Resampler&&) noexcept = default;

    /** Converts numInput samples and returns how many it wrote (at most maxOutput). When the surplus would not
        fit into `fifo`, throws std::runtime_error before anything is consumed or written. [audio thread] */
    int process (const float* input, float* output, int numInput, int maxOutput);

    /** The lag of the output stream in source-rate samples: the half length per phase m when upsampling,
        ratio * m when downsampling, 0 for equal rates. [any thread] */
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

    /** The half length per phase of the default filter, for audio that is heard. */
    static constexpr int halfLengthPerPhase = ResamplingFilterDesign::forListening.halfLengthPerPhase;
    /** Largest whole ratio accepted. */
    static constexpr int maxRateRatio = 16;
    /** Input is filtered in chunks of at most this many samples (times the ratio when downsampling, twice with the
        fast FIR kernels), which bounds the work buffers. */
    static constexpr int converterBlockLength = 256;

private:
    int convertChunk (const float* input, int numInput, float* target) noexcept;
    int upsampleChunk (const float* input, int numInput, float* target) noexcept;
    int downsampleChunk (const float* input, int numInput, float* target) noexcept;
    void storePhases (const float* input, int numInput) noexcept;
    void pairMirroredBranches (const std::vector<double>& prototype);
    void pairDownsamplingBranches (const std::vector<double>& prototype);

    int rateRatio;
    bool isUpsampling;
    int halfLength;
    int fifoCapacity;
    FixedQueue<float> fifo;
    int chunkLength = converterBlockLength;
    std::vector<float, CacheLineAllocator<float>> converted;
    // Inputs still to take before the next output: the start-up lag, then (downsampling) those between outputs.
    int inputsBeforeOutput = 0;

    // Branch p takes the prototype's taps p, p + ratio, ...: branch 0 only its centre tap (times ratio when
    // upsampling) that is not zero, the others in mirrored pairs (p, ratio - p), as the prototype is symmetric.
    float centreTap = 0.0f;

    // Upsampling: the pairs' taps folded over the sums and differences of mirrored inputs, in calls of up to
    // MirroredUpsamplingKernel::maxPairs pairs and the self-mirrored branch; the last call also makes branch 0.
    struct MirroredGroup
    {
        int numPairs = 0;
        std::array<MirroredUpsamplingKernel::Pair, MirroredUpsamplingKernel::maxPairs + 1> pairs{};
    };
    std::vector<float> mirroredTaps;
    std::vector<MirroredGroup> mirroredGroups;
    MirroredUpsamplingKernel::Function mirroredFilters = MirroredUpsamplingKernel::variants.fastest();

    // Upsampling: the last historyLength inputs (the filter's reach and the fast FIR kernel's readBefore), then
    // the chunk being converted and the kernels' read padding.
    int historyLength = 0;
    int historyBefore = 0;
    std::vector<float, CacheLineAllocator<float>> history;

    // Downsampling: one stream per branch, `phaseStride` apart; frame f holds the `rateRatio` inputs from the start
    // of output window f on. The next output's window starts at `outputFrame`, the next input goes to place
    // `writePhase` of `writeFrame`. The frames still needed, with the fast FIR kernel's `framesBefore`, move to
    // the front only when the next chunk would not fit (once every `chunksPerMove` chunks).
    static constexpr int chunksPerMove = 2;
    static constexpr int framesBefore = FastFirDownsamplingKernel::framesBefore;
    int phaseStride = 0;
    std::vector<float, CacheLineAllocator<float>> phases;
    int outputFrame = 0;
    int writeFrame = 0;
    int writePhase = 0;
    ResamplerKernel::DeinterleaveFunction deinterleave = ResamplerKernel::deinterleave.fastest();

    // Downsampling: pair p's taps, its signal from frame 0 of stream p, its mirror from the last tap of stream
    // ratio - p (the self-mirrored branch over the halves of its taps).
    std::vector<float> downsamplingTaps;
    std::array<MirroredDownsamplingKernel::Pair, maxRateRatio / 2> downsamplingPairs{};
    int numDownsamplingPairs = 0;
    MirroredDownsamplingKernel::Function downsamplingKernel = MirroredDownsamplingKernel::variants.fastest();

    // Without fused multiply-add, ratio 4 with the long filter: a fast FIR kernel instead of the mirrored ones;
    // `outputPosition` counts the outputs (upsampling: per branch) since the start, modulo 2^32.
    FastFirUpsamplingKernel::Function fastFir = nullptr;
    FastFirUpsamplingKernel::Taps fastFirTaps;
    FastFirDownsamplingKernel::Function downsamplingFastFir = nullptr;
    FastFirDownsamplingKernel::Taps downsamplingFastFirTaps;
    FastFirDownsamplingKernel::Carry downsamplingCarry;
    fastFir::Work fastFirWork;
    unsigned outputPosition = 0;
};

} // namespace kolu
