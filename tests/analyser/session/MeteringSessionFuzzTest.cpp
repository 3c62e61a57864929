/*
 * Builds one 4 s session stream and feeds tryLoad every truncated prefix of it and 3000 seeded
 * mutations. tryLoad parses under one AllocationGuard, builds a meter from the parsed session, and
 * then restores it under a second guard. It records the larger of the two guards' readings, and
 * any exception becomes the outcome's error. Building the meter lies outside both guards, so its
 * own allocations are not measured.
 */
#include "SessionTestSupport.h"

#include "session/MeteringSessionReader.h"
#include "session/MeteringSessionRestore.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

namespace metering_session_fuzz_test
{
using namespace kolu;
using namespace kolu::test;

// Damaged sessions, cut short or mutated from a seeded generator: each one either loads or is refused with a
// clear message, and neither parsing nor filling allocates more than a small cap, whatever the data claims.
namespace
{
// 1 MiB: the limit that the guards' largest-allocation readings must stay within.
constexpr std::size_t allocationCap = 1 << 20;

struct Outcome
{
    bool loaded = false;
    std::string error;
    std::size_t largestAllocation = 0;
};

Outcome tryLoad (const juce::MemoryBlock& stream)
{
    Outcome outcome;
    try
    {
        // Declared outside the guarded block so the parsed session outlives the first guard, which
        // ends before the meter is built.
        MeteringSession session;
        {
            AllocationGuard guard;
            juce::MemoryInputStream in (stream, false);
            session = readMeteringSession (in, 2);
            outcome.largestAllocation = guard.largestAllocation();
        }
        auto meter = buildSessionMeter (session, 48000.0f);
        AllocationGuard guard;
        restoreMeteringSession (*meter, session);
        // Keeps whichever of the parse and restore readings is larger.
        outcome.largestAllocation = std::max (outcome.largestAllocation, guard.largestAllocation());
        outcome.loaded = true;
    }
    catch (const std::exception& e)
    {
        // Any std::exception counts as a refusal; the tests then require its message to be
        // non-empty.
        outcome.error = e.what();
    }
    return outcome;
}

const juce::MemoryBlock& fuzzSession()
{
    static const auto stream = []
    {
        auto meter = meterProgramme (48000.0f, 4.0);
        return saveSession (*meter, 2);
    }();
    return stream;
}

template <typename T>
void overwrite (juce::MemoryBlock& block, std::size_t offset, T value)
{
    // Writes that would run past the end are skipped. For example, an 8-byte value at offset 95 of
    // a 100-byte block leaves the stream unchanged. memcpy avoids any alignment requirement at odd
    // offsets.
    if (offset + sizeof (T) <= block.getSize())
        std::memcpy (static_cast<char*> (block.getData()) + offset, &value, sizeof (T));
}
} // namespace

TEST (MeteringSessionFuzz, EveryTruncationIsRefusedWithinTheAllocationCap)
{
    const auto& whole = fuzzSession();
    // The intact stream must load, or every refusal below would prove nothing.
    ASSERT_TRUE (tryLoad (whole).loaded);

    // Every proper prefix, from empty to one byte short, must be refused: no shorter stream may
    // pass as complete.
    for (std::size_t length = 0; length < whole.getSize(); ++length)
    {
        const auto outcome = tryLoad (juce::MemoryBlock (whole.getData(), length));
        ASSERT_FALSE (outcome.loaded) << "first " << length << " bytes";
        ASSERT_FALSE (outcome.error.empty()) << "first " << length << " bytes";
        ASSERT_LE (outcome.largestAllocation, allocationCap) << "first " << length << " bytes";
    }
}

TEST (MeteringSessionFuzz, SeededMutationsLoadOrFailCleanlyWithinTheAllocationCap)
{
    const auto& sound = fuzzSession();
    const auto size = sound.getSize();
    // A fixed seed, so every run tries the same mutations and a failing iteration number can be
    // reproduced.
    std::mt19937 random (20261213u);

    // Counts at the edges: negative, zero, and large enough to exceed 32-bit or any sane
    // allocation.
    const juce::int64 counts64[] = { -1, 0, juce::int64{ 1 } << 31, juce::int64{ 1 } << 62 };
    const std::int32_t counts32[] = { -1, 0, std::numeric_limits<std::int32_t>::min(), 1 << 30 };
    // Non-finite and extreme floats, for the settings and sums the reader must check.
    const float floats[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 0.0f, 1e9f };

    int loaded = 0, refused = 0;
    for (int iteration = 0; iteration < 3000; ++iteration)
    {
        auto stream = sound;
        // Half the mutations land in the fixed fields at the start or in the lists and sums at the end,
        // where the counts and settings are; the rest anywhere.
        const auto region = random() % 4;
        // Region 0 picks from the first 200 bytes and region 1 from the last 400. For a 10000-byte
        // stream, region 1 gives offsets 9600 to 9999.
        const auto offset = region == 0   ? random() % std::min<std::size_t> (size, 200)
                            : region == 1 ? size - 1 - random() % std::min<std::size_t> (size, 400)
                                          : random() % size;
        // Chooses the mutation: a single bit flip, or overwriting with a 64-bit count, a 32-bit
        // count or a float.
        switch (random() % 4)
        {
            case 0:
                static_cast<unsigned char*> (stream.getData())[offset] ^=
                    static_cast<unsigned char> (1u << (random() % 8));
                break;
            case 1:
                overwrite (stream, offset, counts64[random() % std::size (counts64)]);
                break;
            case 2:
                overwrite (stream, offset, counts32[random() % std::size (counts32)]);
                break;
            default:
                overwrite (stream, offset, floats[random() % std::size (floats)]);
                break;
        }

        const auto outcome = tryLoad (stream);
        // Every outcome is either a load or a refusal that names a cause.
        ASSERT_TRUE (outcome.loaded || !outcome.error.empty()) << "iteration " << iteration;
        ASSERT_LE (outcome.largestAllocation, allocationCap) << "iteration " << iteration;
        ++(outcome.loaded ? loaded : refused);
    }
    // Both outcomes occur, or the mutations are not reaching the fields that matter.
    EXPECT_GT (loaded, 0);
    EXPECT_GT (refused, 0);
}
} // namespace metering_session_fuzz_test
