/*
 * Turns a meter's history into the paths a graph draws. makeWindow checks the scalings and the
 * size, and fixes the time span that ends at the given moment. getOptimizedVector then walks the
 * history one decimation window at a time, through a BlockReader that looks each stored block up
 * once. It keeps each window's peak and marks empty slots and unstored blocks as gap points.
 * getPathLine and getPathFilled map those points to pixels through the Window and draw them as a
 * line or as closed areas. Both builders clear out first, and leave it empty when the window or
 * the point list is empty.
 */
#include "graph/GraphPath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kolu
{

// The time window a path shows and how times and fractions map to pixels, all in double so that no scaling,
// size or time can overflow or reach an integer conversion out of range.
struct GraphPath::Window
{
    std::uint64_t startMs;
    std::uint64_t endMs;
    double msPerPixel;
    double width;
    double height;

    // Counts back from the right edge. With endMs 10000, msPerPixel 10 and width 400, time 9000
    // lies at x 300 and time 5000 at -100. Times after endMs are clamped to it, so they land
    // exactly on the right edge.
    double xOf (std::uint64_t timeMs) const noexcept
    {
        return width - static_cast<double> (endMs - std::min (timeMs, endMs)) / msPerPixel;
    }

    // The edges themselves count as inside, so a point clamped to x = width still passes.
    bool isOutside (double x) const noexcept { return x < 0.0 || x > width; }
};

namespace
{
// Sizes beyond any screen are refused rather than drawn: they come only from corrupt state.
constexpr std::uint64_t largestSize = 1u << 20;

float clampedFraction (float f) noexcept { return std::clamp (f, 0.0f, 1.0f); }

// Finds the blocks of a history, keeping the last one found, so that a scan over neighbouring values costs
// one lookup per block instead of one per value.
class BlockReader
{
public:
    explicit BlockReader (const HistoryVector& historyToRead) noexcept
        : history (historyToRead), blockSize (static_cast<std::uint64_t> (historyToRead.blockSize))
    {
    }

    // Also moves the cached block to this index's block, so a following blockOf for the same block
    // needs no lookup.
    bool hasBlockOf (std::uint64_t index) noexcept { return load (index / blockSize) != nullptr; }

    /** The values of the block holding this index, nullptr when it is not stored. */
    const std::atomic<float>* blockOf (std::uint64_t index) noexcept { return load (index / blockSize); }

    // With blockSize 1024, index 1500 gives 2048, and so does 1024, a block's first slot. The walk
    // therefore always moves forward.
    std::uint64_t firstIndexOfNextBlock (std::uint64_t index) const noexcept
    {
        return (index / blockSize + 1) * blockSize;
    }

private:
    const std::atomic<float>* load (std::uint64_t blockNumber) noexcept
    {
        // Only a change of block number asks the history again. A block found missing is cached as
        // nullptr in the same way.
        if (blockNumber != currentBlock)
        {
            currentBlock = blockNumber;
            current = history.findStoredBlock (blockNumber);
        }
        return current;
    }

    const HistoryVector& history;
    const std::uint64_t blockSize;
    // Starts at the largest number so that the first load looks its block up.
    std::uint64_t currentBlock = std::numeric_limits<std::uint64_t>::max();
    const std::atomic<float>* current = nullptr;
};

// The peak of one decimation window: the highest value that is not empty (NaN never counts as highest; a
// window of nothing but NaN or minus infinity takes its first value), and the first empty slot met.
struct WindowScan
{
    // Signed, so that -1 can mean none found. best stays -1 when no value beats minus infinity.
    std::int64_t best = -1;
    float bestValue = -std::numeric_limits<float>::infinity();
    std::int64_t firstNonEmpty = -1;
    std::int64_t firstEmpty = -1;

    void noteEmpty (std::int64_t index) noexcept
    {
        if (firstEmpty < 0)
            firstEmpty = index;
    }

    // The hot loop of path building: kept free of anything but the comparisons.
    void scanRun (const std::atomic<float>* values, std::int64_t from, std::int64_t to, float emptyValue) noexcept
    {
        // Decided once per run: NaN never equals itself, so an empty value of NaN needs isnan
        // instead of ==.
        const bool emptyIsNaN = std::isnan (emptyValue);
        for (auto index = from; index < to; ++index)
        {
            // values already points at the slot of from, so the offset into the block is index -
            // from.
            const auto value = values[index - from].load (std::memory_order_relaxed);
            if (emptyIsNaN ? std::isnan (value) : value == emptyValue)
            {
                noteEmpty (index);
                continue;
            }
            if (firstNonEmpty < 0)
                firstNonEmpty = index;
            // Strictly greater, so the earliest of equal peaks is kept, and NaN or minus infinity
            // never replaces the starting value.
            if (value > bestValue)
            {
                best = index;
                bestValue = value;
            }
        }
    }
};

// The same emptiness test as scanRun, for single values read outside a scan.
bool isEmptyValue (float value, float emptyValue) noexcept
{
    return std::isnan (emptyValue) ? std::isnan (value) : value == emptyValue;
}
} // namespace

GraphPath::GraphPath (std::shared_ptr<ScalingValueConverter> converter) : scalingConverter (std::move (converter)) {}

void GraphPath::ensureReferenceSet (HistoryVector* historyToShow)
{
    if (history.get() == historyToShow)
        return;
    // The no-op deleter makes the shared pointer observe the history without owning it. The caller
    // must keep the history alive while it is bound.
    history = std::shared_ptr<HistoryVector> (historyToShow, [] (HistoryVector*) {});
    // Both cached paths belonged to the old history. Setting buildCache to 0 marks that nothing is
    // built yet.
    path.clear();
    previewPath.clear();
    buildCache = 0;
}

void GraphPath::ensureReferenceSet (std::shared_ptr<HistoryVector> historyToShow)
{
    if (history.get() == historyToShow.get())
        return;
    history = std::move (historyToShow);
    path.clear();
    previewPath.clear();
    buildCache = 0;
}

std::uint64_t GraphPath::timeOfIndex (std::int64_t index) const noexcept
{
    // Offsets beyond ±1 are treated as 0. With an offset of 1 and an update rate of 100 ms, index
    // 4 maps to 500 ms. Negative results are held at 0.
    const auto offset = history->indexOffset >= -1 && history->indexOffset <= 1 ? history->indexOffset : 0;
    // Signed: an offset of -1 at index 0 would otherwise wrap round to the end of time.
    const auto time = (index + offset) * static_cast<std::int64_t> (history->updateRateMs);
    return static_cast<std::uint64_t> (std::max<std::int64_t> (0, time));
}

GraphHistoryValue GraphPath::getGraphHistoryValue (std::int64_t index) const
{
    // A negative index reads slot 0.
    const auto value = history->readValue (static_cast<std::uint64_t> (std::max<std::int64_t> (0, index)));

    GraphHistoryValue point{ timeOfIndex (index), 0.0f };
    // Three cases. An empty slot becomes a gap. Any other infinity or NaN is pinned to the bottom
    // edge, or to the top when inverted. A finite level goes through the converter and is flipped,
    // because fractions count down from the top: with verticalScaling 20, -20 dB gives 0.1 and so
    // fraction 0.9. Inverted series use -|value|, so 0 dB of gain reduction sits at fraction 0.
    if (isEmptyValue (value, history->defaultValue))
        point.fraction = std::numeric_limits<float>::infinity();
    else if (!std::isfinite (value))
        point.fraction = isInverted ? 0.0f : 1.0f;
    else
        point.fraction =
            clampedFraction (1.0f - scalingConverter->GetFloatFromLufs (isInverted ? -std::abs (value) : value));
    return point;
}

std::vector<GraphHistoryValue> GraphPath::getOptimizedVector (float msPerPixel, float decimationFactorToUse,
                                                              std::uint64_t startMs, std::uint64_t endMs) const
{
    std::vector<GraphHistoryValue> points;
    if (history == nullptr || !ScalingValueConverter::isSaneHorizontalScaling (msPerPixel))
        return points;

    // Unset or too-low rates give no samples per value: such a history has nothing to draw.
    const auto samplesPerValue = static_cast<std::int64_t> (history->getSamplesPerValue());
    const auto updateRateMs = static_cast<std::int64_t> (history->updateRateMs);
    if (samplesPerValue <= 0 || updateRateMs <= 0)
        return points;

    const auto sampleRate = static_cast<double> (history->sampleRate);
    // Maps a time to a value index through the sample rate. At 48000 Hz and 4800 samples per
    // value, 10000 ms gives sample 480000 and index 100.
    const auto indexAt = [&] (std::uint64_t timeMs)
    { return static_cast<std::int64_t> (static_cast<double> (timeMs) * sampleRate / 1000.0) / samplesPerValue; };
    const auto gapAt = [this] (std::int64_t index) {
        return GraphHistoryValue{ timeOfIndex (index), std::numeric_limits<float>::infinity() };
    };

    // One past the newest written value; no scan reads beyond it.
    const auto endOfHistory = static_cast<std::int64_t> (history->getLastIndex()) + 1;
    const auto first = std::max<std::int64_t> (0, indexAt (startMs) - 1); // one value before, to enter from the left
    const auto end = std::min (indexAt (endMs), endOfHistory);
    if (first >= end)
        return points;

    // A non-finite factor gives 0, which the max below turns into a step of one value.
    const auto factor = std::isfinite (decimationFactorToUse) ? std::clamp (decimationFactorToUse, 0.0f, 1.0e6f) : 0.0f;
    // The number of values per decimation window. msPerPixel 100 and factor 2.5 span 250 ms, which
    // at an update rate of 100 ms truncates to 2 values. Anything under one update gives 1.
    const auto step = std::max<std::int64_t> (
        1, static_cast<std::int64_t> (static_cast<double> (msPerPixel) * static_cast<double> (factor)) / updateRateMs);

    // About one point per window plus two spare; this is only a capacity hint.
    points.reserve (static_cast<std::size_t> (std::max<std::int64_t> (1, (end - first) / step + 2)));

    BlockReader reader (*history);
    const auto blockSize = static_cast<std::int64_t> (history->blockSize);
    const auto emptyValue = history->defaultValue;
    bool gapOpen = false;

    for (auto i = first; i < end;)
    {
        // A whole unstored block is skipped at once, with at most one gap marker for any run of
        // such blocks.
        if (!reader.hasBlockOf (static_cast<std::uint64_t> (i)))
        {
            // A block never written is a hole like empty slots are: the line must not bridge it.
            if (!gapOpen)
            {
                points.push_back (gapAt (i));
                gapOpen = true;
            }
            i = static_cast<std::int64_t> (reader.firstIndexOfNextBlock (static_cast<std::uint64_t> (i)));
            continue;
        }

        // Windows end on multiples of step, so the first window may be short. With step 2, i = 4
        // scans only 4; then i = 5 scans 5 and 6, and the next window scans 7 and 8.
        const auto windowLast = i % step == 0 ? i : (i / step + 1) * step;
        // The last window may run past end, up to the newest written value. The path builders drop
        // points past the window's end.
        const auto scanEnd = std::min (windowLast + 1, endOfHistory);
        WindowScan scan;
        auto j = i;
        while (j < scanEnd)
        {
            // One contiguous run of the window inside one block; a block never written is a hole like empty
            // slots are, so that the line does not bridge it.
            const auto runEnd = std::min (
                scanEnd, static_cast<std::int64_t> (reader.firstIndexOfNextBlock (static_cast<std::uint64_t> (j))));
            const auto* values = reader.blockOf (static_cast<std::uint64_t> (j));
            // An unstored block inside a window counts as one empty slot at the run's first index.
            if (values == nullptr)
                scan.noteEmpty (j);
            else
                scan.scanRun (values + (j % blockSize), j, runEnd, emptyValue);
            j = runEnd;
        }

        // The gap starts at the window's first empty slot, even when the window also has a peak to
        // draw.
        if (scan.firstEmpty >= 0 && !gapOpen)
        {
            points.push_back (gapAt (scan.firstEmpty));
            gapOpen = true;
        }
        // A window holding only NaN or minus infinity falls back to its first non-empty value. A
        // window with no value at all keeps -1.
        const auto best = scan.best >= 0 ? scan.best : scan.firstNonEmpty;

        // When no value was found, the point is read from the window's first slot, which the scan
        // found empty.
        const auto point = getGraphHistoryValue (best < 0 ? i : best);
        if (point.isGap())
        {
            if (!gapOpen)
            {
                points.push_back (point);
                gapOpen = true;
            }
        }
        else
        {
            if (gapOpen)
            {
                // Before a value that resumes the line, a second gap marker, one millisecond
                // earlier, marks where the hole ends.
                points.push_back ({ point.timeMs > 0 ? point.timeMs - 1 : 0, std::numeric_limits<float>::infinity() });
                gapOpen = false;
            }
            points.push_back (point);
            // A window that reached the newest written value is the last one.
            if (j >= endOfHistory)
                break;
        }
        i = j;
    }
    return points;
}

std::optional<GraphPath::Window> GraphPath::makeWindow (std::int64_t endMs, float msPerPixel, std::uint64_t w,
                                                        std::uint64_t h) const
{
    if (history == nullptr || scalingConverter == nullptr || endMs < 0 || w == 0 || h == 0 || w > largestSize ||
        h > largestSize || !ScalingValueConverter::isSaneHorizontalScaling (msPerPixel) ||
        !ScalingValueConverter::isSaneVerticalScaling (scalingConverter->verticalScaling))
        return std::nullopt;

    const auto end = static_cast<std::uint64_t> (endMs);
    const auto span = static_cast<double> (w) * static_cast<double> (msPerPixel);
    // The window spans w pixels of msPerPixel each, held at 0 on the left. End 60000 with 400
    // pixels of 100 ms gives 20000 to 60000; end 30000 gives 0 to 30000.
    const auto start =
        span >= static_cast<double> (end) ? 0 : static_cast<std::uint64_t> (static_cast<double> (end) - span);
    return Window{ start, end, static_cast<double> (msPerPixel), static_cast<double> (w), static_cast<double> (h) };
}

float GraphPath::liveFraction (float liveValue) const noexcept
{
    const auto fraction = 1.0f - scalingConverter->GetFloatFromLufs (liveValue);
    // A non-finite result puts the live value at the bottom edge.
    return std::isfinite (fraction) ? clampedFraction (fraction) : 1.0f;
}

void GraphPath::getPathLine (juce::Path& out, std::int64_t endMs, float liveValue, float msPerPixel, std::uint64_t w,
                             std::uint64_t h)
{
    out.clear();
    const auto window = makeWindow (endMs, msPerPixel, w, h);
    if (!window)
        return;
    // Recorded as soon as the window is valid, even when no points follow and the path stays
    // empty.
    buildCache = window->endMs;

    const auto points = getOptimizedVector (msPerPixel, decimationFactor, window->startMs, window->endMs);
    if (points.empty())
        return;

    // Not clamped: the write position may lie off either edge, and each use below checks it
    // against neighbouring x values.
    const auto xNow = window->width - (static_cast<double> (window->endMs) - static_cast<double> (currentPositionMs)) /
                                          window->msPerPixel;
    const auto yLive = static_cast<double> (liveFraction (liveValue)) * window->height;
    const auto toFloat = [] (double v) { return static_cast<float> (v); };

    double previousX = -2.0;
    GraphHistoryValue previous{};
    bool subPathOpen = false;
    double lastX = 0.0, lastY = 0.0;
    std::uint64_t lastTime = 0;

    for (std::size_t k = 0; k < points.size(); ++k)
    {
        const auto& point = points[k];
        const auto x = window->xOf (point.timeMs);
        // Points off either edge are only remembered as previous, so the first visible point can
        // enter from the left. previousX keeps the last visible x.
        if (window->isOutside (x))
        {
            previous = point;
            continue;
        }

        // The meter writes between these two points: the line passes through the live value there.
        if (k >= 2 && subPathOpen && previousX < xNow && xNow < x && !previous.isGap() && drawLiveValue)
            out.lineTo (toFloat (xNow), toFloat (yLive));

        // xOf places every later time on the right edge, so such a point passes the outside test.
        // The walk ends here, after the live value has had its chance to be joined.
        if (point.timeMs > window->endMs)
            break;

        // A gap only ends the sub-path. The next value then starts a new sub-path at its own x,
        // because previous is a gap.
        if (point.isGap())
            subPathOpen = false;
        else
        {
            const auto y = static_cast<double> (point.fraction) * window->height;
            if (subPathOpen)
                out.lineTo (toFloat (x), toFloat (y));
            else if (k > 0 && !previous.isGap())
            {
                // The previous value lay off the left edge: enter from it, so the line reaches the edge.
                out.startNewSubPath (toFloat (window->xOf (previous.timeMs)),
                                     toFloat (static_cast<double> (previous.fraction) * window->height));
                out.lineTo (toFloat (x), toFloat (y));
            }
            else
                out.startNewSubPath (toFloat (x), toFloat (y));
            subPathOpen = true;
            lastX = x;
            lastY = y;
            lastTime = point.timeMs;
        }
        previousX = x;
        previous = point;
    }

    if (!subPathOpen)
        return;

    // The last percent of the width. With w = 400 this is 396, so a line that ends past x 396 is
    // carried on to the right edge.
    const auto edgeZone = static_cast<double> (w - w / 100);
    if (lastX < window->width && lastX > edgeZone)
    {
        const auto distanceToNow =
            lastTime > currentPositionMs ? lastTime - currentPositionMs : currentPositionMs - lastTime;
        // Within 49 ms of the write position, the edge point takes the live value. Otherwise the
        // line stays flat at its last level.
        const auto y = distanceToNow <= 49 && drawLiveValue ? yLive : lastY;
        out.lineTo (toFloat (window->width), toFloat (y));
    }
    else if (lastX < xNow && xNow < window->width && xNow > 0.0 && drawLiveValue)
        out.lineTo (toFloat (xNow), toFloat (yLive));
}

void GraphPath::getPathFilled (juce::Path& out, std::int64_t endMs, float, float msPerPixel, std::uint64_t w,
                               std::uint64_t h)
{
    out.clear();
    const auto window = makeWindow (endMs, msPerPixel, w, h);
    if (!window)
        return;
    buildCache = window->endMs;

    const auto points = getOptimizedVector (msPerPixel, decimationFactor, window->startMs, window->endMs);
    // Areas hang from the top edge when inverted and rise from the bottom edge otherwise.
    const auto baseline = static_cast<float> (isInverted ? 0.0 : window->height);
    const auto toFloat = [] (double v) { return static_cast<float> (v); };
    // A non-finite fraction is drawn at the bottom edge.
    const auto yOf = [&] (const GraphHistoryValue& p)
    { return toFloat ((std::isfinite (p.fraction) ? static_cast<double> (p.fraction) : 1.0) * window->height); };

    GraphHistoryValue previous{};
    bool areaOpen = false;
    double lastX = 0.0;

    for (std::size_t k = 0; k < points.size(); ++k)
    {
        const auto& point = points[k];
        const auto x = window->xOf (point.timeMs);
        if (window->isOutside (x))
        {
            previous = point;
            continue;
        }
        if (point.timeMs > window->endMs)
            break;

        if (point.isGap())
        {
            // A gap closes the open area: down to the baseline under the last value, then back
            // along the baseline to where it started.
            if (areaOpen)
            {
                out.lineTo (toFloat (lastX), baseline);
                out.closeSubPath();
                areaOpen = false;
            }
        }
        else
        {
            if (areaOpen)
                out.lineTo (toFloat (x), yOf (point));
            else
            {
                if (k > 0 && !previous.isGap())
                {
                    // Unlike the line, the area enters at the left edge itself, at the height of
                    // the off-screen value, so it never extends left of the window.
                    const auto enteringX = toFloat (std::max (0.0, window->xOf (previous.timeMs)));
                    out.startNewSubPath (enteringX, baseline);
                    out.lineTo (enteringX, yOf (previous));
                }
                else
                    out.startNewSubPath (toFloat (x), baseline);
                out.lineTo (toFloat (x), yOf (point));
                areaOpen = true;
            }
            lastX = x;
        }
        previous = point;
    }

    // Closes the area still open at the last drawn value.
    if (areaOpen)
    {
        out.lineTo (toFloat (lastX), baseline);
        out.closeSubPath();
    }
}

} // namespace kolu
