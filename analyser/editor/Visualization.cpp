/*
 * Draws the analyser's level bars and history graph and feeds them fresh readings on each update.
 * A ScalingValueConverter shared by the bars, scales and graph maps levels to heights. When its
 * vertical scaling changes, the scales, graph paths and guide lines are rebuilt. resized puts the
 * graph on the left and a column of scales and bars on the right, with second true-peak and RMS
 * bars only for stereo input. update tracks the pointer's level line, reads the meter's display
 * rings under their mutexes, and sets each bar's level and marker bounds from the current preset
 * and warnings.
 */
#include "Visualization.h"

#include <algorithm>
#include <limits>

namespace kolu
{
namespace
{
// The default reading when metering is off, no meter exists or a ring is empty.
constexpr float minusInfinity = -std::numeric_limits<float>::infinity();
// Bars and scales start 100 px down, while the graph uses the full height.
constexpr int meterTop = 100;
// The width kept for the bar column at the right; a narrower component shows no history graph.
constexpr int columnWidth = 140;

void recolour (MeterComponent& meter, std::uint32_t low, std::uint32_t high, ColourPallete marker)
{
    meter.lowColour = juce::Colour (low);
    meter.highColour = juce::Colour (high);
    meter.spareColour = juce::Colour (high);
    meter.markerColour = marker;
}

void setMarkerBounds (MeterComponent& meter, float error, float warning, float lower)
{
    meter.errorLevelDb = error;
    meter.warningLevelDb = warning;
    meter.lowerLevelDb = lower;
}
} // namespace

// One tick's values: the highest entry of each display ring. Index 0 and 1 are left and right for
// stereo, and gain reduction defaults to 0.
struct Visualization::Readings
{
    float momentary = minusInfinity;
    float shortTerm = minusInfinity;
    float truePeak[2] = { minusInfinity, minusInfinity };
    float rms[2] = { minusInfinity, minusInfinity };
    float gainReduction[2] = { 0.0f, 0.0f };
};

Visualization::Visualization (KoluLoudnessSuiteAudioProcessor& processorToShow)
    : converter (std::make_shared<ScalingValueConverter> (processorToShow.VerticalScaling.load(),
                                                          processorToShow.HorizontalScaling.load())),
      momentaryMeter (converter, meterScale, 0xbfed6d, 0xbfed6d, 0x729b23, 255),
      shortTermMeter (converter, meterScale, 0xbfed6d, 0xbfed6d, 0x729b23, 255),
      truePeakMeterLeft (converter, meterScale, 0xbfed6d, 0xbfed6d, 0x729b23, 255),
      truePeakMeterRight (converter, meterScale, 0xbfed6d, 0xbfed6d, 0x729b23, 255),
      rmsMeterLeft (converter, meterScale, 0xbfed6d, 0xbfed6d, 0x729b23, 255),
      rmsMeterRight (converter, meterScale, 0xbfed6d, 0xbfed6d, 0x729b23, 255), processor (processorToShow),
      meterScale (converter), graphScale (converter),
      historyView (converter,
                   [&processorToShow] { return std::shared_ptr<LoudnessMeter> (processorToShow.getMeter()); })
{
    // Overrides the shared constructor colours so each measure gets its own low, high and marker
    // colour, with the two true-peak bars matching and the two RMS bars matching.
    recolour (momentaryMeter, 0xff729b23, 0xffbfed6d, 0xbfed6d);
    recolour (shortTermMeter, 0xff00907e, 0xff00e87c, 0x00e87c);
    recolour (truePeakMeterLeft, 0xff005e7b, 0xff00d0ce, 0x00d0ce);
    recolour (truePeakMeterRight, 0xff005e7b, 0xff00d0ce, 0x00d0ce);
    recolour (rmsMeterLeft, 0xff5b3499, 0xffac80ce, 0xac80ce);
    recolour (rmsMeterRight, 0xff5b3499, 0xffac80ce, 0xac80ce);

    horizontalLines.lineColour = juce::Colour (0x7f59516e);
    horizontalLines.referenceColour = juce::Colour (0x23e0dfe4);
    horizontalLines.bandsHidden = false;
    horizontalLines.dashed = true;
    horizontalLines.drawReferenceLine = true;
    horizontalLines.dashLength = 15;
    horizontalLines.dashCount = 4;
    horizontalLines.dashGap = 10;
    // The grid and the hover line let clicks through to the graph beneath them.
    horizontalLines.setInterceptsMouseClicks (false, false);
    hoverLine.setFill (juce::Colour (0x64ffffff));
    hoverLine.setInterceptsMouseClicks (false, false);

    addAndMakeVisible (historyView);
    for (auto* meter :
         { &momentaryMeter, &shortTermMeter, &truePeakMeterLeft, &rmsMeterLeft, &rmsMeterRight, &truePeakMeterRight })
        addAndMakeVisible (meter);
    addAndMakeVisible (meterScale);
    addAndMakeVisible (graphScale);
    addAndMakeVisible (horizontalLines);
    addChildComponent (hoverLine);
    setOpaque (true);

    // The scales' labels do not move between ticks: drawn once, they are copied where the pointer's level line or a
    // bar beside them repaints. The grid over graph and meters stays unbuffered: a few plain rectangles cost less
    // than blending a transparent image the size of the display on every tick.
    for (auto* scale : { &meterScale, &graphScale })
        scale->setBufferedToImage (true);

    // Rebuilds the scales, graph paths and guide lines whenever the vertical scaling changes.
    converter->AddVerticalScalingChangedListener ([this] { updateVerticalScale(); });
}

Visualization::~Visualization() = default;

void Visualization::paint (juce::Graphics& g)
{
    g.setGradientFill (backgroundGradient);
    g.fillAll();
}

bool Visualization::hasStereoInput() const { return processor.getTotalNumInputChannels() == 2; }

float Visualization::targetLevel() const { return processor.getCurrentPreset().preset.TargetIntegratedLoudness; }

void Visualization::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Clamped, so a component shorter than 100 px gives the bars zero height rather than a
    // negative one.
    const auto meterHeight = std::max (0, h - meterTop);

