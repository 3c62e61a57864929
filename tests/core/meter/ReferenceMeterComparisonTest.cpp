// The meter against an independent implementation of the same measurement (libebur128) on programme
// material: generated noise and tones in stereo and 5.1 at 48 kHz and 44.1 kHz, and real recordings
// when their package is installed. Integrated loudness must agree within 0.05 LU and the true peak
// within 0.1 dB.
//
// Loudness range is compared with the range of the reference's short-term loudness read every 100 ms,
// which is how often our meter forms it, with percentiles taken as our meter takes them
// (loudnessRangeOf). The reference's own range takes one short-term value a second and differs by more
// than a tenth of a unit on most material (by 6 LU on a 9 s recording, where it has 7 values to our 61).
// Our range reads its percentiles from 0.1 LU bins, each to within half a bin, so the two agree to
// 0.1 LU, not closer. Running the executable prints the comparison table with both reference ranges.
#include "core/MeterMeasurement.h"
#include "core/ReferenceMeasurement.h"
#include "core/TestProgramme.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

namespace reference_meter_comparison_test
{

using namespace kolu;

namespace
{
using kolu::test::Programme;
using kolu::test::ProgrammeBuilder;

constexpr double integratedTolerance = 0.05; // LU
constexpr double rangeTolerance = 0.1;       // LU: two percentiles, each read to within half a 0.1 LU bin
constexpr double truePeakTolerance = 0.1;    // dB

struct Comparison
{
    std::string name;
    double seconds;
    kolu::test::MeterReadings ours;
    kolu::test::ReferenceReadings reference;

    bool integratedAgrees() const
    {
        return agrees (ours.integratedLoudness, reference.integratedLoudness, integratedTolerance);
    }
    bool rangeAgrees() const { return agrees (ours.loudnessRange, reference.loudnessRangeAt10Hz, rangeTolerance); }
    bool truePeakAgrees() const { return agrees (ours.maxTruePeak, reference.maxTruePeak, truePeakTolerance); }

    static bool agrees (double a, double b, double tolerance) { return std::abs (a - b) <= tolerance; }
};

std::string formatComparison (const Comparison& c)
{
    auto mark = [] (bool ok) { return ok ? " " : "*"; };
    char line[240];
    std::snprintf (line, sizeof (line), "%-26s %6.1f  %7.2f %7.2f%s  %6.2f %6.2f%s %6.2f  %6.2f %6.2f%s",
                   c.name.c_str(), c.seconds, c.ours.integratedLoudness, c.reference.integratedLoudness,
                   mark (c.integratedAgrees()), c.ours.loudnessRange, c.reference.loudnessRangeAt10Hz,
                   mark (c.rangeAgrees()), c.reference.loudnessRange, c.ours.maxTruePeak, c.reference.maxTruePeak,
                   mark (c.truePeakAgrees()));
    return line;
}

/** Collects the comparisons of this process and prints them as one table at the end. */
class ComparisonTable : public ::testing::Environment
{
public:
    static void add (const Comparison& c)
    {
        std::lock_guard lock (mutex());
        rows().push_back (c);
    }

