// The built plug-in, loaded as LV2 (lilv) and as VST3 (the framework's hosting), on a table of
// programme material at every threshold, release curve and release mode: the output's true peak as
// the reference meter reads it stays under the threshold, the loudness is only taken down as far as
// the peaks ask for, and material that never reaches the threshold comes out unchanged, delayed.

#include "core/TestProgramme.h"
#include "limiter/processor/ReferenceTruePeak.h"
#include "resampling/Resampler.h"
#include "support/Signals.h"
#include "support/plugin_hosts/Lv2TestHost.h"
#include "support/plugin_hosts/Vst3TestHost.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace kolu::test::limiter_programme_test
{
namespace
{
using Channels = std::vector<std::vector<float>>;

constexpr int blockSize = 512;
constexpr double manualReleaseMs = 100.0;
const std::string limiterUri = "https://dravin.audio/plugins/kolu-limiter";
const char* const curveNames[] = { "Linear", "Natural", "Transparent", "Smooth", "Pumping" };

struct Setting
{
    double threshold;
    int curve;
    bool autoRelease;
};

std::string describe (const Setting& s)
{
    return "threshold " + std::to_string ((int) s.threshold) + " dB, " + curveNames[s.curve] +
           (s.autoRelease ? ", auto release" : ", manual release");
}

/** The signal starting and stopping abruptly behind 20 ms of silence (none when it is to start
    with the first sample) and ahead of 50 ms of it (the tail the latency holds back), padded to
    whole blocks. */
Channels framed (Channels channels, double rate, bool leadingSilence = true)
{
    const auto lead = leadingSilence ? (std::size_t) (rate * 0.02) : 0;
    const auto tail = (std::size_t) (rate * 0.05);
    for (auto& channel : channels)
    {
        channel.insert (channel.begin(), lead, 0.0f);
        channel.resize (channel.size() + tail, 0.0f);
        channel.resize ((channel.size() + blockSize - 1) / blockSize * blockSize, 0.0f);
    }
    return channels;
}

std::vector<float> offGridSine (double rate, double divisor, double amplitude, double seconds)
{
    std::vector<float> out ((std::size_t) (rate * seconds));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = (float) (amplitude * std::sin (2.0 * std::numbers::pi * (double) i / divisor + std::numbers::pi / 4));
    return out;
}

/** A sine sweeping exponentially from 20 Hz to 20 kHz. */
std::vector<float> sweep (double rate, double amplitude, double seconds)
{
    std::vector<float> out ((std::size_t) (rate * seconds));
    const double ratio = std::log (20000.0 / 20.0);
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        const double t = (double) i / rate;
        out[i] = (float) (amplitude * std::sin (2.0 * std::numbers::pi * 20.0 * seconds / ratio *
                                                (std::exp (t / seconds * ratio) - 1.0)));
    }
    return out;
}

/** Bursts of 100 ms starting and stopping abruptly, every 250 ms, alternately at 1 kHz and 9 kHz. */
std::vector<float> toneBursts (double rate, double amplitude, double seconds)
{
    std::vector<float> out ((std::size_t) (rate * seconds), 0.0f);
    const auto period = (std::size_t) (rate * 0.25);
    const auto burst = (std::size_t) (rate * 0.1);
    for (std::size_t i = 0; i < out.size(); ++i)
        if (i % period < burst)
        {
            const double frequency = (i / period) % 2 == 0 ? 1000.0 : 9000.0;
            out[i] = (float) (amplitude * std::sin (2.0 * std::numbers::pi * frequency * (double) i / rate));
        }
    return out;
}

/** The core's conformance material, made loud: a tone at the reference level, pink noise rising
    within 10 ms to 20 dB over full scale, and the true-peak signal (a quarter of the rate at 45 degrees) 6 dB
    over full scale. */
Channels referenceProgramme (double rate)
{
    ProgrammeBuilder builder (rate, Stereo);
    builder.tone (0.3, 997.0, -23.0).pinkNoise (0.6, 5u, [] (double t) { return std::min (26.0, -40.0 + 6600.0 * t); });
    builder.phasedTone (0.4, rate / 4.0, 2.0, 45.0);
    return builder.build().channels;
}

constexpr auto noStop = std::numeric_limits<std::size_t>::max();

struct Signal
{
    std::string name;
    Channels channels;
    // The block at which the host stops for one block (given silence) and then plays again from
    // position 0, so that the limiter starts afresh with its settings in force.
    std::size_t stopAt = noStop;
};

Channels pinkNoise (double rate, double seconds, std::uint32_t seed)
{
    const auto length = (std::size_t) (rate * seconds);
    return { makePinkNoise (length, decibelsToGain (12.0), seed),
             makePinkNoise (length, decibelsToGain (12.0), seed + 1) };
}

/** Loud pink noise out of silence; then, after a stop and a jump back to the start, loud pink
    noise again from the limiter's first sample. */
Signal restartedNoise (double rate)
{
    auto channels = framed (pinkNoise (rate, 0.5, 1), rate);
    const std::size_t stopAt = channels[0].size();
    const auto again = framed (pinkNoise (rate, 0.5, 11), rate, false);
    for (std::size_t c = 0; c < 2; ++c)
    {
        channels[c].resize (stopAt + blockSize, 0.0f);
        channels[c].insert (channels[c].end(), again[c].begin(), again[c].end());
    }
    return { "pink noise +12 dB, again from the first sample after a stop", channels, stopAt };
}

/** A sine at a quarter of the rate, 6 dB over full scale, from the first sample the limiter takes
    (the host stops for the first block, so that the settings are in force when it starts). */
Signal sineFromTheFirstSample (double rate)
{
    const auto sine = offGridSine (rate, 4.0, 2.0, 1.0);
    auto channels = framed ({ sine, sine }, rate, false);
    for (auto& channel : channels)
        channel.insert (channel.begin(), blockSize, 0.0f);
    return { "sine rate/4 at 45 degrees from the first sample", channels, 0 };
}

std::vector<Signal> loudSignals (double rate)
{
    const double seconds = 1.0;
    return { { "pink noise +12 dB", framed (pinkNoise (rate, 1.0, 76), rate) },
             restartedNoise (rate),
             { "sweep", framed ({ sweep (rate, 2.0, seconds), sweep (rate, 1.5, seconds) }, rate) },
             { "tone bursts", framed ({ toneBursts (rate, 2.8, seconds), toneBursts (rate, 2.0, seconds) }, rate) },
             { "sine rate/4 at 45 degrees",
               framed ({ offGridSine (rate, 4.0, 2.0, seconds), offGridSine (rate, 4.0, 2.0, seconds) }, rate) },
             sineFromTheFirstSample (rate),
             { "sine rate/6 at 45 degrees",
               framed ({ offGridSine (rate, 6.0, 2.0, seconds), offGridSine (rate, 6.0, 2.0, seconds) }, rate) },
             { "reference programme", framed (referenceProgramme (rate), rate) } };
}

/** A tone at 997 Hz and one at 0.38 of the rate, faded in and out (an abrupt edge would reach
    far above 0.4 of the rate), whose true peak lies more than 0.5 dB under the threshold. */
Channels quietSignal (double rate, double threshold)
{
    const auto length = (std::size_t) rate;
    const double amplitude = decibelsToGain (threshold - 0.6) / 2.0;
    const auto fade = (std::size_t) (rate * 0.02);
    std::vector<float> tone (length);
    for (std::size_t i = 0; i < length; ++i)
    {
        const double t = (double) i / rate;
        const auto fromEdge = std::min (i, length - 1 - i);
        const double ramp =
            fromEdge < fade ? 0.5 - 0.5 * std::cos (std::numbers::pi * (double) fromEdge / (double) fade) : 1.0;
        tone[i] = (float) (ramp * amplitude *
                           (std::sin (2.0 * std::numbers::pi * 997.0 * t) +
                            std::sin (2.0 * std::numbers::pi * 0.38 * rate * t + 0.7)));
    }
    return framed ({ tone, tone }, rate);
}

/** The true peak of the whole output, eight times oversampled by the core's listening filter. */
double accurateTruePeakDb (const Channels& channels, double rate)
{
    float peak = 0.0f;
    for (const auto& channel : channels)
    {
        Resampler up ((float) rate, (float) rate * 8.0f, (int) channel.size());
        std::vector<float> oversampled (channel.size() * 8);
        const int n = up.process (channel.data(), oversampled.data(), (int) channel.size(), (int) oversampled.size());
        for (int i = 0; i < n; ++i)
            peak = std::max (peak, std::abs (oversampled[(std::size_t) i]));
    }
    return 20.0 * std::log10 (peak);
}

/** One way of running the built plug-in: the output of a signal with a setting, and its latency. */
struct PluginRun
{
    Channels output;
    int latency = 0;
};
using Runner = std::function<PluginRun (const Signal&, double rate, const Setting&)>;

PluginRun runLv2 (const Signal& signal, double rate, const Setting& setting)
{
    const auto& input = signal.channels;
    Lv2TestHost host (limiterUri, rate, blockSize, KOLU_LIMITER_LV2_BUNDLE);
    host.setParameter (limiterUri + ":Threshold", (float) setting.threshold);
    host.setParameter (limiterUri + ":ReleaseCurve", (float) setting.curve);
    host.setParameter (limiterUri + ":AutoRelease", setting.autoRelease ? 1.0f : 0.0f);
    host.setParameter (limiterUri + ":ReleaseTime", (float) manualReleaseMs);
    host.setTransport ({ true, 0, 120.0 });

    PluginRun run{ Channels (2, std::vector<float> (input[0].size())), 0 };
    for (std::size_t start = 0; start < input[0].size(); start += blockSize)
    {
        const float* in[] = { input[0].data() + start, input[1].data() + start };
        float* out[] = { run.output[0].data() + start, run.output[1].data() + start };
        if (start == signal.stopAt)
            host.setTransport ({ false, (long long) start, 120.0 });
        if (signal.stopAt != noStop && start == signal.stopAt + blockSize)
            host.setTransport ({ true, 0, 120.0 });
        host.process (in, out, blockSize);
    }
    run.latency = (int) host.getControl ("latency").value_or (-1.0f);
    return run;
}

void setVst3Parameter (juce::AudioPluginInstance& plugin, const juce::String& name, const juce::String& text)
{
    if (auto* parameter = parameterNamed (plugin, name))
        parameter->setValueNotifyingHost (parameter->getValueForText (text));
    else
        ADD_FAILURE() << "no parameter " << name;
}

PluginRun runVst3 (const Signal& signal, double rate, const Setting& setting)
{
    const auto& input = signal.channels;
    auto plugin = loadVst3Bundle (KOLU_LIMITER_VST3_BUNDLE, rate, blockSize);
    if (plugin == nullptr)
    {
        ADD_FAILURE() << "the VST3 bundle could not be loaded";
        return {};
    }
    setVst3Parameter (*plugin, "Threshold", juce::String (setting.threshold));
    setVst3Parameter (*plugin, "Release Curve", curveNames[setting.curve]);
    setVst3Parameter (*plugin, "Auto Release", setting.autoRelease ? "Auto" : "Manual");
    setVst3Parameter (*plugin, "Release Time", juce::String ((int) manualReleaseMs));
    PlayingTransport transport;
    plugin->setPlayHead (&transport);
    plugin->prepareToPlay (rate, blockSize);

    PluginRun run{ Channels (2), 0 };
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (std::size_t start = 0; start < input[0].size(); start += blockSize)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input[(std::size_t) c].data() + start, blockSize);
        if (start == signal.stopAt)
            transport.playing = false;
        if (signal.stopAt != noStop && start == signal.stopAt + blockSize)
        {
            transport.time = 0;
            transport.playing = true;
        }
        plugin->processBlock (buffer, midi);
        transport.time += blockSize;
        for (int c = 0; c < 2; ++c)
            run.output[(std::size_t) c].insert (run.output[(std::size_t) c].end(), buffer.getReadPointer (c),
                                                buffer.getReadPointer (c) + blockSize);
    }
    // The hosted plug-in's latency change arrives through the message loop, which a loaded machine may
    // take a while to get to.
    for (int i = 0; i < 500 && plugin->getLatencySamples() == 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    run.latency = plugin->getLatencySamples();
    plugin->releaseResources();
    plugin->setPlayHead (nullptr);
    return run;
}