    int x = 5;
    // Below 141 px wide, the graph is hidden and the column starts at x 5. Otherwise the graph
    // takes all but the 140 px column, which starts 135 px from the right edge.
    if (w < columnWidth + 1)
    {
        historyView.setVisible (false);
    }
    else
    {
        historyView.setBounds (0, 0, w - columnWidth, h);
        historyView.setVisible (true);
        x = w - 135;
    }

    graphScale.setBounds (x, meterTop, 20, meterHeight);
    x = graphScale.getRight();

    const bool stereo = hasStereoInput();
    // Stereo splits each true-peak and RMS bar into two 7 px halves; any other input count gets
    // one 15 px bar.
    const int channelWidth = stereo ? 7 : 15;
    truePeakMeterLeft.setBounds (x, meterTop, channelWidth, meterHeight);
    x = truePeakMeterLeft.getRight();
    if (stereo)
    {
        truePeakMeterRight.setBounds (x, meterTop, channelWidth, meterHeight);
        x = truePeakMeterRight.getRight();
    }
    // For example, stereo at width 640 gives: graph scale 505–525, true peak 525–539, short-term
    // 549–564, momentary 574–589, RMS 599–613, meter scale 613–633.
    shortTermMeter.setBounds (x + 10, meterTop, 15, meterHeight);
    momentaryMeter.setBounds (shortTermMeter.getRight() + 10, meterTop, 15, meterHeight);
    rmsMeterLeft.setBounds (momentaryMeter.getRight() + 10, meterTop, channelWidth, meterHeight);
    x = rmsMeterLeft.getRight();
    if (stereo)
    {
        rmsMeterRight.setBounds (x, meterTop, channelWidth, meterHeight);
        x = rmsMeterRight.getRight();
    }
    // Hidden outside stereo, so a switch to a single bar leaves no stale second bar.
    truePeakMeterRight.setVisible (stereo);
    rmsMeterRight.setVisible (stereo);
    meterScale.setBounds (x, meterTop, 20, meterHeight);

    const auto target = targetLevel();
    meterScale.updateScale (target);
    graphScale.updateScale (target);
    horizontalLines.bandWidth = w - columnWidth;
    placeGuideLines();
}

void Visualization::placeGuideLines()
{
    // The grid spans from the left edge to the meter scale, at the scale's height and position, so
    // its lines meet the scale's ticks.
    horizontalLines.setBounds (0, meterScale.getY(), meterScale.getX(), meterScale.getHeight());
    // GetFloatFromLufs gives the target's fraction of the height measured from the bottom. For
    // example, 0.75 on a 400 px grid puts the reference line at y 100.
    const auto targetY =
        static_cast<float> (horizontalLines.getHeight()) * (1.0f - converter->GetFloatFromLufs (targetLevel()));
    horizontalLines.setLines (meterScale.getVisibileNumberYValues(), targetY);
}

void Visualization::updateVerticalScale()
{
    const auto target = targetLevel();
    meterScale.updateScale (target);
    graphScale.updateScale (target);
    for (auto* path : { &historyView.momentaryPath, &historyView.shortTermPath, &historyView.truePeakPath,
                        &historyView.rmsPath, &historyView.gainReductionPath })
        path->buildCache = 0;
    placeGuideLines();
}

std::optional<juce::Point<int>> Visualization::getPointerPosition() const
{
    if (!isMouseOver (true))
        return std::nullopt;
    return getMouseXYRelative();
}

void Visualization::updateHoverLine()
{
    const auto pointer = getPointerPosition();
    // The level line shows only below the top of the scales, where the bars are drawn.
    if (pointer.has_value() && pointer->y > meterScale.getY())
    {
        // The scales show the level at the pointer's height: they change only when it moves.
        const juce::Point<int> at{ pointer->y, getWidth() };
        if (at != hoverLineAt || !meterScale.showMouseLevel)
        {
            meterScale.showMouseLevel = true;
            graphScale.showMouseLevel = true;
            meterScale.repaint();
            graphScale.repaint();
        }
        if (at != hoverLineAt)
        {
            hoverLineAt = at;
            hoverLine.setRectangle (juce::Parallelogram<float> (
                juce::Rectangle<float> (0.0f, static_cast<float> (pointer->y), static_cast<float> (getWidth()), 1.0f)));
        }
        hoverLine.setVisible (true);
        return;
    }

    // Repaints only on the change from shown to hidden, so idle ticks repaint nothing.
    const bool wasShowing = meterScale.showMouseLevel;
    meterScale.showMouseLevel = false;
    graphScale.showMouseLevel = false;
    if (wasShowing)
    {
        meterScale.repaint();
        graphScale.repaint();
    }
    hoverLine.setVisible (false);
}

