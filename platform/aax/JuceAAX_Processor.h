#pragma once

#include "AAXTypes.h"
#include "AudioSuiteAudioProcessor.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kolu
{

/** What the host's controller tells an effect at initialisation. */
struct AAXController
{
    std::int32_t isAudioSuite = 0;
    double sampleRate = 44100.0;

    std::int32_t GetIsAudioSuite() const noexcept { return isAudioSuite; }
    double GetSampleRate() const noexcept { return sampleRate; }
};

/** The wrapper state of one plug-in instance that the host processor works with: the processor,
    the host's sample rate, the last and largest window sizes, the side-chain flag and buffer, and
    the maps from processor channels to host buffers. EffectInit sets the AudioSuite flag and
    prepares the processor, an offline instance for 65536-sample windows. */
class JuceAAX_Processor
{
public:
    explicit JuceAAX_Processor (AudioSuiteAudioProcessor& processorToWrap);

    /** The framework's effect initialisation with the AudioSuite flag: reads rate and kind from
        the controller, sizes an offline instance at 65536 samples and prepares the processor.
        Catches what the preparation throws and still answers success. [host thread] */
    AAX_Result EffectInit (const AAXController& controller);

    AudioSuiteAudioProcessor& processor;
    float sampleRate = 44100.0f;
    int lastBufferSize = 1024;
    int maxBufferSize = 1024;
    bool hasSideChain = false;
    std::vector<int> inputLayoutMap;  // host input index per processor input channel
    std::vector<int> outputLayoutMap; // host output index per processor output channel
    std::vector<float*> channelList;
    std::vector<float> sideChainBuffer;

    /** When set, every preparation and window-size change is reported here (for a test host's log). */
    std::function<void (const std::string&)> log;

private:
    void preparePlugin();
};

} // namespace kolu
