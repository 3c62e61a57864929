#include "limiting/PeriodTracker.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace period_tracker_test
{

using namespace kolu;

namespace
{
// The rates the limiter runs at: 44.1, 48 and 96 kHz oversampled four times.
constexpr float trackerRates[] = { 176400.0f, 192000.0f, 384000.0f };

std::vector<float> track (PeriodTracker& tracker, const std::vector<float>& signal)
{
    std::vector<float> periods (signal.size());
    tracker.process (signal.data(), periods.data(), static_cast<int> (signal.size()));
    return periods;
}

/** Programme with what makes the tracker change course: noise, steady tones, a tone that jumps
    in frequency, silence after sound (the band decays towards zero) and isolated clicks. */
std::vector<float> makeVariedSignal (float rate)
{
    const auto samplesOf = [rate] (double seconds) { return static_cast<std::size_t> (seconds * rate); };
    std::vector<float> signal = kolu::test::makePinkNoise (samplesOf (0.1), 0.8);
    const auto append = [&signal] (const std::vector<float>& part)
    { signal.insert (signal.end(), part.begin(), part.end()); };
    append (kolu::test::makeSine (rate, 440.0, 0.5, samplesOf (0.05)));
    // A period of a whole number of samples: the mean period comes to rest, then the tone changes.
    append (kolu::test::makeSine (rate, rate / 160.0, 0.6, samplesOf (0.1)));
    append (kolu::test::makeSine (rate, 7000.0, 0.9, samplesOf (0.03)));
    append (std::vector<float> (samplesOf (0.05), 0.0f));
    append (kolu::test::makeWhiteNoise (samplesOf (0.04), 1.0, 99u));
    append (kolu::test::makeImpulse (samplesOf (0.03), samplesOf (0.01), -0.7f));
    append (kolu::test::makeSine (rate, 60.0, 1.0, samplesOf (0.06)));
    return signal;
}

/** The tracker one sample at a time, written as plainly as it is described. */
class OneSampleTracker
{
public:
    explicit OneSampleTracker (float sampleRate)
        : rate (sampleRate),
          slowSmoothing (static_cast<float> (std::exp (-2.0 * std::numbers::pi * 20.0 / sampleRate))),
          periodSmoothing (std::exp (-1.0f / (sampleRate * 0.005f)))
    {
    }

    float next (float x)
    {
        const auto coefficient =
            static_cast<float> (std::exp (-2.0 * std::numbers::pi * static_cast<double> (frequency) / rate));
        lowPass = (lowPass - x) * coefficient + x;
        slowLowPass = (slowLowPass - lowPass) * slowSmoothing + lowPass;
        const float band = lowPass - slowLowPass;
        if (wasNegative && band >= 0.0f)
        {
            lastPeriod = counter;
            counter = 0;
        }
        const auto last = static_cast<float> (lastPeriod);
        mean = std::max (1.0f, (mean - last) * periodSmoothing + last);
        frequency = std::max (20.0f, rate / mean);
        ++counter;
        wasNegative = band < 0.0f;
        return mean;
    }

    /** Back to the start, except whether the band was last below zero. */
    void reset()
    {
        frequency = 1000.0f;
        lowPass = slowLowPass = mean = 0.0f;
        lastPeriod = counter = 0;
    }

private:
    const float rate, slowSmoothing, periodSmoothing;
    float frequency = 1000.0f, lowPass = 0.0f, slowLowPass = 0.0f, mean = 0.0f;
    bool wasNegative = false;
    std::int64_t lastPeriod = 0, counter = 0;
};

/** The tracker's mean periods against the one-sample tracker's over signal. The mean period moves
    by about 1/1000 of a sample per sample after a crossing, so a crossing found one sample early or
    late shows far above the rounding allowed here. Returns the tracker's mean periods. */
std::vector<float> expectTheOneSampleRecurrence (float rate, const std::vector<float>& signal)
{
    PeriodTracker tracker (rate);
    const auto periods = track (tracker, signal);
    OneSampleTracker reference (rate);
    int outside = 0;
    std::size_t firstOutside = signal.size();
    for (std::size_t i = 0; i < signal.size(); ++i)
    {
        const float expected = reference.next (signal[i]);
        if (std::abs (periods[i] - expected) > 1.0e-6f * expected)
        {
            firstOutside = std::min (firstOutside, i);
            ++outside;
        }
    }
    EXPECT_EQ (outside, 0) << "first at sample " << firstOutside;
    return periods;
}
} // namespace

TEST (PeriodTracker, MeanPeriodOfASineIsItsPeriod)
{
    const double frequencies[] = { 50.0, 440.0, 1000.0, 5000.0, 15000.0 };
    for (const float rate : trackerRates)
        for (const double frequency : frequencies)
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, sine of " + std::to_string (frequency) + " Hz");
            PeriodTracker tracker (rate);
            const auto periods =
                track (tracker, kolu::test::makeSine (rate, frequency, 0.5, (std::size_t) (0.3 * rate)));

            // Crossings fall on whole samples, so single periods are one sample long or short of the
            // true period; their mean over the last 50 ms, long after the start, is the true period.
            const double truePeriod = rate / frequency;
            const auto settled = periods.end() - (std::ptrdiff_t) (0.05 * rate);
            const auto [lowest, highest] = std::minmax_element (settled, periods.end());
            EXPECT_NEAR (*lowest, truePeriod, 1.0);
            EXPECT_NEAR (*highest, truePeriod, 1.0);
        }
}

