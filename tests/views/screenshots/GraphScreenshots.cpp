// The level scale, the grid and the time axis around synthetic loudness series, as a history graph lays
// them out: scale at the left, the time axis behind the graph, the grid over it.
#include "axes/GraphBackground.h"
#include "axes/HorizontalLines.h"
#include "axes/VerticalScale.h"
#include "graph/GraphPath.h"
#include "look/HousePalette.h"
#include "screenshots/ScreenshotCatalogue.h"

#include <cmath>

namespace kolu::screenshots
{
namespace
{
// Width of the scale strip at the left; the graph area and the paths' origin are both shifted
// right by it.
constexpr int scaleWidth = 40;
// 150 s of programme; the time axis and every path end here.
constexpr std::uint64_t programmeMs = 150000;

std::unique_ptr<HistoryVector> makeHistory (int rateMs, float base, float swing, float period, bool withHole)
{
    // Capacity is 3000 / rateMs × 10 entries: 300 at 100 ms and 1500 at 20 ms. Every entry starts
    // at +infinity.
    auto history = std::make_unique<HistoryVector> (3000 / rateMs * 10, std::numeric_limits<float>::infinity());
    history->updateRateMs = rateMs;
    history->sampleRate = 48000.0f;
    // Number of values written: 150000 / 100 = 1500 for short-term, and 150000 / 20 = 7500 for the
    // 20 ms series.
    const auto count = programmeMs / static_cast<std::uint64_t> (rateMs);
    for (std::uint64_t i = 0; i < count; ++i)
    {
        const auto t = static_cast<float> (i * static_cast<std::uint64_t> (rateMs)) / 1000.0f;
        // Values from 60 to 70 s are skipped, so those entries keep their initial fill and the
        // graph shows a hole.
        if (withHole && t > 60.0f && t < 70.0f)
            continue;
        // 6.2832 is about 2π, so period is seconds per cycle. Wobble stays within ±1.3, so
        // short-term (base -24, swing 4) moves between about -29.2 and -18.8.
        const auto wobble = std::sin (t * 6.2832f / period) + 0.3f * std::sin (t * 2.1f + 1.0f);
        history->writeValue (i, base + swing * wobble);
    }
    return history;
}

class GraphAxesPreview : public juce::Component
{
public:
    GraphAxesPreview()
    {
        // Lays the graph out again when the vertical scaling changes, so the scale, grid and paths
        // follow it.
        converter->AddVerticalScalingChangedListener ([this] { resized(); });
        background.timeLine.endTimeMs = static_cast<std::int64_t> (programmeMs);
        background.timeLine.msPerPixel = converter->horizontalScaling;
        // The time line takes its end and ms per pixel before the step rule runs, so the rule
        // works from these values.
        background.timeLine.applyStepRule();

        grid.lineColour = HousePalette::frame;
        grid.referenceColour = HousePalette::green;
        grid.bandWidth = 8;

        shortTerm.isFilled = true;
        // All three paths end at the programme's end, matching the time axis.
        for (auto* p : { &shortTerm, &momentary, &truePeak })
            p->currentPositionMs = programmeMs;
        shortTerm.ensureReferenceSet (shortTermHistory.get());
        momentary.ensureReferenceSet (momentaryHistory.get());
        truePeak.ensureReferenceSet (truePeakHistory.get());

        addAndMakeVisible (background);
        addAndMakeVisible (scale);
        addAndMakeVisible (grid);
    }

    void resized() override
    {
        // The graph takes the width left after the scale; at 640 wide that is 600 pixels.
        const auto graphArea = getLocalBounds().withTrimmedLeft (scaleWidth);
        scale.setBounds (getLocalBounds().withWidth (scaleWidth));
        background.setBounds (graphArea);
        grid.setBounds (graphArea);
        scale.updateScale (target);
        // The reference line's y comes from the converter's 0–1 position for the -23 target,
        // flipped so louder is higher and scaled by the full height. The graph has that height
        // too, since only its width is trimmed.
        grid.setLines (scale.getVisibileNumberYValues(),
                       (1.0f - converter->GetFloatFromLufs (target)) * static_cast<float> (getHeight()));

        const auto w = static_cast<std::uint64_t> (graphArea.getWidth());
        const auto h = static_cast<std::uint64_t> (graphArea.getHeight());
        const auto end = static_cast<std::int64_t> (programmeMs);
        // Short-term is built as a filled shape, the other two as lines, each with its own level
        // argument.
        shortTerm.getPathFilled (shortTerm.path, end, -23.0f, converter->horizontalScaling, w, h);
        momentary.getPathLine (momentary.path, end, -20.0f, converter->horizontalScaling, w, h);
        truePeak.getPathLine (truePeak.path, end, -3.0f, converter->horizontalScaling, w, h);
    }

    void paint (juce::Graphics& g) override { g.fillAll (HousePalette::violet); }

    void paintOverChildren (juce::Graphics& g) override
    {
        // The origin shift is undone by restoreState, so the paths are drawn in graph coordinates
        // starting right of the scale.
        g.saveState();
        g.setOrigin (scaleWidth, 0);
        const auto h = static_cast<float> (getHeight());
        // A vertical gradient from the bright colour at the top to the faint dark one at the
        // bottom fills the short-term area.
        g.setGradientFill (juce::ColourGradient (HousePalette::shortTermBright.withAlpha (0.6f), 0.0f, 0.0f,
                                                 HousePalette::shortTermDark.withAlpha (0.2f), 0.0f, h, false));
        g.fillPath (shortTerm.path);
        g.setColour (HousePalette::momentaryBright);
        g.strokePath (momentary.path, juce::PathStrokeType (1.0f));
        g.setColour (HousePalette::truePeakBright);
        g.strokePath (truePeak.path, juce::PathStrokeType (1.0f));
        g.restoreState();
    }

private:
    const float target = -23.0f;
    // Declared before the histories and views, so it exists when the paths, background and scale
    // are constructed from it.
    std::shared_ptr<ScalingValueConverter> converter = std::make_shared<ScalingValueConverter> (75.3f, 250.0f);
    std::unique_ptr<HistoryVector> shortTermHistory = makeHistory (100, -24.0f, 4.0f, 40.0f, true);
    std::unique_ptr<HistoryVector> momentaryHistory = makeHistory (20, -22.0f, 7.0f, 13.0f, true);
    std::unique_ptr<HistoryVector> truePeakHistory = makeHistory (20, -6.0f, 3.0f, 9.0f, false);
    GraphPath shortTerm{ converter }, momentary{ converter }, truePeak{ converter };
    GraphBackground background{ converter };
    VerticalScale scale{ converter };
    HorizontalLines grid;
};

const Registration graphAxes{ { "graph-axes", 640, 300, [] { return std::make_unique<GraphAxesPreview>(); } } };
} // namespace
} // namespace kolu::screenshots
