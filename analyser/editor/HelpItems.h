#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

namespace kolu
{

class KoluLoudnessSuiteAudioProcessorEditor;

/** The guided tour's areas (in the window's coordinates) and texts, in showing order: the menu, the header buttons,
    the preset selector, the readings and the live/max switch, then, in the expanded layout, the meter scale and bars
    and, while the history graph shows, its graph, preview and time line. [message thread] */
std::vector<std::pair<juce::Rectangle<int>, juce::String>> helpItemsFor (KoluLoudnessSuiteAudioProcessorEditor& editor);

} // namespace kolu