TEST (PeriodTracker, FollowsTheOneSampleRecurrence)
{
    for (const float rate : trackerRates)
    {
        SCOPED_TRACE (std::to_string (rate) + " Hz");
        expectTheOneSampleRecurrence (rate, makeVariedSignal (rate));
    }
}

// Periods longer than that of the band's lowest frequency, 20 Hz: the band's corner stays there.
TEST (PeriodTracker, FollowsTheOneSampleRecurrenceBelowTheLowestFrequency)
{
    const float rate = 192000.0f;
    const auto samplesOf = [rate] (double seconds) { return static_cast<std::size_t> (seconds * rate); };
    std::vector<float> clicks (samplesOf (0.4), 0.0f);
    for (std::size_t i = samplesOf (0.01); i < clicks.size(); i += samplesOf (0.09))
        clicks[i] = 0.8f;
    struct Case
    {
        const char* label;
        std::vector<float> signal;
    };
    const Case cases[] = { { "sine of 8 Hz", kolu::test::makeSine (rate, 8.0, 0.7, samplesOf (0.6)) },
                           { "a click every 90 ms", clicks } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto periods = expectTheOneSampleRecurrence (rate, c.signal);
        // The case reaches periods whose frequency lies below the lowest.
        EXPECT_GT (*std::max_element (periods.begin(), periods.end()), rate / 20.0f);
    }
}

