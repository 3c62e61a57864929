/*
 * Checks the session format through the reader, the restore step and the shared test helpers. A
 * round trip must reproduce the meter field for field and save back to identical bytes. Stored
 * readings must be recomputed on load, and damaged headers or fields must be refused with a named
 * message. Field damage is made by parsing the shared 12 s stream into a MeteringSession record,
 * changing one member and re-encoding it with streamOfRecord, so each case breaks only the field
 * it names. historyPairs and spanPairs line up the same member on two meters so comparisons can
 * loop over them with a label.
 */
#include "SessionTestSupport.h"

#include "session/MeteringSessionReader.h"
#include "session/MeteringSessionRestore.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace metering_session_test
{
using namespace kolu;
using namespace kolu::test;

namespace
{
// The single message expected for every refusal of malformed content.
constexpr auto damaged = "File is not in the expected format";
constexpr auto inf = std::numeric_limits<float>::infinity();
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();

// Copies the spans while holding the list's own mutex, so the comparison works on a stable
// snapshot.
std::list<MarkedArea> spansOf (MarkedAreaList& list)
{
    std::lock_guard lock (list.mutex);
    return list.areas;
}

// Pairs each history of meter a with the same history of meter b, labelled for failure messages.
std::vector<std::pair<const char*, std::pair<HistoryVector*, HistoryVector*>>> historyPairs (LoudnessMeter& a,
                                                                                             LoudnessMeter& b)
{
    return { { "accumulated power", { &a.accumulatedPowerHistory, &b.accumulatedPowerHistory } },
             { "short-term", { &a.shortTermHistory, &b.shortTermHistory } },
             { "momentary", { &a.momentaryHistory, &b.momentaryHistory } },
             { "true peak", { &a.truePeakHistory, &b.truePeakHistory } },
             { "gain reduction", { &a.gainReductionHistory, &b.gainReductionHistory } },
             { "rms", { &a.rmsHistory, &b.rmsHistory } } };
}

// Pairs the four warning lists and two error lists of both meters in the same way.
std::vector<std::pair<const char*, std::pair<MarkedAreaList*, MarkedAreaList*>>> spanPairs (LoudnessMeter& a,
                                                                                            LoudnessMeter& b)
{
    return { { "short-term warnings", { &a.shortTermWarnings, &b.shortTermWarnings } },
             { "momentary warnings", { &a.momentaryWarnings, &b.momentaryWarnings } },
             { "true-peak warnings", { &a.truePeakWarnings, &b.truePeakWarnings } },
             { "rms warnings", { &a.rmsWarnings, &b.rmsWarnings } },
             { "true-peak errors", { &a.truePeakErrors, &b.truePeakErrors } },
             { "short-term errors", { &a.shortTermErrors, &b.shortTermErrors } } };
}

// Defaults to 2 channels, matching the inputs the shared stream was saved with.
MeteringSession parse (const juce::MemoryBlock& stream, int channels = 2)
{
    juce::MemoryInputStream in (stream, false);
    return readMeteringSession (in, channels);
}

std::string parseError (const juce::MemoryBlock& stream, int channels = 2)
{
    return errorOf ([&] { parse (stream, channels); });
}

/** A 12 s stereo session at 48 kHz, saved once for every test here. */
const juce::MemoryBlock& savedStereoSession()
{
    static const auto stream = []
    {
        auto meter = meterProgramme (48000.0f, 12.0);
        return saveSession (*meter, 2);
    }();
    return stream;
}
} // namespace

TEST (MeteringSession, RoundTripRestoresEveryFieldAndRecomputesTheReadings)
{
    auto original = meterProgramme (48000.0f, 12.0);
    const auto stream = saveSession (*original, 2);
    auto loaded = loadSession (stream, 2, 48000.0f);

    auto expectedPreset = original->preset;
    expectedPreset.ShortTermLoudnessLimit = inf; // the limit is not part of the stream
    EXPECT_EQ (loaded->preset, expectedPreset);
    EXPECT_EQ (loaded->warningSettings, original->warningSettings);

    const auto limiter = loaded->getLimiterConfiguration();
    const auto originalLimiter = original->getLimiterConfiguration();
    // streamOfRecord writes only IsActive for the limiter, so IsEnabled is checked to come back
    // true rather than compared with the original.
    EXPECT_TRUE (limiter.IsEnabled);
    EXPECT_EQ (limiter.IsActive, originalLimiter.IsActive);
    EXPECT_EQ (limiter.LookAheadMs, originalLimiter.LookAheadMs);
    EXPECT_EQ (limiter.AveragingMs, originalLimiter.AveragingMs);
    EXPECT_EQ (limiter.CeilingDb, originalLimiter.CeilingDb);

    EXPECT_EQ (loaded->RmsFrameLengthMs, original->RmsFrameLengthMs);
    EXPECT_EQ (loaded->maxPosition.load(), original->maxPosition.load());
    EXPECT_EQ (loaded->shortTermValueCount.load(), original->shortTermValueCount.load());
    EXPECT_EQ (loaded->channelConfiguration.type, original->channelConfiguration.type);

    for (const auto& [label, pair] : historyPairs (*original, *loaded))
    {
        const auto [source, copy] = pair;
        // Each history must hold data, or the element comparison below would pass without checking
        // anything.
        ASSERT_GT (source->getLastIndex(), 0u) << label;
        EXPECT_EQ (copy->getLastIndex(), source->getLastIndex()) << label;
        // The range is inclusive, so the value at the last index is compared too.
        for (unsigned long long i = 0; i <= source->getLastIndex(); ++i)
            ASSERT_EQ (copy->readValue (i), source->readValue (i)) << label << " index " << i;
    }
    for (const auto& [label, pair] : spanPairs (*original, *loaded))
    {
        const auto spans = spansOf (*pair.first);
        EXPECT_FALSE (spans.empty()) << label << ": the programme should open spans in every list";
        EXPECT_EQ (spansOf (*pair.second), spans) << label;
    }

    EXPECT_FALSE (original->momentaryDistribution.histogram.empty());
    EXPECT_EQ (loaded->momentaryDistribution.histogram, original->momentaryDistribution.histogram);
    EXPECT_EQ (loaded->shortTermDistribution.histogram, original->shortTermDistribution.histogram);
    // The gate sums travel as floats (streamOfRecord writes them with writeFloat), so the loaded
    // double must equal the original rounded through float.
    EXPECT_EQ (loaded->integratedGate.powerSum,
               static_cast<double> (static_cast<float> (original->integratedGate.powerSum)));
    EXPECT_EQ (loaded->integratedGate.count, original->integratedGate.count);
    EXPECT_EQ (loaded->loudnessRangeGate.powerSum,
               static_cast<double> (static_cast<float> (original->loudnessRangeGate.powerSum)));
    EXPECT_EQ (loaded->loudnessRangeGate.count, original->loudnessRangeGate.count);

    ASSERT_TRUE (std::isfinite (original->integratedLoudness.load()));
    // Recomputed from float-rounded sums, so the readings are compared with a 0.01 tolerance
    // instead of exactly.
    EXPECT_NEAR (loaded->integratedLoudness.load(), original->integratedLoudness.load(), 0.01);
    EXPECT_NEAR (loaded->loudnessRange.load(), original->loudnessRange.load(), 0.01);
    EXPECT_EQ (loaded->integratedLoudnessState.load(), original->integratedLoudnessState.load());
    EXPECT_EQ (loaded->loudnessRangeState.load(), original->loudnessRangeState.load());

    // Saving the loaded meter gives the same stream: nothing is lost or reordered on the way.
    EXPECT_EQ (saveSession (*loaded, 2), stream);
}

TEST (MeteringSession, StoredReadingsAreIgnoredAndRecomputed)
{
    auto record = parse (savedStereoSession());
    const auto expected = loadSession (savedStereoSession(), 2, 48000.0f);

    // Impossible stored readings: if the loader used them, the results would differ from a load of
    // the unchanged stream.
    record.integratedLoudness = 99.0f;
    record.loudnessRange = -5.0f;
    record.integratedLoudnessState = 7;
    record.loudnessRangeState = -3;
    const auto loaded = loadSession (streamOfRecord (record), 2, 48000.0f);
    EXPECT_EQ (loaded->integratedLoudness.load(), expected->integratedLoudness.load());
    EXPECT_EQ (loaded->loudnessRange.load(), expected->loudnessRange.load());
    EXPECT_EQ (loaded->integratedLoudnessState.load(), expected->integratedLoudnessState.load());
    EXPECT_EQ (loaded->loudnessRangeState.load(), expected->loudnessRangeState.load());
}

TEST (MeteringSession, TheIndependentRecordWriterMatchesTheMetersWriter)
{
    // streamOfRecord encodes a parsed record without using the meter's writer; identical bytes
    // show the two agree on every field and its order.
    EXPECT_EQ (streamOfRecord (parse (savedStereoSession())), savedStereoSession());
}

TEST (MeteringSession, RefusalsNameTheirCause)
{
    auto versionFour = savedStereoSession();
    // Byte 4 is the first byte of the version int that follows the 4-byte magic number. JUCE
    // writes ints little-endian, so this is the version's low byte.
    static_cast<char*> (versionFour.getData())[4] = 4;
    auto badMagic = savedStereoSession();
    // Flips one bit of the magic number.
    static_cast<char*> (badMagic.getData())[0] ^= 0x10;

    struct Case
    {
        const char* label;
        juce::MemoryBlock stream;
        int currentChannels;
        std::string expected;
    };
    // The last case holds the magic number alone: its missing version is reported as a version
    // mismatch, not as damage.
    const Case cases[] = {
        { "stereo session into six channels", savedStereoSession(), 6,
          "Session has been saved with 2 channels but plugin is loaded with 6 channels" },
        { "version 4", versionFour, 2, "File has been saved using a different version of the software" },
        { "bad magic number", badMagic, 2, damaged },
        { "empty stream", juce::MemoryBlock(), 2, damaged },
        { "magic number alone", juce::MemoryBlock (savedStereoSession().getData(), 4), 2,
          "File has been saved using a different version of the software" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseError (c.stream, c.currentChannels), c.expected) << c.label;
}

TEST (MeteringSession, FieldsThatWouldMisleadTheMeterAreRefused)
{
    struct Case
    {
        const char* label;
        std::function<void (MeteringSession&)> damage;
    };
    // Each case sets one field to a value the reader must refuse; the rest of the record stays as
    // saved.
    const Case cases[] = {
        { "sample rate NaN", [] (MeteringSession& s) { s.sampleRate = notANumber; } },
        { "sample rate infinite", [] (MeteringSession& s) { s.sampleRate = inf; } },
        { "sample rate 0", [] (MeteringSession& s) { s.sampleRate = 0.0f; } },
        { "sample rate below 8 kHz", [] (MeteringSession& s) { s.sampleRate = 7999.0f; } },
        { "sample rate above 768 kHz", [] (MeteringSession& s) { s.sampleRate = 768001.0f; } },
        { "RMS frame length 0", [] (MeteringSession& s) { s.rmsFrameLengthMs = 0; } },
        { "RMS frame length not a multiple of 100", [] (MeteringSession& s) { s.rmsFrameLengthMs = 150; } },
        { "RMS frame length above 10 s", [] (MeteringSession& s) { s.rmsFrameLengthMs = 10100; } },
        { "negative RMS frame length", [] (MeteringSession& s) { s.rmsFrameLengthMs = -100; } },
        { "position beyond the histories' reach", [] (MeteringSession& s) { s.maxPosition = 960ull << 31; } },
        { "position 2^64 - 1", [] (MeteringSession& s) { s.maxPosition = ~0ull; } },
        { "negative short-term count", [] (MeteringSession& s) { s.shortTermValueCount = -1; } },
        { "look-ahead NaN", [] (MeteringSession& s) { s.limiter.LookAheadMs = notANumber; } },
        { "averaging infinite", [] (MeteringSession& s) { s.limiter.AveragingMs = inf; } },
        { "ceiling minus infinity", [] (MeteringSession& s) { s.limiter.CeilingDb = -inf; } },
        { "unknown layout 20",
          [] (MeteringSession& s) { s.channelConfigurationType = ChannelConfigurationType (20); } },
        { "unknown layout -1",
          [] (MeteringSession& s) { s.channelConfigurationType = ChannelConfigurationType (-1); } },
        { "warning span ending before it starts",
          [] (MeteringSession& s) {
              // A span from 10 to 9, so its end precedes its start.
              s.rmsWarnings.push_back ({ 10, 9, true });
          } },
        { "error span ending before it starts",
          [] (MeteringSession& s) {
              s.truePeakErrors.push_back ({ 10, 9, true });
          } },
        { "negative bin count", [] (MeteringSession& s) { s.shortTermDistribution[-230] = -1; } },
        { "bin counts summing to 2^31",
          [] (MeteringSession& s) {
              // Each count alone fits an int, but together they reach 2^31, one past INT_MAX, so
              // the reader must catch the overflowing total.
              s.momentaryDistribution = { { -230, 1 << 30 }, { -231, 1 << 30 } };
          } },
        { "a bin no loudness maps to", [] (MeteringSession& s) { s.momentaryDistribution[1000000] = 1; } },
        { "integrated gate sum NaN", [] (MeteringSession& s) { s.integratedPowerSum = notANumber; } },
        { "range gate sum infinite", [] (MeteringSession& s) { s.loudnessRangePowerSum = inf; } },
        { "negative gate sum", [] (MeteringSession& s) { s.integratedPowerSum = -1.0f; } },
        { "negative gate count", [] (MeteringSession& s) { s.loudnessRangeCount = -1; } },
        { "history value count 0", [] (MeteringSession& s) { s.momentaryHistory.valueCount = 0; } },
        { "history value count beyond its slots",
          [] (MeteringSession& s) { s.rmsHistory.valueCount = s.rmsHistory.slotCount * s.rmsHistory.blockSize + 1; } },
    };
    // Parsed once; each case damages its own copy.
    const auto sound = parse (savedStereoSession());
    for (const auto& c : cases)
    {
        auto record = sound;
        c.damage (record);
        // Every field refusal yields the same generic format message, not a field-specific one.
        EXPECT_EQ (parseError (streamOfRecord (record)), damaged) << c.label;
    }
}

TEST (MeteringSession, AHistoryOfAnotherBlockSizeFailsTheFillWithItsMessage)
{
    auto record = parse (savedStereoSession());
    auto& history = record.truePeakHistory;
    history.blockSize += 1; // still covers the stored values, but no meter history has this size
    // Keeps valueCount within slotCount times the new block size, so the parser's slot check still
    // passes and only the fill can object.
    history.valueCount = std::min (history.valueCount, history.slotCount * history.blockSize);
    const auto reparsed = parse (streamOfRecord (record));
    auto meter = buildSessionMeter (reparsed, 48000.0f);
    // Parsing and building the meter succeed; the mismatch surfaces only when restore fills the
    // meter's history.
    EXPECT_EQ (errorOf ([&] { restoreMeteringSession (*meter, reparsed); }), StoredHistory::blockSizeMismatchMessage);
}

TEST (MeteringSession, ASessionMetersOnAtAnotherRateWithItsPositionsScaled)
{
    const auto record = parse (savedStereoSession());
    auto at48 = loadSession (savedStereoSession(), 2, 48000.0f);
    auto at96 = loadSession (savedStereoSession(), 2, 96000.0f);

    EXPECT_EQ (at96->sampleRate, 96000.0f);
    // Sample positions scale with the rate: 96000 / 48000 = 2, so the position and every span
    // bound double.
    EXPECT_EQ (at96->maxPosition.load(), 2 * record.maxPosition);
    for (const auto& [label, pair] : spanPairs (*at48, *at96))
    {
        auto expected = spansOf (*pair.first);
        for (auto& span : expected)
        {
            span.start *= 2;
            span.end *= 2;
        }
        EXPECT_EQ (spansOf (*pair.second), expected) << label;
    }
    // The histories index time, not samples: the same values at the same indices.
    for (const auto& [label, pair] : historyPairs (*at48, *at96))
        for (unsigned long long i = 0; i <= pair.first->getLastIndex(); ++i)
            ASSERT_EQ (pair.second->readValue (i), pair.first->readValue (i)) << label << " index " << i;
    // The recomputed loudness does not depend on the rate the session is loaded at.
    EXPECT_EQ (at96->integratedLoudness.load(), at48->integratedLoudness.load());
}
} // namespace metering_session_test
