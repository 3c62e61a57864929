/*
 * Each test runs the same stepped programme through a built plug-in in 512-frame blocks and takes
 * the KoluState block from the host's saved state: for LV2 from its string property, for VST3 from
 * the IComponent child of the state XML. It decodes the session cached there and rebuilds a meter
 * from it. That meter's integrated loudness and range are compared with the core meter and the
 * reference meter fed the same frames. A second instance then restores the saved bytes, and the
 * session it saves must match the first field by field.
 */
#include "core/ReferenceMeasurement.h"
#include "meter/SingleThreadedLoudnessMeter.h"
#include "session/AnalyserHostState.h"
#include "session/MeteringSessionReader.h"
#include "session/MeteringSessionRestore.h"
#include "support/Signals.h"
#include "support/plugin_hosts/Lv2TestHost.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// 30 s of programme through the built plug-ins, their host state saved and read back: the stored session holds
// what the core's own meter measures on the same audio, and a second instance restored from it saves the same
// session again.
namespace kolu::test::plugin_state_test
{
namespace
{
// Every meter here runs at this rate and this block length, so all of them cut the programme at
// the same block boundaries.
constexpr double rate = 48000.0;
constexpr int block = 512;

/** 30 s of pink noise in 5 s steps of level, the same on both channels. */
std::vector<float> programme()
{
    // 30 s at 48 kHz is 1,440,000 samples.
    auto noise = makePinkNoise (static_cast<std::size_t> (30 * rate), 0.5);
    const double levelsDb[] = { -6.0, -14.0, -3.0, -20.0, -9.0, -12.0 };
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] *= static_cast<float> (decibelsToGain (levelsDb[i / static_cast<std::size_t> (5 * rate)]));
    return noise;
}

struct Readings
{
    double integrated = 0.0, range = 0.0;
};

/** The core's meter as the plug-in builds it, fed the same blocks. */
Readings measureWithCore (const std::vector<float>& signal)
{
    // The limiter's ceiling comes from this preset's maximum true peak, so preset and limiter
    // agree.
    const auto preset = MeterPreset::GetFactoryPresets (false).at ("EBU R-128 v.3");
    LimiterConfiguration limiter;
    limiter.IsEnabled = true;
    limiter.LookAheadMs = 8.0f;
    limiter.AveragingMs = 4.0f;
    limiter.CeilingDb = preset.MaxTruePeak;
    SingleThreadedLoudnessMeter meter (limiter, static_cast<float> (rate), block, ChannelConfiguration (Stereo), preset,
                                       WarningSettings(), 300);
    std::vector<float> left (block), right (block);
    float* channels[] = { left.data(), right.data() };
    // Only whole blocks are fed: 1,440,000 / 512 = 2812.5, so 2812 blocks run and the last 256
    // samples are dropped, as in the plug-in loops of both tests.
    for (std::size_t start = 0; start + block <= signal.size(); start += block)
    {
        std::copy_n (signal.begin() + (long) start, block, left.begin());
        std::copy_n (signal.begin() + (long) start, block, right.begin());
        meter.ProcessBlock (block, channels);
    }
    // Both readings are refreshed here and then read from the meter's atomics.
    meter.updateIntegratedLoudness();
    meter.updateLoudnessRange();
    return { meter.integratedLoudness.load(), meter.loudnessRange.load() };
}

Readings measureWithReference (const std::vector<float>& signal)
{
    auto state = makeReferenceMeter (Stereo, rate);
    std::vector<float> interleaved;
    // Rounded down to whole blocks, 2812 × 512 = 1,439,744 frames, so the reference sees the same
    // samples as the block-fed meters.
    const auto frames = signal.size() / block * block;
    for (std::size_t i = 0; i < frames; ++i)
    {
        // Each mono sample becomes one stereo frame, left then right, matching the copies the
        // other meters get on both channels.
        interleaved.push_back (signal[i]);
        interleaved.push_back (signal[i]);
    }
    addReferenceFrames (state.get(), interleaved.data(), frames);
    const auto readings = readReferenceMeter (state.get(), 2);
    return { readings.integratedLoudness, readings.loudnessRange };
}

/** The session inside a KoluState block, with the readings it holds (ignored on loading) cleared. */
MeteringSession sessionOf (const juce::MemoryBlock& koluState)
{
    // Throws rather than returning an empty session, so a state without the element fails the test
    // with a message.
    const auto element = AnalyserHostState::readElement (koluState.getData(), static_cast<int> (koluState.getSize()));
    if (element == nullptr)
        throw std::runtime_error ("no KoluState in the plug-in's state");
    const auto bytes = AnalyserHostState::decodeSession (element->getStringAttribute ("CachedMeteringSession"));
    if (!bytes.has_value())
        throw std::runtime_error ("no session in the plug-in's state");
    juce::MemoryInputStream in (*bytes, false);
    auto session = readMeteringSession (in, 2);
    // Any reading a test sees then comes from a meter rebuilt from the stored sums, distributions
    // and histories.
    session.integratedLoudness = session.loudnessRange = 0.0f;
    session.integratedLoudnessState = session.loudnessRangeState = 0;
    return session;
}

/** The readings a meter filled from the session computes. */
Readings readingsOf (const MeteringSession& session)
{
    // The meter is built from settings derived from the session at its own sample rate, with its
    // start position and short-term count.
    const auto settings = meterSettingsFor (session, session.sampleRate);
    LoudnessMeter meter (settings.limiter, settings.sampleRate, block, ChannelConfiguration (settings.layout),
                         settings.preset, settings.warnings, 50, settings.startPosition, settings.shortTermValueCount,
                         settings.rmsFrameLengthMs, 300, 30, 60);
    // The readings are taken straight after the restore, with no audio processed.
    restoreMeteringSession (meter, session);
    return { meter.integratedLoudness.load(), meter.loudnessRange.load() };
}

// Compares the accumulated state; the cleared readings and other fields are not checked.
void expectSameSessions (const MeteringSession& a, const MeteringSession& b)
{
    EXPECT_EQ (a.maxPosition, b.maxPosition);
    EXPECT_EQ (a.preset, b.preset);
    EXPECT_EQ (a.momentaryDistribution, b.momentaryDistribution);
    EXPECT_EQ (a.shortTermDistribution, b.shortTermDistribution);
    EXPECT_EQ (a.integratedPowerSum, b.integratedPowerSum);
    EXPECT_EQ (a.loudnessRangePowerSum, b.loudnessRangePowerSum);
    EXPECT_EQ (a.momentaryHistory.blocks.size(), b.momentaryHistory.blocks.size());
    // The histories are compared over the shorter length, so a size mismatch is reported once by
    // the check above without indexing past either end.
    for (std::size_t i = 0; i < std::min (a.momentaryHistory.blocks.size(), b.momentaryHistory.blocks.size()); ++i)
        EXPECT_EQ (a.momentaryHistory.blocks[i].values, b.momentaryHistory.blocks[i].values);
    EXPECT_EQ (a.truePeakErrors, b.truePeakErrors);
}

// Of the LV2 properties, only the first one typed as an atom string is used; its value is base64
// text that decodes to the KoluState bytes. If none has that type, the function throws.
juce::MemoryBlock koluStateOfLv2 (const std::vector<Lv2TestHost::StateProperty>& properties)
{
    for (const auto& property : properties)
        if (property.type == "http://lv2plug.in/ns/ext/atom#String")
        {
            juce::MemoryBlock bytes;
            bytes.fromBase64Encoding (juce::String (property.value.data(), property.value.size()));
            return bytes;
        }
    throw std::runtime_error ("no state string");
}

juce::MemoryBlock koluStateOfVst3 (const juce::MemoryBlock& pluginState)
{
    // The framework's VST3 state is XML stored as binary; its IComponent child holds the component
    // state as base64.
    const auto head = juce::AudioProcessor::getXmlFromBinary (pluginState.getData(), (int) pluginState.getSize());
    if (head == nullptr || head->getChildByName ("IComponent") == nullptr)
        throw std::runtime_error ("no component state");
    juce::MemoryBlock bytes;
    bytes.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText());
    return bytes;
}

