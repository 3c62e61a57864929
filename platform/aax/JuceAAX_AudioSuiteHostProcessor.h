#pragma once

#include "AAXHostProcessor.h"
#include "AudioSuiteSelectionReader.h"

#include <memory>
#include <vector>

namespace kolu
{

/** The host processor of the offline pass: maps the host's channel buffers onto the processor's
    channels and calls its AudioSuite hooks.

    - Render: each output carries the input of its channel; the hook sees the processor's input
      channel count, works in the host's output buffers where there is an output and in scratch
      channels of its own beyond them; extra outputs are zero.
    - Analysis: the hook sees a scratch copy of the input, never the host's own memory.
    - A window of 0 or fewer samples, or a processor without inputs, runs no hook.
    - A window larger than any before re-prepares the processor first.
    - During a window hook the processor can read the selection past the window through this
      object (AudioSuiteSelectionReader).
    Every call answers success: an exception from a hook or a preparation never reaches the host. */
class JuceAAX_AudioSuiteHostProcessor : public AAX_CHostProcessor, private AudioSuiteSelectionReader
{
public:
    /** A new host processor; the host owns it. [offline thread] */
    static std::unique_ptr<AAX_CHostProcessor> Create();

    AAX_Result RenderAudio (const float* const* inAudioIns, std::int32_t inAudioInCount, float* const* iAudioOuts,
                            std::int32_t iAudioOutCount, std::int32_t* ioWindowSize) override;
    AAX_Result PreRender (std::int32_t inAudioInCount, std::int32_t iAudioOutCount, std::int32_t iWindowSize) override;
    AAX_Result PostRender() override;
    AAX_Result AnalyzeAudio (const float* const* inAudioIns, std::int32_t inAudioInCount,
                             std::int32_t* ioWindowSize) override;
    AAX_Result PreAnalyze (std::int32_t inAudioInCount, std::int32_t iWindowSize) override;
    AAX_Result PostAnalyze() override;

private:
    std::int64_t getWindowLocation() const noexcept override;
    std::int64_t getSelectionLength() const noexcept override;
    void readSelection (float* const* destinations, int numChannels, std::int64_t location,
                        int numSamples) noexcept override;

    const float* sourceOf (int channel, const float* const* hostInputs, int mainInputs, int sideChainInput) const;
    int sideChainInputIndex();
    void applyWindowSize (int windowSize);
    void ensureScratch (int numChannels, int windowSize);
    template <typename Hook>
    void runWindowHook (const char* name, int numChannels, int windowSize, Hook&& hook);

    std::vector<std::vector<float>> scratch;
};

} // namespace kolu
