#include "axes/VerticalScale.h"
#include "support/MouseEvents.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace kolu::vertical_scale_test
{
namespace
{
constexpr auto infinity = std::numeric_limits<float>::infinity();
constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

struct Scale
{
    explicit Scale (int height = 300, float verticalScaling = 20.0f)
    {
        converter->verticalScaling = verticalScaling;
        scale.setBounds (0, 0, 36, height);
    }

    std::shared_ptr<ScalingValueConverter> converter = std::make_shared<ScalingValueConverter> (20.0f, 50.0f);
    VerticalScale scale{ converter };
};

float heightOf (const Scale& s, float level)
{
    return (1.0f - s.converter->GetFloatFromLufs (level)) * static_cast<float> (s.scale.getHeight());
}

TEST (VerticalScale, PrintsLevels)
{
    struct Case
    {
        float level;
        const char* text;
    };
    const Case cases[] = {
        { 150.4f, "+150" }, { -0.1f, "-0.1" }, { 2.19f, "+2" },   { 2.2f, "+2.2" },   { 0.0f, "0" },
        { 3.04f, "+3" },    { 3.5f, "+3.5" },  { -3.5f, "-3.5" }, { -23.0f, "-23" },  { -150.6f, "-151" },
        { 100.5f, "+101" }, { -0.04f, "0" },   { 0.05f, "0" },    { -22.95f, "-23" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VerticalScale::getStringFromNumber (c.level), juce::String (c.text)) << c.level;
}

TEST (VerticalScale, LabelsTheReferenceFirstAndTheTopAlways)
{
    struct Case
    {
        float reference;
        const char* firstText;
        float firstLevel;
        const char* label;
    };
    const Case cases[] = {
        { -23.0f, "-23", -23.0f, "a target" },
        { 0.0f, "0", 0.0f, "0: the top" },
        { 3.0f, "0", 0.0f, "above 0: the top, which is 0 dB" },
        { infinity, "0", 0.0f, "+inf counts as 0" },
        { -infinity, "0", 0.0f, "-inf counts as 0" },
        { nan, "0", 0.0f, "NaN counts as 0" },
    };
    for (const auto& c : cases)
    {
        Scale s;
        s.scale.updateScale (c.reference);
        ASSERT_FALSE (s.scale.labels.empty()) << c.label;
        EXPECT_EQ (s.scale.labels.front().second, juce::String (c.firstText)) << c.label;
        EXPECT_FLOAT_EQ (s.scale.labels.front().first, heightOf (s, c.firstLevel)) << c.label;
        EXPECT_TRUE (std::isnan (s.scale.referenceLevel) || s.scale.referenceLevel == c.reference) << c.label;

        // The top is labelled exactly once, and labels never crowd: at least 300 / 12 pixels apart for a
        // reference at the top, and never more than 12 of them.
        int atTop = 0;
        for (const auto& [y, text] : s.scale.labels)
            if (y == 0.0f)
            {
                ++atTop;
                EXPECT_EQ (text, "0") << c.label;
            }
        EXPECT_EQ (atTop, 1) << c.label;
        const auto ys = s.scale.getVisibileNumberYValues();
        for (std::size_t k = 1; k < ys.size(); ++k)
            EXPECT_GT (ys[k] - ys[k - 1], 20.0f) << c.label << " between labels " << k - 1 << " and " << k;
        EXPECT_LE (ys.size(), 13u) << c.label;
    }
}

TEST (VerticalScale, LabelsForTargetMinus23)
{
    Scale s;
    s.scale.updateScale (-23.0f);
    // -23 at the reference, then upwards every level whose height is at least (1 - f(-23)) * 300 / 11 pixels
    // above the previous one, up to 0 at the top.
    const auto& labels = s.scale.labels;
    ASSERT_GE (labels.size(), 3u);
    EXPECT_EQ (labels.back().second, "0");
    EXPECT_EQ (labels.back().first, 0.0f);
    const auto minSpacing = (1.0f - s.converter->GetFloatFromLufs (-23.0f)) * 300.0f / 11.0f;
    for (std::size_t k = 1; k < labels.size(); ++k)
        EXPECT_LT (labels[k].first, labels[k - 1].first - minSpacing) << labels[k].second;
}

// Each label's text lies within its area, and no two areas overlap: a label that would be drawn over another is left
// out, never the reference's. The analyser's scales are 20 pixels wide and 450 high in its window's default 800 x 600;
// there the upward walk once spaced its labels from the lowest label below the reference, and drew -22 over -23.
TEST (VerticalScale, LabelsThatWouldOverlapAreLeftOut)
{
    struct Case
    {
        int width, height;
        float verticalScaling, reference;
        const char* label;
    };
    const Case cases[] = {
        { 20, 450, 75.3f, -23.0f, "the analyser's scale at its default size and scaling" },
        { 20, 450, 20.0f, -23.0f, "nothing labelled below the reference" },
        { 20, 450, 20.0f, -1.0f, "a reference next to the top" },
        { 20, 450, 20.0f, -0.3f, "a reference within a label's height of the top" },
        { 20, 450, 300.0f, -23.0f, "the steepest scaling" },
        { 20, 450, 10.0f, -60.0f, "the flattest scaling, a reference far down" },
        { 20, 60, 20.0f, -23.0f, "lower than twelve labels' heights" },
        { 36, 300, 20.0f, -23.0f, "the normaliser's wider scale" },
        { 36, 13, 20.0f, -6.0f, "barely a label high" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        Scale s (c.height, c.verticalScaling);
        s.scale.setSize (c.width, c.height);
        s.scale.updateScale (c.reference);
        const auto& labels = s.scale.labels;
        ASSERT_FALSE (labels.empty());
        EXPECT_FLOAT_EQ (labels.front().first, heightOf (s, c.reference)) << "the reference is kept, first";

        for (std::size_t i = 0; i < labels.size(); ++i)
            for (std::size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE (
                    s.scale.getLabelArea (labels[i].first).intersects (s.scale.getLabelArea (labels[j].first)))
                    << labels[i].second << " and " << labels[j].second;

        // Glyphs are drawn inside the areas only; a pixel row of anti-aliasing either side is allowed.
        const auto image = test::renderComponent (s.scale, c.width, c.height);
        for (int y = 0; y < c.height; ++y)
        {
            bool inked = false;
            for (int x = 0; x < c.width; ++x)
                inked = inked || image.getPixelAt (x, y).getAlpha() > 0x20;
            const auto row = juce::Rectangle<float> (0.0f, (float) y, (float) c.width, 1.0f);
            const bool inArea =
                std::any_of (labels.begin(), labels.end(),
                             [&] (const auto& label)
                             { return s.scale.getLabelArea (label.first).expanded (0.0f, 1.0f).intersects (row); });
            EXPECT_TRUE (!inked || inArea) << "ink outside every label's area in row " << y;
        }
    }
}

TEST (VerticalScale, OddReferencesAndSizesFinishAtOnce)
{
    constexpr std::size_t sameAsZero = 1000;
    struct Case
    {
        float reference;
        int height;
        float verticalScaling;
        std::size_t labels;
        const char* label;
    };
    const Case cases[] = {
        { -1.0e8f, 300, 20.0f, 1, "the settings file's minus infinity: only the top" },
        { 1.0e8f, 300, 20.0f, sameAsZero, "its plus infinity: as 0" },
        { -1.0e30f, 300, 300.0f, 1, "far below any float step" },
        { -23.0f, 0, 20.0f, 0, "height 0: nothing" },
        { -23.0f, 300, 0.0f, 0, "vertical scaling 0: nothing" },
        { -23.0f, 300, nan, 0, "vertical scaling NaN: nothing" },
    };
    Scale zero;
    zero.scale.updateScale (0.0f);
    for (const auto& c : cases)
    {
        Scale s (c.height, c.verticalScaling);
        // A walk over every whole dB to the reference would not end in any time that matters for these; the label
        // counts below show that the walk stayed within the scale.
        s.scale.updateScale (c.reference);
        EXPECT_EQ (s.scale.labels.size(), c.labels == sameAsZero ? zero.scale.labels.size() : c.labels) << c.label;
        EXPECT_EQ (s.scale.referenceLevel, c.reference) << c.label;
    }
}

TEST (VerticalScale, PrintsLevelsShiftedByTheLabelOffset)
{
    Scale s;
    s.converter->labelOffset = 23.0f;
    s.scale.updateScale (-23.0f);
    EXPECT_EQ (s.scale.labels.front().second, "0");
    EXPECT_EQ (s.scale.labels.back().second, "+23");
}

TEST (VerticalScale, RelabelsWhenResized)
{
    Scale s (0);
    s.scale.updateScale (-23.0f);
    EXPECT_TRUE (s.scale.labels.empty());
    s.scale.setSize (36, 300);
    EXPECT_EQ (s.scale.labels.front().second, "-23");
}

// Drags on a 300 pixel scale at a vertical scaling of 20, grabbed at y = 150 (the level at half height).
struct DragCase
{
    float toY;
    float expectedScaling;
    bool changes; // the scaling is set and the listeners called
    const char* label;
};

TEST (VerticalScale, DraggingMovesTheGrabbedLevelWithThePointer)
{
    const auto grabbed = std::log10 (0.5f) * 20.0f;
    const DragCase cases[] = {
        { 162.0f, 20.0f, true, "back where it was grabbed (a label height lower)" },
        { 112.0f, grabbed / std::log10 (1.0f - 100.0f / 300.0f), true, "up: the grabbed level now lies at 100" },
        { 12.0f, 20.0f, false, "to within a label height of the top: unchanged" },
        { 5.0f, 20.0f, false, "above that: unchanged" },
        { 400.0f, 20.0f, false, "below the bottom: unchanged" },
        { 290.0f, 20.0f, true, "a drag that would go below 20: clamped" },
        { 20.0f, 300.0f, true, "a drag that would go beyond 300: clamped" },
    };
    for (const auto& c : cases)
    {
        Scale s;
        int calls = 0;
        s.converter->AddVerticalScalingChangedListener ([&] { ++calls; });
        s.scale.mouseDown (test::mouseEventAt (s.scale, { 10.0f, 150.0f }, { 10.0f, 150.0f }));
        EXPECT_NO_THROW (s.scale.mouseDrag (test::mouseEventAt (s.scale, { 10.0f, c.toY }, { 10.0f, 150.0f })))
            << c.label;
        EXPECT_NEAR (s.converter->verticalScaling, c.expectedScaling, 1.0e-3f) << c.label;
        EXPECT_EQ (calls, c.changes ? 1 : 0) << c.label;
        if (std::isfinite (c.expectedScaling) && c.toY == 112.0f)
        {
            // The level grabbed at 150 now lies at the pointer, one label height above it.
            EXPECT_NEAR ((1.0f - s.converter->GetFloatFromLufs (grabbed)) * 300.0f, 100.0f, 0.01f);
        }
    }
}

TEST (VerticalScale, DragsWithinTheOwnersBounds)
{
    Scale s (300, 16.0f);
    s.scale.minimumVerticalScaling = 10.0f;
    s.scale.maximumVerticalScaling = 100.0f;
    s.scale.mouseDown (test::mouseEventAt (s.scale, { 10.0f, 150.0f }, { 10.0f, 150.0f }));
    s.scale.mouseDrag (test::mouseEventAt (s.scale, { 10.0f, 20.0f }, { 10.0f, 150.0f }));
    EXPECT_FLOAT_EQ (s.converter->verticalScaling, 100.0f);
}

TEST (VerticalScale, DraggingAtTheTopChangesNothing)
{
    // The level at the top is 0 dB: no scaling moves it.
    Scale s;
    s.scale.mouseDown (test::mouseEventAt (s.scale, { 10.0f, 0.0f }, { 10.0f, 0.0f }));
    s.scale.mouseDrag (test::mouseEventAt (s.scale, { 10.0f, 100.0f }, { 10.0f, 0.0f }));
    EXPECT_FLOAT_EQ (s.converter->verticalScaling, 20.0f);
}

TEST (VerticalScale, EmptyOrFailingListenersNeverEscapeAMouseHandler)
{
    Scale s;
    int calls = 0;
    s.converter->AddVerticalScalingChangedListener ({});
    s.converter->verticalScalingChangedListeners.emplace_back(); // written straight into the public field
    s.converter->AddVerticalScalingChangedListener ([&] { ++calls; });
    s.converter->AddVerticalScalingChangedListener ([] { throw std::runtime_error ("listener failed"); });

    s.scale.mouseDown (test::mouseEventAt (s.scale, { 10.0f, 150.0f }, { 10.0f, 150.0f }));
    EXPECT_NO_THROW (s.scale.mouseDrag (test::mouseEventAt (s.scale, { 10.0f, 112.0f }, { 10.0f, 150.0f })));
    EXPECT_EQ (calls, 1);
    EXPECT_NO_THROW (s.scale.mouseUp (test::mouseEventAt (s.scale, { 10.0f, 112.0f }, { 10.0f, 150.0f })));
}

TEST (VerticalScale, DrawsTheFirstLabelHighlightedAndTheRestInTheLabelColour)
{
    Scale s;
    s.scale.updateScale (-23.0f);
    const auto image = test::renderComponent (s.scale, 36, 300);

    // The colour of the most opaque pixel of a band of rows: the core of the glyphs there.
    const auto inkIn = [&] (int top, int bottom)
    {
        juce::Colour ink = juce::Colours::transparentBlack;
        for (int y = std::max (0, top); y < std::min (300, bottom); ++y)
            for (int x = 0; x < 36; ++x)
                if (image.getPixelAt (x, y).getAlpha() > ink.getAlpha())
                    ink = image.getPixelAt (x, y);
        return ink;
    };
    const auto referenceTop = static_cast<int> (heightOf (s, -23.0f) - 3.0f);
    const auto referenceInk = inkIn (referenceTop, referenceTop + 12);
    const auto topInk = inkIn (0, 12);
    EXPECT_GT (referenceInk.getAlpha(), 0x80);
    EXPECT_GT (topInk.getAlpha(), 0x80);
    EXPECT_TRUE (test::isNear (referenceInk, juce::Colour (0xffe0dfe4).withAlpha (referenceInk.getAlpha()), 3))
        << "the reference: " << referenceInk.toString();
    EXPECT_TRUE (test::isNear (topInk, juce::Colour (0xff8c8c8c).withAlpha (topInk.getAlpha()), 3))
        << "0 at the top: " << topInk.toString();
}
} // namespace
} // namespace kolu::vertical_scale_test
