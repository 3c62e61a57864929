#include "resampling/ResamplerKernel.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace resampler_kernel_test
{

using namespace kolu;

namespace
{
// Every kernel set this build has that this processor runs: the portable one always, the AVX2
// and AVX-512 ones where the processor has them. The portable one is what a processor without
// AVX2 runs.
std::vector<std::pair<const char*, ResamplerKernel::DeinterleaveFunction>> runnableKernels()
{
    std::vector<std::pair<const char*, ResamplerKernel::DeinterleaveFunction>> kernels;
    const auto& all = ResamplerKernel::deinterleave;
    for (const auto& [name, variant] : { std::pair{ "portable", all.portable }, std::pair{ "avx2Fma", all.avx2Fma },
                                         std::pair{ "avx512", all.avx512 } })
        if (simd::runsAtActiveLevel (variant, all.portable, all.avx2Fma, all.avx512))
            kernels.emplace_back (name, variant);
    return kernels;
}

} // namespace

// Frames of every ratio the resamplers take split into one stream per position in the frame, for
// frame counts around every vector length: each stream holds exactly its samples, and nothing
// past the last frame of a stream is written.
TEST (ResamplerKernel, DeinterleaveSplitsFramesIntoOneStreamPerPosition)
{
    constexpr int maxFrames = 70;
    constexpr int phaseStride = maxFrames + 3;
    constexpr float untouched = -1234.5f;
    const auto source = kolu::test::makeWhiteNoise (maxFrames * 16, 1.0, 41);

    for (const auto& [name, deinterleave] : runnableKernels())
        for (int ratio = 1; ratio <= 16; ++ratio)
            for (int numFrames : { 0, 1, 3, 4, 7, 8, 15, 16, 17, 33, 64, 70 })
            {
                SCOPED_TRACE (std::string (name) + ": ratio " + std::to_string (ratio) + ", " +
                              std::to_string (numFrames) + " frames");
                std::vector<float> phases (static_cast<std::size_t> (ratio * phaseStride), untouched);
                deinterleave (source.data(), numFrames, ratio, phases.data(), phaseStride);
                for (int p = 0; p < ratio; ++p)
                    for (int u = 0; u < phaseStride; ++u)
                    {
                        const float expected =
                            u < numFrames ? source[static_cast<std::size_t> (u * ratio + p)] : untouched;
                        ASSERT_EQ (phases[static_cast<std::size_t> (p * phaseStride + u)], expected)
                            << "position " << p << ", frame " << u;
                    }
            }
}

} // namespace resampler_kernel_test
