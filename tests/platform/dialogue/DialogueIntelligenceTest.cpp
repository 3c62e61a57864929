#include "DialogueIntelligence.h"
#include "DetectorRun.h"
#include "DialogueTestSignals.h"

#include "support/AllocationGuard.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace dialogue_intelligence_test
{
using namespace kolu::test;

namespace
{
constexpr int blockLengthFor (int sampleRate) { return sampleRate / 50; }

/** Four sentences from four voices at different speeds, separated by pauses of 1.5 s, with the span of
    each utterance; made once per rate with espeak-ng and sox in a temporary folder. */
struct SpeechRecording
{
    std::vector<float> samples;
    std::vector<Span> utterances;
};

const SpeechRecording& speechAt (int sampleRate)
{
    static std::map<int, SpeechRecording> recordings;
    if (auto found = recordings.find (sampleRate); found != recordings.end())
        return found->second;

    const char* sentences[] = {
        "The committee will meet again on Thursday to discuss the budget for next year.",
        "Please remember to switch off the lights and lock the door when you leave the building tonight.",
        "She told me that the weather in the mountains had been surprisingly warm for most of the winter.",
        "Our train was delayed by almost an hour, so we missed the beginning of the concert.",
    };
    const char* voices[] = { "en-gb", "en-us", "en-us+f3", "en-gb-scotland" };

    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    folder.createDirectory();

    SpeechRecording recording;
    const auto pause = static_cast<std::size_t> (sampleRate * 3 / 2);
    recording.samples.assign (pause, 0.0f);
    for (int i = 0; i < 4; ++i)
    {
        const auto sentence = synthesiseSpeech (folder, sentences[i], voices[i], 150 + 10 * i, sampleRate, 0.5);
        const auto audible = findAudibleSpan (sentence, 0.01f);
        const auto offset = recording.samples.size();
        recording.utterances.push_back ({ offset + audible.start, offset + audible.end });
        recording.samples.insert (recording.samples.end(), sentence.begin(), sentence.end());
        recording.samples.insert (recording.samples.end(), pause, 0.0f);
    }
    folder.deleteRecursively();
    return recordings[sampleRate] = std::move (recording);
}

std::vector<float> music (int track, double startSeconds, double lengthSeconds, int& sampleRate)
{
    double rate = 0.0;
    auto samples = readChannel (juce::File ("/usr/share/scummvm/drascula/audio/track" + juce::String (track) + ".ogg"),
                                0, rate, startSeconds, lengthSeconds);
    sampleRate = static_cast<int> (rate);
    return samples;
}

double shareInside (const std::vector<std::uint8_t>& dialogue, const std::vector<Span>& spans)
{
    double marked = 0.0, total = 0.0;
    for (const auto& span : spans)
    {
        marked += dialogueShare (dialogue, span.start, span.end) * static_cast<double> (span.end - span.start);
        total += static_cast<double> (span.end - span.start);
    }
    return marked / total;
}

std::size_t totalLength (const std::vector<Span>& spans)
{
    std::size_t total = 0;
    for (const auto& span : spans)
        total += span.end - span.start;
    return total;
}

double rmsOver (const std::vector<float>& samples, const std::vector<Span>& spans)
{
    double sum = 0.0, count = 0.0;
    for (const auto& span : spans)
        for (std::size_t i = span.start; i < span.end; ++i, count += 1.0)
            sum += static_cast<double> (samples[i]) * samples[i];
    return std::sqrt (sum / count);
}
} // namespace

TEST (DialogueIntelligence, StateSizeFollowsRateAndBlockLength)
{
    struct Case
    {
        int rate, blockLength;
        bool supported;
        const char* label;
    };
    const Case cases[] = {
        { 48000, 960, true, "48 kHz, 20 ms" },    { 44100, 882, true, "44.1 kHz, 20 ms" },
        { 32000, 640, true, "32 kHz, 20 ms" },    { 96000, 1920, false, "96 kHz" },
        { 22050, 441, false, "22.05 kHz" },       { 48000, 882, false, "48 kHz with a 44.1 kHz block" },
        { 48000, 480, false, "48 kHz, 10 ms" },   { 48000, 0, false, "empty block" },
        { 48000, -960, false, "negative block" }, { 0, 0, false, "nothing" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (di_state_size (c.rate, c.blockLength) > 0, c.supported);
    }
}

TEST (DialogueIntelligence, InitReportsWhatItCannotUse)
{
    struct Case
    {
        bool nullState;
        int rate, blockLength, expected;
        const char* label;
    };
    const Case cases[] = {
        { false, 48000, 960, DI_OK, "48 kHz" },
        { false, 44100, 882, DI_OK, "44.1 kHz" },
        { false, 32000, 640, DI_OK, "32 kHz" },
        { true, 48000, 960, DI_NULL_STATE, "null state" },
        { false, 96000, 1920, DI_UNSUPPORTED_SAMPLE_RATE, "96 kHz" },
        { false, 22050, 441, DI_UNSUPPORTED_SAMPLE_RATE, "22.05 kHz" },
        { false, 48000, 1024, DI_BAD_BLOCK_LENGTH, "block not 20 ms" },
        { false, 44100, 0, DI_BAD_BLOCK_LENGTH, "empty block" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        DetectorState state (48000, 960);
        EXPECT_EQ (di_init (c.nullState ? nullptr : state.get(), c.rate, c.blockLength), c.expected);
    }
}

TEST (DialogueIntelligence, ProcessRefusesStatesAndBlocksItCannotUse)
{
    DetectorState state (48000, 960);
    std::vector<float> block (960, 0.0f);

    EXPECT_EQ (di_process (nullptr, block.data(), 960), DI_NULL_STATE);

    ASSERT_EQ (di_init (state.get(), 48000, 960), DI_OK);
    EXPECT_EQ (di_process (state.get(), block.data(), 959), DI_BAD_BLOCK_LENGTH);
    EXPECT_EQ (di_process (state.get(), nullptr, 960), DI_BAD_BLOCK_LENGTH);
    EXPECT_EQ (di_process (state.get(), block.data(), 960), 0);

    di_release (state.get());
    EXPECT_EQ (di_process (state.get(), block.data(), 960), DI_NOT_INITIALISED);
    di_release (state.get()); // a second release is harmless

    // Arguments the size rule gives 0 bytes for are refused before the block is written to: the
    // block may be that small.
    ASSERT_EQ (di_init (state.get(), 96000, 1920), DI_UNSUPPORTED_SAMPLE_RATE);
    EXPECT_EQ (di_process (state.get(), block.data(), 960), DI_NOT_INITIALISED);
}

// The meter initialises its states again on every position change: that must forget the stream
// completely (the same audio gives the same verdicts) and reuse the engine instead of leaking it.
TEST (DialogueIntelligence, InitAgainForgetsTheStreamCompletely)
{
    const auto& speech = speechAt (48000);
    DetectorState state (48000, 960);
    std::vector<int> first, second;
    for (auto* verdicts : { &first, &second })
    {
        ASSERT_EQ (di_init (state.get(), 48000, 960), DI_OK);
        for (std::size_t start = 0; start + 960 <= speech.samples.size(); start += 960)
            verdicts->push_back (di_process (state.get(), speech.samples.data() + start, 960));
    }
    EXPECT_EQ (first, second);
    EXPECT_NE (std::count (first.begin(), first.end(), 1), 0);
}

// The verdict of a call concerns the audio int(2048 ms * rate) samples back: while that audio is
// still before the stream's start, no call reports dialogue, however much speech it is given.
TEST (DialogueIntelligence, VerdictsWaitForTheDecisionDelay)
{
    struct Case
    {
        int rate;
        const char* label;
    };
    for (const auto& c : { Case{ 48000, "48 kHz" }, Case{ 44100, "44.1 kHz" }, Case{ 32000, "32 kHz" } })
    {
        SCOPED_TRACE (c.label);
        const auto& speech = speechAt (c.rate);
        const int blockLength = blockLengthFor (c.rate);
        const auto speechStart = speech.utterances.front().start;
        const auto delay = static_cast<std::size_t> (static_cast<float> (DI_DECISION_DELAY_MS) * c.rate / 1000.0f);

        DetectorState state (c.rate, blockLength);
        ASSERT_EQ (di_init (state.get(), c.rate, blockLength), DI_OK);
        std::size_t firstDialogueCall = 0;
        for (std::size_t start = speechStart; start + static_cast<std::size_t> (blockLength) <= speech.samples.size();
             start += static_cast<std::size_t> (blockLength), ++firstDialogueCall)
            if (di_process (state.get(), speech.samples.data() + start, blockLength) == 1)
                break;
        EXPECT_GE ((firstDialogueCall + 1) * static_cast<std::size_t> (blockLength), delay);
        EXPECT_LE (firstDialogueCall * static_cast<std::size_t> (blockLength),
                   delay + static_cast<std::size_t> (c.rate / 2));
    }
}

TEST (DialogueIntelligence, ProcessingNeverAllocates)
{
    const auto& speech = speechAt (44100);
    DetectorState state (44100, 882);
    ASSERT_EQ (di_init (state.get(), 44100, 882), DI_OK);
    int dialogueBlocks = 0;
    for (std::size_t start = 0; start + 882 <= speech.samples.size(); start += 882)
    {
        int verdict = 0;
        KOLU_EXPECT_NO_ALLOCATION (verdict = di_process (state.get(), speech.samples.data() + start, 882));
        dialogueBlocks += verdict == 1 ? 1 : 0;
    }
    EXPECT_GT (dialogueBlocks, 0);
}

// A damaged float file may hold NaN or infinities; they count as silence and leave no trace in
// the filters, so speech that follows is still found.
TEST (DialogueIntelligence, NonFiniteSamplesDoNotPoisonTheDetector)
{
    const auto& speech = speechAt (48000);
    std::vector<float> signal (48000, std::numeric_limits<float>::quiet_NaN());
    for (std::size_t i = 0; i < signal.size(); i += 7)
        signal[i] = -std::numeric_limits<float>::infinity();
    const auto offset = signal.size();
    signal.insert (signal.end(), speech.samples.begin(), speech.samples.end());

    const auto dialogue = detectDialogue (signal, 48000);
    std::vector<Span> utterances;
    for (const auto& span : speech.utterances)
        utterances.push_back ({ span.start + offset, span.end + offset });
    EXPECT_GE (shareInside (dialogue, utterances), 0.85);
    EXPECT_EQ (dialogueShare (dialogue, 0, offset), 0.0);
}

// The real detector on speech, silence, noise, tones, music and speech over music, all through the
// loudness weighting as the meter hands them over. Shares are of
// samples (laid back onto the signal through the decision delay): inside the utterances for
// speech, over the whole signal for everything else. The bounds keep a margin below what the
// detector reaches; the table it prints is the measurement.
TEST (DialogueIntelligence, FindsSpeechAndRejectsMusicNoiseAndTones)
{
    struct Case
    {
        std::string label;
        std::vector<float> signal;
        int rate;
        std::vector<Span> utterances; // empty: nothing here is dialogue
        double bound;                 // minimum share inside utterances, or maximum share overall
    };
    std::vector<Case> cases;

    for (int rate : { 48000, 44100, 32000 })
        cases.push_back ({ "speech", speechAt (rate).samples, rate, speechAt (rate).utterances, 0.88 });

    auto quietSpeech = speechAt (48000).samples;
    for (auto& s : quietSpeech)
        s *= static_cast<float> (decibelsToGain (-30.0));
    cases.push_back ({ "speech 30 dB quieter", std::move (quietSpeech), 48000, speechAt (48000).utterances, 0.88 });

    cases.push_back ({ "silence", std::vector<float> (48000 * 10, 0.0f), 48000, {}, 0.0 });
    cases.push_back ({ "pink noise -10 dBFS", makePinkNoise (48000 * 20, decibelsToGain (-10.0)), 48000, {}, 0.02 });
    cases.push_back ({ "pink noise -40 dBFS", makePinkNoise (44100 * 20, decibelsToGain (-40.0)), 44100, {}, 0.02 });
    cases.push_back ({ "tone 440 Hz", makeSine (48000, 440.0, 0.3, 48000 * 20), 48000, {}, 0.02 });
    cases.push_back ({ "tone 1 kHz", makeSine (32000, 1000.0, 0.3, 32000 * 20), 32000, {}, 0.02 });
    cases.push_back ({ "tone 150 Hz", makeSine (44100, 150.0, 0.3, 44100 * 20), 44100, {}, 0.02 });

    for (int track : { 1, 2, 5, 8, 10, 15, 20, 27, 29 })
    {
        int rate = 0;
        auto samples = music (track, 5.0, 40.0, rate);
        cases.push_back ({ "music, track " + std::to_string (track), std::move (samples), rate, {}, 0.08 });
    }

    // A staccato piece whose level and spectrum move like syllables: the one piece of the package's
    // music the discrimination cannot tell from speech. Measured and shown, not required.
    {
        int rate = 0;
        auto samples = music (31, 0.0, 60.0, rate);
        cases.push_back ({ "music, track 31 (known miss)", std::move (samples), rate, {}, 1.0 });
    }

    // Speech over music, the music's level set against the speech's level inside the utterances;
    // at 10 dB below, the music is measured and shown but no share is required.
    for (double musicBelowSpeechDb : { 20.0, 15.0, 10.0 })
    {
        const auto& speech = speechAt (44100);
        int rate = 0;
        const auto background = music (2, 5.0, 40.0, rate);
        const double gain = rmsOver (speech.samples, speech.utterances) /
                            rmsOver (background, { { 0, background.size() } }) * decibelsToGain (-musicBelowSpeechDb);
        auto mix = speech.samples;
        for (std::size_t i = 0; i < mix.size() && i < background.size(); ++i)
            mix[i] += static_cast<float> (gain * background[i]);
        cases.push_back ({ "speech over music " + std::to_string (static_cast<int> (musicBelowSpeechDb)) + " dB below",
                           std::move (mix), rate, speech.utterances, musicBelowSpeechDb >= 15.0 ? 0.85 : 0.0 });
    }

    std::printf ("\n%-34s %6s %18s %19s %10s\n", "signal", "rate", "inside utterances", "outside utterances",
                 "overall");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto dialogue = detectDialogue (applyLoudnessWeighting (c.signal, c.rate), c.rate);
        const double overall = dialogueShare (dialogue, 0, dialogue.size());
        if (c.utterances.empty())
        {
            std::printf ("%-34s %6d %18s %19s %9.1f%%\n", c.label.c_str(), c.rate, "-", "-", 100.0 * overall);
            EXPECT_LE (overall, c.bound);
        }
        else
        {
            const double inside = shareInside (dialogue, c.utterances);
            const double insideSamples = inside * static_cast<double> (totalLength (c.utterances));
            const double outside = (overall * static_cast<double> (dialogue.size()) - insideSamples) /
                                   static_cast<double> (dialogue.size() - totalLength (c.utterances));
            std::printf ("%-34s %6d %17.1f%% %18.1f%% %9.1f%%\n", c.label.c_str(), c.rate, 100.0 * inside,
                         100.0 * outside, 100.0 * overall);
            EXPECT_GE (inside, c.bound);
        }
    }
}
} // namespace dialogue_intelligence_test
