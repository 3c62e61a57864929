#pragma once

#include "AAXHostProcessor.h"
#include "JuceAAX_Processor.h"

#include <memory>
#include <string>
#include <vector>

namespace kolu
{

/** A stand-in for the offline host: initialises a plug-in instance as an AudioSuite effect,
    drives analysis and render passes over a selection with the window sizes a test chooses, and
    keeps what came out and a log of every hook call, preparation and window-size change.

    Windows follow each other from the selection's start; a window reaching past the selection's
    end is padded with zeros, one of 0 or fewer samples advances nothing. The selection itself is
    handed to the host processor read-only and is never written. */
class RecordingAudioSuiteHost : public AAXOfflineHost
{
public:
    /** selection: one vector per host input channel, all of one length. */
    RecordingAudioSuiteHost (AudioSuiteAudioProcessor& processor, double sampleRate,
                             std::vector<std::vector<float>> selection, int numHostOutputs);
    ~RecordingAudioSuiteHost() override;

    /** The effect initialisation, as an offline instance unless told otherwise, and the host processor. */
    void initialise (bool asAudioSuite = true);

    /** Pre-analyse, one analysis call per window, post-analyse. */
    void analyse (const std::vector<int>& windows);
    /** Pre-render, one render call per window, post-render; the outputs are appended to getRendered(). */
    void render (const std::vector<int>& windows);

    const std::vector<std::vector<float>>& getRendered() const noexcept { return rendered; }
    const std::vector<std::vector<float>>& getSelection() const noexcept { return selection; }
    const std::vector<std::string>& getLog() const noexcept { return log; }
    void clearLog() { log.clear(); }
    void setSideChainInput (int hostInput) noexcept { sideChainInput = hostInput; }
    JuceAAX_Processor& getWrapper() noexcept { return wrapper; }

    std::int32_t getSideChainInputNum() override { return sideChainInput; }
    std::int64_t getSelectionLength() override;
    std::int64_t getLocation() override { return location; }
    void getAudio (std::int32_t hostInput, std::int64_t from, float* destination, std::int32_t numSamples) override;

private:
    std::vector<const float*> windowInputs (int window);

    JuceAAX_Processor wrapper;
    std::unique_ptr<AAX_CHostProcessor> hostProcessor;
    double sampleRate;
    std::vector<std::vector<float>> selection;
    std::vector<std::vector<float>> paddedInputs;
    std::vector<std::vector<float>> outputs;
    std::vector<std::vector<float>> rendered;
    std::vector<std::string> log;
    std::int64_t location = 0;
    int sideChainInput = 0;
};

} // namespace kolu
