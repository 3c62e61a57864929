/*
 * Drives a JuceAAX_AudioSuiteHostProcessor the way an offline host would. It initialises the
 * wrapper and creates the host processor, then analyse or render walks a list of window sizes over
 * a fixed multichannel selection, advancing the shared location after each window. It also serves
 * the processor's reads of the selection through getAudio, and it collects rendered samples and
 * the wrapper's log for inspection. initialise must run before analyse or render, since both call
 * through hostProcessor.
 */
#include "RecordingAudioSuiteHost.h"

#include "JuceAAX_AudioSuiteHostProcessor.h"

#include <algorithm>

namespace kolu
{

RecordingAudioSuiteHost::RecordingAudioSuiteHost (AudioSuiteAudioProcessor& processor, double rate,
                                                  std::vector<std::vector<float>> selectionToUse, int numHostOutputs)
    : wrapper (processor), sampleRate (rate), selection (std::move (selectionToUse)),
      outputs (static_cast<std::size_t> (numHostOutputs)), rendered (static_cast<std::size_t> (numHostOutputs))
{
    // Routes the wrapper's preparation and window-size messages into this host's log.
    wrapper.log = [this] (const std::string& entry) { log.push_back (entry); };
}

RecordingAudioSuiteHost::~RecordingAudioSuiteHost()
{
    if (hostProcessor != nullptr)
        hostProcessor->Uninitialize();
}

void RecordingAudioSuiteHost::initialise (bool asAudioSuite)
{
    AAXController controller;
    controller.isAudioSuite = asAudioSuite ? 1 : 0;
    controller.sampleRate = sampleRate;
    wrapper.EffectInit (controller);
    hostProcessor = JuceAAX_AudioSuiteHostProcessor::Create();
    hostProcessor->Initialize (*this, wrapper);
}

std::int64_t RecordingAudioSuiteHost::getSelectionLength()
{
    // The first channel's length stands for the whole selection; with no channels the length is 0.
    return selection.empty() ? 0 : static_cast<std::int64_t> (selection.front().size());
}

void RecordingAudioSuiteHost::getAudio (std::int32_t hostInput, std::int64_t from, float* destination,
                                        std::int32_t numSamples)
{
    // The destination is zero-filled first, so samples before the start, past the end or from an
    // unknown input read as silence; for example, from=-2 with 4 samples over a 3-sample channel
    // gives 0, 0, c0, c1.
    std::fill (destination, destination + std::max (0, numSamples), 0.0f);
    if (hostInput < 0 || static_cast<std::size_t> (hostInput) >= selection.size())
        return;
    const auto& channel = selection[(std::size_t) hostInput];
    const auto length = static_cast<std::int64_t> (channel.size());
    for (std::int64_t i = std::max<std::int64_t> (0, -from); i < numSamples && from + i < length; ++i)
        destination[i] = channel[(std::size_t) (from + i)];
}

std::vector<const float*> RecordingAudioSuiteHost::windowInputs (int window)
{
    std::vector<const float*> inputs;
    const auto length = getSelectionLength();
    // A window wholly inside the selection is passed as pointers into it. Otherwise each channel
    // is copied into a zero-padded buffer of at least one sample, so a window of 0 or less still
    // yields valid pointers.
    const bool inside = window > 0 && location + window <= length;
    paddedInputs.resize (selection.size());
    for (std::size_t c = 0; c < selection.size(); ++c)
    {
        if (inside)
        {
            inputs.push_back (selection[c].data() + location);
            continue;
        }
        paddedInputs[c].assign (static_cast<std::size_t> (std::max (1, window)), 0.0f);
        getAudio (static_cast<std::int32_t> (c), location, paddedInputs[c].data(), window);
        inputs.push_back (paddedInputs[c].data());
    }
    return inputs;
}

void RecordingAudioSuiteHost::analyse (const std::vector<int>& windows)
{
    const auto ins = static_cast<std::int32_t> (selection.size());
    location = 0;
    // The first window size is announced as the expected size; an empty list announces 0.
    hostProcessor->PreAnalyze (ins, windows.empty() ? 0 : windows.front());
    for (int window : windows)
    {
        auto inputs = windowInputs (window);
        std::int32_t size = window;
        hostProcessor->AnalyzeAudio (inputs.data(), ins, &size);
        location += std::max (0, window);
    }
    hostProcessor->PostAnalyze();
}

void RecordingAudioSuiteHost::render (const std::vector<int>& windows)
{
    const auto ins = static_cast<std::int32_t> (selection.size());
    const auto outs = static_cast<std::int32_t> (outputs.size());
    location = 0;
    hostProcessor->PreRender (ins, outs, windows.empty() ? 0 : windows.front());
    for (int window : windows)
    {
        auto inputs = windowInputs (window);
        std::vector<float*> outputPointers;
        for (auto& output : outputs)
        {
            // Filled with a marker, so that a test sees which samples the render wrote.
            output.assign (static_cast<std::size_t> (std::max (1, window)), 12345.0f);
            outputPointers.push_back (output.data());
        }
        std::int32_t size = window;
        hostProcessor->RenderAudio (inputs.data(), ins, outputPointers.data(), outs, &size);
        for (std::size_t c = 0; c < outputs.size(); ++c)
            rendered[c].insert (rendered[c].end(), outputs[c].begin(), outputs[c].begin() + std::max (0, window));
        location += std::max (0, window);
    }
    hostProcessor->PostRender();
}

} // namespace kolu
