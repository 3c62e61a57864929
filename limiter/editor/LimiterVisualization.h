#pragma once

#include "KoluLimiterAudioProcessor.h"
#include "LimiterHistoryView.h"
#include "axes/HorizontalLines.h"
#include "axes/VerticalScale.h"
#include "graph/ScalingValueConverter.h"
#include "meters/MeterComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

namespace kolu::limiter
{

/** The limiter window's display: the history graph (true peak, gain reduction, threshold) with its overview
    strip, one true-peak meter per channel of the engine, a gain-reduction meter, two level scales, the guide
    lines, an orange threshold line across scales and meters and a hover line under the pointer.

    Everything it shows comes from the processor; the engine is copied at the start of each refresh and held
    only for it. It shares one converter with the editor's threshold slider. Message thread only; the editor's
    timer runs refresh(). */
class Visualization : public juce::Component
{
public:
    /** [message thread] */
    explicit Visualization (KoluLimiterAudioProcessor& processor);
    ~Visualization() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The vertical scaling changed: scales, paths and guide lines follow. [message thread] */
    void updateVerticalScale();

    /** Records the threshold (dBFS) the editor shows and moves the threshold line. [message thread] */
    void setThresholdline (float thresholdDb);

    /** One display refresh: pause flags while hidden, threshold line, hover, meter count and readings.
        [message thread] */
    void refresh();

    /** The meter column's geometry for n channel meters: meter width and gap. [any thread] */
    struct ColumnGeometry
    {
        int meterWidth, gap;
    };
    static ColumnGeometry columnGeometry (int numChannelMeters) noexcept;

    /** The vertical scaling the display uses for a stored one: within what its scales can drag to (10 to
        100), 16 when the stored value is not a number. [any thread] */
    static float usableVerticalScaling (float stored) noexcept;
    /** The horizontal scaling (ms per pixel) for a stored one: within the views' range, 50 when not a number. */
    static float usableHorizontalScaling (float stored) noexcept;

    static constexpr float lowestDragScaling = 10.0f;
    static constexpr float highestDragScaling = 100.0f;
    static constexpr int meterTop = 100;
    static constexpr int columnWidth = 140;

    std::shared_ptr<ScalingValueConverter> converter;
    VerticalScale meterScale;
    VerticalScale graphScale;
    MeterComponent gainReductionMeter;
    std::vector<std::shared_ptr<MeterComponent>> channelMeters;
    KoluLimiterAudioProcessor& processor;
    LimiterHistoryView historyView;
    juce::ColourGradient backgroundGradient;
    float thresholdHeight = 0.0f;
    HorizontalLines horizontalLines;
    juce::DrawableRectangle hoverLine;
    juce::DrawableRectangle thresholdLine;
    float threshold = 0.0f;

protected:
    /** Where the pointer is over the view or one of its children, in the view's coordinates; nothing when it is
        elsewhere. Tests override it: a headless view has no pointer. [message thread] */
    virtual std::optional<juce::Point<int>> getHoverPosition() const;

private:
    void addChannelMeter();
    void placeThresholdLine();
    void setScalesHover (bool hovering, int pointerY);
    static void setRectangle (juce::DrawableRectangle& drawable, juce::Rectangle<float> area);

    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    int hoverY = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Visualization)
};

} // namespace kolu::limiter
