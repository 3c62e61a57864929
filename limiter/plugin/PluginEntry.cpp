#include "KoluLimiterAudioProcessor.h"
#include "KoluLimiterAudioProcessorEditor.h"

namespace
{
// The plug-in as hosts load it: the processor with its own window. The processor library alone (its
// tests) knows no editor.
class KoluLimiterPlugin final : public kolu::KoluLimiterAudioProcessor
{
public:
    juce::AudioProcessorEditor* createEditor() override { return new kolu::KoluLimiterAudioProcessorEditor (*this); }
};
} // namespace

// The framework's plug-in wrappers (LV2, VST3) create every instance through this entry point.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new KoluLimiterPlugin(); }