float Visualization::highestOf (const boost::circular_buffer<float>& ring, std::mutex& ringMutex)
{
    // The lock is held for the whole scan so the ring is read in one piece; an empty ring gives
    // minus infinity.
    std::lock_guard lock (ringMutex);
    auto highest = minusInfinity;
    for (const auto value : ring)
        highest = std::max (highest, value);
    return highest;
}

Visualization::Readings Visualization::takeReadings() const
{
    Readings readings;
    // With metering off or no meter, every bar gets the default readings.
    if (!processor.meteringActive.load())
        return readings;
    const auto meter = processor.getMeter();
    if (meter == nullptr)
        return readings;

    auto& m = *meter;
    readings.momentary = highestOf (m.momentaryDisplay, m.momentaryDisplayMutex);
    readings.shortTerm = highestOf (m.shortTermDisplay, m.shortTermDisplayMutex);
    // The per-channel rings are read only when the meter has two channels and both rings exist.
    // Otherwise the summed rings fill the left slot alone.
    if (m.numChannels == 2 && m.channelTruePeakDisplay.size() >= 2 && m.channelRmsDisplay.size() >= 2)
    {
        readings.truePeak[0] = highestOf (m.channelTruePeakDisplay[0], m.channelTruePeakMutex);
        readings.truePeak[1] = highestOf (m.channelTruePeakDisplay[1], m.channelTruePeakMutex);
        // A single gain-reduction ring serves both true-peak bars.
        readings.gainReduction[0] = readings.gainReduction[1] =
            highestOf (m.gainReductionDisplay, m.gainReductionDisplayMutex);
        readings.rms[0] = highestOf (m.channelRmsDisplay[0], m.channelRmsMutex);
        readings.rms[1] = highestOf (m.channelRmsDisplay[1], m.channelRmsMutex);
    }
    else
    {
        readings.truePeak[0] = highestOf (m.truePeakDisplay, m.truePeakDisplayMutex);
        readings.rms[0] = highestOf (m.rmsDisplay, m.rmsDisplayMutex);
        readings.gainReduction[0] = highestOf (m.gainReductionDisplay, m.gainReductionDisplayMutex);
    }
    return readings;
}

void Visualization::update()
{
    // A hidden display freezes the graph and pauses its preview; the next visible update unfreezes
    // both.
    if (!isVisible())
    {
        historyView.isFrozen = true;
        historyView.previewSection.isPaused = true;
        return;
    }

    updateHoverLine();
    historyView.isFrozen = false;
    historyView.previewSection.isPaused = false;
    historyView.showLiveValue = processor.meteringActive.load();

    const auto readings = takeReadings();
    const auto chosen = processor.getCurrentPreset();
    const auto& preset = chosen.preset;
    const auto& warnings = chosen.warnings;
    const auto noBound = -std::numeric_limits<float>::infinity();

    setMarkerBounds (momentaryMeter, 0.0f, warnings.MaxMomentaryLoudness, warnings.MinMomentaryLoudness);
    momentaryMeter.setLoudnessValue (readings.momentary);

    setMarkerBounds (shortTermMeter, preset.ShortTermLoudnessLimit, warnings.MaxShortTermLoudness,
                     warnings.MinShortTermLoudness);
    shortTermMeter.setLoudnessValue (readings.shortTerm);

    setMarkerBounds (truePeakMeterLeft, preset.MaxTruePeak, warnings.MaxTruePeak, noBound);
    truePeakMeterLeft.setLoudnessValue (readings.truePeak[0]);
    truePeakMeterLeft.setGainReductionValue (readings.gainReduction[0]);

    // Both RMS bars turn red above the same maximum: one level, one colour.
    setMarkerBounds (rmsMeterLeft, warnings.MaxRMS, warnings.MaxRMS, warnings.MinRMS);
    rmsMeterLeft.setLoudnessValue (readings.rms[0]);

    // The right bars are fed only for stereo input, matching resized, which hides them otherwise.
    if (hasStereoInput())
    {
        setMarkerBounds (rmsMeterRight, warnings.MaxRMS, warnings.MaxRMS, warnings.MinRMS);
        rmsMeterRight.setLoudnessValue (readings.rms[1]);
        setMarkerBounds (truePeakMeterRight, preset.MaxTruePeak, warnings.MaxTruePeak, noBound);
        truePeakMeterRight.setLoudnessValue (readings.truePeak[1]);
        truePeakMeterRight.setGainReductionValue (readings.gainReduction[1]);
    }
}

} // namespace kolu
