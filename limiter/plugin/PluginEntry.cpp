#include "KoluLimiterAudioProcessor.h"

// The framework's plug-in wrappers (LV2, VST3) create every instance through this entry point.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new kolu::KoluLimiterAudioProcessor(); }
