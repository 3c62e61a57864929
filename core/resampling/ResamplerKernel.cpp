#include "resampling/ResamplerKernel.h"

// The vector helpers below pass and return GCC vectors by value; they are always inlined into the
// kernels built for their instruction set, so the calling convention the warning is about is never used.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <algorithm>
#include <utility>

namespace kolu
{

namespace
{
typedef float FourFloats __attribute__ ((vector_size (16)));
typedef float EightFloats __attribute__ ((vector_size (32)));

// Loads a vector and keeps it in a register: without the empty statement GCC folds the load into
// every multiply-add that uses it, loading the same signal once per filter.
template <typename Vector>
[[gnu::always_inline]] inline Vector loadIntoRegister (const float* x) noexcept
{
    Vector value;
    __builtin_memcpy (&value, x, sizeof (Vector));
#if defined(__x86_64__)
    __asm__("" : "+x"(value));
#endif
    return value;
}

// One tap of every filter into the accumulators of its block; the signal vectors arrive as
// separate values, so that they stay in registers.
template <typename Vector, int numAccumulators, int numFilters, typename... Values>
[[gnu::always_inline]] inline void addTap (Vector (&sum)[numFilters][numAccumulators], const float* const* taps, int j,
                                           Values... values) noexcept
{
#pragma GCC unroll 4
    for (int f = 0; f < numFilters; ++f)
    {
        const float tap = taps[f][j];
        int a = 0;
        ((sum[f][a++] += tap * values), ...);
    }
}

template <typename Vector, int numAccumulators, int numFilters, int... a>
[[gnu::always_inline]] inline void addTapFromSignal (Vector (&sum)[numFilters][numAccumulators],
                                                     const float* const* taps, int j, const float* x,
                                                     std::integer_sequence<int, a...>) noexcept
{
    constexpr int lanes = static_cast<int> (sizeof (Vector) / sizeof (float));
    addTap<Vector, numAccumulators, numFilters> (sum, taps, j, loadIntoRegister<Vector> (x + j + a * lanes)...);
}

// Written once and compiled for each instruction set (a function may inline callees built for a
// subset of its own). The accumulators of one block of outputs stay in registers across all the
// taps; each tap is broadcast and multiplied into them. GCC's own vectoriser packs the same loop
// written over single floats from scalar loads, several times slower, hence explicit vector
// types; they are GCC's generic vectors, no instruction-set intrinsics, so the code builds for
// any target.
template <typename Vector, int numAccumulators>
[[gnu::always_inline]] inline void runBlocks (const ResamplerKernel::Segment* segments, int numSegments, int numOutputs,
                                              float* output, int outputStride) noexcept
{
    constexpr int lanes = static_cast<int> (sizeof (Vector) / sizeof (float));
    constexpr int blockLength = lanes * numAccumulators;
    static_assert (blockLength <= ResamplerKernel::readPadding, "the block must not read beyond the padding");

    for (int first = 0; first < numOutputs; first += blockLength)
    {
        Vector sum[numAccumulators] = {};
        for (int s = 0; s < numSegments; ++s)
        {
            const float* const taps = segments[s].taps;
            const float* const signal = segments[s].signal + first;
            const int numTaps = segments[s].numTaps;
            for (int j = 0; j < numTaps; ++j)
            {
                const float tap = taps[j];
                const float* const x = signal + j;
#pragma GCC unroll 16
                for (int a = 0; a < numAccumulators; ++a)
                {
                    Vector values;
                    __builtin_memcpy (&values, x + a * lanes, sizeof (Vector));
                    sum[a] += tap * values; // the tap is broadcast; one fused multiply-add where the target has it
                }
            }
        }

        const int valid = std::min (blockLength, numOutputs - first);
        if (outputStride == 1 && valid == blockLength)
        {
            __builtin_memcpy (output + first, sum, sizeof (sum));
            continue;
        }
        float results[blockLength];
        __builtin_memcpy (results, sum, sizeof (results));
        for (int k = 0; k < valid; ++k)
            output[(first + k) * outputStride] = results[k];
    }
}

// Where there are registers enough (AVX-512's 32): the taps of a segment in groups by their
// remainder r modulo the vector width L. Accumulator a needs, for tap r + b L, the vector
// V[a + b] that starts at x + r + (a + b) L, so the count + A - 1 vectors of a group, loaded once
// each into registers, serve all its count * A multiply-adds instead of a load each, many of
// which would straddle two cache lines. Groups of a count not listed in addResidueGroup (those of
// the resamplers' filters with 48 taps on either side of the centre) fall back to a load per
// multiply-add. Every output
// sums its terms in the same order: segment by segment, group by group, tap by tap.
template <typename Vector, int numAccumulators, int count, typename... Values>
[[gnu::always_inline]] inline void addGroupFromVectors (Vector (&sum)[numAccumulators], const float* taps,
                                                        Values... values) noexcept
{
    constexpr int lanes = static_cast<int> (sizeof (Vector) / sizeof (float));
    const Vector v[] = { values... };
#pragma GCC unroll 16
    for (int b = 0; b < count; ++b)
    {
        const float tap = taps[b * lanes];
#pragma GCC unroll 16
        for (int a = 0; a < numAccumulators; ++a)
            sum[a] += tap * v[a + b];
    }
}

template <typename Vector, int numAccumulators, int count, int... i>
[[gnu::always_inline]] inline void addGroupFromSignal (Vector (&sum)[numAccumulators], const float* taps,
                                                       const float* x, std::integer_sequence<int, i...>) noexcept
{
    constexpr int lanes = static_cast<int> (sizeof (Vector) / sizeof (float));
    addGroupFromVectors<Vector, numAccumulators, count> (sum, taps, loadIntoRegister<Vector> (x + i * lanes)...);
}

template <typename Vector, int numAccumulators>
[[gnu::always_inline]] inline void addResidueGroup (Vector (&sum)[numAccumulators], const float* taps, int count,
                                                    const float* x) noexcept
{
    constexpr int lanes = static_cast<int> (sizeof (Vector) / sizeof (float));
    constexpr int A = numAccumulators;
    switch (count)
    {
        case 6:
            addGroupFromSignal<Vector, A, 6> (sum, taps, x, std::make_integer_sequence<int, 6 + A - 1>());
            return;
        case 7:
            addGroupFromSignal<Vector, A, 7> (sum, taps, x, std::make_integer_sequence<int, 7 + A - 1>());
            return;
        case 12:
            addGroupFromSignal<Vector, A, 12> (sum, taps, x, std::make_integer_sequence<int, 12 + A - 1>());
            return;
        case 13:
            addGroupFromSignal<Vector, A, 13> (sum, taps, x, std::make_integer_sequence<int, 13 + A - 1>());
            return;
        default:
            for (int b = 0; b < count; ++b)
            {
                const float tap = taps[b * lanes];
#pragma GCC unroll 16
                for (int a = 0; a < A; ++a)
                {
                    Vector values;
                    __builtin_memcpy (&values, x + (a + b) * lanes, sizeof (Vector));
                    sum[a] += tap * values;
                }
            }
            return;
    }
}

// Two sets of accumulators, for even and odd remainders, so that twice as many independent chains
// of multiply-adds are in flight; they are added at the end.
template <typename Vector, int numAccumulators>
[[gnu::always_inline]] inline void runResidueBlocks (const ResamplerKernel::Segment* segments, int numSegments,
                                                     int numOutputs, float* output, int outputStride) noexcept
{
    constexpr int lanes = static_cast<int> (sizeof (Vector) / sizeof (float));
    constexpr int blockLength = lanes * numAccumulators;
    static_assert (blockLength + lanes <= ResamplerKernel::readPadding, "the block must not read beyond the padding");

    for (int first = 0; first < numOutputs; first += blockLength)
    {
        Vector even[numAccumulators] = {};
        Vector odd[numAccumulators] = {};
        for (int s = 0; s < numSegments; ++s)
        {
            const float* const taps = segments[s].taps;
            const float* const signal = segments[s].signal + first;
            const int numTaps = segments[s].numTaps;
            const auto countFor = [numTaps] (int residue) { return (numTaps - residue + lanes - 1) / lanes; };
            for (int r = 0; r < std::min (lanes, numTaps); r += 2)
            {
                addResidueGroup<Vector, numAccumulators> (even, taps + r, countFor (r), signal + r);
                if (r + 1 < numTaps)
                    addResidueGroup<Vector, numAccumulators> (odd, taps + r + 1, countFor (r + 1), signal + r + 1);
            }
        }
        for (int a = 0; a < numAccumulators; ++a)
            even[a] += odd[a];

        const int valid = std::min (blockLength, numOutputs - first);
        if (outputStride == 1 && valid == blockLength)
        {
            __builtin_memcpy (output + first, even, sizeof (even));
            continue;
        }
        float results[blockLength];
        __builtin_memcpy (results, even, sizeof (results));
        for (int k = 0; k < valid; ++k)
            output[(first + k) * outputStride] = results[k];
    }
}

// numFilters filters over one signal, one block of outputs each: every signal vector is loaded
// once per tap and multiplied into all the filters' accumulators, so the loads, most of which
// straddle two cache lines, no longer outnumber the multiply-adds. Each output sums its taps in
// order, as runBlocks does for a single segment.
template <typename Vector, int numAccumulators, int numFilters>
[[gnu::always_inline]] inline void runFilterBlocks (const float* const* taps, int numTaps, const float* signal,
                                                    int numOutputs, float* output, int outputStride) noexcept
{
    constexpr int lanes = static_cast<int> (sizeof (Vector) / sizeof (float));
    constexpr int blockLength = lanes * numAccumulators;
    static_assert (blockLength <= ResamplerKernel::readPadding, "the block must not read beyond the padding");

    for (int first = 0; first < numOutputs; first += blockLength)
    {
        Vector sum[numFilters][numAccumulators] = {};
        const float* const x = signal + first;
        for (int j = 0; j < numTaps; ++j)
            addTapFromSignal<Vector, numAccumulators, numFilters> (sum, taps, j, x,
                                                                   std::make_integer_sequence<int, numAccumulators>());

        float results[numFilters][blockLength];
        __builtin_memcpy (results, sum, sizeof (results));
        const int valid = std::min (blockLength, numOutputs - first);
        for (int k = 0; k < valid; ++k)
#pragma GCC unroll 4
            for (int f = 0; f < numFilters; ++f)
                output[(first + k) * outputStride + f] = results[f][k];
    }
}

// Accumulators per filter for a register file of numRegisters vectors: at least eight independent
// chains of multiply-adds in flight where the registers allow (two units of four cycles' latency),
// with room left for the signal vectors and the tap.
template <int numRegisters, int numFilters>
constexpr int accumulatorsPerFilter()
{
    if constexpr (numFilters == 1)
        return 8;
    else if constexpr (numRegisters >= 32 || numFilters == 2)
        return 4;
    else if constexpr (numFilters == 3)
        return 3;
    else
        return 2;
}

template <typename Vector, int numRegisters>
[[gnu::always_inline]] inline void runFilters (const float* const* taps, int numFilters, int numTaps,
                                               const float* signal, int numOutputs, float* output,
                                               int outputStride) noexcept
{
    switch (numFilters)
    {
        case 1:
            runFilterBlocks<Vector, accumulatorsPerFilter<numRegisters, 1>(), 1> (taps, numTaps, signal, numOutputs,
                                                                                  output, outputStride);
            break;
        case 2:
            runFilterBlocks<Vector, accumulatorsPerFilter<numRegisters, 2>(), 2> (taps, numTaps, signal, numOutputs,
                                                                                  output, outputStride);
            break;
        case 3:
            runFilterBlocks<Vector, accumulatorsPerFilter<numRegisters, 3>(), 3> (taps, numTaps, signal, numOutputs,
                                                                                  output, outputStride);
            break;
        case 4:
            runFilterBlocks<Vector, accumulatorsPerFilter<numRegisters, 4>(), 4> (taps, numTaps, signal, numOutputs,
                                                                                  output, outputStride);
            break;
        default:
            break;
    }
}

// Splits numFrames frames of ratio samples into one stream per position in the frame:
// phases[p * phaseStride + u] = source[u * ratio + p]. A vector of L frames' samples at position p
// lies in the ratio vectors that hold those frames; it is gathered by a chain of two-vector
// permutations, each keeping the lanes found so far and taking those of the next vector. The
// permutations depend only on the ratio and are made once per call. Ratios above maxVectorRatio
// and the frames after the last whole vector are copied one sample at a time.
template <typename Vector, typename Indices>
[[gnu::always_inline]] inline void deinterleaveVectors (const float* source, int numFrames, int ratio, float* phases,
                                                        int phaseStride) noexcept
{
    constexpr int lanes = static_cast<int> (sizeof (Vector) / sizeof (float));
    constexpr int maxVectorRatio = 8;
    int u = 0;
    if (ratio <= maxVectorRatio)
    {
        // Step j takes lane i from vector j (index lanes + its place there) where the sample lies
        // in it, and keeps lane i (index i) otherwise; step 1 starts from vector 0.
        Indices steps[maxVectorRatio][maxVectorRatio];
        for (int p = 0; p < ratio; ++p)
            for (int j = 1; j < ratio; ++j)
                for (int i = 0; i < lanes; ++i)
                {
                    const int position = i * ratio + p;
                    const int vector = position / lanes;
                    const int inside = position % lanes;
                    steps[p][j][i] = vector == j ? lanes + inside : (j == 1 && vector == 0 ? inside : i);
                }

        for (; u + lanes <= numFrames; u += lanes)
        {
            const float* const frames = source + u * ratio;
            Vector vectors[maxVectorRatio];
            for (int j = 0; j < ratio; ++j)
                __builtin_memcpy (&vectors[j], frames + j * lanes, sizeof (Vector));
            for (int p = 0; p < ratio; ++p)
            {
                Vector phase = vectors[0];
                for (int j = 1; j < ratio; ++j)
                    phase = __builtin_shuffle (phase, vectors[j], steps[p][j]);
                __builtin_memcpy (phases + p * phaseStride + u, &phase, sizeof (Vector));
            }
        }
    }
    for (; u < numFrames; ++u)
        for (int p = 0; p < ratio; ++p)
            phases[p * phaseStride + u] = source[u * ratio + p];
}

void deinterleavePortable (const float* source, int numFrames, int ratio, float* phases, int phaseStride) noexcept
{
    for (int u = 0; u < numFrames; ++u)
        for (int p = 0; p < ratio; ++p)
            phases[p * phaseStride + u] = source[u * ratio + p];
}

#if defined(__x86_64__)
// Eight 8-float accumulators: enough independent chains to keep two FMA units busy.
[[gnu::target ("avx2,fma")]] void avx2FmaKernel (const ResamplerKernel::Segment* segments, int numSegments,
                                                 int numOutputs, float* output, int outputStride) noexcept
{
    runBlocks<EightFloats, 8> (segments, numSegments, numOutputs, output, outputStride);
}

typedef int EightInts __attribute__ ((vector_size (32)));

[[gnu::target ("avx2,fma")]] void avx2FmaDeinterleave (const float* source, int numFrames, int ratio, float* phases,
                                                       int phaseStride) noexcept
{
    deinterleaveVectors<EightFloats, EightInts> (source, numFrames, ratio, phases, phaseStride);
}

// The AVX-512 set works on 256-bit vectors too: its 32 registers hold more accumulators and
// signal vectors than AVX2's 16, while full 512-bit vectors slow the processor's clock for the
// code that runs after them (the limiter), which cost the limiting chain more than they saved.
[[gnu::target ("avx512f,avx512vl")]] void avx512Deinterleave (const float* source, int numFrames, int ratio,
                                                              float* phases, int phaseStride) noexcept
{
    deinterleaveVectors<EightFloats, EightInts> (source, numFrames, ratio, phases, phaseStride);
}

[[gnu::target ("avx2,fma")]] void avx2FmaFilters (const float* const* taps, int numFilters, int numTaps,
                                                  const float* signal, int numOutputs, float* output,
                                                  int outputStride) noexcept
{
    runFilters<EightFloats, 16> (taps, numFilters, numTaps, signal, numOutputs, output, outputStride);
}

// Four 16-float accumulators: a block of 64 outputs, what a downsampler makes from one chunk at a
// factor of 4.
[[gnu::target ("avx512f,avx512vl")]] void avx512Kernel (const ResamplerKernel::Segment* segments, int numSegments,
                                                        int numOutputs, float* output, int outputStride) noexcept
{
    runResidueBlocks<EightFloats, 4> (segments, numSegments, numOutputs, output, outputStride);
}

[[gnu::target ("avx512f,avx512vl")]] void avx512Filters (const float* const* taps, int numFilters, int numTaps,
                                                         const float* signal, int numOutputs, float* output,
                                                         int outputStride) noexcept
{
    runFilters<EightFloats, 32> (taps, numFilters, numTaps, signal, numOutputs, output, outputStride);
}
#endif

// Eight 4-float accumulators: half of the SSE registers, leaving room for the signal and the tap.
void portableKernel (const ResamplerKernel::Segment* segments, int numSegments, int numOutputs, float* output,
                     int outputStride) noexcept
{
    runBlocks<FourFloats, 8> (segments, numSegments, numOutputs, output, outputStride);
}

void portableFilters (const float* const* taps, int numFilters, int numTaps, const float* signal, int numOutputs,
                      float* output, int outputStride) noexcept
{
    runFilters<FourFloats, 16> (taps, numFilters, numTaps, signal, numOutputs, output, outputStride);
}
} // namespace

namespace ResamplerKernel
{
const Kernels portable{ &portableKernel, &portableFilters, &deinterleavePortable };

#if defined(__x86_64__)
const Kernels avx2Fma{ &avx2FmaKernel, &avx2FmaFilters, &avx2FmaDeinterleave };
const Kernels avx512{ &avx512Kernel, &avx512Filters, &avx512Deinterleave };
#else
const Kernels avx2Fma{};
const Kernels avx512{};
#endif

bool runsOnThisProcessor (const Kernels& kernels) noexcept
{
    if (kernels.segments == nullptr)
        return false;
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (&kernels == &avx2Fma)
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    if (&kernels == &avx512)
        return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl");
#endif
    return &kernels == &portable;
}

const Kernels& fastest() noexcept
{
    static const Kernels& chosen = runsOnThisProcessor (avx512)    ? avx512
                                   : runsOnThisProcessor (avx2Fma) ? avx2Fma
                                                                   : portable;
    return chosen;
}
} // namespace ResamplerKernel

} // namespace kolu
