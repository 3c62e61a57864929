// ProcessBlock in two steps (upsampleAhead, then ProcessUpsampledBlock), with the channels oversampled side by side
// on helper threads or not, gives what the one-step ProcessBlock gives, bit for bit: the output audio and every result.
#include "meter/MeteringCore.h"
#include "meter/ParallelChannels.h"

#include "core/meter/MeteringCoreHelpers.h"
#include "support/AllocationGuard.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace metering_core_upsample_ahead_test
{

using namespace kolu;

namespace
{
using namespace kolu::test;

/** Every value a core has put in its queues, in order: what an owner draining them would record. */
struct Results
{
    // Only the samples each call reports as written are appended, so a core's latency shortens
    // this by that many samples per channel.
    std::vector<std::vector<float>> output;
    // One list per queue, indexed in the order collect builds its pointer list, with each list
    // growing block after block.
    std::vector<std::vector<HistoryValue>> queues;
};

// Called after every processed block in both runs, so the two runs drain queues at the same points
// and their recorded values line up index for index.
void collect (MeteringCore& core, Results& results)
{
    std::vector<HistoryValueQueue*> queues{
        &core.momentaryQueue,     &core.shortTermQueue, &core.truePeakQueue,
        &core.gainReductionQueue, &core.rmsQueue,       &core.accumulatedPowerQueue
    };
    // The per-channel queues come after the six whole-programme queues, in the order the core
    // holds them.
    for (auto* list : { &core.channelTruePeakQueues, &core.channelGainReductionQueues, &core.channelRmsQueues })
        for (auto& queue : *list)
            queues.push_back (queue.get());
    // The number of queues is the same on every call, so after the first call this resize keeps
    // the values already recorded.
    results.queues.resize (queues.size());
    for (std::size_t q = 0; q < queues.size(); ++q)
        for (const auto& value : drain (*queues[q]))
            results.queues[q].push_back (value);
}

struct Case
{
    std::string label;
    CoreSettings settings;
    std::vector<std::size_t> limiterToggles; // sample positions at which the requested limiter state flips
    // Used only by the two-step run: when set, the core oversamples channels on the helper
    // threads.
    bool parallelChannels;
};

// Noise with loud bursts, so that the limiter works, releases and switches with something to do.
std::vector<std::vector<float>> programme (int numChannels, std::size_t length)
{
    // Each channel gets its own noise seed, so channels differ. Every third stretch of 9000
    // samples is six times louder, for example samples 9000 to 17999 and 36000 to 44999.
    std::vector<std::vector<float>> channels;
    for (int c = 0; c < numChannels; ++c)
    {
        auto signal = makeWhiteNoise (length, 0.2, 0x1234u + static_cast<std::uint32_t> (c));
        for (std::size_t i = 0; i < length; ++i)
            if ((i / 9000) % 3 == 1)
                signal[i] *= 6.0f;
        channels.push_back (std::move (signal));
    }
    return channels;
}

// Block lengths repeat in this cycle, from one sample up to 4096; the last block is cut short to
// whatever input remains.
const std::vector<int> blockLengths{ 4096, 37, 1024, 480, 4096, 1 };

Results runInOneStep (const Case& c, const std::vector<std::vector<float>>& input)
{
    auto core = makeCore (c.settings);
    Results results;
    results.output.resize (input.size());
    std::vector<std::vector<float>> block (input.size());
    std::vector<float*> pointers (input.size());
    std::size_t nextToggle = 0;
    for (std::size_t start = 0, b = 0; start < input[0].size(); ++b)
    {
        // Checked only at block starts, so a flip takes effect at the first block starting at or
        // after its position. There is at most one flip per block.
        if (nextToggle < c.limiterToggles.size() && start >= c.limiterToggles[nextToggle])
        {
            core->limiterActive = !core->limiterActive;
            ++nextToggle;
        }
        const auto n =
            std::min (static_cast<std::size_t> (blockLengths[b % blockLengths.size()]), input[0].size() - start);
        for (std::size_t ch = 0; ch < input.size(); ++ch)
        {
            block[ch].assign (input[ch].begin() + static_cast<std::ptrdiff_t> (start),
                              input[ch].begin() + static_cast<std::ptrdiff_t> (start + n));
            pointers[ch] = block[ch].data();
        }
        // This can be fewer than n, and only that many samples are taken from the block.
        const int written = core->ProcessBlock (static_cast<int> (n), pointers.data());
        for (std::size_t ch = 0; ch < input.size(); ++ch)
            results.output[ch].insert (results.output[ch].end(), block[ch].begin(), block[ch].begin() + written);
        collect (*core, results);
        start += n;
    }
    return results;
}

// Blocks are oversampled two blocks ahead of their processing, as a reading thread ahead of the processing thread
// would; the limiter requests flip when the block is processed.
Results runInTwoSteps (const Case& c, const std::vector<std::vector<float>>& input)
{
    auto core = makeCore (c.settings);
    const auto numChannels = static_cast<int> (input.size());
    // One helper fewer than channels. It is declared after the core, so it is destroyed before the
    // core.
    ParallelChannels helpers (numChannels - 1);
    if (c.parallelChannels)
        core->setUpsamplingHelpers (&helpers);

    // A block waiting to be processed: its own copy of the samples, pointers into that copy, and
    // its oversampled data. Moving it into the deque keeps the vectors' storage, so the pointers
    // stay valid.
    struct Pending
    {
        std::vector<std::vector<float>> samples;
        std::vector<float*> pointers;
        std::unique_ptr<MeteringCore::UpsampledBlock> upsampled;
        std::size_t start = 0;
        int length = 0;
    };
    std::deque<Pending> ahead;
    Results results;
    results.output.resize (input.size());
    std::size_t nextToggle = 0;

    const auto processOldest = [&]
    {
        auto& pending = ahead.front();
        // The flip happens when the block is processed, not when it was oversampled, which matches
        // the one-step run's flip just before ProcessBlock.
        if (nextToggle < c.limiterToggles.size() && pending.start >= c.limiterToggles[nextToggle])
        {
            core->limiterActive = !core->limiterActive;
            ++nextToggle;
        }
        // The output is written into pending.samples, as ProcessBlock writes into the block it is
        // given.
        const int written = core->ProcessUpsampledBlock (pending.length, pending.pointers.data(), *pending.upsampled);
        for (std::size_t ch = 0; ch < input.size(); ++ch)
            results.output[ch].insert (results.output[ch].end(), pending.samples[ch].begin(),
                                       pending.samples[ch].begin() + written);
        collect (*core, results);
        ahead.pop_front();
    };

    for (std::size_t start = 0, b = 0; start < input[0].size(); ++b)
    {
        const auto n =
            std::min (static_cast<std::size_t> (blockLengths[b % blockLengths.size()]), input[0].size() - start);
        Pending pending;
        pending.start = start;
        pending.length = static_cast<int> (n);
        for (std::size_t ch = 0; ch < input.size(); ++ch)
            pending.samples.emplace_back (input[ch].begin() + static_cast<std::ptrdiff_t> (start),
                                          input[ch].begin() + static_cast<std::ptrdiff_t> (start + n));
        for (auto& samples : pending.samples)
            pending.pointers.push_back (samples.data());
        // Each block carries its own UpsampledBlock built for this core. The refusal test shows
        // that one built for another core is rejected.
        pending.upsampled = std::make_unique<MeteringCore::UpsampledBlock> (*core);
        core->upsampleAhead (pending.length, pending.pointers.data(), *pending.upsampled);
        ahead.push_back (std::move (pending));
        // Blocks k+1 and k+2 are oversampled before block k is processed, so the two steps of
        // different blocks interleave.
        if (ahead.size() > 2)
            processOldest();
        start += n;
    }
    // Processes the last two oversampled blocks once the input has run out.
    while (!ahead.empty())
        processOldest();
    // Detaches the helpers before they go out of scope ahead of the core.
    core->setUpsamplingHelpers (nullptr);
    return results;
}

CoreSettings withLimiter (CoreSettings settings, bool active = true)
{
    // With active false, the case starts without limiting and its toggle list switches limiting
    // on.
    settings.limiter = limiterOn (-1.0f, active);
    return settings;
}

// Six channels at a different rate, so five helpers oversample side by side.
CoreSettings surroundAt44100()
{
    CoreSettings settings;
    settings.sampleRate = 44100.0f;
    settings.layout = L_R_C_LFE_Ls_Rs;
    return withLimiter (settings);
}

class UpsampleAhead : public ::testing::TestWithParam<Case>
{
};

TEST_P (UpsampleAhead, GivesTheOneStepResultsBitForBit)
{
    const auto& c = GetParam();
    const auto numChannels = static_cast<int> (ChannelConfiguration (c.settings.layout).channels.size());
    auto input = programme (numChannels, 120000);
    // Both runs get the same NaN, so the two steps must handle it as ProcessBlock does for the
    // outputs to match.
    input[0][5000] = std::numeric_limits<float>::quiet_NaN(); // replaced with 0 by the first step

    const auto expected = runInOneStep (c, input);
    const auto actual = runInTwoSteps (c, input);

    ASSERT_EQ (actual.output.size(), expected.output.size());
    for (std::size_t ch = 0; ch < expected.output.size(); ++ch)
    {
        // Guards against the comparison passing trivially on empty output.
        ASSERT_FALSE (expected.output[ch].empty());
        ASSERT_EQ (actual.output[ch].size(), expected.output[ch].size()) << "channel " << ch;
        // Exact float equality: any difference in rounding between the two paths fails here.
        for (std::size_t i = 0; i < expected.output[ch].size(); ++i)
            ASSERT_EQ (actual.output[ch][i], expected.output[ch][i]) << "channel " << ch << ", sample " << i;
    }
    ASSERT_EQ (actual.queues.size(), expected.queues.size());
    for (std::size_t q = 0; q < expected.queues.size(); ++q)
    {
        ASSERT_EQ (actual.queues[q].size(), expected.queues[q].size()) << "queue " << q;
        for (std::size_t i = 0; i < expected.queues[q].size(); ++i)
        {
            // Positions must match as well as values, so a value emitted one block early or late
            // fails.
            EXPECT_EQ (actual.queues[q][i].position, expected.queues[q][i].position) << "queue " << q;
            EXPECT_EQ (actual.queues[q][i].value, expected.queues[q][i].value) << "queue " << q << ", value " << i;
        }
    }
}

// Each case's label becomes its test name.
INSTANTIATE_TEST_SUITE_P (
    MeteringCore, UpsampleAhead,
    ::testing::Values (
        Case{ "withoutLimiter", CoreSettings{}, {}, false },
        Case{ "withoutLimiterChannelsSideBySide", CoreSettings{}, {}, true },
        Case{ "limiting", withLimiter (CoreSettings{}), {}, false },
        Case{ "limitingChannelsSideBySide", withLimiter (CoreSettings{}), {}, true },
        Case{ "limiterSwitchedOnAndOff", withLimiter (CoreSettings{}, false), { 20000, 60000, 90000 }, true },
        Case{ "surroundAt44100ChannelsSideBySide", surroundAt44100(), { 50000 }, true }),
    [] (const ::testing::TestParamInfo<Case>& param) { return param.param.label; });

TEST (UpsampleAhead, RefusesABlockOfAnotherLengthOrAnotherCore)
{
    auto core = makeCore (withLimiter (CoreSettings{}));
    CoreSettings larger;
    larger.maxBlockSize = 8192;
    auto otherCore = makeCore (withLimiter (larger));

    std::vector<std::vector<float>> samples (2, std::vector<float> (256, 0.1f));
    std::vector<float*> pointers{ samples[0].data(), samples[1].data() };
    MeteringCore::UpsampledBlock block (*core);
    MeteringCore::UpsampledBlock otherBlock (*otherCore);

    // A block built for a core with a larger maximum block size is refused at the first step.
    EXPECT_THROW (core->upsampleAhead (256, pointers.data(), otherBlock), std::invalid_argument);
    core->upsampleAhead (256, pointers.data(), block);
    // Processing with a length other than the one oversampled is refused. The following call shows
    // the block is still usable afterwards.
    EXPECT_THROW (core->ProcessUpsampledBlock (128, pointers.data(), block), std::invalid_argument);
    EXPECT_NO_THROW (core->ProcessUpsampledBlock (256, pointers.data(), block));
}

TEST (UpsampleAhead, NeverAllocates)
{
    auto core = makeCore (withLimiter (CoreSettings{}));
    std::vector<std::vector<float>> samples (2, std::vector<float> (1024, 0.5f));
    std::vector<float*> pointers{ samples[0].data(), samples[1].data() };
    MeteringCore::UpsampledBlock block (*core);
    // The core and the block are built before the guard, so only the calls in the loop are
    // counted.
    AllocationGuard guard;
    for (int i = 0; i < 4; ++i)
    {
        core->upsampleAhead (1024, pointers.data(), block);
        core->ProcessUpsampledBlock (1024, pointers.data(), block);
    }
    EXPECT_EQ (guard.allocations(), 0u);
}

} // namespace

} // namespace metering_core_upsample_ahead_test
