/*
 * Builds and drives the limiter's display. The constructor wires one shared converter into both
 * scales, the meters and the history view, styles each part and subscribes to vertical-scaling
 * changes through a weak token. resized() puts the history view left of a fixed 140-pixel column,
 * then lays out the scale, meters and grid inside that column. refresh(), run by the editor's
 * timer, pauses the history view while the display is hidden and tracks the pointer for the hover
 * line and scales. It also matches the meter count to the engine's channels and feeds the meters
 * from the engine.
 */
#include "LimiterVisualization.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kolu::limiter
{

namespace
{
// Stands for "no reading" on every meter.
constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

void colourChannelMeter (MeterComponent& meter)
{
    meter.lowColour = juce::Colour (0xff005e7b);
    meter.highColour = juce::Colour (0xff00d0ce);
    meter.spareColour = juce::Colour (0xff00d0ce);
    meter.markerColour = ColourPallete (0x00d0ce);
}

// Applied to both scales, so they clamp drags to the same range.
void configureScale (VerticalScale& scale)
{
    // Grey labels, and drags kept within what the limiter's display can show.
    scale.highlightFirstLabel = false;
    scale.labelColour = juce::Colour (0xff8c8c8c);
    scale.minimumVerticalScaling = Visualization::lowestDragScaling;
    scale.maximumVerticalScaling = Visualization::highestDragScaling;
}
} // namespace

float Visualization::usableVerticalScaling (float stored) noexcept
{
    // NaN is checked first because std::clamp does not bring it into range. Otherwise stored 250
    // gives 100 and stored 5 gives 10.
    if (std::isnan (stored))
        return 16.0f;
    return std::clamp (stored, lowestDragScaling, highestDragScaling);
}

float Visualization::usableHorizontalScaling (float stored) noexcept
{
    if (std::isnan (stored))
        return 50.0f;
    return std::clamp (stored, ScalingValueConverter::lowestHorizontalScaling,
                       ScalingValueConverter::highestHorizontalScaling);
}

// The converter is declared and built first because the scales, meters and history view all take
// it. The history view's getter captures the processor by reference, so the processor must outlive
// the view.
Visualization::Visualization (KoluLimiterAudioProcessor& processorToUse)
    : converter (std::make_shared<ScalingValueConverter> (usableVerticalScaling (processorToUse.verticalScaling),
                                                          usableHorizontalScaling (processorToUse.horizontalScaling))),
      meterScale (converter), graphScale (converter), gainReductionMeter (converter, meterScale),
      processor (processorToUse),
      historyView (converter, [&processorToUse] { return processorToUse.getEngineSlot().get(); }),
      threshold (processorToUse.thresholdDb.load())
{
    gainReductionMeter.lowColour = juce::Colour (0xff729b23);
    gainReductionMeter.highColour = juce::Colour (0xffbfed6d);
    gainReductionMeter.spareColour = juce::Colour (0xffbfed6d);
    gainReductionMeter.markerColour = ColourPallete (0xbfed6d);

    configureScale (meterScale);
    configureScale (graphScale);

    horizontalLines.lineColour = juce::Colour (0x7f59516e);
    horizontalLines.referenceColour = juce::Colour (0x00000000);
    horizontalLines.bandsHidden = false;
    horizontalLines.dashed = true;
    horizontalLines.drawReferenceLine = true;
    horizontalLines.dashLength = 15;
    horizontalLines.dashCount = 4;
    horizontalLines.dashGap = 10;
    horizontalLines.setInterceptsMouseClicks (false, false);

    hoverLine.setFill (juce::Colour (0x64ffffff));
    thresholdLine.setFill (juce::Colours::orange);
    hoverLine.setInterceptsMouseClicks (false, false);
    thresholdLine.setInterceptsMouseClicks (false, false);

    historyView.setOpaque (true);
    historyView.graphTop = 100;
    // The history view's own 40 ms timer runs alongside the editor's timer that calls refresh().
    historyView.startTimer (40);
    addAndMakeVisible (historyView);

    // The initial meter count follows the processor's inputs; refresh() later matches the engine's
    // channel count.
    for (int i = 0; i < processor.getTotalNumInputChannels(); ++i)
        addChannelMeter();

    addAndMakeVisible (gainReductionMeter);
    addAndMakeVisible (meterScale);
    addAndMakeVisible (graphScale);
    addAndMakeVisible (horizontalLines);
    addAndMakeVisible (thresholdLine);
    // Added hidden; refresh() shows it only while the pointer is below the strip.
    addChildComponent (hoverLine);
    setOpaque (true);

    // The scales' labels do not move between ticks: drawn once, they are copied where the pointer's level line or a
    // bar beside them repaints. The grid over graph and meters stays unbuffered: a few plain rectangles cost less
    // than blending a transparent image the size of the display on every tick.
    for (auto* scale : { &meterScale, &graphScale })
        scale->setBufferedToImage (true);

    // The listener holds only a weak copy of the token. Once the destructor resets alive, a late
    // notification skips updateVerticalScale() instead of touching this object.
    std::weak_ptr<bool> stillAlive = alive;
    converter->AddVerticalScalingChangedListener (
        [this, stillAlive]
        {
            if (!stillAlive.expired())
                updateVerticalScale();
        });
}

Visualization::~Visualization()
{
    // The token is cleared before the timer stops, so scaling callbacks are already inert during
    // teardown.
    alive.reset();
    historyView.stopTimer();
}

void Visualization::addChannelMeter()
{
    auto meter = std::make_shared<MeterComponent> (converter, meterScale);
    colourChannelMeter (*meter);
    channelMeters.push_back (meter);
    addAndMakeVisible (*meter);
    // New meters go to the back so the grid, threshold and hover lines stay drawn over them.
    meter->toBack();
}

Visualization::ColumnGeometry Visualization::columnGeometry (int numChannelMeters) noexcept
{
    // Without channels the gain-reduction meter stands alone in a slot of its own.
    const auto d = 100 / std::max (1, numChannelMeters);
    if (d > 16)
        return { 15, d < 25 ? d - 15 : 10 };
    return { d - 2, 2 };
}

void Visualization::setRectangle (juce::DrawableRectangle& drawable, juce::Rectangle<float> area)
{
    const juce::Parallelogram<float> corners (area);
    // The drawable is updated only when the corners differ, so an unchanged line is not reset on
    // each tick.
    if (drawable.getRectangle() != corners)
        drawable.setRectangle (corners);
}

void Visualization::paint (juce::Graphics& g)
{
    // A gradient needs two colours to fill; with one the fill is flat, and with none it is black.
    if (backgroundGradient.getNumColours() >= 2)
        g.setGradientFill (backgroundGradient);
    else
        g.setColour (backgroundGradient.getNumColours() == 1 ? backgroundGradient.getColour (0) : juce::Colours::black);
    g.fillAll();
}

void Visualization::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto n = static_cast<int> (channelMeters.size());
    const auto [meterWidth, gap] = columnGeometry (n);

    auto x = gap / 2;
    // The history view shows only if the width leaves at least one pixel beside the column.
    // Example: w 800 with gap 10 puts the view at 0–660 and x at 5 + 660 = 665.
    if (w >= columnWidth + 1)
    {
        historyView.setBounds (0, 0, w - columnWidth, h);
        historyView.setVisible (true);
        x += w - columnWidth;
    }
    else
    {
        historyView.setVisible (false);
    }

    const auto meterHeight = h - meterTop;
    graphScale.setBounds (x, meterTop, 20, meterHeight);
    x = graphScale.getRight();
    for (auto& meter : channelMeters)
    {
        meter->setBounds (x, meterTop, meterWidth, meterHeight);
        x = meter->getRight() + gap;
    }
    // Without channel meters the gain-reduction meter still gets a gap before it.
    if (channelMeters.empty())
        x += gap;
    gainReductionMeter.setBounds (x, meterTop, meterWidth, meterHeight);
    meterScale.setBounds (gainReductionMeter.getRight(), meterTop, 20, meterHeight);

    // One dash sits under each of the n channel meters and the gain-reduction meter, with the
    // meters' gaps between dashes. The grid spans from the left edge to the meter scale, and its
    // bands cover the history view's width.
    horizontalLines.dashLength = meterWidth;
    horizontalLines.dashCount = n + 1;
    horizontalLines.dashGap = gap;
    horizontalLines.setLines (meterScale.getVisibileNumberYValues(), -1.0f);
    horizontalLines.setBounds (0, meterScale.getY(), meterScale.getX(), meterScale.getHeight());
    horizontalLines.bandWidth = w - columnWidth;

    placeThresholdLine();
}