// A play head that always reports playing, at a sample time the test sets before each block.
class PlayingTransport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (time);
        info.setIsPlaying (true);
        return info;
    }
    long long time = 0;
};

// Takes the first plug-in type found in the bundle; with none it returns null, which both callers
// assert against.
std::unique_ptr<juce::AudioPluginInstance> loadVst3()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, KOLU_ANALYSER_VST3_BUNDLE);
    if (descriptions.isEmpty())
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription (*descriptions[0], rate, block, error);
}
} // namespace

TEST (AnalyserPluginState, Lv2SessionHoldsTheCoresReadingsAndRestoresIntoASecondInstance)
{
    const auto signal = programme();
    Lv2TestHost host (KOLU_ANALYSER_LV2_URI, rate, block, KOLU_ANALYSER_LV2_BUNDLE);
    host.setTransport ({ true, 0, 120.0 });
    std::vector<float> outLeft (block), outRight (block);
    for (std::size_t start = 0; start + block <= signal.size(); start += block)
    {
        // Both inputs point at the same mono samples, so the plug-in sees identical channels.
        const float* inputs[]{ signal.data() + start, signal.data() + start };
        float* outputs[]{ outLeft.data(), outRight.data() };
        host.process (inputs, outputs, block);
    }
    // The same saved state is parsed here and later restored into the second instance.
    const auto saved = host.saveState();
    const auto session = sessionOf (koluStateOfLv2 (saved));

    const auto plugin = readingsOf (session);
    const auto core = measureWithCore (signal);
    const auto reference = measureWithReference (signal);
    EXPECT_NEAR (plugin.integrated, core.integrated, 0.01);
    EXPECT_NEAR (plugin.range, core.range, 0.01);
    // The reference meter is held only to the looser 0.1 tolerance.
    EXPECT_NEAR (plugin.integrated, reference.integrated, 0.1);

    Lv2TestHost second (KOLU_ANALYSER_LV2_URI, rate, block, KOLU_ANALYSER_LV2_BUNDLE);
    // The second instance processes no audio, so the session it saves can only come from the
    // restored state.
    ASSERT_TRUE (second.restoreState (saved));
    expectSameSessions (sessionOf (koluStateOfLv2 (second.saveState())), session);
}

