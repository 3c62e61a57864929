#pragma once

#include "graph/GraphHistoryValue.h"
#include "graph/ScalingValueConverter.h"
#include "history/HistoryVector.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kolu
{

/** One series of a history graph: binds a history (owned by a meter) to the view's scaling converter and
    builds the series' paths for a time window that ends at a given moment, as a decimated line or as areas
    filled down to a baseline. A plain member of its view; other views get it through a non-owning shared
    pointer.

    Nothing is built while the scalings, the size or the history's rate fields are out of range: the path is
    then left empty. */
class GraphPath
{
public:
    /** [message thread] */
    explicit GraphPath (std::shared_ptr<ScalingValueConverter> converter);

    /** Binds another history (without owning it) and empties both paths; nothing when it is the one bound
        already. [message thread] */
    void ensureReferenceSet (HistoryVector* historyToShow);

    /** Binds another history and keeps what the pointer shares (the meter it belongs to) alive while bound;
        nothing when it is the one bound already. [message thread] */
    void ensureReferenceSet (std::shared_ptr<HistoryVector> historyToShow);

    /** The point of one history value: its time and height fraction, plus infinity for an empty slot.
        [message thread] */
    GraphHistoryValue getGraphHistoryValue (std::int64_t index) const;

    /** The history between two times reduced to about one point per decimationFactor pixels, keeping each
        window's peak and marking gaps. Reads each stored block in one pass. [message thread] */
    std::vector<GraphHistoryValue> getOptimizedVector (float msPerPixel, float decimationFactor, std::uint64_t startMs,
                                                       std::uint64_t endMs) const;

    /** Fills out with the line of the window that ends at endMs, w pixels wide; with drawLiveValue set the line
        is joined to liveValue (dB) at the current position. [message thread] */
    void getPathLine (juce::Path& out, std::int64_t endMs, float liveValue, float msPerPixel, std::uint64_t w,
                      std::uint64_t h);

    /** Fills out with the closed areas of the window, down to the bottom edge (up to the top edge when
        inverted); liveValue is not used. [message thread] */
    void getPathFilled (juce::Path& out, std::int64_t endMs, float liveValue, float msPerPixel, std::uint64_t w,
                        std::uint64_t h);

    bool isVisible = true;
    bool isInverted = false; // gain reduction: levels hang from the top edge
    std::shared_ptr<ScalingValueConverter> scalingConverter;
    std::uint64_t width = 400, height = 400;           // main graph, set by the history view
    std::uint64_t previewWidth = 0, previewHeight = 0; // overview strip, set by the owner; nothing built while 0
    std::shared_ptr<HistoryVector> history;            // may keep the history's meter alive, never the history alone
    std::uint64_t currentPositionMs = 0; // the meter's write position; 64 bits, as an int overflows after 24.8 days
    juce::Path previewPath;
    juce::Path path;
    bool isFilled = false;
    float decimationFactor = 2.5f; // pixels per decimation window
    /** The running flag: line paths are joined to the live value at the current position. Owners copy it on
        every tick from whether metering is running. */
    bool drawLiveValue = true;
    /** The end (ms) of the window the paths were last built for, 0 when nothing is built. Paths are rebuilt
        completely on every refresh, so owners may clear it at any time, as a change of history does. */
    std::uint64_t buildCache = 0;

private:
    struct Window;
    std::optional<Window> makeWindow (std::int64_t endMs, float msPerPixel, std::uint64_t w, std::uint64_t h) const;
    float liveFraction (float liveValue) const noexcept;
    std::uint64_t timeOfIndex (std::int64_t index) const noexcept;
};

} // namespace kolu
