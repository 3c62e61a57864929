#include "resampling/MirroredDownsamplingKernel.h"
#include "simd/Vectors.h"

#include "simd/SimdLevel.h"

// The vector helpers below pass and return GCC vectors by value; they are always inlined into the
// kernels built for their instruction set, so the calling convention the warning is about is never used.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <algorithm>
#include <utility>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace kolu
{

namespace
{
using MirroredDownsamplingKernel::Pair;
using MirroredDownsamplingKernel::residueStride;

using simd::Float4;
using simd::Float8;
using simd::loadIntoRegister;

// The taps j = r, r + residueStride, ... (count of them) of one pair into a block of
// numAccumulators vectors of outputs. Accumulator a needs, for step b, the input vectors starting
// at x + (a + S b) L and y + (a - S b) L (L lanes, S = residueStride / L): from one step to the
// next both windows of vectors move by S, so each input vector is loaded once and serves up to
// numAccumulators adds. Written out for a count known at compile time, the moves between the
// windows are only renamed registers.
template <typename Vector, int numAccumulators, int count>
[[gnu::always_inline]] inline void addMirroredRun (Vector (&sum)[numAccumulators], const float* taps, const float* x,
                                                   const float* y) noexcept
{
    constexpr int lanes = static_cast<int> (sizeof (Vector) / sizeof (float));
    constexpr int shift = residueStride / lanes;
    constexpr int A = numAccumulators;
    static_assert (residueStride % lanes == 0, "a step must move by whole vectors");

    Vector v[A], w[A];
#pragma GCC unroll 16
    for (int a = 0; a < A; ++a)
    {
        v[a] = loadIntoRegister<Vector> (x + a * lanes);
        w[a] = loadIntoRegister<Vector> (y + a * lanes);
    }
#pragma GCC unroll 16
    for (int b = 0; b < count; ++b)
    {
        const float tap = taps[b * residueStride];
#pragma GCC unroll 16
        for (int a = 0; a < A; ++a)
            sum[a] += tap * (v[a] + w[a]); // the tap is broadcast; one fused multiply-add where the target has it
        if (b + 1 == count)
            break;
#pragma GCC unroll 16
        for (int a = 0; a < A; ++a)
            v[a] = a + shift < A ? v[a + shift] : loadIntoRegister<Vector> (x + (a + shift * (b + 1)) * lanes);
#pragma GCC unroll 16
        for (int a = A - 1; a >= 0; --a)
            w[a] = a - shift >= 0 ? w[a - shift] : loadIntoRegister<Vector> (y + (a - shift * (b + 1)) * lanes);
    }
}

// The run for a count not known at compile time: up to maxRun taps at a time, each part written
// out for its count. The order of the terms is that of one run over all of them.
template <typename Vector, int numAccumulators, int... counts>
[[gnu::always_inline]] inline void addMirroredRunOf (int count, Vector (&sum)[numAccumulators], const float* taps,
                                                     const float* x, const float* y,
                                                     std::integer_sequence<int, counts...>) noexcept
{
    constexpr int maxRun = static_cast<int> (sizeof...(counts));
    for (; count > maxRun; count -= maxRun)
    {
        addMirroredRun<Vector, numAccumulators, maxRun> (sum, taps, x, y);
        taps += maxRun * residueStride;
        x += maxRun * residueStride;
        y -= maxRun * residueStride;
    }
    (void) ((count == counts + 1 ? (addMirroredRun<Vector, numAccumulators, counts + 1> (sum, taps, x, y), true)
                                 : false) ||
            ...);
}

// Written once and compiled for each instruction set; GCC's generic vectors, no intrinsics, so
// the code builds for any target. Two sets of accumulators, for even and odd remainders, so that
// twice as many independent chains of multiply-adds are in flight; they are added at the end.
template <typename Vector, int numAccumulators>
[[gnu::always_inline]] inline void runMirroredBlocks (float centreTap, const float* centre, const Pair* pairs,
                                                      int numPairs, int numOutputs, float* output) noexcept
{
    constexpr int lanes = static_cast<int> (sizeof (Vector) / sizeof (float));
    constexpr int A = numAccumulators;
    constexpr int blockLength = lanes * A;
    static_assert (blockLength <= MirroredDownsamplingKernel::readPadding,
                   "the block must not read beyond the padding");
    const auto runs = std::make_integer_sequence<int, 16>();

    for (int first = 0; first < numOutputs; first += blockLength)
    {
        Vector even[A], odd[A];
#pragma GCC unroll 16
        for (int a = 0; a < A; ++a)
        {
            Vector values;
            __builtin_memcpy (&values, centre + first + a * lanes, sizeof (Vector));
            even[a] = centreTap * values;
            odd[a] = Vector{};
        }
        for (int s = 0; s < numPairs; ++s)
        {
            const float* const taps = pairs[s].taps;
            const float* const x = pairs[s].signal + first;
            const float* const y = pairs[s].mirror + first;
            const int numTaps = pairs[s].numTaps;
            const auto countFor = [numTaps] (int r) { return (numTaps - r + residueStride - 1) / residueStride; };
            for (int r = 0; r < std::min (residueStride, numTaps); r += 2)
            {
                addMirroredRunOf (countFor (r), even, taps + r, x + r, y - r, runs);
                if (r + 1 < numTaps)
                    addMirroredRunOf (countFor (r + 1), odd, taps + r + 1, x + r + 1, y - r - 1, runs);
            }
        }
#pragma GCC unroll 16
        for (int a = 0; a < A; ++a)
            even[a] += odd[a];

        const int valid = std::min (blockLength, numOutputs - first);
        if (valid == blockLength)
        {
            __builtin_memcpy (output + first, even, sizeof (even));
            continue;
        }
        float results[blockLength];
        __builtin_memcpy (results, even, sizeof (results));
        std::copy (results, results + valid, output + first);
    }
}

#if defined(__x86_64__)
// Four accumulators per set, a block of 32 outputs: a few values more than AVX2's 16 registers
// hold go to memory, as fast as three accumulators per set that fit (measured).
[[gnu::target ("avx2,fma")]] void avx2FmaKernel (float centreTap, const float* centre, const Pair* pairs, int numPairs,
                                                 int numOutputs, float* output) noexcept
{
    runMirroredBlocks<Float8, 3> (centreTap, centre, pairs, numPairs, numOutputs, output);
}

// AVX-512's 32 registers on 256-bit vectors (full 512-bit vectors slow the processor's clock for
// the code that runs after them, the limiter): eight accumulators per set, a block of 64 outputs, a
// quarter of what a downsampler makes from one chunk. The two sets and the windows need a few more
// registers than there are; the few values kept in memory cost less than four or six accumulators
// per set, which measured 20 and 15 % slower.
[[gnu::target ("avx512f,avx512vl")]] void avx512Kernel (float centreTap, const float* centre, const Pair* pairs,
                                                        int numPairs, int numOutputs, float* output) noexcept
{
    runMirroredBlocks<Float8, 8> (centreTap, centre, pairs, numPairs, numOutputs, output);
}
#endif

#if defined(__x86_64__)
// The plain kernel on x86-64, in SSE2, in the order above. Without fused multiply-add a term costs
// two adds and a multiply, and the two adds per term on the processor's two add units are the
// floor; the generic vectors, with both sets of accumulators and their windows live at once, need
// more registers than SSE2's sixteen and keep most of them in memory (measured 1.5 times the
// floor). Here a block is 16 outputs, four accumulators, and its two partial sums are made one
// after the other, the first kept in memory meanwhile: the four accumulators, four signal and four
// mirror vectors and the tap fit in the registers, and each step loads two vectors of each window
// for four terms, where loading every input anew takes eight (measured: within 10 % of the floor;
// runs of every fourth tap, loading one of each, no faster).
namespace sse2
{
constexpr int numAccumulators = 4;
constexpr int lanes = 4;
constexpr int shift = residueStride / lanes;
constexpr int numPhases = numAccumulators / shift;
constexpr int blockLength = numAccumulators * lanes;
static_assert (residueStride % lanes == 0 && numAccumulators % shift == 0, "windows of whole vectors");
static_assert (blockLength <= MirroredDownsamplingKernel::readPadding, "the block must not read beyond the padding");

// Slot of window vector v: the one it shares with the vectors numAccumulators apart.
constexpr int slot (int v) { return ((v % numAccumulators) + numAccumulators) % numAccumulators; }

// Step b (phase = b % numPhases) of addRun: accumulator a takes the signal's vector a + shift b and
// the mirror's vector a - shift b, in slots that are constants for the phase. Then, when there is a
// next step, the signal's vectors shift b + i (i < shift) give way to shift b + i + numAccumulators,
// the mirror's to -shift (b + 1) + i; only then: the mirror's window must not reach below the last
// tap's. Returns whether there is a next step.
template <int phase>
[[gnu::always_inline]] inline bool takeStep (__m128 (&sum)[numAccumulators], __m128 (&signal)[numAccumulators],
                                             __m128 (&mirror)[numAccumulators], const float* taps, const float* x,
                                             const float* y, int& b, int count) noexcept
{
    constexpr int offset = shift * phase;
    const __m128 tap = _mm_set1_ps (taps[b * residueStride]);
    for (int a = 0; a < numAccumulators; ++a)
    {
        const __m128 both = _mm_add_ps (signal[slot (a + offset)], mirror[slot (a - offset)]);
        sum[a] = _mm_add_ps (sum[a], _mm_mul_ps (tap, both));
    }
    if (++b == count)
        return false;
    for (int i = 0; i < shift; ++i)
    {
        signal[slot (offset + i)] = _mm_loadu_ps (x + (shift * (b - 1) + i + numAccumulators) * lanes);
        mirror[slot (i - offset - shift)] = _mm_loadu_ps (y + (i - shift * b) * lanes);
    }
    return true;
}

template <int... phase>
[[gnu::always_inline]] inline bool takeRound (__m128 (&sum)[numAccumulators], __m128 (&signal)[numAccumulators],
                                              __m128 (&mirror)[numAccumulators], const float* taps, const float* x,
                                              const float* y, int& b, int count,
                                              std::integer_sequence<int, phase...>) noexcept
{
    return (takeStep<phase> (sum, signal, mirror, taps, x, y, b, count) && ...);
}

// The count taps taps[0], taps[residueStride], ... of one remainder into sum, the signal's window
// from x on, the mirror's from y; numPhases steps to a round, so that the slots stay constants.
[[gnu::always_inline]] inline void addRun (__m128 (&sum)[numAccumulators], const float* taps, const float* x,
                                           const float* y, int count) noexcept
{
    __m128 signal[numAccumulators], mirror[numAccumulators];
    for (int a = 0; a < numAccumulators; ++a)
    {
        signal[a] = _mm_loadu_ps (x + a * lanes);
        mirror[a] = _mm_loadu_ps (y + a * lanes);
    }
    int b = 0;
    while (takeRound (sum, signal, mirror, taps, x, y, b, count, std::make_integer_sequence<int, numPhases>()))
    {
    }
}

// The remainders of the given parity (0: even) of every pair into sum, in the order above.
[[gnu::always_inline]] inline void addRuns (__m128 (&sum)[numAccumulators], const Pair* pairs, int numPairs, int first,
                                            int parity) noexcept
{
    for (int s = 0; s < numPairs; ++s)
    {
        const int numTaps = pairs[s].numTaps;
        for (int r = parity; r < std::min (residueStride, numTaps); r += 2)
            addRun (sum, pairs[s].taps + r, pairs[s].signal + first + r, pairs[s].mirror + first - r,
                    (numTaps - r + residueStride - 1) / residueStride);
    }
}

void kernel (float centreTap, const float* centre, const Pair* pairs, int numPairs, int numOutputs,
             float* output) noexcept
{
    const __m128 centreTaps = _mm_set1_ps (centreTap);
    for (int first = 0; first < numOutputs; first += blockLength)
    {
        __m128 sum[numAccumulators];
        for (int a = 0; a < numAccumulators; ++a)
            sum[a] = _mm_mul_ps (centreTaps, _mm_loadu_ps (centre + first + a * lanes));
        addRuns (sum, pairs, numPairs, first, 0);
        float evenSums[blockLength];
        for (int a = 0; a < numAccumulators; ++a)
        {
            _mm_storeu_ps (evenSums + a * lanes, sum[a]);
            sum[a] = _mm_setzero_ps();
        }
        addRuns (sum, pairs, numPairs, first, 1);
        for (int a = 0; a < numAccumulators; ++a)
            sum[a] = _mm_add_ps (_mm_loadu_ps (evenSums + a * lanes), sum[a]);

        const int valid = std::min (blockLength, numOutputs - first);
        if (valid == blockLength)
        {
            for (int a = 0; a < numAccumulators; ++a)
                _mm_storeu_ps (output + first + a * lanes, sum[a]);
            continue;
        }
        float results[blockLength];
        for (int a = 0; a < numAccumulators; ++a)
            _mm_storeu_ps (results + a * lanes, sum[a]);
        std::copy (results, results + valid, output + first);
    }
}
} // namespace sse2

void portableKernel (float centreTap, const float* centre, const Pair* pairs, int numPairs, int numOutputs,
                     float* output) noexcept
{
    sse2::kernel (centreTap, centre, pairs, numPairs, numOutputs, output);
}
#else
// Sixteen 4-float accumulators per set, a block of 64 outputs: without fused multiply-add each
// term is a multiply and an add, and more chains in flight pay for the values kept in memory
// (measured on x86-64 before its SSE2 kernel: eight per set 20 % faster than four, sixteen about
// 8 % faster than eight; the order of every output's terms is the same for any count).
void portableKernel (float centreTap, const float* centre, const Pair* pairs, int numPairs, int numOutputs,
                     float* output) noexcept
{
    runMirroredBlocks<Float4, 16> (centreTap, centre, pairs, numPairs, numOutputs, output);
}
#endif
} // namespace

namespace MirroredDownsamplingKernel
{
const Function portable = &portableKernel;
#if defined(__x86_64__)
const Function avx2Fma = &avx2FmaKernel;
const Function avx512 = &avx512Kernel;
#else
const Function avx2Fma = nullptr;
const Function avx512 = nullptr;
#endif

bool runsOnThisProcessor (Function kernel) noexcept
{
    if (kernel == nullptr)
        return false;
    if (kernel == avx2Fma)
        return simd::isActive (simd::Level::avx2);
    if (kernel == avx512)
        return simd::isActive (simd::Level::avx512);
    return kernel == portable;
}

Function fastest() noexcept
{
    return runsOnThisProcessor (avx512) ? avx512 : runsOnThisProcessor (avx2Fma) ? avx2Fma : portable;
}
} // namespace MirroredDownsamplingKernel

} // namespace kolu
