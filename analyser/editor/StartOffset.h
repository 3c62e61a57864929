#pragma once

#include "processor/PluginProcessor.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace kolu
{

/** The start offset typed into the offset box: its leading decimal digits, 0 for none, the largest offset for
    more digits than an offset holds. [any thread] */
std::uint64_t startOffsetFromText (const juce::String& text) noexcept;

/** Applies a typed start offset: the processor keeps it in audioSuiteStartPosition, and its offline pre-analysis
    and pre-render hooks move the meter there before their pass. The meter itself is not touched from here, so a
    pass that is running goes on undisturbed. Returns the offset stored. [message thread] */
std::uint64_t applyStartOffset (KoluLoudnessSuiteAudioProcessor& processor, const juce::String& text);

} // namespace kolu
