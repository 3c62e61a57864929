#include "aax/JuceAAX_AudioSuiteHostProcessor.h"
#include "aax/AAXTypes.h"
#include "aax/RecordingAudioSuiteHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace kolu::test::juce_aax_audio_suite_host_processor_test
{
namespace
{
/** A processor that overrides no AudioSuite hook. */
class PlainProcessor : public AudioSuiteAudioProcessor
{
public:
    PlainProcessor (int ins, int outs) : AudioSuiteAudioProcessor (busesFor (ins, outs)) {}

    static BusesProperties busesFor (int ins, int outs)
    {
        BusesProperties buses;
        if (ins > 0)
            buses = buses.withInput ("Input", juce::AudioChannelSet::discreteChannels (ins), true);
        if (outs > 0)
            buses = buses.withOutput ("Output", juce::AudioChannelSet::discreteChannels (outs), true);
        return buses;
    }

    const juce::String getName() const override { return "Plain"; }
    void prepareToPlay (double rate, int block) override { preparations.push_back ({ rate, block }); }
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    std::vector<std::pair<double, int>> preparations;
};

/** Halves every sample it is handed and remembers the channel counts it saw. */
class HalvingProcessor : public PlainProcessor
{
public:
    using PlainProcessor::PlainProcessor;

    void audioSuiteRenderBlock (juce::AudioBuffer<float>& buffer) override
    {
        seenChannels.push_back (buffer.getNumChannels());
        buffer.applyGain (0.5f);
        if (throwInHooks)
            throw std::runtime_error ("render failed");
    }
    void audioSuiteAnalyseBlock (juce::AudioBuffer<float>& buffer) override
    {
        seenChannels.push_back (buffer.getNumChannels());
        buffer.applyGain (0.5f);
        if (throwInHooks)
            throw 42;
    }
    void audioSuitePreRender (int) override
    {
        if (throwInHooks)
            throw std::runtime_error ("pre-render failed");
    }

    std::vector<int> seenChannels;
    bool throwInHooks = false;
};

std::vector<std::vector<float>> rampSelection (int channels, int length)
{
    std::vector<std::vector<float>> selection ((std::size_t) channels, std::vector<float> ((std::size_t) length));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            selection[(std::size_t) c][(std::size_t) i] = (float) (c + 1) * 0.001f * (float) (i % 997);
    return selection;
}

TEST (AudioSuiteHostProcessor, OfflineInstanceIsFlaggedAndPreparedForFullWindows)
{
    struct Case
    {
        bool audioSuite;
        int expectedBlock;
        const char* label;
    };
    for (const auto& c : { Case{ true, audioSuiteBlockSize, "AudioSuite" }, Case{ false, 1024, "real-time" } })
    {
        PlainProcessor processor (2, 2);
        RecordingAudioSuiteHost host (processor, 48000.0, rampSelection (2, 100), 2);
        EXPECT_FALSE (processor.isAudioSuite) << c.label;
        host.initialise (c.audioSuite);
        EXPECT_EQ (processor.isAudioSuite, c.audioSuite) << c.label;
        ASSERT_EQ (processor.preparations.size(), 1u) << c.label;
        EXPECT_EQ (processor.preparations[0].second, c.expectedBlock) << c.label;
        EXPECT_EQ (processor.preparations[0].first, 48000.0) << c.label;
    }
}

TEST (AudioSuiteHostProcessor, ChannelMappingTable)
{
    struct Case
    {
        int ins, outs;
        bool halving;
        const char* label;
    };
    const Case cases[]{
        { 0, 2, true, "no inputs: no hook, outputs untouched" },
        { 2, 2, false, "default hooks: input passes unchanged" },
        { 2, 2, true, "stereo: the hook works on the outputs" },
        { 2, 6, true, "2 to 6: extra outputs silent" },
        { 6, 2, true, "6 to 2: hook sees six channels, host input unchanged" },
    };
    for (const auto& c : cases)
    {
        HalvingProcessor halving (c.ins, c.outs);
        PlainProcessor plain (c.ins, c.outs);
        AudioSuiteAudioProcessor& processor = c.halving ? static_cast<AudioSuiteAudioProcessor&> (halving) : plain;
        const auto selection = rampSelection (std::max (c.ins, 1), 3000);
        RecordingAudioSuiteHost host (processor, 44100.0, selection, c.outs);
        host.initialise();
        host.analyse ({ 1024, 1024, 952 });
        host.render ({ 1024, 1024, 952 });

        EXPECT_EQ (host.getSelection(), selection) << c.label << ": the host's input is never written";
        const float gain = c.halving ? 0.5f : 1.0f;
        for (int o = 0; o < c.outs; ++o)
        {
            const auto& out = host.getRendered()[(std::size_t) o];
            ASSERT_EQ (out.size(), 3000u) << c.label;
            for (std::size_t i = 0; i < out.size(); i += 37)
            {
                const float expected =
                    c.ins == 0 ? 12345.0f : (o < c.ins ? gain * selection[(std::size_t) o][i] : 0.0f);
                ASSERT_EQ (out[i], expected) << c.label << " output " << o << " sample " << i;
            }
        }
        if (c.halving)
        {
            const auto expectedCalls = c.ins == 0 ? 0u : 6u;
            ASSERT_EQ (halving.seenChannels.size(), expectedCalls) << c.label;
            for (int seen : halving.seenChannels)
                EXPECT_EQ (seen, c.ins) << c.label;
        }
        else
        {
            EXPECT_FALSE (plain.audioSuiteRequiresAnalysis());
            EXPECT_FALSE (plain.audioSuiteOptionalAnalysis());
        }
    }
}

TEST (AudioSuiteHostProcessor, WindowSizesChangeRateAndPreparationOnlyWhenNeeded)
{
    HalvingProcessor processor (2, 2);
    RecordingAudioSuiteHost host (processor, 44100.0, rampSelection (2, 80000), 2);
    host.initialise();
    host.clearLog();
    host.render ({ 1024, 1024, 512, 70000, 0, -5 });

    const std::vector<std::string> expected{
        "audioSuitePreRender 1024",          "setRateAndBufferSizeDetails 1024",
        "audioSuiteRenderBlock 1024",        "audioSuiteRenderBlock 1024",
        "setRateAndBufferSizeDetails 512",   "audioSuiteRenderBlock 512",
        "setRateAndBufferSizeDetails 70000", "prepareToPlay 44100 70000",
        "audioSuiteRenderBlock 70000",       "audioSuitePostRender",
    };
    EXPECT_EQ (host.getLog(), expected);
    EXPECT_EQ (host.getWrapper().maxBufferSize, 70000);
    EXPECT_EQ (host.getWrapper().sideChainBuffer.size(), 70000u);
    EXPECT_EQ (processor.getBlockSize(), 70000);
    ASSERT_EQ (processor.preparations.size(), 2u);
    EXPECT_EQ (processor.preparations.back().second, 70000);
}

TEST (AudioSuiteHostProcessor, ThrowingHooksNeverReachTheHost)
{
    HalvingProcessor processor (2, 2);
    processor.throwInHooks = true;
    RecordingAudioSuiteHost host (processor, 48000.0, rampSelection (2, 2048), 2);
    host.initialise();
    EXPECT_NO_THROW (host.analyse ({ 1024, 1024 }));
    EXPECT_NO_THROW (host.render ({ 1024, 1024 }));
    EXPECT_EQ (processor.seenChannels.size(), 4u);
}
} // namespace
} // namespace kolu::test::juce_aax_audio_suite_host_processor_test
