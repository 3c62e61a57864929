/*
 * Tests MeterComponent's level mapping, its bar smoothing, the peak marker's fade, the
 * gain-reduction fill and its painting. MeterFixture gives each case a meter and a VerticalScale
 * that share one ScalingValueConverter and span 100 pixels of height. The tests step through
 * refreshes by calling setLoudnessValue or setGainReductionValue again and again. Painting tests
 * render the meter to an image and compare pixels with colours taken from gradientColour, with
 * labels from setScaleLabels deciding where the bar colour steps.
 */
#include "meters/MeterComponent.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace kolu::meter_component_test
{
namespace
{
// Non-finite readings, used to check that the meter treats them as bottom, top or decay-only
// values.
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// A vertical scaling of 20 maps -20 dB to 0.1 and -6.0206 dB to 0.5 of the height.
struct MeterFixture
{
    MeterFixture()
    {
        // The scale is 20 wide and the meter 10, both 100 high, so normalised levels map to pixel
        // rows directly.
        scale.setBounds (0, 0, 20, 100);
        meter.setBounds (0, 0, 10, 100);
    }

    std::shared_ptr<ScalingValueConverter> converter = std::make_shared<ScalingValueConverter> (20.0f, 50.0f);
    VerticalScale scale{ converter };
    // The meter holds the converter that the scale also uses, and it reads the scale's labels when
    // it paints.
    MeterComponent meter{ converter, scale, 0xbfed6d, 0xbfed6d, 0x729b23, 255 };
};

TEST (MeterComponent, MapsReadingsToTheBarHeight)
{
    struct Case
    {
        float reading;
        float level;
        const char* label;
    };
    // -20 dB is 10^(-20 / 20) = 0.1 of the height; readings at or above 0 dB, and plus infinity,
    // clamp to 1.
    const Case cases[] = {
        { nan, 0.0f, "NaN is the bottom" },
        { -inf, 0.0f, "minus infinity is the bottom" },
        { inf, 1.0f, "plus infinity is the top" },
        { 0.0f, 1.0f, "0 dB is the top" },
        { 6.0f, 1.0f, "above 0 dB stays at the top" },
        { -20.0f, 0.1f, "-20 dB at a scaling of 20" },
    };
    for (const auto& c : cases)
    {
        // A fresh fixture per case, because each level depends on the readings before it.
        MeterFixture f;
        f.meter.setLoudnessValue (c.reading);
        EXPECT_NEAR (f.meter.getLevel(), c.level, 1e-6f) << c.label;
    }
}

TEST (MeterComponent, IgnoresChangesBelowOneHundredthButStillMarksANewPeak)
{
    MeterFixture f;
    f.meter.setLoudnessValue (-20.0f); // 0.1
    // 0.105 is a rise of 0.005 over 0.1, under the 0.01 needed to move the bar.
    const auto slightlyHigher = 20.0f * std::log10 (0.105f);
    f.meter.setLoudnessValue (slightlyHigher);
    EXPECT_FLOAT_EQ (f.meter.getLevel(), 0.1f) << "a rise of 0.005 leaves the bar";
    EXPECT_NEAR (f.meter.getPeakLevel(), 0.105f, 1e-5f) << "but moves the marker";

    // 0.096 is a fall of 0.004, also too small to move the bar.
    const auto slightlyLower = 20.0f * std::log10 (0.096f);
    f.meter.setLoudnessValue (slightlyLower);
    EXPECT_FLOAT_EQ (f.meter.getLevel(), 0.1f) << "a fall of 0.004 leaves the bar";
}

TEST (MeterComponent, FallsOneHundredthPerRefreshWhateverTheReading)
{
    MeterFixture f;
    f.meter.setLoudnessValue (0.0f);
    for (int refresh = 1; refresh <= 5; ++refresh)
    {
        // Alternates between -40 dB (0.01) and minus infinity; either way the bar falls by exactly
        // 0.01 a call, reaching 0.95 after 5.
        f.meter.setLoudnessValue (refresh % 2 == 0 ? -inf : -40.0f);
        EXPECT_NEAR (f.meter.getLevel(), 1.0f - 0.01f * static_cast<float> (refresh), 1e-5f) << "refresh " << refresh;
    }
}

TEST (MeterComponent, ShowsTheMarkerForSeventyRefreshesAfterARiseThenClearsIt)
{
    MeterFixture f;
    // The marker counts as drawn while a peak is set and its fade lies in (0.3, 1].
    const auto markerDrawn = [&f]
    { return f.meter.getPeakLevel() > 0.0f && f.meter.getPeakFade() > 0.3f && f.meter.getPeakFade() <= 1.0f; };

    f.meter.setLoudnessValue (0.0f);
    int drawn = markerDrawn() ? 1 : 0;
    int refreshes = 1;
    // Runs until the peak is cleared; the cap of 1000 only stops a meter that never clears it from
    // looping forever.
    while (f.meter.getPeakLevel() > 0.0f && refreshes < 1000)
    {
        f.meter.setLoudnessValue (-inf);
        ++refreshes;
        if (markerDrawn())
            ++drawn;
    }
    // The first call counts as one refresh, so the 70 includes the refresh that set the peak.
    EXPECT_EQ (drawn, 70);
    EXPECT_EQ (f.meter.getPeakLevel(), 0.0f) << "cleared once the fade reached 0.1";
    EXPECT_LT (refreshes, 100);
}

TEST (MeterComponent, GainReductionRisesAtOnceAndOnlyDecaysOnNonFiniteValues)
{
    struct Case
    {
        float then;
        float expected;
        const char* label;
    };
    // After -20 dB of reduction the fill is 0.9 of the height.
    const Case cases[] = {
        { -30.0f, 1.0f - std::pow (10.0f, -1.5f), "a deeper reduction rises at once" },
        { 30.0f, 1.0f - std::pow (10.0f, -1.5f), "either sign counts" },
        { -6.0f, 0.89f, "a shallower one decays by 0.01" },
        { -20.0f, 0.9f, "the same one holds" },
        { -19.8f, 1.0f - std::pow (10.0f, -0.99f), "a slightly shallower one decays to it, not past it" },
        { nan, 0.89f, "NaN only decays" },
        { -inf, 0.89f, "minus infinity only decays" },
        { inf, 0.89f, "plus infinity only decays" },
    };
    for (const auto& c : cases)
    {
        MeterFixture f;
        f.meter.setGainReductionValue (-20.0f);
        // ASSERT sets up the 0.9 starting point that every expected value in the table depends on.
        ASSERT_NEAR (f.meter.getGainReduction(), 0.9f, 1e-5f);
        f.meter.setGainReductionValue (c.then);
        EXPECT_NEAR (f.meter.getGainReduction(), c.expected, 1e-5f) << c.label;
    }

    MeterFixture none;
    // 0 dB gives 1 - 10^0 = 0, an empty fill.
    none.meter.setGainReductionValue (0.0f);
    EXPECT_EQ (none.meter.getGainReduction(), 0.0f) << "0 dB of reduction fills nothing";
}

juce::Colour gradientColour (const MeterComponent& meter, double position)
{
    // The expected colour ramp: the low colour darkened to 0.7 at position 0, rising to the high
    // colour doubled in brightness at position 1.
    const juce::ColourGradient gradient (meter.lowColour.withMultipliedBrightness (0.7f), 0.0f, 0.0f,
                                         meter.highColour.withMultipliedBrightness (2.0f), 0.0f, 1.0f, false);
    return gradient.getColourAtPosition (position);
}

void setScaleLabels (VerticalScale& scale, std::initializer_list<float> ys)
{
    // Replaces every label, using each y position as its own text.
    scale.labels.clear();
    for (const auto y : ys)
        scale.labels.emplace_back (y, juce::String (y));
}

TEST (MeterComponent, StepsTheBarColoursAtTheScaleLabels)
{
    MeterFixture f;
    f.meter.lowColour = juce::Colour (0xff5b3499);
    f.meter.highColour = juce::Colour (0xffac80ce);
    // Labels are given out of order, so the steps must come from their positions and not from list
    // order.
    setScaleLabels (f.scale, { 80.0f, 20.0f, 50.0f });
    f.meter.setLoudnessValue (-6.0206f); // half the height: the bar starts at y 50

    // 10 x 100:   y 0..49 background, 50..79 the colour at 0.2 (lower edge 80), 80..99 the colour at 0.2
    // (upper edge 80); the labels at 20 and 50 lie at or above the bar top.
    const auto image = test::renderComponent (f.meter, 10, 100);
    EXPECT_EQ (test::argbAt (image, 5, 10), MeterComponent::backgroundColour);
    EXPECT_EQ (test::argbAt (image, 5, 49), MeterComponent::backgroundColour);
    EXPECT_TRUE (test::isNear (image.getPixelAt (5, 52), gradientColour (f.meter, 0.2)));
    EXPECT_TRUE (test::isNear (image.getPixelAt (5, 90), gradientColour (f.meter, 0.2)));

    f.meter.setLoudnessValue (0.0f); // the whole height: steps at 20, 50 and 80
    // A steady 0 dB keeps the bar full, and the repeated calls fade the marker so that it does not
    // cover the top band.
    for (int i = 0; i < 200; ++i)
        f.meter.setLoudnessValue (0.0f); // let the marker fade away
    const auto full = test::renderComponent (f.meter, 10, 100);
    const struct
    {
        int y;
        double position;
    } steps[] = { { 10, 0.8 }, { 30, 0.5 }, { 60, 0.2 }, { 95, 0.2 } };
    for (const auto& s : steps)
        EXPECT_TRUE (test::isNear (full.getPixelAt (5, s.y), gradientColour (f.meter, s.position))) << "y " << s.y;
    // Different bands must really differ, or the closeness checks could pass with a single colour.
    EXPECT_NE (test::argbAt (full, 5, 10), test::argbAt (full, 5, 30));
}

TEST (MeterComponent, FillsInOneStepWithoutLabelsBelowTheBarTop)
{
    MeterFixture f;
    // The only label, at y 10, lies above the bar top at 50, so the whole bar takes the colour at
    // the bar top, 1 - 50 / 100 = 0.5.
    setScaleLabels (f.scale, { 10.0f });
    f.meter.setLoudnessValue (-6.0206f);
    const auto image = test::renderComponent (f.meter, 10, 100);
    for (const int y : { 53, 75, 99 }) // the marker covers 50 to 51.5
        EXPECT_TRUE (test::isNear (image.getPixelAt (5, y), gradientColour (f.meter, 0.5)))
            << "y " << y << ": " << image.getPixelAt (5, y).toDisplayString (true) << " against "
            << gradientColour (f.meter, 0.5).toDisplayString (true);
}

TEST (MeterComponent, ColoursAndSizesTheMarkerByItsBounds)
{
    struct Case
    {
        float error, warning, lower;
        juce::Colour colour;
        bool tall;
        const char* label;
    };
    const juce::Colour red (MeterComponent::errorMarkerColour), yellow (MeterComponent::warningMarkerColour);
    const juce::Colour own (0xff00e87c);
    // The reading is -20 dB: above an error or warning bound of -30, and below a lower bound of
    // -10. Such cases draw the tall marker in red or yellow; defaults or unset bounds draw the
    // short marker in its own colour.
    const Case cases[] = {
        { -30.0f, -30.0f, -inf, red, true, "above the error bound" },
        { 0.0f, -30.0f, -inf, yellow, true, "above the warning bound" },
        { 0.0f, 0.0f, -10.0f, yellow, true, "below the lower bound" },
        { 0.0f, 0.0f, -inf, own, false, "the default bounds: always the marker colour" },
        { inf, inf, -inf, own, false, "unset bounds never colour it" },
    };
    for (const auto& c : cases)
    {
        MeterFixture f;
        setScaleLabels (f.scale, {});
        // The marker colour is given without alpha; the expected own colour 0xff00e87c adds full
        // opacity.
        f.meter.markerColour = 0x00e87c;
        f.meter.errorLevelDb = c.error;
        f.meter.warningLevelDb = c.warning;
        f.meter.lowerLevelDb = c.lower;
        f.meter.setLoudnessValue (-20.0f); // marker at y 90, fade 0.99
        const auto image = test::renderComponent (f.meter, 10, 100);
        const auto opaqueMarker = c.colour.withAlpha (0.99f);
        const auto expected = image.getPixelAt (5, 90);
        // The expected marker pixel is the background, then the bar gradient at 0.1, then the
        // marker colour at 0.99 alpha, within a tolerance of 4.
        EXPECT_TRUE (test::isNear (expected,
                                   juce::Colour (MeterComponent::backgroundColour)
                                       .overlaidWith (gradientColour (f.meter, 0.1))
                                       .overlaidWith (opaqueMarker),
                                   4))
            << c.label << ": " << expected.toDisplayString (true);
        const auto belowShortMarker = image.getPixelAt (5, 92);
        // Two pixels below the marker row still match only when the marker is tall.
        EXPECT_EQ (test::isNear (belowShortMarker, expected, 4), c.tall) << c.label << ": the marker's height";
    }
}

TEST (MeterComponent, HidesAFadedMarkerAndDrawsGainReductionFromTheTop)
{
    MeterFixture f;
    setScaleLabels (f.scale, {});
    f.meter.setLoudnessValue (-20.0f);
    f.meter.setGainReductionValue (-20.0f); // 0.9 of the height from the top
    const auto image = test::renderComponent (f.meter, 10, 100);
    const auto fill = juce::Colour (MeterComponent::backgroundColour)
                          .overlaidWith (juce::Colour (MeterComponent::gainReductionColour));
    // With 0.9 of the height filled from the top, y 40 shows the gain-reduction colour over the
    // background.
    EXPECT_TRUE (test::isNear (image.getPixelAt (5, 40), fill));
    EXPECT_TRUE (
        test::isNear (image.getPixelAt (5, 95),
                      juce::Colour (MeterComponent::backgroundColour).overlaidWith (gradientColour (f.meter, 0.1))))
        << "the bar below the fill";

    MeterFixture faded;
    setScaleLabels (faded.scale, {});
    faded.meter.setLoudnessValue (-20.0f);
    // 70 more refreshes at the same level keep the peak set but bring its fade to 0.3 or less, as
    // the two ASSERTs confirm.
    for (int i = 0; i < 70; ++i)
        faded.meter.setLoudnessValue (-20.0f);
    ASSERT_GT (faded.meter.getPeakLevel(), 0.0f);
    ASSERT_LE (faded.meter.getPeakFade(), 0.3f);
    const auto fadedImage = test::renderComponent (faded.meter, 10, 100);
    // A faded marker is not drawn, so row 90 shows only the bar.
    EXPECT_TRUE (
        test::isNear (fadedImage.getPixelAt (5, 90),
                      juce::Colour (MeterComponent::backgroundColour).overlaidWith (gradientColour (faded.meter, 0.1))))
        << "the bar, not the marker";
}
} // namespace
} // namespace kolu::meter_component_test