void Visualization::placeThresholdLine()
{
    // The converter gives the threshold's fraction of the scale height, measured up from the
    // view's bottom edge, where the meter scale ends. The 1-pixel line runs from the graph scale
    // to the right edge.
    thresholdHeight = converter->GetFloatFromLufs (threshold) * static_cast<float> (meterScale.getHeight());
    const auto y = static_cast<float> (getHeight()) - thresholdHeight;
    setRectangle (thresholdLine, { static_cast<float> (graphScale.getX()), y,
                                   static_cast<float> (getWidth() - graphScale.getX()), 1.0f });
}

void Visualization::updateVerticalScale()
{
    meterScale.updateScale (0.0f);
    graphScale.updateScale (0.0f);
    // The three history paths have their build cache cleared because their vertical placement
    // depends on the scaling.
    for (auto* path : { &historyView.thresholdPath, &historyView.truePeakPath, &historyView.gainReductionPath })
        path->buildCache = 0;
    horizontalLines.setLines (meterScale.getVisibileNumberYValues(), -1.0f);
}

void Visualization::setThresholdline (float thresholdDb)
{
    threshold = thresholdDb;
    placeThresholdLine();
}

std::optional<juce::Point<int>> Visualization::getHoverPosition() const
{
    // isMouseOver (true) also counts the pointer over any child, such as the meters or the history
    // view.
    if (!isMouseOver (true))
        return std::nullopt;
    return getMouseXYRelative();
}

