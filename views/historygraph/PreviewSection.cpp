/*
 * Runs the overview strip. On each update it reads the position, moves the strip's time range and
 * the graph window to follow it unless a bracket is held or placed by the user, then syncs the
 * window and the bracket in whichever direction the user is acting, rebuilds the series paths and
 * manages the full-history map. The strip's range (overviewStartMs, overviewLengthMs), the window
 * (viewStartMs, viewEndMs, viewSpanMs) and the userMoved flags of both brackets are the state
 * these steps share. The steps run in a fixed order because each one reads what the previous one
 * wrote. Repaints happen only when the gate sees a snapshot that differs from the last one.
 */
#include "historygraph/PreviewSection.h"

#include "historygraph/MeterPreviewSource.h"
#include "historygraph/PreviewWindowMath.h"
#include "historygraph/SpanBars.h"
#include "look/HousePalette.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kolu
{

namespace
{
namespace math = PreviewWindowMath;

const juce::Colour stripBackground{ 0xff1f152e };

// How far the strip scrolls on each update while a dragged bracket touches one of its ends,
// measured in strip pixels at the current scale.
constexpr int scrollPixels = 100;
// The lowest scale that resizing the bracket can set.
constexpr double smallestMsPerPixel = 6.0;
// A window shorter than this, including one whose end lies before its start, leaves the bracket
// where it is.
constexpr unsigned long long shortestWindowMs = 51;

// Subtracting as doubles gives a negative result when b is larger, instead of the wrap-around of
// unsigned subtraction.
double signedDifference (unsigned long long a, unsigned long long b) noexcept
{
    return static_cast<double> (a) - static_cast<double> (b);
}

// The framework wants an int; a strip never reaches beyond what an int holds at a sane scale.
int toPixel (double value) noexcept
{
    // NaN and infinity become 0, and clamping before the cast keeps the converted value within the
    // range of int.
    if (!std::isfinite (value))
        return 0;
    return static_cast<int> (std::clamp (value, -1.0e9, 1.0e9));
}
} // namespace

PreviewSection::PreviewSection (std::shared_ptr<GraphPath> momentaryPath, std::shared_ptr<GraphPath> shortTermPath,
                                std::shared_ptr<GraphPath> truePeakPath, std::shared_ptr<GraphPath> rmsPath,
                                MeterSource meter, std::shared_ptr<ScalingValueConverter> converter)
    : PreviewSection (makeMeterPreviewSource (std::move (momentaryPath), std::move (shortTermPath),
                                              std::move (truePeakPath), std::move (rmsPath), std::move (meter)),
                      std::move (converter))
{
}

PreviewSection::PreviewSection (PreviewSource source, std::shared_ptr<ScalingValueConverter> converter)
    : graphInfos (std::move (source.graphInfos)), getCurrentPositionMs (std::move (source.getCurrentPositionMs)),
      getMaxTransportPositionMs (std::move (source.getMaxTransportPositionMs)),
      getSampleRate (std::move (source.getSampleRate)), hasContent (std::move (source.hasContent)),
      scalingConverter (std::move (converter))
{
    zoomScope.showHighlight = true;

    // The full overview gets copies of the same source functions, so both read the same meter.
    fullOverview.getCurrentPositionMs = getCurrentPositionMs;
    fullOverview.getMaxTransportPositionMs = getMaxTransportPositionMs;
    fullOverview.getSampleRate = getSampleRate;
    fullOverview.hasContent = hasContent;
    // Thinner marks suit the 8-pixel band.
    fullOverview.overviewScope.setBracketWidth (2);

    // Added hidden; updateFullOverview shows it only for long histories.
    addChildComponent (fullOverview);
    addAndMakeVisible (zoomScope);
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
    setOpaque (true);
    startTimerHz (refreshRateHz);
}

PreviewSection::~PreviewSection() { stopTimer(); }

double PreviewSection::horizontalScaling() const noexcept
{
    // Scalings restored from a stored state may be anything: out of range, nothing is built or drawn.
    const auto scalings = scalingConverter != nullptr ? scalingConverter->getSaneScalings() : std::nullopt;
    // Without a converter or sane scalings this returns 0, which makes updateSeries skip every
    // series and leaves getMsPerPixel at the overview length divided by the width.
    return scalings ? static_cast<double> (scalings->horizontal) : 0.0;
}

double PreviewSection::getMsPerPixel() const noexcept
{
    return math::stripMsPerPixel (horizontalScaling(), overviewLengthMs, getWidth());
}

bool PreviewSection::bracketIsHeld() const noexcept { return zoomScope.isDragging || zoomScope.edgeResizer.isResizing; }

void PreviewSection::update()
{
    currentPositionMs = getCurrentPositionMs();
    // A history counts as long by its fixed length, not by the overview length the full overview's bracket may
    // have raised: otherwise stretching that bracket over everything would hide the full overview for good.
    const auto wasLongHistory = maxTransportPositionMs > longHistoryMs;

    // While the user holds the bracket, the window and the strip's start are driven by the bracket
    // alone.
    if (!bracketIsHeld())
        followPosition (wasLongHistory);

    // Stored after followPosition, so the next jump test compares against this tick's position.
    lastPositionMs = currentPositionMs;
    // The window must be settled before the bracket is placed over it, and the strip's range
    // before the paths are built.
    zoomBoxUpdate();
    updateSeries();
    updateFullOverview (wasLongHistory);
    repaintIfChanged();
}

void PreviewSection::repaintIfChanged()
{
    // The paths and span lists are copied, so any change to them on a later tick triggers a
    // repaint.
    Shown now{ {},
               {},
               {},
               {},
               currentPositionMs,
               overviewStartMs,
               getMsPerPixel(),
               zoomScope.getBounds(),
               zoomScope.isDragging,
               fullOverview.visibleHeight };
    for (const auto& info : graphInfos)
    {
        now.paths.push_back (info.graphPath->previewPath);
        now.visible.push_back (info.graphPath->isVisible);
    }
    if (warningAreas != nullptr)
        now.warnings = *warningAreas;
    if (errorAreas != nullptr)
        now.errors = *errorAreas;
    if (repaintGate.changed (std::move (now)))
        repaint();
}

void PreviewSection::followPosition (bool wasLongHistory)
{
    const auto cur = currentPositionMs;
    // A jump releases a bracket the user placed, so the window follows again.
    const auto jumped = math::isPositionJump (cur, lastPositionMs);
    if (jumped)
        zoomScope.userMoved = false;

    maxTransportPositionMs = getMaxTransportPositionMs();
    const auto length = overviewMaxLengthMs;

    // A long history shows a fixed length and recentres only when the position jumps; a short one
    // shows everything from 0 up to the furthest position.
    if (wasLongHistory)
    {
        overviewLengthMs = length;
        if (jumped)
        {
            fullOverview.overviewScope.userMoved = false;
            overviewStartMs = math::overviewStartAroundPosition (cur, maxTransportPositionMs, length);
        }
    }
    else
    {
        overviewStartMs = 0;
        overviewLengthMs = maxTransportPositionMs;
    }

    // Worked example: a width of 600 px at a scale of 10 ms per pixel gives a 6000 ms window.
    // There is data after the position either in a long history or when the position lies behind
    // the furthest position.
    if (!zoomScope.userMoved && !zoomScope.isDragging)
    {
        const auto span = getWidth() * horizontalScaling();
        const auto hasDataAfterPosition = wasLongHistory || maxTransportPositionMs > cur;
        const auto end = math::followingViewEnd (cur, overviewStartMs + overviewLengthMs, span, hasDataAfterPosition);
        viewStartMs = math::viewStartBefore (end, span);
        viewEndMs = end;
    }

    // Once playback reaches or passes the furthest position, the strip grows to the current
    // position so the position line stays on it.
    if (!wasLongHistory && cur >= maxTransportPositionMs)
        overviewLengthMs = cur;
}

void PreviewSection::zoomBoxUpdate()
{
    if (signedDifference (viewEndMs, viewStartMs) < static_cast<double> (shortestWindowMs))
        return;

    const auto width = getWidth();
    const auto msPerPx = getMsPerPixel();

    // Resizing sets the window from the bracket's edges and the scale from it. For example, 12,000
    // ms over a 600 px strip gives 20 ms per pixel, but never less than 6.
    if (zoomScope.edgeResizer.isResizing)
    {
        takeWindowFromBracket();
        if (width > 0 && scalingConverter != nullptr)
            scalingConverter->horizontalScaling =
                static_cast<float> (std::max (smallestMsPerPixel, signedDifference (viewEndMs, viewStartMs) / width));
        return;
    }

    if (zoomScope.isDragging)
    {
        // Dragging sets the window's end from the bracket's right edge and keeps the remembered
        // span.
        viewEndMs = math::clampToTime (math::roundHalfAway (zoomScope.getRight() * msPerPx)) + overviewStartMs;
        viewStartMs = math::viewStartBefore (viewEndMs, static_cast<double> (viewSpanMs));

        // Within 2 px of the left end the strip scrolls back 100 pixels' worth, provided its start
        // is at least 101 ms. Within 3 px of the right end it scrolls forward while data lies
        // beyond the strip.
        if (zoomScope.getX() <= 2 && overviewStartMs >= 101)
            overviewStartMs = math::scrolledBack (overviewStartMs, msPerPx, scrollPixels);
        else if (zoomScope.getRight() > width - 3 && overviewStartMs + overviewLengthMs < maxTransportPositionMs)
            overviewStartMs = math::scrolledForward (overviewStartMs, msPerPx, scrollPixels, maxTransportPositionMs,
                                                     overviewLengthMs);

        // Marks that a drag happened, so its end is handled once after release. The full
        // overview's bracket is marked too, so the strip's range stays where the drag left it.
        dragScrolled = true;
        fullOverview.overviewScope.userMoved = true;
        return;
    }

    if (dragScrolled)
    {
        // A drag that ends with the bracket over the current position lets the window follow again.
        const auto positionX = msPerPx > 0.0 ? signedDifference (currentPositionMs, overviewStartMs) / msPerPx : 0.0;
        // With the position at x = 300, a bracket spanning 280 to 310 resumes following; one
        // spanning 305 to 340 does not, because its left edge is not before the position.
        if (zoomScope.getRight() > positionX - 5.0 && zoomScope.getX() < positionX)
        {
            zoomScope.userMoved = false;
            fullOverview.overviewScope.userMoved = false;
        }
        // The window is taken from wherever the bracket was let go.
        takeWindowFromBracket();
        dragScrolled = false;
    }

    placeBracketOverWindow();
}

void PreviewSection::takeWindowFromBracket()
{
    const auto msPerPx = getMsPerPixel();
    // Pixel offsets times ms per pixel, rounded, plus the strip's start; a negative offset counts
    // as 0.
    viewEndMs = math::clampToTime (math::roundHalfAway (zoomScope.getRight() * msPerPx)) + overviewStartMs;
    viewStartMs = math::clampToTime (math::roundHalfAway (zoomScope.getX() * msPerPx)) + overviewStartMs;
}

void PreviewSection::placeBracketOverWindow()
{
    const auto width = getWidth();
    const auto msPerPx = getMsPerPixel();
    const auto windowMs = std::max (0.0, signedDifference (viewEndMs, viewStartMs));
    // The span is remembered for later drags and clicks, which keep the window's width.
    viewSpanMs = static_cast<unsigned long long> (windowMs);
    // With no scale there is no pixel position to compute, so the bracket stays where it is.
    if (msPerPx <= 0.0)
        return;

    const auto x = toPixel (signedDifference (viewStartMs, overviewStartMs) / msPerPx);
    // The bracket is never narrower than its minimum width and is cut off at the strip's right
    // end.
    auto bracketWidth = std::max (zoomScope.getMinimumWidth(), toPixel (windowMs / msPerPx));
    bracketWidth = std::min (bracketWidth, width - x);

    // Keeps the bracket below the full overview's band.
    zoomScope.minimumTop = static_cast<int> (fullOverview.visibleHeight);
    const auto top = static_cast<int> (fullOverview.visibleHeight);
    // The bounds go through the constrainer, so they are limited in the same way as a user's move.
    zoomScope.setBoundsForComponent (&zoomScope, { x, top, bracketWidth, getHeight() - top }, false, false, false,
                                     false);
}

void PreviewSection::updateSeries()
{
    const auto scale = horizontalScaling();
    for (auto& info : graphInfos)
    {
        // Read for every series on every call, including series that are skipped below.
        const auto recentMaximum = info.getRecentMaximum();
        auto& path = *info.graphPath;
        path.isFilled = info.isFilled;
        path.currentPositionMs = currentPositionMs;

        // A skipped series keeps whatever path it had before.
        if (path.history == nullptr || path.history->getLastIndex() < 1 || !path.isVisible || scale <= 0.0 ||
            path.previewWidth == 0)
            continue;

        const auto previewWidth = static_cast<double> (path.previewWidth);
        auto endMs = static_cast<double> (overviewStartMs + overviewLengthMs);
        // Worked examples: a 1,800,000 ms strip over 600 px gives 3000 ms per pixel, which is kept
        // when the scale is 10. A 3000 ms history over 600 px gives 5 ms per pixel; the scale of
        // 10 is larger, so the path ends at 6000 ms and uses 10 ms per pixel.
        auto msPerPx = static_cast<double> (overviewLengthMs) / previewWidth;
        if (scale > msPerPx)
        {
            endMs = previewWidth * scale;
            msPerPx = scale;
        }

        const auto end = static_cast<std::int64_t> (endMs);
        if (path.isFilled)
            path.getPathFilled (path.previewPath, end, recentMaximum, static_cast<float> (msPerPx), path.previewWidth,
                                path.previewHeight);
        else
            path.getPathLine (path.previewPath, end, recentMaximum, static_cast<float> (msPerPx), path.previewWidth,
                              path.previewHeight);
    }
}

void PreviewSection::updateFullOverview (bool wasLongHistory)
{
    // Without the map the band height is 0, so the strip uses its full height.
    if (!wasLongHistory)
    {
        fullOverview.visibleHeight = 0.0f;
        fullOverview.setVisible (false);
        return;
    }

    fullOverview.visibleHeight = 8.0f;
    fullOverview.setVisible (true);
    fullOverview.warningAreas = warningAreas;
    fullOverview.errorAreas = errorAreas;
    fullOverview.currentPositionMs = fullOverview.getCurrentPositionMs();
    fullOverview.maxTransportPositionMs = fullOverview.getMaxTransportPositionMs();

    auto& scope = fullOverview.overviewScope;
    const auto overviewWidth = fullOverview.getWidth();
    // Milliseconds per pixel of the map, for example 3,600,000 ms over 600 px gives 6000.
    const auto p = overviewWidth > 0 ? static_cast<double> (fullOverview.maxTransportPositionMs) / overviewWidth : 0.0;
    const auto cur = currentPositionMs;
    const auto length = overviewMaxLengthMs;

    // While the map's bracket is held, or after a click on the map, the bracket sets the strip's
    // range.
    if (p > 0.0 && (scope.edgeResizer.isResizing || scope.isDragging || fullOverview.wasClicked))
    {
        // The bracket decides which stretch the strip shows.
        fullOverview.rangeStartMs = math::clampToTime (math::roundHalfAway (scope.getX() * p));
        fullOverview.rangeEndMs = math::clampToTime (math::roundHalfAway (scope.getRight() * p));
        overviewStartMs = fullOverview.rangeStartMs;
        const auto rangeMs = fullOverview.rangeEndMs - std::min (fullOverview.rangeEndMs, fullOverview.rangeStartMs);
        const auto windowMs = viewEndMs - std::min (viewEndMs, viewStartMs);
        // The strip is never shorter than the graph's window or the map's minimum range; the
        // subtractions above are clamped so they cannot go below zero.
        overviewMaxLengthMs = std::max ({ rangeMs, windowMs, fullOverview.minimumRangeMs });
        // The range's end is widened by 5 map pixels (30,000 ms at 6000 ms per pixel). With the
        // position inside that widened range the map's bracket counts as following, and otherwise
        // as placed by the user.
        const auto tolerance = math::clampToTime (math::roundHalfAway (5.0 * p));
        scope.userMoved = !(cur > fullOverview.rangeStartMs && cur < fullOverview.rangeEndMs + tolerance);
        fullOverview.wasClicked = false;
    }
    else if (p > 0.0)
    {
        // Otherwise the range follows: once the position passes the strip's end, the strip
        // restarts so that it ends at the position.
        if (cur > overviewStartMs + length && !scope.userMoved)
            overviewStartMs = math::overviewStartEndingAtPosition (cur, maxTransportPositionMs, length);
        fullOverview.rangeStartMs = overviewStartMs;
        fullOverview.rangeEndMs = overviewStartMs + length;
        // The map's bracket is placed at the strip's start and length in map pixels.
        scope.setBoundsForComponent (
            &scope, { toPixel (overviewStartMs / p), 0, toPixel (length / p), fullOverview.getHeight() }, false, false,
            false, false);
    }

    fullOverview.viewStartMs = viewStartMs;
    fullOverview.viewEndMs = viewEndMs;
}

void PreviewSection::mouseDown (const juce::MouseEvent& event)
{
    // A press inside the bracket's horizontal extent leaves the bracket where it is.
    const auto x = event.getEventRelativeTo (this).x;
    if (x >= zoomScope.getX() && x < zoomScope.getRight())
        return;

    // The bracket is centred on the click, but its left edge is never moved past the strip's left
    // end.
    const auto left = std::max (0, x - zoomScope.getWidth() / 2);
    zoomScope.setBoundsForComponent (&zoomScope, zoomScope.getBounds().withX (left), false, false, false, false);
    zoomScope.userMoved = true;
    fullOverview.overviewScope.userMoved = true;

    // The window's start comes from the new left edge and its span stays the same; if the window
    // then ends beyond the strip, the strip's start moves so the strip ends with it.
    viewStartMs = math::clampToTime (math::roundHalfAway (left * getMsPerPixel())) + overviewStartMs;
    viewEndMs = viewStartMs + viewSpanMs;
    if (overviewStartMs + overviewLengthMs < viewEndMs)
        overviewStartMs = viewEndMs - overviewLengthMs;
}

void PreviewSection::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    if (!isVisible() || width <= 0 || height <= 0)
        return;

    // The strip is opaque: the full overview's band is filled too, before the origin moves below it.
    g.fillAll (stripBackground);

    // Restores the origin when paint returns.
    juce::Graphics::ScopedSaveState saved (g);
    const auto top = static_cast<int> (fullOverview.visibleHeight);
    g.setOrigin (0, top);

    for (const auto& info : graphInfos)
    {
        const auto& path = *info.graphPath;
        if (!path.isVisible)
            continue;
        // Each gradient spans the full component height, starting at the shifted origin.
        g.setGradientFill (juce::ColourGradient::vertical (info.topColour, 0.0f, info.bottomColour, (float) height));
        if (path.isFilled)
        {
            if (!path.previewPath.isEmpty())
                g.fillPath (path.previewPath);
        }
        else
        {
            g.strokePath (path.previewPath, juce::PathStrokeType (1.0f));
        }
    }

    // Error bars are drawn after warning bars, so they cover them where the two overlap.
    if (warningAreas != nullptr)
        paintWarningAreas (g, *warningAreas, HousePalette::yellow);
    if (errorAreas != nullptr)
        paintWarningAreas (g, *errorAreas, HousePalette::red);

    const auto msPerPx = getMsPerPixel();
    if (msPerPx > 0.0)
    {
        const auto positionX = signedDifference (currentPositionMs, overviewStartMs) / msPerPx;
        // The position line is drawn only when it lies on the strip and at least 5 px from its
        // right end.
        if (positionX >= 0.0 && width > 5.0 + positionX)
        {
            g.setColour (juce::Colours::white);
            g.fillRect (static_cast<float> (positionX), 0.0f, 1.0f, static_cast<float> (height));
        }
    }

    // The parts outside the bracket are shaded, more darkly while it is being dragged.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) (zoomScope.isDragging ? 0x66 : 0x19)));
    const auto shadeHeight = height - top;
    g.fillRect (0, 0, std::max (0, zoomScope.getX()), shadeHeight);
    g.fillRect (zoomScope.getRight(), 0, std::max (0, width - zoomScope.getRight()), shadeHeight);
}

