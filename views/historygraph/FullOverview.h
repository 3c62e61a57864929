#pragma once

#include "areas/MarkedArea.h"
#include "historygraph/PreviewScope.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <list>

namespace kolu
{

/** The thin map of the whole history above the overview strip, shown for long histories: where there is data,
    where the spans lie, where the position and the main graph's window are, and a bracket that chooses the
    stretch the strip shows. The strip drives it from its own update. */
class FullOverview : public juce::Component
{
public:
    /** [message thread] */
    FullOverview();

    /** Joins spans less than a pixel apart and draws them as bars at least 3 pixels wide on the map's line.
        [message thread] */
    void paintWarningAreas (juce::Graphics& g, const std::list<MarkedArea>& areas, juce::Colour colour);

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    const std::list<MarkedArea>* warningAreas = nullptr;
    const std::list<MarkedArea>* errorAreas = nullptr;
    PreviewScope overviewScope;
    unsigned long long rangeStartMs = 0;
    unsigned long long rangeEndMs = 0;
    unsigned long long maxTransportPositionMs = 0;
    unsigned long long currentPositionMs = 0;
    unsigned long long viewStartMs = 0;
    unsigned long long viewEndMs = 0;
    unsigned long long minimumRangeMs = 600000;
    std::function<unsigned long long()> getCurrentPositionMs;
    std::function<unsigned long long()> getMaxTransportPositionMs;
    std::function<float()> getSampleRate;
    std::function<bool (unsigned long long, unsigned long long)> hasContent;
    float barHeight = 2.0f;
    bool wasClicked = false;
    float visibleHeight = 0.0f;

private:
    double msPerPixel() const noexcept;
};

} // namespace kolu
