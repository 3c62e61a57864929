#pragma once

#include "axes/TimeLine.h"
#include "graph/ScalingValueConverter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kolu
{

/** The component behind a history graph: holds the time axis and gives it the graph's whole size. */
class GraphBackground : public juce::Component
{
public:
    /** [message thread] */
    explicit GraphBackground (std::shared_ptr<ScalingValueConverter> converter);

    void resized() override;

    std::shared_ptr<ScalingValueConverter> scalingConverter;
    TimeLine timeLine;
};

} // namespace kolu
