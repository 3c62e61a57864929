/*
 * Base of the offline host processor: Initialize stores the host and the wrapper as plain pointers
 * until Uninitialize clears them. Every pass operation here answers success without doing
 * anything, so a derived class overrides only the ones it needs.
 */
#include "AAXHostProcessor.h"

namespace kolu
{

AAX_Result AAX_CHostProcessor::Initialize (AAXOfflineHost& hostToUse, JuceAAX_Processor& effect)
{
    offlineHost = &hostToUse;
    effectParameters = &effect;
    return AAX_SUCCESS;
}

AAX_Result AAX_CHostProcessor::Uninitialize()
{
    offlineHost = nullptr;
    effectParameters = nullptr;
    return AAX_SUCCESS;
}

AAX_Result AAX_CHostProcessor::RenderAudio (const float* const*, std::int32_t, float* const*, std::int32_t,
                                            std::int32_t*)
{
    return AAX_SUCCESS;
}

AAX_Result AAX_CHostProcessor::PreRender (std::int32_t, std::int32_t, std::int32_t) { return AAX_SUCCESS; }
AAX_Result AAX_CHostProcessor::PostRender() { return AAX_SUCCESS; }
AAX_Result AAX_CHostProcessor::AnalyzeAudio (const float* const*, std::int32_t, std::int32_t*) { return AAX_SUCCESS; }
AAX_Result AAX_CHostProcessor::PreAnalyze (std::int32_t, std::int32_t) { return AAX_SUCCESS; }
AAX_Result AAX_CHostProcessor::PostAnalyze() { return AAX_SUCCESS; }

std::int32_t AAX_CHostProcessor::GetSideChainInputNum()
{
    // Before Initialize or after Uninitialize there is no host, and the answer is 0, which callers
    // read as no side chain.
    return offlineHost != nullptr ? offlineHost->getSideChainInputNum() : 0;
}

} // namespace kolu
