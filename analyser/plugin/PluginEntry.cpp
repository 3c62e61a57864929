#include "processor/PluginProcessor.h"

// The framework's wrappers (LV2, VST3) create each instance through this.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new kolu::KoluLoudnessSuiteAudioProcessor(); }
