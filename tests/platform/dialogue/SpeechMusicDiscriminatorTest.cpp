#include "SpeechMusicDiscriminator.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace speech_music_discriminator_test
{
using kolu::dialogue::FrameFeatures;
using kolu::dialogue::SpeechMusicDiscriminator;

namespace
{
constexpr float loud = 1.0e-2f;  // -20 dB
constexpr float quiet = 1.0e-5f; // -50 dB
constexpr float lively = 0.6f;   // spectral flux of speech
constexpr float sustained = 0.2f;

/** Frames whose level alternates between loud runs and quiet runs of the given lengths. */
std::function<FrameFeatures (int)> alternating (int loudFrames, int quietFrames, float flux)
{
    return [=] (int index)
    {
        const bool isLoud = index % (loudFrames + quietFrames) < loudFrames;
        return FrameFeatures{ isLoud ? loud : quiet, flux, true };
    };
}
} // namespace

// The window's cues on made-up frame sequences: one row per kind of sound, judged on a frame with a
// full window on both sides.
TEST (SpeechMusicDiscriminator, TellsSyllablesFromSteadySoundsBeatsAndSteps)
{
    struct Case
    {
        const char* label;
        std::function<FrameFeatures (int)> frame;
        bool speech;
    };
    const Case cases[] = {
        { "syllables at about 4 Hz", alternating (6, 6, lively), true },
        { "syllables at about 3 Hz with longer pauses", alternating (8, 9, lively), true },
        { "steady sound",
          [] (int) {
              return FrameFeatures{ loud, lively, true };
          },
          false },
        { "syllabic level, sustained spectrum", alternating (6, 6, sustained), false },
        { "level swells at 1 Hz", alternating (25, 25, lively), false },
        { "flutter at 12.5 Hz", alternating (2, 2, lively), false },
        { "one step down into silence",
          [] (int index) {
              return FrameFeatures{ index < 120 ? loud : 0.0f, lively, true };
          },
          false },
    };

    constexpr int lookAhead = 102;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        SpeechMusicDiscriminator discriminator;
        discriminator.prepare (lookAhead);
        for (int i = 0; i < 200; ++i)
            discriminator.push (c.frame (i));

        // The judged frame is number 97, so the window covers frames 47 to 147 (and the step at 120).
        const auto features = discriminator.measureWindow (lookAhead);
        EXPECT_EQ (SpeechMusicDiscriminator::looksLikeSpeech (features), c.speech)
            << "low-energy share " << features.lowEnergyShare << ", modulation " << features.modulationDepthDb
            << " dB, syllabic share " << features.modulationShare << ", flux " << features.meanFlux;
    }
}

// Dialogue needs voice near the judged frame; once found it lasts a short hangover, and frames
// before the start of the stream are never dialogue.
TEST (SpeechMusicDiscriminator, NeedsVoiceAndHoldsDialogueBriefly)
{
    constexpr int lookAhead = 102;
    SpeechMusicDiscriminator discriminator;
    discriminator.prepare (lookAhead);

    const auto syllables = alternating (6, 6, lively);
    std::vector<bool> verdicts;
    for (int i = 0; i < 400; ++i)
    {
        auto frame = syllables (i);
        frame.voice = i < 200; // the engine hears voice in the first 4 s only
        verdicts.push_back (discriminator.push (frame));
    }

    for (int call = 0; call < lookAhead; ++call)
        ASSERT_FALSE (verdicts[static_cast<std::size_t> (call)]) << call;

    // Call c judges frame c - lookAhead. Voice stops after frame 199 and reaches
    // voiceReachFrames further; the hangover then holds hangoverFrames more.
    const int lastVoicedJudgement = 199 + SpeechMusicDiscriminator::voiceReachFrames + lookAhead;
    EXPECT_TRUE (verdicts[static_cast<std::size_t> (lookAhead + 100)]);
    EXPECT_TRUE (verdicts[static_cast<std::size_t> (lastVoicedJudgement + SpeechMusicDiscriminator::hangoverFrames)]);
    EXPECT_FALSE (
        verdicts[static_cast<std::size_t> (lastVoicedJudgement + SpeechMusicDiscriminator::hangoverFrames + 1)]);
}
} // namespace speech_music_discriminator_test
