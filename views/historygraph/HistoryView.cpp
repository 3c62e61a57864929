/*
 * Drives and draws a meter's loudness-history graph. A 25 Hz timer takes the meter from its source
 * and rebinds every GraphPath to that meter's histories. It copies the combined warning and error
 * spans and lets the preview strip update, which fixes the window's end. It then rebuilds the
 * visible paths and repaints the area below the strip, but only when the Shown snapshot differs
 * from the last one. paint draws the background, span bars and series, and paintOverChildren draws
 * the hover read-out box and the position line over the child components. Visibility chosen
 * through clickedButton reaches the paths on the next tick.
 */
#include "historygraph/HistoryView.h"

#include "historygraph/DurationText.h"
#include "historygraph/HistoryReadout.h"
#include "historygraph/MeterPreviewSource.h"
#include "historygraph/SpanBars.h"
#include "look/Fonts.h"
#include "look/HousePalette.h"
#include "presets/PresetTexts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kolu
{

namespace
{
constexpr int stripHeight = 50;

// Colour of the read-out marker when no warning span covers the pointer's time.
const juce::Colour okColour{ 0xff39a20c };

// Indices into graphVisible.
constexpr int shortTermIndex = 0, momentaryIndex = 1, truePeakIndex = 2, rmsIndex = 3;

// The emphasis number of a series key, 0 for other keys.
int emphasisOf (const juce::String& key)
{
    // Lower-casing makes keys match in any case, so "ShortTerm" gives 4.
    const auto lower = key.toLowerCase();
    if (lower == "shortterm")
        return 4;
    if (lower == "momentary")
        return 3;
    if (lower == "truepeak")
        return 2;
    if (lower == "rms")
        return 1;
    return 0;
}

// Maps emphasis 4, 3, 2, 1 to graphVisible indices 0, 1, 2, 3, matching the index constants.
// Short-term (4) maps to 0 and RMS (1) maps to 3.
int visibilityIndexOfEmphasis (int emphasis) { return 4 - emphasis; }

std::shared_ptr<GraphPath> sharedWithoutOwning (GraphPath& path)
{
    // The empty deleter lets the preview section hold the member paths without owning them. The
    // paths are declared before previewSection, so they outlive it.
    return { &path, [] (GraphPath*) {} };
}

// A negative size, such as a view shorter than graphTop, becomes 0 rather than wrapping to a huge
// unsigned value.
unsigned long long clampedSize (int size) { return static_cast<unsigned long long> (std::max (0, size)); }

bool isInside (MarkedAreaList& list, unsigned long long position)
{
    std::lock_guard lock (list.mutex);
    // The loop returns as soon as a span starts after position, so later spans are never checked.
    // Span ends are exclusive.
    for (const auto& span : list.areas)
    {
        if (span.start > position)
            return false;
        if (position < span.end)
            return true;
    }
    return false;
}

float readAt (const HistoryVector& history, double timeMs, float emptyValue)
{
    const auto index = HistoryReadout::indexAtTime (timeMs, history.sampleRate, history.updateRateMs);
    // An index past the newest stored value reads as the history's empty value, as does a time the
    // index can't be computed for.
    if (!index || *index > history.getLastIndex())
        return emptyValue;
    return history.readValue (*index);
}
} // namespace

HistoryView::HistoryView (std::shared_ptr<ScalingValueConverter> converter,
                          const std::unique_ptr<LoudnessMeter>& meterOwner)
    : HistoryView (std::move (converter), meterSourceOf (meterOwner))
{
}

HistoryView::HistoryView (std::shared_ptr<ScalingValueConverter> converter, MeterSource meterSource)
    : momentaryPath (converter), shortTermPath (converter), truePeakPath (converter), rmsPath (converter),
      gainReductionPath (converter), meter (std::move (meterSource)), graphBackground (converter),
      previewSection (sharedWithoutOwning (momentaryPath), sharedWithoutOwning (shortTermPath),
                      sharedWithoutOwning (truePeakPath), sharedWithoutOwning (rmsPath), meter, converter),
      scalingConverter (converter)
{
    addAndMakeVisible (graphBackground);
    addAndMakeVisible (previewSection);
    setOpaque (true);
    // One tick every 40 ms.
    startTimerHz (25);
}

HistoryView::~HistoryView() { stopTimer(); }

double HistoryView::horizontalScaling() const noexcept
{
    // Scalings restored from a stored state may be anything: out of range, nothing is built or drawn.
    const auto scalings = scalingConverter != nullptr ? scalingConverter->getSaneScalings() : std::nullopt;
    // With 0, visibleSpanMs becomes 0, and the read-out and position line are skipped because both
    // need a positive scale.
    return scalings ? static_cast<double> (scalings->horizontal) : 0.0;
}

void HistoryView::emphasise (juce::String key, bool shouldEmphasise)
{
    const auto emphasis = emphasisOf (key);
    if (emphasis == 0)
        return;
    // Passing false with any recognised key clears whichever series is emphasised, not only that
    // key's series.
    emphasisedGraph = shouldEmphasise ? emphasis : 0;
}

void HistoryView::clickedButton (juce::String key)
{
    const auto emphasis = emphasisOf (key);
    if (emphasis == 0)
        return;

    const auto index = visibilityIndexOfEmphasis (emphasis);
    GraphPath* const paths[4] = { &shortTermPath, &momentaryPath, &truePeakPath, &rmsPath };
    const auto numVisible = std::count (std::begin (graphVisible), std::end (graphVisible), true);

    // This tests the path's isVisible as the last tick set it, which emphasis can have forced on.
    // Hiding the sole visible series turns all four back on rather than leaving an empty graph.
    if (numVisible == 1 && paths[index]->isVisible)
    {
        std::fill (std::begin (graphVisible), std::end (graphVisible), true);
        return;
    }

    graphVisible[index] = !graphVisible[index];
    // Clearing the emphasis stops the tick from forcing the hidden series back on through the
    // emphasis override.
    if (!graphVisible[index])
        emphasisedGraph = 0;
}

void HistoryView::resized()
{
    const auto width = getWidth();
    // The strip takes the top 50 pixels and the graph background takes the rest.
    previewSection.setBounds (0, 0, width, stripHeight);
    graphBackground.setBounds (0, stripHeight, width, getHeight() - stripHeight);

    if (width < 0)
    {
        previewSection.setVisible (false);
        hasValidSize = false;
        return;
    }

    previewSection.setVisible (true);
    hasValidSize = true;
    // Gain reduction gets the same sizes, although it has no visibility flag of its own.
    for (auto* path : { &momentaryPath, &shortTermPath, &truePeakPath, &rmsPath, &gainReductionPath })
    {
        path->width = clampedSize (width);
        // Paths are sized to the area below graphTop, where paint puts their origin.
        path->height = clampedSize (getHeight() - graphTop);
        path->previewWidth = clampedSize (width);
        path->previewHeight = stripHeight;
    }
}

void HistoryView::timerCallback()
{
    // A frozen or zero-width view keeps its last paths and snapshot untouched.
    if (getWidth() < 1 || isFrozen)
        return;
    const auto m = meter();
    if (m == nullptr)
        return;

    const juce::MessageManagerLock framework;

    // Each path shares the meter it is bound to, so the meter outlives its replacement until the next rebind.
    const auto share = [&m] (HistoryVector& history) { return std::shared_ptr<HistoryVector> (m, &history); };
    momentaryPath.ensureReferenceSet (share (m->momentaryHistory));
    shortTermPath.ensureReferenceSet (share (m->shortTermHistory));
    truePeakPath.ensureReferenceSet (share (m->truePeakHistory));
    gainReductionPath.ensureReferenceSet (share (m->gainReductionHistory));
    rmsPath.ensureReferenceSet (share (m->rmsHistory));
    gainReductionPath.isInverted = true;

    const auto scale = horizontalScaling();
    // For example, 800 pixels at 100 ms per pixel gives a span of 80000 ms.
    visibleSpanMs = static_cast<unsigned long long> (getWidth() * scale);

    // The spans are kept as members so that the strip's pointers set below stay valid between
    // ticks, and so repaintGraphIfChanged can compare them.
    combinedWarnings = m->getCombinedWarnings();
    combinedErrors = m->getCombinedErrors();
    previewSection.warningAreas = &combinedWarnings;
    previewSection.errorAreas = &combinedErrors;

    GraphPath* const paths[4] = { &shortTermPath, &momentaryPath, &truePeakPath, &rmsPath };
    for (int i = 0; i < 4; ++i)
        paths[i]->isVisible = graphVisible[i];
    // An emphasised series is drawn even when graphVisible hides it.
    if (emphasisedGraph >= 1 && emphasisedGraph <= 4)
        paths[visibilityIndexOfEmphasis (emphasisedGraph)]->isVisible = true;

    currentPositionMs = m->getCurrentPositionInMs();

    // The strip runs first because it decides where the window ends, at the newest data or at its
    // bracket. viewEndMs is read from it afterwards.
    previewSection.update();

    viewEndMs = previewSection.viewEndMs;
    graphBackground.timeLine.endTimeMs = viewEndMs;
    graphBackground.timeLine.msPerPixel = static_cast<float> (scale);
    graphBackground.timeLine.applyStepRule();
    graphBackground.timeLine.repaintIfChanged();

    // Line paths get the highest recent display value as their live value; filled paths get minus
    // infinity instead.
    updateLinePath (momentaryPath, highestRecentValue (m->momentaryDisplay, m->momentaryDisplayMutex));
    updateLinePath (shortTermPath, highestRecentValue (m->shortTermDisplay, m->shortTermDisplayMutex));
    updateFilledPath (truePeakPath);
    updateFilledPath (gainReductionPath);
    updateFilledPath (rmsPath);

    repaintGraphIfChanged();
}

void HistoryView::repaintGraphIfChanged()
{
    // The hover position is part of the snapshot, so moving the pointer alone repaints the
    // read-out.
    Shown now{ momentaryPath.path,
               shortTermPath.path,
               truePeakPath.path,
               rmsPath.path,
               gainReductionPath.path,
               { momentaryPath.isVisible, shortTermPath.isVisible, truePeakPath.isVisible, rmsPath.isVisible },
               emphasisedGraph,
               combinedWarnings,
               combinedErrors,
               viewEndMs,
               visibleSpanMs,
               currentPositionMs,
               getHoverPosition() };
    // The strip repaints itself. The graph starts below it, with the span bars 13 and the position and pointer
    // lines half the graph's top above the graph.
    const auto top = std::clamp (std::min (graphTop / 2, graphTop - 13), 0, stripHeight);
    // For example, graphTop 100 gives top = min(50, 87) = 50, so only y 50 and below is repainted.
    if (repaintGate.changed (std::move (now)))
        repaint (0, top, getWidth(), std::max (0, getHeight() - top));
}

void HistoryView::updateLinePath (GraphPath& path, float liveValue)
{
    // These flags are set before the early return so paintSeries still chooses stroke or fill for
    // a path that wasn't rebuilt.
    path.isFilled = false;
    path.drawLiveValue = showLiveValue;
    path.currentPositionMs = currentPositionMs;
    // With fewer than two values, or a hidden series, path.path keeps whatever it held before.
    if (path.history == nullptr || path.history->getLastIndex() < 1 || !path.isVisible)
        return;
    path.getPathLine (path.path, static_cast<std::int64_t> (viewEndMs), liveValue,
                      static_cast<float> (horizontalScaling()), path.width, path.height);
}

void HistoryView::updateFilledPath (GraphPath& path)
{
    path.isFilled = true;
    path.drawLiveValue = showLiveValue;
    path.currentPositionMs = currentPositionMs;
    if (path.history == nullptr || path.history->getLastIndex() < 1 || !path.isVisible)
        return;
    path.getPathFilled (path.path, static_cast<std::int64_t> (viewEndMs), -std::numeric_limits<float>::infinity(),
                        static_cast<float> (horizontalScaling()), path.width, path.height);
}

void HistoryView::paint (juce::Graphics& g)
{
    // Two or more colours make a gradient, one colour makes a solid fill, and none gives black.
    if (backgroundGradient.getNumColours() >= 2)
        g.setGradientFill (backgroundGradient);
    else
        g.setColour (backgroundGradient.getNumColours() == 1 ? backgroundGradient.getColour (0) : juce::Colours::black);
    g.fillRect (g.getClipBounds());
    // The background is always filled; markers and series only when resized found a usable width.
    if (!hasValidSize)
        return;

    {
        juce::Graphics::ScopedSaveState saved (g);
        // Bars are filled from y -5 to 0, so with graphTop 100 they cover y 87 to 92. That is the
        // 13-pixel band above the graph that repaintGraphIfChanged includes.
        g.setOrigin (0, graphTop - 8);
        drawWarningMarkers (combinedWarnings, g, HousePalette::yellow);
        drawWarningMarkers (combinedErrors, g, HousePalette::red);
    }

    juce::Graphics::ScopedSaveState saved (g);
    g.setOrigin (0, graphTop);
    paintSeries (g);
}

void HistoryView::paintSeries (juce::Graphics& g)
{
    struct Series
    {
        const GraphPath& path;
        int emphasis;
        juce::Colour top, bottom, emphasisedTop, emphasisedBottom;
    };
    // Array order is drawing order: RMS first and short-term last, on top.
    const Series series[] = {
        { rmsPath, 1, juce::Colour (0xffac80ce), juce::Colour (0x305b3499), juce::Colour (0xffac80ce),
          juce::Colour (0xff5b3499) },
        { truePeakPath, 2, juce::Colour (0x7f00d0ce), juce::Colour (0x30005e7b), juce::Colour (0xff00d0ce),
          juce::Colour (0xff005e7b) },
        { gainReductionPath, 0, juce::Colour (0x4cff2f6f), juce::Colour (0xffff2f6f), juce::Colour (0x4cff2f6f),
          juce::Colour (0xffff2f6f) },
        { momentaryPath, 3, juce::Colour (0xffbfed6d), juce::Colour (0xff729b23), juce::Colour (0xffbfed6d),
          juce::Colour (0xff729b23) },
        { shortTermPath, 4, juce::Colour (0xff00e87c), juce::Colour (0xff00907e), juce::Colour (0xff00e87c),
          juce::Colour (0xff00907e) },
    };

    const auto graphHeight = static_cast<float> (getHeight() - graphTop);
    const auto hasEmphasis = emphasisedGraph >= 1 && emphasisedGraph <= 4;

    for (const auto& s : series)
    {
        const auto isGainReduction = &s.path == &gainReductionPath;
        // Gain reduction belongs to the true-peak series: it shows only with it, and never dims.
        if (isGainReduction ? !truePeakPath.isVisible : !s.path.isVisible)
            continue;

        const auto emphasised = hasEmphasis && emphasisedGraph == s.emphasis;
        g.setGradientFill (juce::ColourGradient::vertical (emphasised ? s.emphasisedTop : s.top, 0.0f,
                                                           emphasised ? s.emphasisedBottom : s.bottom, graphHeight));
        // While anything is emphasised, the other series drop to 0.65 opacity.
        if (hasEmphasis && !isGainReduction)
            g.setOpacity (emphasised ? 1.0f : 0.65f);

        if (s.path.isFilled)
        {
            // Empty filled paths are skipped; line paths are stroked even when empty.
            if (!s.path.path.isEmpty())
                g.fillPath (s.path.path);
        }
        else
        {
            g.strokePath (s.path.path, juce::PathStrokeType (2.0f));
        }
    }
}

void HistoryView::drawWarningMarkers (const std::list<MarkedArea>& areas, juce::Graphics& g, juce::Colour colour)
{
    const auto m = meter();
    if (m == nullptr)
        return;

    g.setColour (colour);
    const auto fill = [&g] (const SpanBars::Extent& bar)
    { g.fillRect (static_cast<float> (bar.left), -5.0f, static_cast<float> (bar.width), 5.0f); };

    // Zoomed out, thousands of spans can fall on a few pixels: bars that touch or overlap are filled as one.
    std::optional<SpanBars::Extent> pending;
    for (const auto& area : areas)
    {
        const auto bar =
            SpanBars::graphBar (area, m->sampleRate, viewEndMs, visibleSpanMs, getWidth(), horizontalScaling());
        // Spans for which SpanBars::graphBar gives no bar are skipped.
        if (!bar)
            continue;
        // A bar starting at or before the pending bar's right edge extends it. For example, a
        // pending bar at left 10, width 3 and a bar at left 12, width 4 give width max(3, 16 - 10)
        // = 6.
        if (pending && bar->left <= pending->left + pending->width)
        {
            pending->width = std::max (pending->width, bar->left + bar->width - pending->left);
            continue;
        }
        if (pending)
            fill (*pending);
        pending = bar;
    }
    if (pending)
        fill (*pending);
}

std::optional<juce::Point<float>> HistoryView::getHoverPosition() const
{
    // Passing true makes hovering over child components, such as the strip, count as hovering over
    // this view.
    if (!isMouseOver (true))
        return std::nullopt;
    return getMouseXYRelative().toFloat();
}

void HistoryView::paintOverChildren (juce::Graphics& g)
{
    const auto m = meter();
    if (!hasValidSize || m == nullptr)
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.setOrigin (0, graphTop);
    g.setFont (Fonts::OpenSans.withHeight (14.0f));

    const auto scale = horizontalScaling();
    const auto width = getWidth();
    // The pointer is in view coordinates, unaffected by the shifted origin. Its y must lie below
    // half of graphTop for a read-out.
    if (const auto pointer = getHoverPosition();
        pointer && scale > 0.0 && pointer->y > graphTop / 2 && pointer->x >= 0.0f && pointer->x < width)
    {
        const auto timeMs = HistoryReadout::pointerTimeMs (viewEndMs, width, pointer->x, scale);
        // No read-out left of the history's start or beyond the newest processed position.
        if (timeMs >= 0.0 && timeMs <= static_cast<double> (m->GetMaxTransportPositionInMs()))
            drawReadout (g, *m, pointer->x);
    }

    if (const auto lineX = HistoryReadout::positionLineX (viewEndMs, currentPositionMs, width, scale))
    {
        g.setColour (juce::Colours::white);
        // The line runs from half of graphTop above the graph to the bottom. With graphTop 100 and
        // height 400, it starts at y -50 and is 350 pixels long.
        g.fillRect (static_cast<float> (*lineX), static_cast<float> (-graphTop / 2), 1.0f,
                    static_cast<float> (getHeight() - graphTop + graphTop / 2));
    }
}

HistoryView::Readout HistoryView::readoutAt (LoudnessMeter& m, double timeMs)
{
    auto preset = m.preset;
    const auto fullScaleUnit = getFullScaleLoudnessUnit (preset);
    const auto relativeUnit = getLoudnessUnit (preset);
    const auto labelOffset = scalingConverter != nullptr ? scalingConverter->labelOffset : 0.0f;
    // Both error lists are tested at the same sample position, the end of the value's 20 ms block.
    const auto spanPosition = HistoryReadout::spanLookupPosition (timeMs, m.sampleRate);

    Readout readout;
    readout.truePeakError = isInside (m.truePeakErrors, spanPosition);
    readout.shortTermError = isInside (m.shortTermErrors, spanPosition);

    // The time is truncated to whole milliseconds before formatting.
    readout.time = { formatDurationWithHundredths (static_cast<long long> (timeMs)), juce::Colours::white };

    const auto momentary = readAt (m.momentaryHistory, timeMs, m.momentaryHistory.emptyValue);
    readout.momentary = { HistoryReadout::loudnessText (momentary, m.momentaryHistory.emptyValue, labelOffset,
                                                        fullScaleUnit, relativeUnit),
                          juce::Colour (0xffbfed6d) };

    const auto shortTerm = readAt (m.shortTermHistory, timeMs, m.shortTermHistory.emptyValue);
    readout.shortTerm = { HistoryReadout::loudnessText (shortTerm, m.shortTermHistory.emptyValue, labelOffset,
                                                        fullScaleUnit, relativeUnit),
                          readout.shortTermError ? HousePalette::red : juce::Colour (0xff00e87c) };

    const auto truePeak = readAt (m.truePeakHistory, timeMs, m.truePeakHistory.emptyValue);
    readout.truePeak = { HistoryReadout::levelText (truePeak, m.truePeakHistory.emptyValue, "dbTP"),
                         readout.truePeakError ? HousePalette::red : juce::Colour (0xff00d0ce) };

    const auto rms = readAt (m.rmsHistory, timeMs, m.rmsHistory.emptyValue);
    readout.rms = { HistoryReadout::levelText (rms, m.rmsHistory.emptyValue, "dbFS"), juce::Colour (0xffac80ce) };
    return readout;
}

void HistoryView::drawReadout (juce::Graphics& g, LoudnessMeter& m, float x)
{
    const auto timeMs = HistoryReadout::pointerTimeMs (viewEndMs, getWidth(), x, horizontalScaling());
    // Up to x 90 the box sits right of the pointer; beyond that it moves left. For example, x 200
    // gives bx 100, and the box spans 110 to 192.
    const auto bx = x < 90.0f ? x : x - 100.0f;

    g.setColour (juce::Colour (0x9923183e));
    g.fillRoundedRectangle (bx + 10.0f, 5.0f, 82.0f, 80.0f, 4.0f);
    g.setColour (juce::Colour (0x64ffffff));
    g.fillRect (x, static_cast<float> (-graphTop / 2), 1.0f,
                static_cast<float> (getHeight() - graphTop + graphTop / 2));

    const auto readout = readoutAt (m, timeMs);
    // Markers sit in a column right of the 80-pixel text column.
    const auto markX = bx + 82.0f;
    const auto drawRow = [&] (float y, const ReadoutRow& row)
    {
        g.setColour (row.colour);
        g.drawText (row.text, juce::Rectangle<float> (bx, y, 80.0f, 15.0f), juce::Justification::centredRight, false);
    };
    const auto drawErrorDot = [&] (float y)
    {
        g.setColour (HousePalette::red);
        g.fillEllipse (markX, y, static_cast<float> (markerSize), static_cast<float> (markerSize));
    };

    // Rows go bottom-up in 14-pixel steps, each marker 4 pixels below its row's top.
    drawRow (66.0f, readout.rms);
    drawWarningEllipse (m.rmsWarnings, timeMs, g, markX, 70.0f);

    drawRow (52.0f, readout.truePeak);
    // For true peak and short-term, a red error dot takes the place of the warning marker.
    if (readout.truePeakError)
        drawErrorDot (56.0f);
    else
        drawWarningEllipse (m.truePeakWarnings, timeMs, g, markX, 56.0f);

    drawRow (38.0f, readout.shortTerm);
    if (readout.shortTermError)
        drawErrorDot (42.0f);
    else
        drawWarningEllipse (m.shortTermWarnings, timeMs, g, markX, 42.0f);

    drawRow (24.0f, readout.momentary);
    drawWarningEllipse (m.momentaryWarnings, timeMs, g, markX, 28.0f);

    drawRow (10.0f, readout.time);
}

void HistoryView::drawWarningEllipse (WarningAreas& areas, double timeMs, juce::Graphics& g, float x, float y)
{
    const auto m = meter();
    // Without a meter the sample rate is 0, so the lookup position is 0.
    const auto position = HistoryReadout::spanLookupPosition (timeMs, m != nullptr ? m->sampleRate : 0.0f);
    std::optional<bool> above;
    {
        std::lock_guard lock (areas.mutex);
        for (const auto& span : areas.areas)
        {
            // The first span covering the position decides the marker; later ones are ignored.
            if (span.start <= position && position < span.end)
            {
                above = span.isAbove;
                break;
            }
        }
    }

    const auto s = static_cast<float> (markerSize);
    // No covering span gives a round green dot.
    if (!above)
    {
        g.setColour (okColour);
        g.fillEllipse (x, y, s, s);
        return;
    }

    juce::Path triangle;
    // A span above the limit draws an upward triangle; one below draws a downward triangle 1 pixel
    // lower.
    if (*above)
        triangle.addTriangle (x, y + s, x + s / 2.0f, y, x + s, y + s);
    else
        triangle.addTriangle (x, y + 1.0f, x + s / 2.0f, y + s + 1.0f, x + s, y + 1.0f);
    g.setColour (HousePalette::yellow);
    g.fillPath (triangle);
}

} // namespace kolu