void Visualization::setScalesHover (bool hovering, int pointerY)
{
    // The scales show the level at the pointer's height: they change only when it moves, comes or goes.
    const auto wasHovering = meterScale.showMouseLevel;
    meterScale.showMouseLevel = hovering;
    graphScale.showMouseLevel = hovering;
    // Scales repaint only when the hover starts or ends, or when the pointer's height changes
    // while hovering.
    if (hovering != wasHovering || (hovering && pointerY != hoverY))
    {
        meterScale.repaint();
        graphScale.repaint();
    }
    hoverY = pointerY;
}

void Visualization::refresh()
{
    // While hidden, the history view and its strip are paused, and nothing else is updated until
    // the display is visible again.
    if (!isVisible())
    {
        historyView.viewPaused = true;
        historyView.preview.isPaused = true;
        return;
    }

    placeThresholdLine();

    const auto pointer = getHoverPosition();
    // Only a pointer below the top of the meters counts; over the strip area the hover line is
    // hidden.
    if (pointer && pointer->y > meterScale.getY())
    {
        setScalesHover (true, pointer->y);
        setRectangle (hoverLine, { 0.0f, static_cast<float> (pointer->y), static_cast<float> (getWidth()), 1.0f });
        hoverLine.setVisible (true);
    }
    else
    {
        setScalesHover (false, -1);
        hoverLine.setVisible (false);
    }

    historyView.viewPaused = false;
    historyView.preview.isPaused = false;
    historyView.viewRunning = processor.limitingActive.load();

    // The engine copy is held for the rest of this refresh. Without one, the meters keep their
    // last values.
    const auto engine = processor.getEngineSlot().get();
    if (engine == nullptr)
        return;

    const auto channels = static_cast<size_t> (std::max (0, engine->numChannels));
    // After meters are added or removed, the lines are raised above them without taking focus, and
    // the layout is redone for the new count.
    if (channelMeters.size() != channels)
    {
        while (channelMeters.size() < channels)
            addChannelMeter();
        while (channelMeters.size() > channels)
        {
            removeChildComponent (channelMeters.back().get());
            channelMeters.pop_back();
        }
        horizontalLines.toFront (false);
        thresholdLine.toFront (false);
        hoverLine.toFront (false);
        resized();
    }

    if (processor.limitingActive.load())
    {
        for (size_t i = 0; i < channels; ++i)
        {
            auto highest = minusInfinity;
            {
                // The engine's mutex is held only while scanning channel i's display values; the
                // meter is set after release. An empty buffer leaves minus infinity.
                const std::lock_guard lock (engine->channelTruePeakMutex);
                for (const auto value : engine->channelTruePeakDisplay[i])
                    highest = std::max (highest, value);
            }
            channelMeters[i]->setLoudnessValue (highest);
        }
        gainReductionMeter.setGainReductionValue (engine->getLargestRecentGainReduction());
        // This meter shows gain reduction only, so its loudness reading is kept empty.
        gainReductionMeter.setLoudnessValue (minusInfinity);
    }
    else
    {
        // While limiting is inactive, every meter falls to "no reading".
        for (size_t i = 0; i < channels; ++i)
            channelMeters[i]->setLoudnessValue (minusInfinity);
        gainReductionMeter.setGainReductionValue (minusInfinity);
        gainReductionMeter.setLoudnessValue (minusInfinity);
    }
}

} // namespace kolu::limiter
