#include "PluginEditor.h"
#include "processor/PluginProcessor.h"

// The framework's wrappers (LV2, VST3) create each instance through this; the window comes with it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    kolu::KoluLoudnessSuiteAudioProcessor::setEditorFactory (&kolu::createAnalyserEditor);
    return new kolu::KoluLoudnessSuiteAudioProcessor();
}
