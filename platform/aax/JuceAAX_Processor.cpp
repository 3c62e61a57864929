/*
 * Prepares one plug-in instance for the host. EffectInit reads the host's sample rate and whether
 * the instance is offline, then preparePlugin builds one-to-one channel maps, detects the side
 * chain and prepares the processor at lastBufferSize. maxBufferSize and the side-chain buffer
 * always follow the size just prepared.
 */
#include "JuceAAX_Processor.h"

#include <numeric>

namespace kolu
{

JuceAAX_Processor::JuceAAX_Processor (AudioSuiteAudioProcessor& processorToWrap) : processor (processorToWrap) {}

AAX_Result JuceAAX_Processor::EffectInit (const AAXController& controller)
{
    sampleRate = static_cast<float> (controller.GetSampleRate());
    processor.isAudioSuite = controller.GetIsAudioSuite() != 0;
    if (processor.isAudioSuite)
    {
        lastBufferSize = audioSuiteBlockSize;
        maxBufferSize = audioSuiteBlockSize;
    }
    preparePlugin();
    return AAX_SUCCESS;
}

void JuceAAX_Processor::preparePlugin()
{
    // Channels map one to one onto the host's buffers.
    inputLayoutMap.resize (static_cast<std::size_t> (processor.getTotalNumInputChannels()));
    std::iota (inputLayoutMap.begin(), inputLayoutMap.end(), 0);
    outputLayoutMap.resize (static_cast<std::size_t> (processor.getTotalNumOutputChannels()));
    std::iota (outputLayoutMap.begin(), outputLayoutMap.end(), 0);
    // A side chain counts only when a second input bus exists and has exactly one channel; a
    // stereo second bus leaves hasSideChain false.
    hasSideChain = processor.getBusCount (true) > 1 && processor.getChannelCountOfBus (true, 1) == 1;

    processor.setRateAndBufferSizeDetails (sampleRate, lastBufferSize);
    if (log)
        log ("prepareToPlay " + std::to_string (static_cast<int> (sampleRate)) + " " + std::to_string (lastBufferSize));
    try
    {
        processor.prepareToPlay (sampleRate, lastBufferSize);
    }
    catch (...)
    {
        // The processor reports its own errors; the host must never see one.
    }
    // This runs even when prepareToPlay threw, so the sizes follow lastBufferSize whatever the
    // preparation did.
    maxBufferSize = lastBufferSize;
    sideChainBuffer.assign (static_cast<std::size_t> (maxBufferSize), 0.0f);
}

} // namespace kolu
