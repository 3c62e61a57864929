// Which layout a file is measured with: the owner's choice, the file's own declaration, the stored setting, the
// default for its channel count.
#include "AudioFileHelpers.h"
#include "ChannelLayoutChoice.h"
#include "EngineHarness.h"
#include "ProgrammeSignals.h"

#include <gtest/gtest.h>

namespace channel_layout_test
{
using namespace kolu;

using namespace kolu::test;

namespace
{
// Six channels of clearly different levels, so that a wrong speaker order reads a different loudness: the
// fourth channel (LFE in a WAV file's order) is the loudest and counts for nothing, the sixth (Rs) counts 1.41.
Channels distinctSixChannels (double rate)
{
    // The levels span 20 dB, so changing which channel is weighted or left out moves the
    // integrated loudness far beyond the 0.05 LU the tests allow.
    const double levelsDb[] = { -20.0, -22.0, -18.0, -6.0, -26.0, -14.0 };
    Channels channels;
    // Each channel comes from its own one-channel programme at that channel's level.
    for (int channel = 0; channel < 6; ++channel)
        channels.push_back (makeProgramme ({ rate, 8.0, 1, levelsDb[channel], -100.0, 2.0 })[0]);
    // Decorrelate the channels so that each has its own noise.
    for (int channel = 0; channel < 6; ++channel)
        std::rotate (channels[static_cast<size_t> (channel)].begin(),
                     channels[static_cast<size_t> (channel)].begin() + channel * 4801,
                     channels[static_cast<size_t> (channel)].end());
    return channels;
}

// The libebur128 roles for WAV's 5.1 order, with the LFE marked unused so that the reference
// leaves it out.
const std::vector<int> waveOrderTypes{ EBUR128_LEFT,   EBUR128_RIGHT,         EBUR128_CENTER,
                                       EBUR128_UNUSED, EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND };

// What one analysis pass ended with: the layout the worker measured with and the integrated
// loudness it read.
struct Analysed
{
    ChannelConfigurationType layout;
    float integratedLoudness;
};

Analysed analyseWith (EngineHarness& engine, const juce::File& file,
                      std::optional<ChannelConfigurationType> ownerChoice = std::nullopt)
{
    // load makes a fresh worker, so the owner's choice must be set after it and before the pass.
    engine.load (file);
    if (ownerChoice.has_value())
        engine.worker->setChannelLayout (ownerChoice);
    // A failed pass is recorded, but the helper still returns whatever the worker and meter hold.
    EXPECT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);
    return { engine.worker->getChannelLayout(), engine.analysisMeter->integratedLoudness.load() };
}
} // namespace

TEST (ChannelLayout, ADeclaredFivePointOneWaveIsMeasuredInItsOwnOrder)
{
    TestFolder folder;
    const auto file = folder / "surround.wav";
    const auto audio = distinctSixChannels (48000.0);
    writeAudioFile (file, FileFormat::wav, 48000.0, 24, audio, juce::AudioChannelSet::create5point1());
    EngineHarness engine (folder.get());

    const auto analysed = analyseWith (engine, file);
    // The reference reads the 24-bit file back, so both meters measure the same quantised samples.
    const auto reference = measureWithReference (readAudioFile (file).channels, 48000.0, waveOrderTypes);

    EXPECT_EQ (analysed.layout, L_R_C_LFE_Ls_Rs);
    EXPECT_NEAR (analysed.integratedLoudness, reference.integratedLoudness, 0.05);
}

// FLAC and Ogg Vorbis prescribe the speaker order of six channels in the codec: L R C LFE Ls Rs and
// L C R Ls Rs LFE. Measured with the default order instead, the loudest channel would count as a surround.
TEST (ChannelLayout, FivePointOneFlacAndVorbisAreMeasuredInTheirCodecsOrder)
{
    struct CodecCase
    {
        FileFormat format;
        const char* fileName;
        ChannelConfigurationType expected;
        std::vector<int> referenceTypes;
    };
    const CodecCase cases[] = {
        { FileFormat::flac, "surround.flac", L_R_C_LFE_Ls_Rs, waveOrderTypes },
        { FileFormat::ogg,
          "surround.ogg",
          L_C_R_Ls_Rs_LFE,
          { EBUR128_LEFT, EBUR128_CENTER, EBUR128_RIGHT, EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND,
            EBUR128_UNUSED } },
    };
    TestFolder folder;
    // One harness serves both codecs; each analyseWith loads a new worker, so no layout carries
    // over from the FLAC case.
    EngineHarness engine (folder.get());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        const auto file = folder / c.fileName;
        writeAudioFile (file, c.format, 48000.0, 16, distinctSixChannels (48000.0));

        const auto analysed = analyseWith (engine, file);
        // Measured from the decoded file, because Ogg Vorbis is lossy and its samples differ from
        // the ones written.
        const auto reference = measureWithReference (readAudioFile (file).channels, 48000.0, c.referenceTypes);

        EXPECT_EQ (analysed.layout, c.expected);
        EXPECT_NEAR (analysed.integratedLoudness, reference.integratedLoudness, 0.05);
    }
}

