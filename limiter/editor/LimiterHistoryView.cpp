/*
 * Draws the limiter's threshold, true-peak and gain-reduction histories as a scrolling graph below
 * a preview strip, with a hover read-out and a play-position line. A timer pulls the engine
 * through the getter and points the three GraphPaths at its history vectors. It then reads the
 * engine's positions, updates the preview to learn where the window ends, rebuilds the paths, and
 * repaints only when what is shown has changed. paint fills the background and the paths;
 * paintOverChildren adds the pointer read-out and the position line over the children. The
 * horizontal scaling in ms per pixel comes from the shared converter.
 */
#include "LimiterHistoryView.h"

#include "historygraph/DurationText.h"
#include "historygraph/HistoryReadout.h"
#include "look/Fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kolu
{

namespace
{
std::shared_ptr<GraphPath> sharedWithoutOwning (GraphPath& path)
{
    // The no-op deleter lets the preview source share the view's own paths without deleting them,
    // so those member paths must outlive the preview that holds these pointers.
    return { &path, [] (GraphPath*) {} };
}

// A negative size becomes 0 instead of wrapping: a 10-pixel-high view with a 30-pixel graph top
// gives -20, stored as 0.
std::uint64_t clampedSize (int size) { return static_cast<std::uint64_t> (std::max (0, size)); }

// A history's value at a time: the stored value of the 20 ms slot, its default where nothing was stored.
float valueAt (const HistoryVector& history, long long timeMs)
{
    const auto index =
        HistoryReadout::indexAtTime (static_cast<double> (timeMs), history.sampleRate, history.updateRateMs);
    // No index, or an index past the last stored slot (a time not yet processed), falls back to
    // the history's default.
    if (!index || *index > history.getLastIndex())
        return history.defaultValue;
    return history.readValue (*index);
}
} // namespace

LimiterHistoryView::LimiterHistoryView (std::shared_ptr<ScalingValueConverter> converterToUse,
                                        LimiterEngineGetter getter)
    : thresholdPath (converterToUse), truePeakPath (converterToUse), gainReductionPath (converterToUse),
      limiterGetter (std::move (getter)), converter (converterToUse), graphBackground (converterToUse),
      preview (makeLimiterPreviewSource (sharedWithoutOwning (truePeakPath), sharedWithoutOwning (thresholdPath),
                                         sharedWithoutOwning (gainReductionPath), limiterGetter),
               converterToUse)
{
    gainReductionPath.isInverted = true;
    addAndMakeVisible (graphBackground);
    // Added hidden; resized shows it and sets previewVisible, and until then paint draws only the
    // background.
    addChildComponent (preview);
}

// Stops the timer before members are destroyed, so no tick runs against half-destroyed paths.
LimiterHistoryView::~LimiterHistoryView() { stopTimer(); }

double LimiterHistoryView::horizontalScaling() const noexcept
{
    // Scalings restored from a stored state may be anything: out of range, nothing is built or drawn.
    const auto scalings = converter != nullptr ? converter->getSaneScalings() : std::nullopt;
    return scalings ? static_cast<double> (scalings->horizontal) : 0.0;
}

void LimiterHistoryView::resized()
{
    const auto width = getWidth();
    preview.setBounds (0, 0, width, stripHeight);
    graphBackground.setBounds (0, stripHeight, width, getHeight() - stripHeight);

    previewVisible = true;
    preview.setVisible (true);
    for (auto* path : { &thresholdPath, &truePeakPath, &gainReductionPath })
    {
        path->width = clampedSize (width);
        // The paths get the area below graphTop: a 200-pixel-high view with graphTop 30 gives a
        // path height of 170.
        path->height = clampedSize (getHeight() - graphTop);
        path->previewWidth = clampedSize (preview.getWidth());
        path->previewHeight = stripHeight;
    }
}

void LimiterHistoryView::timerCallback()
{
    const auto engine = limiterGetter ? limiterGetter() : nullptr;
    // Without an engine, with zero width or while paused, the previous paths and repaint state
    // stay as they were.
    if (engine == nullptr || getWidth() <= 0 || viewPaused)
        return;

    const juce::MessageManagerLock framework;

    // Set again on every tick because the getter may hand back a different engine, whose histories
    // the paths must then read.
    thresholdPath.ensureReferenceSet (&engine->thresholdHistory);
    truePeakPath.ensureReferenceSet (&engine->truePeakHistory);
    gainReductionPath.ensureReferenceSet (&engine->gainReductionHistory);
    gainReductionPath.isInverted = true;

    // An engine rebuilt for a new block size starts with the old one's histories and no processed audio:
    // those histories are still drawn.
    maxTransportPositionMs = limiterFurthestPositionMs (*engine);
    // Returns before the scaling, preview and paths are touched, so nothing moves until some audio
    // has been processed.
    if (maxTransportPositionMs == 0)
        return;

    const auto scale = horizontalScaling();
    // Visible length is width times ms per pixel: 400 pixels at 25 ms give 10000 ms.
    visibleLengthMs = static_cast<unsigned long long> (std::max (0.0, getWidth() * scale));
    currentPositionMs = limiterCurrentPositionMs (*engine);

    // Must run before windowEndMs is read: the time line and all three paths are built to end at
    // the preview's viewEndMs.
    preview.update();
    windowEndMs = preview.viewEndMs;
    graphBackground.timeLine.endTimeMs = static_cast<std::int64_t> (windowEndMs);
    graphBackground.timeLine.msPerPixel = static_cast<float> (scale);
    updateLabelStep();
    graphBackground.timeLine.repaintIfChanged();

    // The threshold is a stroked line whose live value is the engine's current ceiling; the two
    // filled paths get minus infinity as theirs.
    rebuild (thresholdPath, false, static_cast<float> (engine->GetCeilingDb()));
    rebuild (truePeakPath, true, -std::numeric_limits<float>::infinity());
    rebuild (gainReductionPath, true, -std::numeric_limits<float>::infinity());

    repaintGraphIfChanged();
}

void LimiterHistoryView::repaintGraphIfChanged()
{
    Shown now{ thresholdPath.path, truePeakPath.path,      gainReductionPath.path, windowEndMs,
               currentPositionMs,  maxTransportPositionMs, getHoverPosition() };
    // The strip repaints itself. The graph starts below it, with the position and pointer lines half the graph's
    // top above the graph.
    const auto top = std::clamp (graphTop / 2, 0, stripHeight);
    // The gate compares paths, times and pointer with the last call, so a moving pointer alone
    // repaints. With graphTop 30 and stripHeight 20, the region starts at 15.
    if (repaintGate.changed (std::move (now)))
        repaint (0, top, getWidth(), std::max (0, getHeight() - top));
}

void LimiterHistoryView::updateLabelStep()
{
    // The time line's own rule: labels about 72 pixels apart at its 12-pixel font.
    graphBackground.timeLine.applyStepRule();
}

void LimiterHistoryView::rebuild (GraphPath& path, bool filled, float liveValue)
{
    path.isFilled = filled;
    path.currentPositionMs = currentPositionMs;
    // The live value is drawn only while the view is running.
    path.drawLiveValue = viewRunning;
    // At least two stored slots are needed; otherwise the path keeps whatever it held before.
    if (path.history == nullptr || path.history->getLastIndex() < 1)
        return;
    const auto scale = static_cast<float> (horizontalScaling());
    if (filled)
        path.getPathFilled (path.path, static_cast<std::int64_t> (windowEndMs), liveValue, scale, path.width,
                            path.height);
    else
        path.getPathLine (path.path, static_cast<std::int64_t> (windowEndMs), liveValue, scale, path.width,
                          path.height);
}

void LimiterHistoryView::paint (juce::Graphics& g)
{
    // Two or more colours give a gradient fill, one gives a plain colour, and none gives black.
    if (backgroundGradient.getNumColours() >= 2)
        g.setGradientFill (backgroundGradient);
    else
        g.setColour (backgroundGradient.getNumColours() == 1 ? backgroundGradient.getColour (0) : juce::Colours::black);
    g.fillRect (g.getClipBounds());
    if (!previewVisible)
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.setOrigin (0, graphTop);
    const auto top = static_cast<float> (graphTop);
    const auto bottom = static_cast<float> (getHeight());

    const auto draw = [&g] (const GraphPath& path)
    {
        if (path.isFilled)
        {
            // An empty filled path is skipped; line paths are always stroked.
            if (!path.path.isEmpty())
                g.fillPath (path.path);
        }
        else
        {
            g.strokePath (path.path,
                          juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }
    };

    g.setColour (juce::Colours::orange.withAlpha (static_cast<juce::uint8> (0x7f)));
    // Drawn in this order, so true peak covers the threshold and gain reduction covers both.
    draw (thresholdPath);
    g.setGradientFill (
        juce::ColourGradient::vertical (juce::Colour (0x7f00d0ce), top, juce::Colour (0x30005e7b), bottom));
    draw (truePeakPath);
    g.setGradientFill (
        juce::ColourGradient::vertical (juce::Colour (0x4cff2f6f), top, juce::Colour (0xffff2f6f), bottom));
    draw (gainReductionPath);
}

std::optional<juce::Point<float>> LimiterHistoryView::getHoverPosition() const
{
    // isMouseOver counts children too, so a pointer over the strip also yields a position;
    // paintOverChildren then filters it out by height.
    if (!isMouseOver (true))
        return std::nullopt;
    return getMouseXYRelative().toFloat();
}

long long LimiterHistoryView::timeAtX (float x) const noexcept
{
    // Signed: left of the history's start the time is negative, and no unsigned wrap makes it huge.
    const auto t =
        HistoryReadout::pointerTimeMs (windowEndMs, getWidth(), static_cast<double> (x), horizontalScaling());
    // A non-finite time, as with a zero scaling, becomes -1, which the read-out treats as no time.
    // The clamp keeps the cast within long long's range.
    if (!std::isfinite (t))
        return -1;
    return static_cast<long long> (std::clamp (t, -9.0e18, 9.0e18));
}

LimiterHistoryView::Readout LimiterHistoryView::readoutAt (const HistoryTruePeakBrickWallLimiter& engine,
                                                           long long timeMs)
{
    Readout readout;
    readout.time = juce::String (formatDurationWithHundredths (timeMs));
    const auto& tp = engine.truePeakHistory;
    readout.truePeak = HistoryReadout::levelText (valueAt (tp, timeMs), tp.defaultValue, "dbTP");
    const auto& gr = engine.gainReductionHistory;
    readout.gainReduction = HistoryReadout::levelText (valueAt (gr, timeMs), gr.defaultValue, "db");
    return readout;
}

void LimiterHistoryView::paintOverChildren (juce::Graphics& g)
{
    if (!previewVisible)
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.setOrigin (0, graphTop);

    const auto width = getWidth();
    const auto lineTop = static_cast<float> (-(graphTop / 2));
    const auto lineHeight = static_cast<float> (getHeight() + graphTop / 2);
    const auto scale = horizontalScaling();

    // The read-out needs a pointer below half the graph's top, left of the right edge, and a
    // positive scaling.
    if (const auto pointer = getHoverPosition();
        pointer && scale > 0.0 && pointer->y > static_cast<float> (graphTop) / 2.0f && pointer->x < width)
    {
        // Read on the calling thread (the OpenGL renderer's, with a context attached) through the getter, too.
        if (const auto engine = limiterGetter ? limiterGetter() : nullptr)
        {
            const auto t = timeAtX (pointer->x);
            // Only times from 0 up to the furthest processed position are read out.
            if (t >= 0 && static_cast<unsigned long long> (t) <= limiterFurthestPositionMs (*engine))
            {
                const auto x = pointer->x;
                // The box sits right of the pointer until x reaches 90, then flips left. At x = 50
                // it spans 60 to 142; at x = 200 it spans 110 to 192, clear of the line at 200.
                const auto boxX = x < 90.0f ? x : x - 100.0f;
                g.setColour (juce::Colour (0x9923183e));
                g.fillRoundedRectangle (boxX + 10.0f, 5.0f, 82.0f, 50.0f, 4.0f);
                g.setColour (juce::Colour (0x64ffffff));
                g.fillRect (x, lineTop, 1.0f, lineHeight);

                const auto readout = readoutAt (*engine, t);
                g.setFont (Fonts::OpenSans.withHeight (14.0f));
                const auto row = [&] (float y, const juce::String& text, juce::Colour colour)
                {
                    g.setColour (colour);
                    g.drawText (text, juce::Rectangle<float> (boxX, y, 80.0f, 15.0f), juce::Justification::centredRight,
                                true);
                };
                // Rows from top to bottom are time, true peak and gain reduction, each
                // right-aligned in an 80-pixel column starting at boxX.
                row (36.0f, readout.gainReduction, juce::Colour (0xffff2f6f));
                row (22.0f, readout.truePeak, juce::Colour (0xff00d0ce));
                row (8.0f, readout.time, juce::Colours::white);
            }
        }
    }

    // The play-position line is drawn only when positionLineX returns a position for the current
    // window.
    if (const auto lineX = HistoryReadout::positionLineX (windowEndMs, currentPositionMs, width, scale))
    {
        g.setColour (juce::Colours::white);
        g.fillRect (static_cast<float> (*lineX), lineTop, 1.0f, lineHeight);
    }
}

} // namespace kolu