struct ProgrammeCase
{
    const char* format;
    double rate;
    double threshold;
};

class LimiterProgramme : public ::testing::TestWithParam<ProgrammeCase>
{
};

TEST_P (LimiterProgramme, HoldsTheThresholdKeepsTheLoudnessAndPassesQuietMaterial)
{
    const auto& c = GetParam();
    const Runner run = std::string (c.format) == "LV2" ? Runner (runLv2) : Runner (runVst3);
    const auto signals = loudSignals (c.rate);

    for (int curve = 0; curve < 5; ++curve)
        for (const bool autoRelease : { true, false })
        {
            const Setting setting{ c.threshold, curve, autoRelease };
            for (const auto& signal : signals)
            {
                SCOPED_TRACE (signal.name + ", " + describe (setting));
                const auto result = run (signal, c.rate, setting);
                if (result.output.empty())
                    return;
                const auto in = measureReference (signal.channels, c.rate);
                const auto out = measureReference (result.output, c.rate);
                EXPECT_LE (accurateTruePeakDb (result.output, c.rate), c.threshold + 0.1);
                EXPECT_LE (out.truePeakDb, c.threshold + 0.1);

                EXPECT_GE (out.loudness, in.loudness - std::max (0.0, in.truePeakDb - c.threshold) - 1.0);
            }

            SCOPED_TRACE ("quiet tones, " + describe (setting));
            const auto quiet = quietSignal (c.rate, c.threshold);
            const auto result = run ({ "quiet tones", quiet }, c.rate, setting);
            ASSERT_GT (result.latency, 0);
            const auto latency = (std::size_t) result.latency;
            double worst = 0.0;
            for (std::size_t ch = 0; ch < 2; ++ch)
                for (std::size_t i = 0; i + latency < quiet[ch].size(); ++i)
                    worst = std::max (worst, (double) std::abs (result.output[ch][i + latency] - quiet[ch][i]));
            EXPECT_LT (20.0 * std::log10 (worst + 1e-30), -90.0);
        }
}

