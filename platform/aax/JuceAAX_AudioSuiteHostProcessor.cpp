/*
 * Runs the processor's offline hooks for the host. Each render or analysis window is copied from
 * the host's input channels, rearranged by the wrapper's layout maps, into one channel list. That
 * list is handed to the processor as a buffer under its callback lock; when rendering, the buffer
 * lies in the host's outputs. The pre and post operations only log and call their hook. Every
 * entry point swallows exceptions and answers success. While a window hook runs, this object is
 * also the processor's selection reader, reading host input at any location through the same input
 * map.
 */
#include "JuceAAX_AudioSuiteHostProcessor.h"

#include "JuceAAX_Processor.h"

#include <algorithm>
#include <string>

namespace kolu
{

std::unique_ptr<AAX_CHostProcessor> JuceAAX_AudioSuiteHostProcessor::Create()
{
    return std::make_unique<JuceAAX_AudioSuiteHostProcessor>();
}

int JuceAAX_AudioSuiteHostProcessor::sideChainInputIndex()
{
    auto* effect = getEffectParameters();
    // -1 means no host side chain: the wrapper has none, the processor has no second input bus or
    // that bus is empty, or the host gives an index of 0 or less.
    if (!effect->hasSideChain)
        return -1;
    auto& processor = effect->processor;
    if (processor.getBusCount (true) < 2 || processor.getChannelCountOfBus (true, 1) < 1)
        return -1;
    const auto index = GetSideChainInputNum();
    return index > 0 ? index : -1;
}

const float* JuceAAX_AudioSuiteHostProcessor::sourceOf (int channel, const float* const* hostInputs, int mainInputs,
                                                        int sideChainInput) const
{
    auto* effect = getEffectParameters();
    if (channel < mainInputs)
    {
        const auto& map = effect->inputLayoutMap;
        // Main channels follow the wrapper's input map; a channel past the map's end reads host
        // input 0.
        const auto hostIndex = static_cast<std::size_t> (channel) < map.size() ? map[(std::size_t) channel] : 0;
        return hostInputs[hostIndex];
    }
    // Side-chain channels read the host's side-chain input when there is one, else the wrapper's
    // side-chain buffer, which applyWindowSize fills with zeros when it grows it.
    return sideChainInput >= 0 ? hostInputs[sideChainInput] : effect->sideChainBuffer.data();
}

void JuceAAX_AudioSuiteHostProcessor::applyWindowSize (int windowSize)
{
    auto* effect = getEffectParameters();
    // An unchanged window skips all of this, so a steady pass sets the buffer size once.
    if (windowSize == effect->lastBufferSize)
        return;
    effect->lastBufferSize = windowSize;
    effect->processor.setRateAndBufferSizeDetails (effect->sampleRate, windowSize);
    if (effect->log)
        effect->log ("setRateAndBufferSizeDetails " + std::to_string (windowSize));
    // Prepares only when the window exceeds the largest prepared so far. Starting below 1024,
    // windows of 1024, 512 and 1024 prepare once; the last two only set the size again.
    if (windowSize > effect->maxBufferSize)
    {
        if (effect->log)
            effect->log ("prepareToPlay " + std::to_string (static_cast<int> (effect->sampleRate)) + " " +
                         std::to_string (windowSize));
        effect->processor.prepareToPlay (effect->sampleRate, windowSize);
        effect->maxBufferSize = windowSize;
        // Grown before any channel reads it: a side-chain bus without a host side chain reads it whole.
        effect->sideChainBuffer.assign (static_cast<std::size_t> (windowSize), 0.0f);
    }
}

void JuceAAX_AudioSuiteHostProcessor::ensureScratch (int numChannels, int windowSize)
{
    // Only grows, in both channel count and length, so later smaller windows reuse the same
    // storage.
    if (scratch.size() < static_cast<std::size_t> (numChannels))
        scratch.resize (static_cast<std::size_t> (numChannels));
    for (auto& channel : scratch)
        if (channel.size() < static_cast<std::size_t> (windowSize))
            channel.resize (static_cast<std::size_t> (windowSize));
}

template <typename Hook>
void JuceAAX_AudioSuiteHostProcessor::runWindowHook (const char* name, int numChannels, int windowSize, Hook&& hook)
{
    auto* effect = getEffectParameters();
    auto& processor = effect->processor;
    juce::AudioBuffer<float> buffer (effect->channelList.data(), numChannels, windowSize);
    // The callback lock keeps the hook apart from processBlock. The reader is set only while the
    // lock is held, so getSelectionReader is null outside a window hook.
    const juce::ScopedLock lock (processor.getCallbackLock());
    processor.selectionReader = this;
    if (effect->log)
    {
        // Appended one piece at a time: GCC 12 misreads the inlined copies of a chain of operator+ on strings
        // as writing past the first string (-Warray-bounds).
        std::string line (name);
        line += ' ';
        line += std::to_string (windowSize);
        effect->log (line);
    }
    try
    {
        hook (processor, buffer);
    }
    catch (...)
    {
        // The processors catch their own errors; nothing may leave towards the host.
    }
    // Reached also when the hook throws, since the catch above swallows it.
    processor.selectionReader = nullptr;
}

AAX_Result JuceAAX_AudioSuiteHostProcessor::RenderAudio (const float* const* inAudioIns, std::int32_t,
                                                         float* const* iAudioOuts, std::int32_t,
                                                         std::int32_t* ioWindowSize)
{
    auto* effect = getEffectParameters();
    if (effect == nullptr || ioWindowSize == nullptr)
        return AAX_SUCCESS;
    try
    {
        auto& processor = effect->processor;
        const int ins = processor.getTotalNumInputChannels();
        const int outs = processor.getTotalNumOutputChannels();
        const int window = *ioWindowSize;
        // A processor without inputs, or an empty window, leaves the host's outputs untouched.
        if (ins == 0 || window <= 0)
            return AAX_SUCCESS;

        applyWindowSize (window);
        const int mainInputs = processor.getBusCount (true) > 0 ? processor.getChannelCountOfBus (true, 0) : 0;
        const int sideChain = sideChainInputIndex();
        auto& list = effect->channelList;
        // Sized for the larger of the two counts, since the first loop below fills one entry per
        // output.
        list.resize (static_cast<std::size_t> (std::max (ins, outs) + 1), nullptr);
        ensureScratch (ins, window);

        const auto& outputMap = effect->outputLayoutMap;
        // Output channels follow the wrapper's output map; a channel past the map's end takes host
        // output 0.
        for (int i = 0; i < outs; ++i)
            list[(std::size_t) i] =
                iAudioOuts[static_cast<std::size_t> (i) < outputMap.size() ? outputMap[(std::size_t) i] : 0];

        const auto windowLength = static_cast<std::size_t> (window);
        for (int i = 0; i < ins; ++i)
        {
            const float* source = sourceOf (i, inAudioIns, mainInputs, sideChain);
            // Beyond the outputs the hook works in scratch channels, never in the host's input.
            float* target = i < outs ? list[(std::size_t) i] : scratch[(std::size_t) i].data();
            // Rendering happens in place in the host's output. Input is copied there first, and
            // the copy is skipped when the host gives the same buffer for both.
            if (target != source)
                std::copy (source, source + windowLength, target);
            list[(std::size_t) i] = target;
        }
        // Outputs beyond the inputs lie outside the hook's buffer, which has only ins channels, so
        // they are silenced here.
        for (int i = ins; i < outs; ++i)
            std::fill (list[(std::size_t) i], list[(std::size_t) i] + windowLength, 0.0f);

        runWindowHook ("audioSuiteRenderBlock", ins, window,
                       [] (AudioSuiteAudioProcessor& p, juce::AudioBuffer<float>& b) { p.audioSuiteRenderBlock (b); });
    }
    catch (...)
    {
    }
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_AudioSuiteHostProcessor::AnalyzeAudio (const float* const* inAudioIns, std::int32_t,
                                                          std::int32_t* ioWindowSize)
{
    auto* effect = getEffectParameters();
    if (effect == nullptr || ioWindowSize == nullptr)
        return AAX_SUCCESS;
    try
    {
        auto& processor = effect->processor;
        const int ins = processor.getTotalNumInputChannels();
        const int window = *ioWindowSize;
        if (ins == 0 || window <= 0)
            return AAX_SUCCESS;

        applyWindowSize (window);
        const int mainInputs = processor.getBusCount (true) > 0 ? processor.getChannelCountOfBus (true, 0) : 0;
        const int sideChain = sideChainInputIndex();
        auto& list = effect->channelList;
        list.resize (static_cast<std::size_t> (ins + 1), nullptr);
        ensureScratch (ins, window);
        for (int i = 0; i < ins; ++i)
        {
            const float* source = sourceOf (i, inAudioIns, mainInputs, sideChain);
            // Analysis always copies into scratch, so the hook may write its buffer without
            // touching host input or output.
            std::copy (source, source + window, scratch[(std::size_t) i].data());
            list[(std::size_t) i] = scratch[(std::size_t) i].data();
        }

        runWindowHook ("audioSuiteAnalyseBlock", ins, window,
                       [] (AudioSuiteAudioProcessor& p, juce::AudioBuffer<float>& b) { p.audioSuiteAnalyseBlock (b); });
    }
    catch (...)
    {
    }
    return AAX_SUCCESS;
}

namespace
{
template <typename Call>
AAX_Result guarded (JuceAAX_Processor* effect, const std::string& entry, Call&& call) noexcept
{
    // Without a wrapper (before Initialize or after Uninitialize) the hook is skipped and the call
    // still answers success.
    if (effect == nullptr)
        return AAX_SUCCESS;
    try
    {
        if (effect->log)
            effect->log (entry);
        call (effect->processor);
    }
    catch (...)
    {
    }
    // Success even after a thrown hook: an error never reaches the host from here.
    return AAX_SUCCESS;
}
} // namespace

AAX_Result JuceAAX_AudioSuiteHostProcessor::PreRender (std::int32_t, std::int32_t, std::int32_t iWindowSize)
{
    return guarded (getEffectParameters(), "audioSuitePreRender " + std::to_string (iWindowSize),
                    [&] (AudioSuiteAudioProcessor& p) { p.audioSuitePreRender (iWindowSize); });
}

AAX_Result JuceAAX_AudioSuiteHostProcessor::PostRender()
{
    return guarded (getEffectParameters(), "audioSuitePostRender",
                    [] (AudioSuiteAudioProcessor& p) { p.audioSuitePostRender(); });
}

AAX_Result JuceAAX_AudioSuiteHostProcessor::PreAnalyze (std::int32_t, std::int32_t iWindowSize)
{
    return guarded (getEffectParameters(), "audioSuitePreAnalyse " + std::to_string (iWindowSize),
                    [&] (AudioSuiteAudioProcessor& p) { p.audioSuitePreAnalyse (iWindowSize); });
}

AAX_Result JuceAAX_AudioSuiteHostProcessor::PostAnalyze()
{
    return guarded (getEffectParameters(), "audioSuitePostAnalyse",
                    [] (AudioSuiteAudioProcessor& p) { p.audioSuitePostAnalyse(); });
}

std::int64_t JuceAAX_AudioSuiteHostProcessor::getWindowLocation() const noexcept
{
    // 0 without a host, as for the selection length below.
    return getHost() != nullptr ? getHost()->getLocation() : 0;
}

std::int64_t JuceAAX_AudioSuiteHostProcessor::getSelectionLength() const noexcept
{
    return getHost() != nullptr ? getHost()->getSelectionLength() : 0;
}

void JuceAAX_AudioSuiteHostProcessor::readSelection (float* const* destinations, int numChannels, std::int64_t location,
                                                     int numSamples) noexcept
{
    auto* effect = getEffectParameters();
    auto* host = getHost();
    // Nothing is touched for an empty request, not even the zeroing.
    if (numSamples <= 0)
        return;
    const int mainInputs = effect != nullptr && effect->processor.getBusCount (true) > 0
                               ? effect->processor.getChannelCountOfBus (true, 0)
                               : 0;
    for (int channel = 0; channel < numChannels; ++channel)
    {
        float* destination = destinations[channel];
        // Zeroed first, so side-chain channels, channels read without a host and failed reads all
        // come back as silence.
        std::fill (destination, destination + numSamples, 0.0f);
        if (host == nullptr || channel >= mainInputs)
            continue;
        const auto& map = effect->inputLayoutMap;
        // Same mapping as sourceOf, so a hook reading ahead gets the channels its window came
        // from.
        const auto hostIndex = static_cast<std::size_t> (channel) < map.size() ? map[(std::size_t) channel] : 0;
        try
        {
            host->getAudio (hostIndex, location, destination, numSamples);
        }
        catch (...)
        {
            std::fill (destination, destination + numSamples, 0.0f);
        }
    }
}

} // namespace kolu
