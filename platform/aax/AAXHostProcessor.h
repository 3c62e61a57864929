#pragma once

#include "AAXTypes.h"

#include <cstdint>

namespace kolu
{

class JuceAAX_Processor;

/** What the host offers a host processor during an offline pass: its selection, read by host
    input channel at any location, the current window's location and its side-chain input. */
class AAXOfflineHost
{
public:
    virtual ~AAXOfflineHost() = default;

    /** The host input index of the side chain; 0 or less when there is none. */
    virtual std::int32_t getSideChainInputNum() = 0;
    /** Length of the selection in samples. */
    virtual std::int64_t getSelectionLength() = 0;
    /** Location of the current window's first sample, counted from the selection's start. */
    virtual std::int64_t getLocation() = 0;
    /** numSamples samples of host input channel hostInput from location on; zeros outside the
        selection or for an unknown channel. */
    virtual void getAudio (std::int32_t hostInput, std::int64_t location, float* destination,
                           std::int32_t numSamples) = 0;
};

/** The host-processor base of the offline pass: the host calls the pre, window and post
    operations of a pass in that order; a derived class overrides them. At initialisation it gets
    the host and the plug-in's effect parameters (the wrapper). Every default answers success. */
class AAX_CHostProcessor
{
public:
    virtual ~AAX_CHostProcessor() = default;

    /** Connects the host processor to its host and to the wrapper of the plug-in instance. [offline thread] */
    AAX_Result Initialize (AAXOfflineHost& hostToUse, JuceAAX_Processor& effectParameters);
    AAX_Result Uninitialize();

    virtual AAX_Result RenderAudio (const float* const* inAudioIns, std::int32_t inAudioInCount,
                                    float* const* iAudioOuts, std::int32_t iAudioOutCount, std::int32_t* ioWindowSize);
    virtual AAX_Result PreRender (std::int32_t inAudioInCount, std::int32_t iAudioOutCount, std::int32_t iWindowSize);
    virtual AAX_Result PostRender();
    virtual AAX_Result AnalyzeAudio (const float* const* inAudioIns, std::int32_t inAudioInCount,
                                     std::int32_t* ioWindowSize);
    virtual AAX_Result PreAnalyze (std::int32_t inAudioInCount, std::int32_t iWindowSize);
    virtual AAX_Result PostAnalyze();

    /** The host input that carries the side chain; 0 or less for none. [offline thread] */
    std::int32_t GetSideChainInputNum();

protected:
    AAXOfflineHost* getHost() const noexcept { return offlineHost; }
    JuceAAX_Processor* getEffectParameters() const noexcept { return effectParameters; }

private:
    AAXOfflineHost* offlineHost = nullptr;
    JuceAAX_Processor* effectParameters = nullptr;
};

} // namespace kolu
