/*
 * Tests the recording side of LoudnessMeter by calling its add*HistoryValue methods directly with
 * chosen positions and values, then checking histories, display rings, loudness distributions,
 * gates, warning and error span lists and the published results. makeMeter builds a 48 kHz stereo
 * meter from a MeterOptions bundle, and momentaryValue and shortTermValue turn a slot number into
 * that slot's end position. The cases cover constructor validation, ring capacity, position
 * alignment, how rewriting a slot moves its distribution entry, taking over another meter's
 * counts, loudness range stability, compliance states and how span lists are merged.
 */
#include "meter/LoudnessMeter.h"
#include "areas/MarkedAreaPrinting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace loudness_meter_test
{

using namespace kolu;

// The recording half of the meter, fed with values directly: positions at 48 kHz, one momentary or
// true-peak value per 960 samples and one short-term or RMS value per 4800 samples.
namespace
{
// +inf opens a tolerance bound, -inf stands for silence and for "no result", and +inf is also what
// an unwritten history slot reads back.
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float sampleRate = 48000.0f;
// 960 samples at 48 kHz is 20 ms, the interval of momentary, true peak and gain reduction values.
constexpr unsigned long long momentaryInterval = 960;
// 4800 samples at 48 kHz is 100 ms, the interval of short-term and RMS values.
constexpr unsigned long long shortTermInterval = 4800;
// This must match the meter's exception text character for character, because tests compare it
// with EXPECT_EQ.
const std::string misaligned =
    "Sample position doesn't fall onto updateRateMs boundary, please use aligned sample position";

// Only the gating type varies. The integrated tolerance window is fixed at -24 to -22 and the true
// peak limit at -1.
MeterPreset presetWithGating (int gatingType)
{
    MeterPreset preset;
    preset.IntegratedGatingType = gatingType;
    preset.UpperIntegratedLoudnessToleranceLimit = -22.0f;
    preset.LowerIntegratedLoudnessToleranceLimit = -24.0f;
    preset.MaxTruePeak = -1.0f;
    return preset;
}

// The defaults give a meter with gating off and a 1 ms display period, which makes every display
// ring hold one value. A shortTermValueCount of 0 means no short-term count is inherited.
struct MeterOptions
{
    MeterPreset preset = presetWithGating (allGatingDisabled);
    WarningSettings warnings;
    unsigned short displayUpdateRateMs = 1;
    int shortTermValueCount = 0;
    int rmsWindowLengthMs = 300;
};

// Every constructor argument that MeterOptions does not carry is fixed here, so the tests differ
// only in the options they set.
std::unique_ptr<LoudnessMeter> makeMeter (const MeterOptions& options = {})
{
    return std::make_unique<LoudnessMeter> (LimiterConfiguration{}, sampleRate, 512, ChannelConfiguration (Stereo),
                                            options.preset, options.warnings, options.displayUpdateRateMs, 0,
                                            options.shortTermValueCount, options.rmsWindowLengthMs, 300, 30, 1);
}

// Slot n ends at (n + 1) * 960. For example, slot 0 gives position 960 and slot 4 gives 4800,
// which the meter stores at history index n.
HistoryValue momentaryValue (unsigned long long slot, float value, bool complete = true)
{
    return { (slot + 1) * momentaryInterval, value, complete };
}

// Slot n ends at (n + 1) * 4800. For example, slot 4 gives position 24000.
HistoryValue shortTermValue (unsigned long long slot, float value, bool complete = true)
{
    return { (slot + 1) * shortTermInterval, value, complete };
}

// The non-empty bins of a distribution.
std::map<int, int> usedBins (LoudnessDistribution& distribution)
{
    // Bins whose count dropped back to zero are left out, so an emptied bin and a never-used bin
    // compare equal. Judging by the expectations below, a value of -20 lands under key -200.
    std::map<int, int> used;
    for (const auto& [key, count] : distribution.copyHistogram())
        if (count != 0)
            used[key] = count;
    return used;
}

// This returns the what() text of a std::runtime_error thrown by the constructor, or "no error".
// Other exception types are not caught and fail the test.
std::string constructionError (const MeterOptions& options)
{
    try
    {
        // The meter is discarded at once, because only whether construction throws matters here.
        makeMeter (options);
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "no error";
}
} // namespace

// The third case also passes gating type 9 and display period 0, yet the filter type message is
// the one reported, so the filter type must be checked first.
TEST (LoudnessMeter, RefusesBadSettingsFilterTypeFirst)
{
    // Each case sets the three validated fields together with the RMS window.
    struct Case
    {
        const char* label;
        int filterType;
        int gatingType;
        unsigned short displayUpdateRateMs;
        int rmsWindowLengthMs;
        std::string expected;
    };
    const Case cases[]{
        { "filter type 2", 2, relativeGate10, 1, 300, "Invalid FilterType parameter" },
        { "filter type -1", -1, relativeGate10, 1, 300, "Invalid FilterType parameter" },
        { "filter type before everything else", 7, 9, 0, 150, "Invalid FilterType parameter" },
        { "gating type 4", leqM, 4, 1, 300, "Invalid IntegratedGatingType parameter" },
        { "gating type -1", kWeighting, -1, 1, 300, "Invalid IntegratedGatingType parameter" },
        { "display period 0", kWeighting, relativeGate8, 0, 300,
          "displayUpdateRateMs cannot be less than one millisecond" },
        { "Leq(M) and every gating type is fine", leqM, allGatingDisabled, 1, 300, "no error" },
    };
    // Each case starts from default options, so one bad field never leaks into the next case.
    for (const auto& c : cases)
    {
        MeterOptions options;
        options.preset.FilterType = c.filterType;
        options.preset.IntegratedGatingType = c.gatingType;
        options.displayUpdateRateMs = c.displayUpdateRateMs;
        options.rmsWindowLengthMs = c.rmsWindowLengthMs;
        EXPECT_EQ (constructionError (options), c.expected) << c.label;
    }
}

// Ring capacity is the display period divided by the value interval, rounded up. For 20 ms values,
// 21 ms gives 2 and 101 ms gives 6. For 100 ms values, 101 ms gives 2 and 500 ms gives 5. Any
// period up to one interval gives 1.
TEST (LoudnessMeter, DisplayRingsHoldOneDisplayPeriod)
{
    struct Case
    {
        unsigned short displayUpdateRateMs;
        std::size_t every20Ms, every100Ms;
    };
    // The columns are the display period, the capacity expected for 20 ms rings and the capacity
    // expected for 100 ms rings.
    const Case cases[]{ { 1, 1, 1 }, { 20, 1, 1 }, { 21, 2, 1 }, { 100, 5, 1 }, { 101, 6, 2 }, { 500, 25, 5 } };
    for (const auto& c : cases)
    {
        MeterOptions options;
        options.displayUpdateRateMs = c.displayUpdateRateMs;
        const auto meter = makeMeter (options);
        SCOPED_TRACE (c.displayUpdateRateMs);
        EXPECT_EQ (meter->truePeakDisplay.capacity(), c.every20Ms);
        EXPECT_EQ (meter->gainReductionDisplay.capacity(), c.every20Ms);
        EXPECT_EQ (meter->momentaryDisplay.capacity(), c.every20Ms);
        EXPECT_EQ (meter->rmsDisplay.capacity(), c.every100Ms);
        EXPECT_EQ (meter->shortTermDisplay.capacity(), c.every100Ms);
        // These are ASSERTs so that a wrong channel count stops the case before the per-channel
        // loop indexes past the end.
        ASSERT_EQ (meter->channelTruePeakDisplay.size(), 2u);
        ASSERT_EQ (meter->channelRmsDisplay.size(), 2u);
        ASSERT_EQ (meter->channelGainReductionDisplay.size(), 2u);
        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_EQ (meter->channelTruePeakDisplay[channel].capacity(), c.every20Ms);
            EXPECT_EQ (meter->channelGainReductionDisplay[channel].capacity(), c.every20Ms);
            EXPECT_EQ (meter->channelRmsDisplay[channel].capacity(), c.every100Ms);
        }
    }
}

// With the default 1 ms display period each ring holds one value. After slots 0, 1 and 2 only the
// slot 2 value is left, which is each start value plus 2.
TEST (LoudnessMeter, ARingOfOneKeepsTheNewestValue)
{
    const auto meter = makeMeter();
    for (int slot = 0; slot < 3; ++slot)
    {
        meter->addMomemtaryLoudnessHistoryValue (momentaryValue (slot, -30.0f + slot));
        meter->addShortTermLoudnessHistoryValue (shortTermValue (slot, -20.0f + slot));
        meter->addTruePeakHistoryValue (momentaryValue (slot, -10.0f + slot));
        meter->addRmsHistoryValue (shortTermValue (slot, -15.0f + slot));
        meter->addGainReductionHistoryValue (momentaryValue (slot, 1.0f + slot));
    }
    // Each ring is paired with the value written in slot 2: -30+2, -20+2, -10+2, -15+2 and 1+2.
    const std::pair<boost::circular_buffer<float>*, float> rings[]{
        { &meter->momentaryDisplay, -28.0f },   { &meter->shortTermDisplay, -18.0f },
        { &meter->truePeakDisplay, -8.0f },     { &meter->rmsDisplay, -13.0f },
        { &meter->gainReductionDisplay, 3.0f },
    };
    for (const auto& [ring, newest] : rings)
    {
        ASSERT_EQ (ring->size(), 1u);
        EXPECT_EQ (ring->back(), newest);
    }
}

// Each add operation checks the position against its own interval before it changes anything.
TEST (LoudnessMeter, PositionsMustFallOnTheIntervalBoundary)
{
    using Add = void (LoudnessMeter::*) (HistoryValue);
    // Member pointers to the add method and to its history let one loop run the same checks for
    // all five measures.
    struct Case
    {
        const char* label;
        Add add;
        unsigned long long interval;
        SectorisedHistoryVector LoudnessMeter::*history;
    };
    const Case cases[]{
        { "momentary", &LoudnessMeter::addMomemtaryLoudnessHistoryValue, momentaryInterval,
          &LoudnessMeter::momentaryHistory },
        { "short-term", &LoudnessMeter::addShortTermLoudnessHistoryValue, shortTermInterval,
          &LoudnessMeter::shortTermHistory },
        { "true peak", &LoudnessMeter::addTruePeakHistoryValue, momentaryInterval, &LoudnessMeter::truePeakHistory },
        { "RMS", &LoudnessMeter::addRmsHistoryValue, shortTermInterval, &LoudnessMeter::rmsHistory },
        { "gain reduction", &LoudnessMeter::addGainReductionHistoryValue, momentaryInterval,
          &LoudnessMeter::gainReductionHistory },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        MeterOptions options;
        // With every maximum at -50, each accepted value of -10 or -11 opens a warning span. Any
        // change made by a rejected value would therefore show up in the warning snapshot.
        options.warnings.MaxMomentaryLoudness = options.warnings.MaxShortTermLoudness = -50.0f;
        options.warnings.MaxRMS = options.warnings.MaxTruePeak = -50.0f;
        const auto meter = makeMeter (options);
        // This is a reference into the meter, so the checks further down see the meter's current
        // state.
        auto& history = (*meter).*c.history;

        ((*meter).*c.add) ({ 2 * c.interval, -10.0f });
        // Position 2 * interval is the end of slot 1, so the value is stored at index 1.
        EXPECT_EQ (history.readValue (1), -10.0f);

        // One sample past the boundary lands one index later.
        ((*meter).*c.add) ({ 2 * c.interval + 1, -11.0f });
        EXPECT_EQ (history.readValue (2), -11.0f);

        // These snapshots are taken after the two accepted writes. The rejected writes must leave
        // them unchanged.
        const auto warningsBefore = meter->getCombinedWarnings();
        const auto momentaryBins = usedBins (meter->momentaryDistribution);
        const auto shortTermBins = usedBins (meter->shortTermDistribution);
        // The rejected positions are two samples past a boundary, one sample short of the first
        // boundary, and zero.
        for (const auto position : { 2 * c.interval + 2, c.interval - 1, 0ull })
        {
            try
            {
                ((*meter).*c.add) ({ position, -12.0f });
                // This line runs only when the add call returns without throwing.
                ADD_FAILURE() << "position " << position << " accepted";
            }
            catch (const std::runtime_error& error)
            {
                EXPECT_EQ (error.what(), misaligned);
            }
        }
        // The last index still points at the accepted +1 write, and index 3, which a misplaced
        // write could reach, still reads as unwritten.
        EXPECT_EQ (history.getLastIndex(), 2u);
        EXPECT_EQ (history.readValue (3), inf);
        EXPECT_EQ (meter->getCombinedWarnings(), warningsBefore);
        EXPECT_EQ (usedBins (meter->momentaryDistribution), momentaryBins);
        EXPECT_EQ (usedBins (meter->shortTermDistribution), shortTermBins);
        // An empty ring is mapped to 0, which can never equal -12, so the check means that no
        // rejected value reached any ring.
        for (auto* ring : { &meter->momentaryDisplay, &meter->shortTermDisplay, &meter->truePeakDisplay,
                            &meter->rmsDisplay, &meter->gainReductionDisplay })
            EXPECT_NE (ring->empty() ? 0.0f : ring->back(), -12.0f);
    }
}

// A slot holds one value in the distribution at most, whatever it held before: nothing, a value of an
// incomplete window (shown, never recorded), a complete one or silence.
TEST (LoudnessMeter, RewritingASlotMovesItsDistributionEntry)
{
    // A write is a value together with the completeness flag of its window.
    struct Write
    {
        float value;
        bool complete;
    };
    struct Case
    {
        const char* label;
        // All writes go to the same slot, 4, in sequence. Only the last one should remain in the
        // distribution.
        std::vector<Write> writes;
        // Keys are the value times ten, so the last complete value -35 shows up as key -350.
        std::map<int, int> expectedBins;
        // This is the count expected in both the integrated gate and the loudness range gate,
        // which matches the number of bin entries.
        int expectedCount;
    };
    // clang-format off
    const Case cases[]{
        { "complete", { { -20.0f, true } }, { { -200, 1 } }, 1 },
        { "incomplete", { { -20.0f, false } }, {}, 0 },
        { "complete, then another complete", { { -20.0f, true }, { -30.0f, true } }, { { -300, 1 } }, 1 },
        { "complete, then the same again", { { -20.0f, true }, { -20.0f, true } }, { { -200, 1 } }, 1 },
        { "incomplete, then complete", { { -20.0f, false }, { -30.0f, true } }, { { -300, 1 } }, 1 },
        { "complete, then incomplete", { { -20.0f, true }, { -30.0f, false } }, {}, 0 },
        { "incomplete, then incomplete", { { -20.0f, false }, { -30.0f, false } }, {}, 0 },
        { "incomplete, complete, incomplete, complete",
          { { -20.0f, false }, { -25.0f, true }, { -30.0f, false }, { -35.0f, true } }, { { -350, 1 } }, 1 },
        { "complete, then silence", { { -20.0f, true }, { -inf, true } }, {}, 0 },
        { "silence, then complete", { { -inf, true }, { -20.0f, true } }, { { -200, 1 } }, 1 },
        { "below the absolute gate, then above", { { -80.0f, true }, { -20.0f, true } }, { { -200, 1 } }, 1 },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // A fresh meter for each case means bins and gate counts start empty.
        const auto meter = makeMeter();
        for (const auto& write : c.writes)
        {
            // Slot 4 is position 4800 for momentary values and 24000 for short-term values. Both
            // measures receive the same sequence, so they must end up with identical bins.
            meter->addMomemtaryLoudnessHistoryValue (momentaryValue (4, write.value, write.complete));
            meter->addShortTermLoudnessHistoryValue (shortTermValue (4, write.value, write.complete));
        }
        // Every value is kept and shown, complete or not.
        EXPECT_EQ (meter->momentaryHistory.readValue (4), c.writes.back().value);
        EXPECT_EQ (meter->shortTermHistory.readValue (4), c.writes.back().value);
        EXPECT_EQ (meter->momentaryDisplay.back(), c.writes.back().value);
        EXPECT_EQ (meter->shortTermDisplay.back(), c.writes.back().value);

        EXPECT_EQ (usedBins (meter->momentaryDistribution), c.expectedBins);
        EXPECT_EQ (usedBins (meter->shortTermDistribution), c.expectedBins);
        // The gate counts follow the distribution. For example, after "complete, then silence" the
        // slot's earlier entry is withdrawn and the count returns to 0.
        EXPECT_EQ (meter->integratedGate.count, c.expectedCount);
        EXPECT_EQ (meter->loudnessRangeGate.count, c.expectedCount);

        // With a single counted value, the integrated loudness equals that value and the range is
        // 0. With none counted, both results are -inf.
        meter->updateIntegratedLoudness();
        meter->updateLoudnessRange();
        if (c.expectedCount == 0)
        {
            EXPECT_EQ (meter->integratedLoudness.load(), -inf);
            EXPECT_EQ (meter->loudnessRange.load(), -inf);
        }
        else
        {
            EXPECT_NEAR (meter->integratedLoudness.load(), c.writes.back().value, 1e-4);
            EXPECT_EQ (meter->loudnessRange.load(), 0.0f);
        }
    }
}

// A meter that took over another's measurement, from storage (histories and distributions, which do not say
// which values were counted) or from the meter itself: rewriting every slot takes back exactly what was counted,
// no less (old values would count twice) and no more (counts would go below zero).
TEST (LoudnessMeter, TakenOverSlotValuesAreTakenBackWhenRewritten)
{
    // Incomplete windows at the start share their bins with complete ones later.
    const std::vector<std::pair<float, bool>> writes = { { -30.0f, false }, { -25.0f, false }, { -30.0f, true },
                                                         { -25.0f, true },  { -25.0f, true },  { -20.0f, true } };
    // The source counts only the four complete slots. Bin -300 holds 1 while two slots hold -30,
    // and bin -250 holds 2 while three slots hold -25.
    const auto source = makeMeter();
    for (std::size_t slot = 0; slot < writes.size(); ++slot)
    {
        source->addMomemtaryLoudnessHistoryValue (momentaryValue (slot, writes[slot].first, writes[slot].second));
        source->addShortTermLoudnessHistoryValue (shortTermValue (slot, writes[slot].first, writes[slot].second));
    }
    // This copies everything that storage keeps: histories, histograms and the gates' power sums
    // and counts. None of it says which slots were counted.
    const auto copyStoredContent = [&] (LoudnessMeter& target)
    {
        target.momentaryHistory.copyContent (&source->momentaryHistory);
        target.shortTermHistory.copyContent (&source->shortTermHistory);
        target.momentaryDistribution.histogram = source->momentaryDistribution.copyHistogram();
        target.shortTermDistribution.histogram = source->shortTermDistribution.copyHistogram();
        target.integratedGate.powerSum = source->integratedGate.powerSum;
        target.integratedGate.count = source->integratedGate.count;
        target.loudnessRangeGate.powerSum = source->loudnessRangeGate.powerSum;
        target.loudnessRangeGate.count = source->loudnessRangeGate.count;
    };

    struct Case
    {
        const char* label;
        // Each way of taking over must leave the target knowing which of the copied slots were
        // counted.
        std::function<void (LoudnessMeter&)> takeOver;
    };
    const Case cases[]{
        { "claimed from stored content",
          [&] (LoudnessMeter& target)
          {
              copyStoredContent (target);
              // The meter has to work out the counted slots from the copied content alone.
              target.reclaimRecordedValues();
          } },
        { "copied from the meter",
          [&] (LoudnessMeter& target)
          {
              copyStoredContent (target);
              // Here the counted slots come from the source meter itself, on top of the copied
              // content.
              target.copyRecordedValues (*source);
          } },
    };
    // Rewriting all six slots with a complete -40 must leave one bin holding 6. Withdrawing slots
    // 0 and 1 as if they had been counted would push bins -300 and -250 down to -1, and not
    // withdrawing the complete ones would leave them counted twice.
    const std::map<int, int> rewritten = { { -400, static_cast<int> (writes.size()) } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // A fresh target for each case keeps the two takeover paths independent.
        const auto target = makeMeter();
        c.takeOver (*target);
        for (std::size_t slot = 0; slot < writes.size(); ++slot)
        {
            target->addMomemtaryLoudnessHistoryValue (momentaryValue (slot, -40.0f));
            target->addShortTermLoudnessHistoryValue (shortTermValue (slot, -40.0f));
        }
        EXPECT_EQ (usedBins (target->momentaryDistribution), rewritten);
        EXPECT_EQ (usedBins (target->shortTermDistribution), rewritten);
        EXPECT_EQ (target->integratedGate.count, static_cast<int> (writes.size()));
        EXPECT_EQ (target->loudnessRangeGate.count, static_cast<int> (writes.size()));
    }
}

// Incomplete values never enter the distribution, but they are still checked against the warning
// and error limits.
TEST (LoudnessMeter, IncompleteWindowsStillFeedWarningsAndErrors)
{
    MeterOptions options;
    options.warnings.MinMomentaryLoudness = -30.0f;
    options.warnings.MaxShortTermLoudness = -10.0f;
    options.preset.ShortTermLoudnessLimit = -10.0f;
    const auto meter = makeMeter (options);

    meter->addMomemtaryLoudnessHistoryValue (momentaryValue (0, -40.0f, false));
    meter->addShortTermLoudnessHistoryValue (shortTermValue (0, -5.0f, false));

    // The third field is false for a value under a minimum and true for one over a maximum. A
    // single value gives a span that starts and ends at its own position.
    EXPECT_EQ (meter->momentaryWarnings.areas, (std::list<MarkedArea>{ { 960, 960, false } }));
    EXPECT_EQ (meter->shortTermWarnings.areas, (std::list<MarkedArea>{ { 4800, 4800, true } }));
    EXPECT_EQ (meter->shortTermErrors.areas, (std::list<MarkedArea>{ { 4800, 4800, true } }));
}

// Stability needs more than 600 newly filled short-term slots, that is more than 60 s of 100 ms
// values.
TEST (LoudnessMeter, LoudnessRangeBecomesStableWithThe601stNewShortTermSlot)
{
    const auto meter = makeMeter();
    for (unsigned long long slot = 0; slot < 600; ++slot)
        meter->addShortTermLoudnessHistoryValue (shortTermValue (slot, -20.0f));
    EXPECT_FALSE (meter->loudnessRangeStable);
    EXPECT_EQ (meter->shortTermValueCount, 600);

    // Rewriting filled slots adds no time.
    for (unsigned long long slot = 0; slot < 600; slot += 100)
        meter->addShortTermLoudnessHistoryValue (shortTermValue (slot, -21.0f));
    EXPECT_FALSE (meter->loudnessRangeStable);
    EXPECT_EQ (meter->shortTermValueCount, 600);

    // Slot 900 skips slots 600 to 899, but it is a new slot, so it becomes the 601st and makes the
    // range stable.
    meter->addShortTermLoudnessHistoryValue (shortTermValue (900, -20.0f));
    EXPECT_TRUE (meter->loudnessRangeStable);
    EXPECT_EQ (meter->shortTermValueCount, 601);

    // Once stable the count stops.
    meter->addShortTermLoudnessHistoryValue (shortTermValue (901, -20.0f));
    EXPECT_EQ (meter->shortTermValueCount, 601);
}

// A count passed to the constructor counts toward stability in the same way as values added later.
TEST (LoudnessMeter, ARebuiltMeterInheritsTheShortTermCount)
{
    struct Case
    {
        int inheritedCount;
        bool stableAtStart;
    };
    // An inherited count of 600 is not stable at start but becomes stable after one new slot
    // (601). A count of 0 reaches only 1.
    for (const auto& c : { Case{ 0, false }, Case{ 600, false }, Case{ 601, true }, Case{ 5000, true } })
    {
        MeterOptions options;
        options.shortTermValueCount = c.inheritedCount;
        const auto meter = makeMeter (options);
        EXPECT_EQ (meter->loudnessRangeStable.load(), c.stableAtStart) << c.inheritedCount;
        meter->addShortTermLoudnessHistoryValue (shortTermValue (0, -20.0f));
        EXPECT_EQ (meter->loudnessRangeStable.load(), c.inheritedCount >= 600) << c.inheritedCount;
    }
}

TEST (LoudnessMeter, IntegratedLoudnessComplianceStates)
{
    // This builds a meter, writes the values into consecutive momentary slots and publishes the
    // integrated loudness.
    const auto measured = [] (MeterOptions options, const std::vector<float>& values)
    {
        auto meter = makeMeter (options);
        for (std::size_t slot = 0; slot < values.size(); ++slot)
            meter->addMomemtaryLoudnessHistoryValue (momentaryValue (slot, values[slot]));
        meter->updateIntegratedLoudness();
        return meter;
    };
    // These three values measure close to -23, as the ASSERT below checks.
    const std::vector<float> values{ -23.0f, -23.4f, -22.7f };
    MeterOptions options;
    // This first measurement fixes the exact loudness value that the cases place their limits
    // around.
    const float loudness = measured (options, values)->integratedLoudness;
    ASSERT_NEAR (loudness, -23.0f, 0.1f);

    struct Case
    {
        const char* label;
        float upper, lower;
        int expectedState;
    };
    // State 1 means within the limits, and both limits count as within. State 0 means above the
    // upper limit and state 2 means below the lower one. nextafter moves a limit by the smallest
    // float step so the loudness falls just outside.
    const Case cases[]{
        { "exactly at the upper limit", loudness, -30.0f, 1 },
        { "a hair above the upper limit", std::nextafter (loudness, -inf), -30.0f, 0 },
        { "exactly at the lower limit", -10.0f, loudness, 1 },
        { "a hair below the lower limit", -10.0f, std::nextafter (loudness, inf), 2 },
        { "unbounded", inf, -inf, 1 },
    };
    for (const auto& c : cases)
    {
        options.preset.UpperIntegratedLoudnessToleranceLimit = c.upper;
        options.preset.LowerIntegratedLoudnessToleranceLimit = c.lower;
        const auto meter = measured (options, values);
        // Each fresh meter must reproduce the first measurement exactly, otherwise the limits
        // built from it would not line up with the result.
        EXPECT_EQ (meter->integratedLoudness.load(), loudness) << c.label;
        EXPECT_EQ (meter->integratedLoudnessState.load(), c.expectedState) << c.label;
    }
}

// No value, or no value that passes the gates, is "no value": minus infinity and state 2 even when the
// bounds are open, never "within".
TEST (LoudnessMeter, NoResultIsNeverWithin)
{
    // Relative gating is on here, and the bounds are open so that only the lack of a value can
    // give state 2.
    MeterOptions options;
    options.preset = presetWithGating (relativeGate8);
    options.preset.UpperIntegratedLoudnessToleranceLimit = inf;
    options.preset.LowerIntegratedLoudnessToleranceLimit = -inf;
    const auto meter = makeMeter (options);

    // Before any update call, a new meter already publishes -inf and state 2.
    EXPECT_EQ (meter->integratedLoudness.load(), -inf);
    EXPECT_EQ (meter->loudnessRange.load(), -inf);
    EXPECT_EQ (meter->integratedLoudnessState.load(), 2);
    EXPECT_EQ (meter->loudnessRangeState.load(), 2);

    meter->updateIntegratedLoudness();
    meter->updateLoudnessRange();
    EXPECT_EQ (meter->integratedLoudness.load(), -inf);
    EXPECT_EQ (meter->integratedLoudnessState.load(), 2);
    EXPECT_EQ (meter->loudnessRange.load(), -inf);
    EXPECT_EQ (meter->loudnessRangeState.load(), 2);

    // Silence and values under the absolute gate give no result either.
    for (unsigned long long slot = 0; slot < 20; ++slot)
    {
        // Even slots are silence and odd slots are -75, so none of the 20 values passes the
        // absolute gate.
        meter->addMomemtaryLoudnessHistoryValue (momentaryValue (slot, slot % 2 == 0 ? -inf : -75.0f));
        meter->addShortTermLoudnessHistoryValue (shortTermValue (slot, slot % 2 == 0 ? -inf : -75.0f));
    }
    meter->updateIntegratedLoudness();
    meter->updateLoudnessRange();
    EXPECT_EQ (meter->integratedLoudness.load(), -inf);
    EXPECT_EQ (meter->integratedLoudnessState.load(), 2);
    EXPECT_EQ (meter->loudnessRange.load(), -inf);
    EXPECT_EQ (meter->loudnessRangeState.load(), 2);
}

// A non-finite result is published as -inf with state 2, even when both bounds are infinite.
TEST (LoudnessMeter, ANonFiniteIntegratedLoudnessIsNoValue)
{
    MeterOptions options;
    options.preset.UpperIntegratedLoudnessToleranceLimit = inf;
    options.preset.LowerIntegratedLoudnessToleranceLimit = -inf;
    const auto meter = makeMeter (options);
    // A single value of -20 gives a finite result until the sum is changed below.
    meter->addMomemtaryLoudnessHistoryValue (momentaryValue (0, -20.0f));

    // A damaged running sum (a negative power) would give the logarithm of a negative number.
    meter->integratedGate.powerSum = -1.0;
    meter->updateIntegratedLoudness();
    EXPECT_EQ (meter->integratedLoudness.load(), -inf);
    EXPECT_EQ (meter->integratedLoudnessState.load(), 2);
}

// MaxLRA and MinLRA come from the warning settings. Both bounds count as within, state 0 means
// above the maximum and state 2 below it.
TEST (LoudnessMeter, LoudnessRangeComplianceStates)
{
    struct Case
    {
        const char* label;
        float maxLra, minLra;
        int expectedState;
    };
    const Case cases[]{
        { "within", 25.0f, 5.0f, 1 }, { "exactly at the maximum", 20.0f, 5.0f, 1 },
        { "above", 19.9f, 5.0f, 0 },  { "exactly at the minimum", 25.0f, 20.0f, 1 },
        { "below", 25.0f, 20.1f, 2 }, { "unbounded", inf, -inf, 1 },
    };
    for (const auto& c : cases)
    {
        MeterOptions options;
        options.warnings.MaxLRA = c.maxLra;
        options.warnings.MinLRA = c.minLra;
        const auto meter = makeMeter (options);
        // One slot counter runs across all three groups, giving 100 consecutive short-term slots.
        unsigned long long slot = 0;
        // Ten values at -30, eighty at -20 and ten at -10 give the range of 20 that each case
        // expects.
        for (const auto& [loudness, times] : { std::pair{ -30.0f, 10 }, { -20.0f, 80 }, { -10.0f, 10 } })
            for (int i = 0; i < times; ++i)
                meter->addShortTermLoudnessHistoryValue (shortTermValue (slot++, loudness));
        meter->updateLoudnessRange();
        EXPECT_NEAR (meter->loudnessRange.load(), 20.0f, 1e-5f) << c.label;
        EXPECT_EQ (meter->loudnessRangeState.load(), c.expectedState) << c.label;
    }
}

// Each measure feeds its own warning and error lists, with its own interval.
TEST (LoudnessMeter, MeasuresFeedTheirWarningAndErrorSpans)
{
    // Each threshold is chosen so that only some slots cross it, which fixes where each span
    // starts and ends.
    MeterOptions options;
    options.warnings.MaxMomentaryLoudness = -10.0f;
    options.warnings.MaxShortTermLoudness = -12.0f;
    options.warnings.MinRMS = -40.0f;
    options.warnings.MaxTruePeak = -3.0f;
    options.preset.MaxTruePeak = -1.0f;
    options.preset.ShortTermLoudnessLimit = -8.0f;
    const auto meter = makeMeter (options);

    // Momentary positions are 960, 1920 and 2880. Short-term positions are 4800, 9600 and 14400.
    for (unsigned long long slot = 0; slot < 3; ++slot)
    {
        meter->addMomemtaryLoudnessHistoryValue (momentaryValue (slot, slot < 2 ? -5.0f : -20.0f));
        meter->addTruePeakHistoryValue (momentaryValue (slot, slot == 0 ? -2.0f : -0.5f));
        meter->addShortTermLoudnessHistoryValue (shortTermValue (slot, slot == 1 ? -6.0f : -20.0f));
        meter->addRmsHistoryValue (shortTermValue (slot, slot == 0 ? -50.0f : -30.0f));
        meter->addGainReductionHistoryValue (momentaryValue (slot, 6.0f));
    }

    using Spans = std::list<MarkedArea>;
    // Momentary slots 0 and 1 are above -10. Slot 2 at 2880 closes the span, which ends one sample
    // earlier at 2879.
    EXPECT_EQ (meter->momentaryWarnings.areas, (Spans{ { 960, 2879, true } }));
    // All three true peak values are above -3, so the span is still open and ends at the last
    // position, 2880.
    EXPECT_EQ (meter->truePeakWarnings.areas, (Spans{ { 960, 2880, true } }));
    // Only slots 1 and 2 exceed the -1 error limit, so the error span starts at 1920.
    EXPECT_EQ (meter->truePeakErrors.areas, (Spans{ { 1920, 2880, true } }));
    EXPECT_EQ (meter->shortTermWarnings.areas, (Spans{ { 9600, 14399, true } }));
    EXPECT_EQ (meter->shortTermErrors.areas, (Spans{ { 9600, 14399, true } }));
    // Only RMS slot 0 (at 4800) is under the -40 minimum. Slot 1 at 9600 closes the span, which
    // ends at 9599 with the flag for "under".
    EXPECT_EQ (meter->rmsWarnings.areas, (Spans{ { 4800, 9599, false } }));

    // Spans that follow each other without sharing a position stay apart.
    EXPECT_EQ (meter->getCombinedWarnings(), (Spans{ { 960, 2880 }, { 4800, 9599 }, { 9600, 14399 } }));
    EXPECT_EQ (meter->getCombinedErrors(), (Spans{ { 1920, 2880 }, { 9600, 14399 } }));
}

TEST (LoudnessMeter, CombinedSpans)
{
    // With no spans anywhere, both combined lists are empty.
    const auto meter = makeMeter();
    EXPECT_TRUE (meter->getCombinedWarnings().empty());
    EXPECT_TRUE (meter->getCombinedErrors().empty());

    meter->momentaryWarnings.areas = { { 0, 100, true } };
    meter->shortTermWarnings.areas = { { 50, 200, false }, { 300, 400, true } };
    meter->rmsWarnings.areas = { { 390, 500, false } };
    meter->truePeakWarnings.areas = { { 1000, 1000, true } };
    // Overlapping spans merge across measures: 0–100 with 50–200 gives 0–200, and 300–400 with
    // 390–500 gives 300–500. The single-point span at 1000 stays on its own.
    EXPECT_EQ (meter->getCombinedWarnings(), (std::list<MarkedArea>{ { 0, 200 }, { 300, 500 }, { 1000, 1000 } }));

    meter->truePeakErrors.areas = { { 10, 20 } };
    meter->shortTermErrors.areas = { { 0, 5 }, { 15, 30 } };
    // The error spans 10–20 and 15–30 overlap and join into 10–30, while 0–5 stays separate.
    EXPECT_EQ (meter->getCombinedErrors(), (std::list<MarkedArea>{ { 0, 5 }, { 10, 30 } }));
}

// Both merge functions are static and copy only start and end. The "under" flag of a warning span
// is not carried into the result.
TEST (LoudnessMeter, MergeOperationsTakeOverStartAndEndOnly)
{
    WarningAreas below;
    below.areas = { { 10, 20, false } };
    std::list<MarkedArea> result;
    LoudnessMeter::mergeWarningsToMarkedArea (below, result);
    EXPECT_EQ (result, (std::list<MarkedArea>{ { 10, 20, true } }));

    MarkedAreas errors;
    errors.areas = { { 15, 30 } };
    // Merging 15–30 into the existing 10–20 extends its end to 30 and keeps the result's flag.
    LoudnessMeter::mergeMarkedAreas (errors, result);
    EXPECT_EQ (result, (std::list<MarkedArea>{ { 10, 30, true } }));
}

} // namespace loudness_meter_test
