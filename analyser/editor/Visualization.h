#pragma once

#include "PluginProcessor.h"

#include "axes/HorizontalLines.h"
#include "axes/VerticalScale.h"
#include "graph/ScalingValueConverter.h"
#include "historygraph/HistoryView.h"
#include "meters/MeterComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace kolu
{

/** The analyser window's display area: the loudness history graph with its overview strip, six level meters
    (momentary, short-term, two true-peak channels with gain reduction, two RMS channels) between two level
    scales, the level grid with the preset's target line, and a line that follows the pointer.

    The window's timer calls update once per tick; every update takes its own copy of the processor's current
    meter and of its preset, so a meter replaced on any thread shows from the next tick. Message thread only. */
class Visualization : public juce::Component
{
public:
    /** [message thread] */
    explicit Visualization (KoluLoudnessSuiteAudioProcessor& processor);
    ~Visualization() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** One display refresh: pauses the graph while hidden, else moves the hover line and feeds the meters.
        [message thread] */
    void update();

    /** Rebuilds both scales, the graph paths and the grid for a new vertical scaling. [message thread] */
    void updateVerticalScale();

    /** The highest value of a ring of newest values, read under its mutex; minus infinity for an empty one.
        [message thread] */
    static float highestOf (const boost::circular_buffer<float>& ring, std::mutex& ringMutex);

    std::shared_ptr<ScalingValueConverter> converter;
    MeterComponent momentaryMeter;
    MeterComponent shortTermMeter;
    MeterComponent truePeakMeterLeft;
    MeterComponent truePeakMeterRight;
    MeterComponent rmsMeterLeft;
    MeterComponent rmsMeterRight;
    KoluLoudnessSuiteAudioProcessor& processor;
    VerticalScale meterScale;
    VerticalScale graphScale;
    HistoryView historyView;
    juce::ColourGradient backgroundGradient;
    HorizontalLines horizontalLines;
    juce::DrawableRectangle hoverLine;

protected:
    /** The pointer over this view, or nothing when it is elsewhere; tests replace it. [message thread] */
    virtual std::optional<juce::Point<int>> getPointerPosition() const;

private:
    struct Readings;

    Readings takeReadings() const;
    bool hasStereoInput() const;
    float targetLevel() const;
    void placeGuideLines();
    void updateHoverLine();

    juce::Point<int> hoverLineAt{ -1, -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Visualization)
};

} // namespace kolu