std::vector<ProgrammeCase> programmeCases()
{
    std::vector<ProgrammeCase> cases;
    for (const char* format : { "LV2", "VST3" })
    {
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
            for (const double threshold : { 0.0, -1.0, -6.0 })
                cases.push_back ({ format, rate, threshold });
        // Deep thresholds, where a limiter that starts from the wrong ceiling shows most.
        for (const double threshold : { -20.0, -40.0, -60.0 })
            cases.push_back ({ format, 48000.0, threshold });
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugin, LimiterProgramme, ::testing::ValuesIn (programmeCases()),
                          [] (const ::testing::TestParamInfo<ProgrammeCase>& param)
                          {
                              const auto& c = param.param;
                              return std::string (c.format) + "_" + std::to_string ((int) c.rate) + "Hz_Threshold" +
                                     std::to_string ((int) -c.threshold);
                          });

/** How the limiter comes to take its first sample of loud material. */
enum class Start
{
    construction, // a new instance, its parameters set by the host before the first block
    stateRestore, // a new instance given a state saved with the setting
    reset         // an instance that played, stopped and jumped back to the start
};

const char* nameOf (Start start)
{
    return start == Start::construction ? "Construction" : start == Start::stateRestore ? "StateRestore" : "Reset";
}

struct FirstSampleCase
{
    const char* format;
    double threshold;
    Start start;
};

/** Loud pink noise on the left and a sine at a quarter of the rate 6 dB over full scale on the right, from the
    first sample, then 50 ms of silence for the latency. */
Channels loudFromTheFirstSample (double rate)
{
    const auto length = (std::size_t) (rate * 0.5);
    auto channels =
        framed ({ makePinkNoise (length, decibelsToGain (12.0), 41), offGridSine (rate, 4.0, 2.0, 0.5) }, rate, false);
    return channels;
}

PluginRun runFirstSampleLv2 (const FirstSampleCase& c, const Channels& input, double rate, const Setting& setting)
{
    const auto applySetting = [&] (Lv2TestHost& host)
    {
        host.setParameter (limiterUri + ":Threshold", (float) setting.threshold);
        host.setParameter (limiterUri + ":ReleaseCurve", (float) setting.curve);
        host.setParameter (limiterUri + ":AutoRelease", setting.autoRelease ? 1.0f : 0.0f);
        host.setParameter (limiterUri + ":ReleaseTime", (float) manualReleaseMs);
    };
    Lv2TestHost host (limiterUri, rate, blockSize, KOLU_LIMITER_LV2_BUNDLE);
    std::vector<float> silence (blockSize, 0.0f), scratch (blockSize);
    const float* quiet[] = { silence.data(), silence.data() };
    float* discard[] = { scratch.data(), scratch.data() };
    if (c.start == Start::stateRestore)
    {
        Lv2TestHost saver (limiterUri, rate, blockSize, KOLU_LIMITER_LV2_BUNDLE);
        applySetting (saver);
        saver.setTransport ({ true, 0, 120.0 });
        saver.process (quiet, discard, blockSize);
        EXPECT_TRUE (host.restoreState (saver.saveState()));
    }
    else
    {
        applySetting (host);
    }
    if (c.start == Start::reset)
    {
        // Played a while at the default threshold's engine, the setting arrives, the host stops and jumps back.
        host.setTransport ({ true, 0, 120.0 });
        for (int i = 0; i < 20; ++i)
            host.process (quiet, discard, blockSize);
        host.setTransport ({ false, 20 * blockSize, 120.0 });
        host.process (quiet, discard, blockSize);
    }
    host.setTransport ({ true, 0, 120.0 });
    PluginRun run{ Channels (2, std::vector<float> (input[0].size())), 0 };
    for (std::size_t start = 0; start < input[0].size(); start += blockSize)
    {
        const float* in[] = { input[0].data() + start, input[1].data() + start };
        float* out[] = { run.output[0].data() + start, run.output[1].data() + start };
        host.process (in, out, blockSize);
    }
    run.latency = (int) host.getControl ("latency").value_or (-1.0f);
    return run;
}

PluginRun runFirstSampleVst3 (const FirstSampleCase& c, const Channels& input, double rate, const Setting& setting)
{
    const auto applySetting = [&] (juce::AudioPluginInstance& plugin)
    {
        setVst3Parameter (plugin, "Threshold", juce::String (setting.threshold));
        setVst3Parameter (plugin, "Release Curve", curveNames[setting.curve]);
        setVst3Parameter (plugin, "Auto Release", setting.autoRelease ? "Auto" : "Manual");
        setVst3Parameter (plugin, "Release Time", juce::String ((int) manualReleaseMs));
    };
    auto plugin = loadVst3Bundle (KOLU_LIMITER_VST3_BUNDLE, rate, blockSize);
    if (plugin == nullptr)
    {
        ADD_FAILURE() << "the VST3 bundle could not be loaded";
        return {};
    }
    PlayingTransport transport;
    plugin->setPlayHead (&transport);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    if (c.start == Start::stateRestore)
    {
        auto saver = loadVst3Bundle (KOLU_LIMITER_VST3_BUNDLE, rate, blockSize);
        if (saver == nullptr)
            return {};
        saver->prepareToPlay (rate, blockSize);
        applySetting (*saver);
        buffer.clear();
        saver->processBlock (buffer, midi);
        juce::MemoryBlock state;
        saver->getStateInformation (state);
        saver->releaseResources();
        plugin->prepareToPlay (rate, blockSize);
        plugin->setStateInformation (state.getData(), (int) state.getSize());
    }
    else if (c.start == Start::construction)
    {
        plugin->prepareToPlay (rate, blockSize);
        applySetting (*plugin);
    }
    else
    {
        plugin->prepareToPlay (rate, blockSize);
        for (int i = 0; i < 20; ++i, transport.time += blockSize)
        {
            buffer.clear();
            plugin->processBlock (buffer, midi);
        }
        applySetting (*plugin);
        transport.playing = false;
        buffer.clear();
        plugin->processBlock (buffer, midi);
        transport.time = 0;
        transport.playing = true;
    }

    PluginRun run{ Channels (2), 0 };
    for (std::size_t start = 0; start < input[0].size(); start += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input[(std::size_t) ch].data() + start, blockSize);
        plugin->processBlock (buffer, midi);
        transport.time += blockSize;
        for (int ch = 0; ch < 2; ++ch)
            run.output[(std::size_t) ch].insert (run.output[(std::size_t) ch].end(), buffer.getReadPointer (ch),
                                                 buffer.getReadPointer (ch) + blockSize);
    }
    run.latency = plugin->getLatencySamples();
    plugin->releaseResources();
    plugin->setPlayHead (nullptr);
    return run;
}