TEST (ChannelLayout, WithoutADeclarationTheStoredLayoutOrTheDefaultApplies)
{
    TestFolder folder;
    const auto file = folder / "six discrete channels.wav";
    writeAudioFile (file, FileFormat::wav, 48000.0, 16, distinctSixChannels (48000.0)); // no speaker mask
    EngineHarness engine (folder.get());

    // This check must come before the setting is written, because the stored layout would win from
    // then on.
    EXPECT_EQ (analyseWith (engine, file).layout, L_R_C_Ls_Rs_LFE) << "the default for six channels";

    engine.settings.WriteSettings ([] (juce::PropertySet& s)
                                   { s.setValue (getChannelLayoutSettingsKey (6), "L_R_Ls_Rs_C_LFE"); });
    // analyseWith loads a fresh worker, which picks up the layout just stored under the
    // six-channel key.
    EXPECT_EQ (analyseWith (engine, file).layout, L_R_Ls_Rs_C_LFE) << "the stored layout";
}

TEST (ChannelLayout, TheOwnersChoiceWinsAndMustFitTheFile)
{
    TestFolder folder;
    const auto file = folder / "surround.wav";
    const auto audio = distinctSixChannels (48000.0);
    writeAudioFile (file, FileFormat::wav, 48000.0, 24, audio, juce::AudioChannelSet::create5point1());
    EngineHarness engine (folder.get());

    // The owner puts the LFE last although the file declares it fourth, so the reference below
    // marks the sixth channel unused.
    const auto chosen = analyseWith (engine, file, L_R_C_Ls_Rs_LFE);
    EXPECT_EQ (chosen.layout, L_R_C_Ls_Rs_LFE);
    const std::vector<int> chosenTypes{ EBUR128_LEFT,          EBUR128_RIGHT,          EBUR128_CENTER,
                                        EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND, EBUR128_UNUSED };
    // The reference takes the float source directly rather than the file read back.
    EXPECT_NEAR (chosen.integratedLoudness, measureWithReference (audio, 48000.0, chosenTypes).integratedLoudness,
                 0.05);

    // Stereo has two channels and the file has six, so the choice is refused with an exception.
    EXPECT_THROW (engine.worker->setChannelLayout (Stereo), std::runtime_error);
    EXPECT_EQ (engine.worker->getChannelLayout(), L_R_C_Ls_Rs_LFE) << "a refused choice changes nothing";

    // Clearing the choice on the same worker, without a reload, lets the next pass fall back to
    // the file's WAVE_FORMAT_EXTENSIBLE mask.
    engine.worker->setChannelLayout (std::nullopt);
    EXPECT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);
    EXPECT_EQ (engine.worker->getChannelLayout(), L_R_C_LFE_Ls_Rs) << "back to the file's own declaration";
}

TEST (ChannelLayout, ChannelCountsWithoutALayoutAreRefused)
{
    TestFolder folder;
    EngineHarness engine (folder.get());
    struct Case
    {
        int numChannels;
        const char* expected;
    };
    // Neither 11 nor 12 channels has a layout, so with no layout given and nothing stored the
    // choice fails.
    for (const auto& c : { Case{ 11, "11 channels are not supported. No channel layout found." },
                           Case{ 12, "12 channels are not supported. No channel layout found." } })
    {
        SCOPED_TRACE (c.numChannels);
        // The inner catch checks the message and then rethrows, so EXPECT_THROW still sees the
        // exception; without the rethrow, the test would report that nothing was thrown.
        EXPECT_THROW (
            {
                try
                {
                    chooseChannelLayout (c.numChannels, std::nullopt, std::nullopt, engine.settings);
                }
                catch (const std::runtime_error& e)
                {
                    EXPECT_STREQ (e.what(), c.expected);
                    throw;
                }
            },
            std::runtime_error);
    }

    // A three-channel layout stored under the two-channel key is refused rather than used.
    engine.settings.WriteSettings ([] (juce::PropertySet& s)
                                   { s.setValue (getChannelLayoutSettingsKey (2), "L_R_C"); });
    EXPECT_THROW (chooseChannelLayout (2, std::nullopt, std::nullopt, engine.settings), std::runtime_error)
        << "a stored layout of another channel count would make the meter read channels the file lacks";
}
} // namespace channel_layout_test