// Bit for bit, not within rounding: the runs worked out ahead and their coefficients must form
// every value by the same operations as the one-sample tracker, wherever a block is cut and across
// a reset.
TEST (PeriodTracker, MatchesTheOneSampleTrackerExactlyAcrossBlocksAndResets)
{
    struct Case
    {
        const char* label;
        std::vector<float> signal;
    };
    std::mt19937 random (11);
    for (const float rate : trackerRates)
    {
        SCOPED_TRACE (std::to_string (rate) + " Hz");
        const auto samplesOf = [rate] (double seconds) { return static_cast<std::size_t> (seconds * rate); };
        const Case cases[] = {
            { "varied programme", makeVariedSignal (rate) },
            { "pink noise", kolu::test::makePinkNoise (samplesOf (0.2), 3.0, 5u) },
            { "tone of 997 Hz", kolu::test::makeSine (rate, 997.0, 0.5, samplesOf (0.1)) },
            { "tone of 5 kHz", kolu::test::makeSine (rate, 5000.0, 0.5, samplesOf (0.1)) },
            { "silence", std::vector<float> (samplesOf (0.02), 0.0f) },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.label);
            // Blocks of odd and even lengths, single samples among them, and a reset two thirds of the way.
            const std::size_t resetAt = c.signal.size() * 2 / 3;
            std::uniform_int_distribution<int> blockLengths (1, 301);
            PeriodTracker tracker (rate);
            OneSampleTracker reference (rate);
            std::vector<float> periods (c.signal.size()), expected (c.signal.size());
            for (std::size_t start = 0; start < c.signal.size();)
            {
                if (start == resetAt)
                {
                    tracker.reset();
                    // The reference after a reset: fresh, but the band's sign before it kept.
                    reference.reset();
                }
                const auto end = std::min ({ start + (std::size_t) blockLengths (random), c.signal.size(),
                                             start < resetAt ? resetAt : c.signal.size() });
                tracker.process (c.signal.data() + start, periods.data() + start, (int) (end - start));
                for (std::size_t i = start; i < end; ++i)
                    expected[i] = reference.next (c.signal[i]);
                start = end;
            }
            const auto firstDifference =
                std::mismatch (periods.begin(), periods.end(), expected.begin()).first - periods.begin();
            EXPECT_EQ (firstDifference, (std::ptrdiff_t) periods.size());
        }
    }
}

TEST (PeriodTracker, BlocksCutAnywhereGiveTheSameMeanPeriods)
{
    std::mt19937 random (7);
    for (const float rate : trackerRates)
    {
        SCOPED_TRACE (std::to_string (rate) + " Hz");
        const auto signal = makeVariedSignal (rate);
        PeriodTracker whole (rate);
        const auto expected = track (whole, signal);

        // Short and long blocks, single samples among them.
        std::uniform_int_distribution<int> blockLengths (1, 700);
        PeriodTracker cut (rate);
        std::vector<float> periods (signal.size());
        for (std::size_t start = 0; start < signal.size();)
        {
            const auto length = std::min ((std::size_t) blockLengths (random), signal.size() - start);
            cut.process (signal.data() + start, periods.data() + start, (int) length);
            start += length;
        }
        EXPECT_EQ (periods, expected);
    }
}

TEST (PeriodTracker, ResetForgetsTheSignal)
{
    const float rate = 192000.0f;
    const auto signal = makeVariedSignal (rate);
    PeriodTracker fresh (rate);
    const auto expected = track (fresh, signal);

    PeriodTracker used (rate);
    track (used, kolu::test::makeSine (rate, 3000.0, 1.0, 10000));
    used.reset();
    EXPECT_EQ (track (used, signal), expected);
}

// The limiter decides before a block whether its release lengths can grow too long for the fast chain
// from the longest mean period the block can reach; a bound below a mean period would let it take a
// block that chain refuses. Long silences and steady levels let the period grow without a crossing.
TEST (PeriodTracker, NoMeanPeriodPassesTheLongestAnnouncedForTheBlock)
{
    std::mt19937 random (23);
    for (const float rate : trackerRates)
    {
        SCOPED_TRACE (std::to_string (rate) + " Hz");
        auto signal = makeVariedSignal (rate);
        signal.insert (signal.end(), static_cast<std::size_t> (rate * 0.3), 0.25f);
        const auto tone = kolu::test::makeSine (rate, 30.0, 0.5, static_cast<std::size_t> (rate * 0.2));
        signal.insert (signal.end(), tone.begin(), tone.end());

        PeriodTracker tracker (rate);
        std::uniform_int_distribution<int> blockLengths (1, 2048);
        std::vector<float> periods (2048);
        for (std::size_t start = 0; start < signal.size();)
        {
            const int n = std::min (blockLengths (random), static_cast<int> (signal.size() - start));
            const double longest = tracker.longestMeanPeriodWithin (n);
            tracker.process (signal.data() + start, periods.data(), n);
            const float longestSeen = *std::max_element (periods.begin(), periods.begin() + n);
            ASSERT_LE (longestSeen, longest) << "at sample " << start;
            start += static_cast<std::size_t> (n);
        }
    }
}

} // namespace period_tracker_test