void PreviewSection::paintWarningAreas (juce::Graphics& g, const std::list<MarkedArea>& areas, juce::Colour colour)
{
    const auto msPerPx = getMsPerPixel();
    const auto sampleRate = static_cast<double> (getSampleRate());
    g.setColour (colour);
    // The gap is three strip pixels converted to samples at the input rate.
    const auto gap = SpanBars::samplesForPixels (3.0, msPerPx, sampleRate);
    for (const auto& span : SpanBars::mergeCloseSpans (areas, gap))
        if (const auto bar = SpanBars::stripBar (span, sampleRate, overviewStartMs, msPerPx, 2.0, getWidth()))
            g.fillRect (static_cast<float> (bar->left), 0.0f, static_cast<float> (bar->width), 5.0f);
}

void PreviewSection::resized()
{
    const auto width = getWidth();
    // The band keeps its 8-pixel bounds even while hidden; visibleHeight decides whether the strip
    // makes room for it.
    fullOverview.setBounds (0, 0, width, 8);
    const auto stripHeight = getHeight() - static_cast<int> (fullOverview.visibleHeight);
    // Limits are set only when the strip is larger than the bracket's minimum size. The very large
    // on-screen amounts keep the bracket wholly inside the strip.
    if (width > zoomScope.getMinimumWidth() && stripHeight > zoomScope.getMinimumHeight())
    {
        zoomScope.setMaximumSize (width, stripHeight);
        zoomScope.setMinimumOnscreenAmounts (0xffffff, 0xffffff, 0xffffff, 0xffffff);
        // Reset here; placeBracketOverWindow sets it back to the band height on the next update.
        zoomScope.minimumTop = 0;
    }
}

void PreviewSection::timerCallback()
{
    // Only repaints; the window and the paths are recomputed only by update.
    if (!isPaused && isVisible() && getWidth() > 0)
        repaintIfChanged();
}

} // namespace kolu