TEST (AnalyserPluginState, Vst3SessionHoldsTheCoresReadingsAndRestoresIntoASecondInstance)
{
    const auto signal = programme();
    auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);
    PlayingTransport transport;
    plugin->setPlayHead (&transport);
    plugin->prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (std::size_t start = 0; start + block <= signal.size(); start += block)
    {
        // The play head's time is the index of the block's first sample.
        transport.time = (long long) start;
        buffer.copyFrom (0, 0, signal.data() + start, block);
        buffer.copyFrom (1, 0, signal.data() + start, block);
        plugin->processBlock (buffer, midi);
    }
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    const auto session = sessionOf (koluStateOfVst3 (saved));

    const auto readings = readingsOf (session);
    const auto core = measureWithCore (signal);
    EXPECT_NEAR (readings.integrated, core.integrated, 0.01);
    EXPECT_NEAR (readings.range, core.range, 0.01);
    EXPECT_NEAR (readings.integrated, measureWithReference (signal).integrated, 0.1);

    auto second = loadVst3();
    ASSERT_NE (second, nullptr);
    // The second instance is prepared before its state is set, then saves again with no audio
    // processed.
    second->prepareToPlay (rate, block);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    second->getStateInformation (again);
    expectSameSessions (sessionOf (koluStateOfVst3 (again)), session);
}
} // namespace kolu::test::plugin_state_test
