/*
 * Builds a history graph's backdrop, which keeps the shared scaling converter and stretches its
 * time axis over the whole area.
 */
#include "axes/GraphBackground.h"

namespace kolu
{

GraphBackground::GraphBackground (std::shared_ptr<ScalingValueConverter> converter)
    : scalingConverter (std::move (converter))
{
    addAndMakeVisible (timeLine);
}

void GraphBackground::resized() { timeLine.setBounds (0, 0, getWidth(), getHeight()); }

} // namespace kolu