class LimiterFirstSample : public ::testing::TestWithParam<FirstSampleCase>
{
};

TEST_P (LimiterFirstSample, HoldsTheThresholdFromTheFirstSample)
{
    const auto& c = GetParam();
    const double rate = 48000.0;
    const auto input = loudFromTheFirstSample (rate);
    for (int curve = 0; curve < 5; ++curve)
        for (const bool autoRelease : { true, false })
        {
            const Setting setting{ c.threshold, curve, autoRelease };
            SCOPED_TRACE (describe (setting));
            const auto result = std::string (c.format) == "LV2" ? runFirstSampleLv2 (c, input, rate, setting)
                                                                : runFirstSampleVst3 (c, input, rate, setting);
            if (result.output.empty())
                return;
            EXPECT_LE (measureReference (result.output, rate).truePeakDb, c.threshold + 0.1);
            EXPECT_LE (accurateTruePeakDb (result.output, rate), c.threshold + 0.1);
        }
}

std::vector<FirstSampleCase> firstSampleCases()
{
    std::vector<FirstSampleCase> cases;
    for (const char* format : { "LV2", "VST3" })
        for (const double threshold : { -20.0, -40.0, -60.0 })
            for (const auto start : { Start::construction, Start::stateRestore, Start::reset })
                cases.push_back ({ format, threshold, start });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugin, LimiterFirstSample, ::testing::ValuesIn (firstSampleCases()),
                          [] (const ::testing::TestParamInfo<FirstSampleCase>& param)
                          {
                              const auto& c = param.param;
                              return std::string (c.format) + "_Threshold" + std::to_string ((int) -c.threshold) + "_" +
                                     nameOf (c.start);
                          });
} // namespace
} // namespace kolu::test::limiter_programme_test