    void TearDown() override
    {
        std::lock_guard lock (mutex());
        if (rows().empty())
            return;
        std::printf ("\n%-26s %6s  %16s  %-22s  %s\n", "programme", "s", "I ours / ref", "LRA ours / ref / ref 1s",
                     "TP ours / ref");
        for (const auto& c : rows())
            std::printf ("%s\n", formatComparison (c).c_str());
        std::printf ("(* outside the tolerance: %.2f LU for I, %.1f LU for LRA against the reference's 100 ms "
                     "short-term values, %.1f dB for TP; 'ref 1s' is the reference's own range, shown only)\n",
                     integratedTolerance, rangeTolerance, truePeakTolerance);
    }

private:
    static std::vector<Comparison>& rows()
    {
        static std::vector<Comparison> all;
        return all;
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
};

[[maybe_unused]] const auto* const tableEnvironment = ::testing::AddGlobalTestEnvironment (new ComparisonTable);

void compare (const std::string& name, const Programme& programme)
{
    Comparison c{ name, programme.seconds(), kolu::test::measureWithMeter (programme),
                  kolu::test::measureWithReference (programme) };
    ComparisonTable::add (c);
    std::printf ("%s\n", formatComparison (c).c_str());

    EXPECT_NEAR (c.ours.integratedLoudness, c.reference.integratedLoudness, integratedTolerance)
        << "integrated loudness";
    EXPECT_NEAR (c.ours.loudnessRange, c.reference.loudnessRangeAt10Hz, rangeTolerance) << "loudness range";
    EXPECT_NEAR (c.ours.maxTruePeak, c.reference.maxTruePeak, truePeakTolerance) << "true peak";
}

// ---- generated programmes -----------------------------------------------------------------------

/** Low-passes every channel with an eighth-order Butterworth filter (four biquad sections) at a
    fraction of the rate. White-based noise is flat up to half the rate, and there the two meters'
    interpolation filters, both designed for programme that ends below about 20 kHz, read inter-sample
    peaks differently: full-band pink noise at 48 kHz reads 0.11 dB below an ideal reconstruction with
    our meter and 0.27 dB below with the reference. Real programme is band-limited; so is this noise. */
void bandLimit (Programme& programme, double fractionOfRate)
{
    constexpr int order = 8;
    const double w0 = 2.0 * std::numbers::pi * fractionOfRate;
    for (int section = 0; section < order / 2; ++section)
    {
        const double q = 1.0 / (2.0 * std::cos (std::numbers::pi * (2.0 * section + 1.0) / (2.0 * order)));
        const double alpha = std::sin (w0) / (2.0 * q), cosW0 = std::cos (w0), a0 = 1.0 + alpha;
        const double b0 = (1.0 - cosW0) / 2.0 / a0, b1 = (1.0 - cosW0) / a0, b2 = b0;
        const double a1 = -2.0 * cosW0 / a0, a2 = (1.0 - alpha) / a0;
        for (auto& channel : programme.channels)
        {
            double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
            for (auto& sample : channel)
            {
                const double x0 = sample;
                const double y0 = b0 * x0 + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                x2 = x1, x1 = x0, y2 = y1, y1 = y0;
                sample = static_cast<float> (y0);
            }
        }
    }
}

constexpr double noiseBandwidth = 0.375; // of the rate: 18 kHz at 48 kHz, 16.5 kHz at 44.1 kHz

/** Pink noise that jumps between levels every five seconds. */
Programme pinkNoiseSteps (double sampleRate, ChannelConfigurationType layout)
{
    static const double stepsDb[] = { 0.0, -12.0, 4.0, -25.0, -6.0, 2.0, -40.0, -3.0, -18.0, 0.0, -9.0, -1.0 };
    ProgrammeBuilder builder (sampleRate, layout);
    builder.pinkNoise (40.0, 11u,
                       [] (double t) { return stepsDb[static_cast<std::size_t> (t / 5.0) % std::size (stepsDb)]; });
    auto programme = builder.build();
    bandLimit (programme, noiseBandwidth);
    return programme;
}

/** Pink noise whose level swings by ±12 dB, slowly, with a faster tremolo on top. */
Programme modulatedNoise (double sampleRate, ChannelConfigurationType layout)
{
    ProgrammeBuilder builder (sampleRate, layout);
    builder.pinkNoise (40.0, 23u,
                       [] (double t) {
                           return 12.0 * std::sin (2.0 * std::numbers::pi * t / 17.0) +
                                  3.0 * std::sin (2.0 * std::numbers::pi * 4.0 * t);
                       });
    auto programme = builder.build();
    bandLimit (programme, noiseBandwidth);
    return programme;
}

/** Tone bursts of several frequencies and levels, with pauses of silence between them. */
Programme toneBursts (double sampleRate, ChannelConfigurationType layout)
{
    struct Burst
    {
        double seconds, frequency, levelDb, pause;
    };
    static const Burst bursts[] = {
        { 2.0, 1000.0, -18.0, 1.0 }, { 0.7, 3150.0, -9.0, 0.3 },  { 4.0, 100.0, -14.0, 2.5 },
        { 1.3, 6300.0, -24.0, 0.2 }, { 5.0, 440.0, -30.0, 1.5 },  { 0.25, 12500.0, -6.0, 0.75 },
        { 3.0, 2000.0, -20.0, 4.0 }, { 6.0, 800.0, -11.0, 0.5 },  { 2.2, 60.0, -3.0, 1.0 },
        { 4.5, 1500.0, -16.0, 3.0 }, { 1.0, 9000.0, -12.0, 1.0 }, { 8.0, 250.0, -22.0, 0.0 },
    };
    ProgrammeBuilder builder (sampleRate, layout);
    for (const auto& b : bursts)
        builder.tone (b.seconds, b.frequency, b.levelDb).silence (b.pause);
    return builder.build();
}

/** 5.1 pink noise with a different level on every channel, LFE included, all jumping together. */
Programme surroundNoise (double sampleRate)
{
    auto programme = pinkNoiseSteps (sampleRate, L_R_C_LFE_Ls_Rs);
    static const double channelGainsDb[] = { 0.0, -2.0, 3.0, 6.0, -6.0, -4.0 }; // L R C LFE Ls Rs
    for (std::size_t ch = 0; ch < programme.channels.size(); ++ch)
        for (auto& s : programme.channels[ch])
            s = static_cast<float> (s * kolu::test::decibelsToGain (channelGainsDb[ch]));
    return programme;
}

struct GeneratedCase
{
    const char* name;
    Programme (*make) (double sampleRate);
};

const GeneratedCase generatedCases[] = {
    { "PinkNoiseStepsStereo", [] (double fs) { return pinkNoiseSteps (fs, Stereo); } },
    { "ModulatedNoiseStereo", [] (double fs) { return modulatedNoise (fs, Stereo); } },
    { "ToneBurstsStereo", [] (double fs) { return toneBursts (fs, Stereo); } },
    { "ToneBurstsMono", [] (double fs) { return toneBursts (fs, Mono); } },
    { "PinkNoiseSteps51", [] (double fs) { return surroundNoise (fs); } },
    { "ModulatedNoise51", [] (double fs) { return modulatedNoise (fs, L_R_C_LFE_Ls_Rs); } },
};

class GeneratedProgramme : public ::testing::TestWithParam<std::tuple<std::size_t, double>>
{
};

TEST_P (GeneratedProgramme, AgreesWithTheReferenceMeter)
{
    const auto& c = generatedCases[std::get<0> (GetParam())];
    const double sampleRate = std::get<1> (GetParam());
    compare (std::string (c.name) + (sampleRate == 48000.0 ? " 48k" : " 44.1k"), c.make (sampleRate));
}

INSTANTIATE_TEST_SUITE_P (Programmes, GeneratedProgramme,
                          ::testing::Combine (::testing::Range<std::size_t> (0, std::size (generatedCases)),
                                              ::testing::Values (48000.0, 44100.0)),
                          [] (const ::testing::TestParamInfo<GeneratedProgramme::ParamType>& param)
                          {
                              return std::string (generatedCases[std::get<0> (param.param)].name) +
                                     (std::get<1> (param.param) == 48000.0 ? "_48k" : "_44k1");
                          });

// ---- real recordings ----------------------------------------------------------------------------

/** Where the recordings of the drascula-music package are installed. */
juce::File recordingsFolder()
{
    for (const char* path : { "/usr/share/scummvm/drascula/audio", "/usr/share/games/drascula/audio",
                              "/usr/share/drascula/audio", "/usr/share/drascula" })
    {
        const juce::File folder (path);
        if (folder.isDirectory())
            return folder;
    }
    return {};
}

/** A recording decoded into a programme; stereo files only. */
Programme readRecording (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        throw std::runtime_error ("cannot read " + file.getFullPathName().toStdString());

    Programme programme;
    programme.sampleRate = reader->sampleRate;
    programme.layout = reader->numChannels == 1 ? Mono : Stereo;
    if (reader->numChannels > 2)
        throw std::runtime_error ("only mono and stereo recordings are compared");

    const auto length = static_cast<int> (reader->lengthInSamples);
    juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels), length);
    if (!reader->read (&buffer, 0, length, 0, true, true))
        throw std::runtime_error ("cannot decode " + file.getFullPathName().toStdString());
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        programme.channels.emplace_back (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + length);
    return programme;
}

// A few recordings of different lengths (9 s to 3.3 min) and characters.
const char* const recordings[] = { "track12.ogg", "track29.ogg", "track10.ogg", "track16.ogg", "track2.ogg" };

class Recording : public ::testing::TestWithParam<const char*>
{
};

TEST_P (Recording, AgreesWithTheReferenceMeter)
{
    const auto folder = recordingsFolder();
    if (folder == juce::File())
        GTEST_SKIP() << "the drascula-music package is not installed";
    const auto file = folder.getChildFile (GetParam());
    if (!file.existsAsFile())
        GTEST_SKIP() << GetParam() << " is not installed";

    compare (GetParam(), readRecording (file));
}

INSTANTIATE_TEST_SUITE_P (Drascula, Recording, ::testing::ValuesIn (recordings),
                          [] (const ::testing::TestParamInfo<const char*>& param)
                          {
                              const std::string name (param.param);
                              return name.substr (0, name.find ('.'));
                          });

} // namespace

} // namespace reference_meter_comparison_test
