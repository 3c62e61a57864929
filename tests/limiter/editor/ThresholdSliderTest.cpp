/*
 * Tests ThresholdSlider, which keeps a threshold in dB in the hidden lufsSlider and shows it
 * through thresholdEditor's text and a pointer on minMaxSlider, whose position comes from the
 * shared ScalingValueConverter. Changes from setThreshold, typing, dragging, automation and a
 * scaling change all end in one listener report that carries isUserChange. Typed values and drags
 * reach lufsSlider through the message queue, so each step is followed by settle() before the
 * threshold is read.
 */
#include "ThresholdSlider.h"

#include "support/Interaction.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kolu::test::threshold_slider_test
{
namespace
{
// Records every report in order: the threshold at that moment and whether the slider flagged it as
// the user's change.
struct RecordingListener : ThresholdSlider::Listener
{
    void sliderValueChanged (ThresholdSlider* slider) override
    {
        thresholds.push_back (slider->threshold);
        fromUser.push_back (slider->isUserChange());
    }
    std::vector<float> thresholds;
    std::vector<bool> fromUser;
};

struct ThresholdSliderFixture : ::testing::Test
{
    ThresholdSliderFixture()
    {
        // Fixed bounds so that layout and pointer positions are the same in every test.
        slider.setBounds (0, 0, 55, 300);
        slider.addListener (&listener);
    }

    // The hidden slider reports back through the message queue, as in the editor.
    void settle() { deliverPendingMessages(); }

    void type (const juce::String& text)
    {
        // Sets the text as typing would, then presses Return, which parses and applies it.
        slider.thresholdEditor.setText (text, true);
        slider.textEditorReturnKeyPressed (slider.thresholdEditor);
        settle();
    }

    // Shared with the slider, so a test can change the scaling and notify the slider through it.
    std::shared_ptr<ScalingValueConverter> converter = std::make_shared<ScalingValueConverter> (16.0f, 50.0f);
    ThresholdSlider slider{ converter };
    RecordingListener listener;
};

TEST (ThresholdSliderText, Table)
{
    // One decimal, rounded (−12.46 gives −12.5, −0.04 gives −0.0); anything at or above 0 shows as
    // "0dBFS", and −120.7 shows as "−120dBFS".
    const std::pair<float, const char*> cases[] = {
        { 0.0f, "0dBFS" },         { 3.0f, "0dBFS" },       { -12.46f, "-12.5dBFS" },
        { -100.0f, "-100.0dBFS" }, { -120.7f, "-120dBFS" }, { -0.04f, "-0.0dBFS" },
    };
    for (const auto& [threshold, text] : cases)
        EXPECT_EQ (ThresholdSlider::textOf (threshold), text) << threshold;
}

TEST_F (ThresholdSliderFixture, SetThresholdPlacesThePointerAndText)
{
    slider.setThreshold (-12.46f);
    EXPECT_EQ (slider.thresholdEditor.getText(), "-12.5dBFS");
    // The pointer value is 10^(dB / 16) with this converter: −12.46 / 16 = −0.779, giving about
    // 0.166.
    EXPECT_FLOAT_EQ (static_cast<float> (slider.minMaxSlider.getValue()), std::pow (10.0f, -12.46f / 16.0f));
    settle();
    // The hidden slider holds the unrounded value, not the −12.5 on the text.
    EXPECT_FLOAT_EQ (static_cast<float> (slider.lufsSlider.getValue()), -12.46f);
    ASSERT_EQ (listener.thresholds.size(), 1u);
    EXPECT_FALSE (listener.fromUser[0]);

    slider.setThreshold (3.0f);
    // 10^(3 / 16) would be above 1, so the pointer stops at 1.
    EXPECT_EQ (slider.minMaxSlider.getValue(), 1.0) << "at or above 0 dB the pointer is at the top";
}

TEST_F (ThresholdSliderFixture, DragToTheBottomClampsToMinus60)
{
    slider.setThreshold (-6.0f);
    settle();
    // 0 is the pointer's bottom; the threshold is clamped to −60 and the pointer is moved back to
    // the converter's −60 position.
    slider.minMaxSlider.setValue (0.0, juce::sendNotificationSync);
    settle();
    EXPECT_FLOAT_EQ (slider.threshold, -60.0f);
    EXPECT_EQ (slider.lufsSlider.getValue(), -60.0);
    EXPECT_FLOAT_EQ (static_cast<float> (slider.minMaxSlider.getValue()), converter->GetFloatFromLufs (-60.0f))
        << "the pointer returns to the -60 position";
    ASSERT_FALSE (listener.fromUser.empty());
    EXPECT_TRUE (listener.fromUser.back()) << "a drag is the user's own change";
}

TEST_F (ThresholdSliderFixture, TypedThresholds)
{
    slider.setThreshold (-12.46f);
    settle();
    listener.thresholds.clear();
    listener.fromUser.clear();

    type ("-6");
    EXPECT_FLOAT_EQ (slider.threshold, -6.0f);
    EXPECT_EQ (slider.thresholdEditor.getText(), "-6.0dBFS");
    ASSERT_EQ (listener.thresholds.size(), 1u);
    EXPECT_TRUE (listener.fromUser[0]);

    // No number: the threshold stays (a typo never opens the ceiling to 0 dBFS) and the text comes back.
    type ("abc");
    EXPECT_FLOAT_EQ (slider.threshold, -6.0f);
    EXPECT_EQ (slider.lufsSlider.getValue(), -6.0);
    EXPECT_EQ (slider.thresholdEditor.getText(), "-6.0dBFS");

    // Out of range: clamped, and the text shows what is in force.
    type ("-75 dBFS");
    EXPECT_FLOAT_EQ (slider.threshold, -60.0f);
    EXPECT_EQ (slider.thresholdEditor.getText(), "-60.0dBFS");
    type ("-80");
    EXPECT_EQ (slider.thresholdEditor.getText(), "-60.0dBFS");
    // Only −6 and −60 were reported: "abc" changes nothing, and −80 clamps to the −60 already in
    // force.
    EXPECT_EQ (listener.thresholds.size(), 2u);
}

TEST_F (ThresholdSliderFixture, FocusInAndOutKeepsTheUnroundedThreshold)
{
    for (const float threshold : { -12.46f, -12.54f })
    {
        slider.setThreshold (threshold);
        settle();
        // Losing focus and pressing Return re-read the shown, rounded text; the threshold must not
        // snap to that rounding, for −12.46 or for −12.54.
        slider.textEditorFocusLost (slider.thresholdEditor);
        slider.textEditorReturnKeyPressed (slider.thresholdEditor);
        settle();
        EXPECT_FLOAT_EQ (slider.threshold, threshold);
        EXPECT_FLOAT_EQ (static_cast<float> (slider.lufsSlider.getValue()), threshold);
    }
}

TEST_F (ThresholdSliderFixture, EscapeRestoresTheTextAndAppliesNothing)
{
    slider.setThreshold (-9.0f);
    settle();
    listener.thresholds.clear();
    slider.thresholdEditor.setText ("-30", true);
    slider.textEditorEscapeKeyPressed (slider.thresholdEditor);
    settle();
    // Escape puts back the text for the threshold in force, and no report follows.
    EXPECT_EQ (slider.thresholdEditor.getText(), "-9.0dBFS");
    EXPECT_FLOAT_EQ (slider.threshold, -9.0f);
    EXPECT_TRUE (listener.thresholds.empty());
}

TEST_F (ThresholdSliderFixture, AutomationIsNotAUserChange)
{
    // The parameter attachment sets the hidden slider synchronously on the message thread.
    slider.lufsSlider.setValue (-20.0, juce::sendNotificationSync);
    ASSERT_EQ (listener.thresholds.size(), 1u);
    EXPECT_FLOAT_EQ (listener.thresholds[0], -20.0f);
    EXPECT_FALSE (listener.fromUser[0]);
    // The flag is set only during the report, so it reads false once the report is over.
    EXPECT_FALSE (slider.isUserChange()) << "only during the report";
}

TEST_F (ThresholdSliderFixture, ScalingChangeMovesThePointer)
{
    slider.setThreshold (-20.0f);
    const auto before = slider.minMaxSlider.getValue();
    // With the scaling at 32, −20 dB maps to 10^(−20 / 32) ≈ 0.237, and getPointerLevel maps that
    // position back to −20.
    converter->verticalScaling = 32.0f;
    converter->notifyVerticalScalingChanged();
    EXPECT_NE (slider.minMaxSlider.getValue(), before);
    EXPECT_FLOAT_EQ (static_cast<float> (slider.minMaxSlider.getValue()), std::pow (10.0f, -20.0f / 32.0f));
    EXPECT_NEAR (slider.getPointerLevel(), -20.0f, 1.0e-4f);
}

TEST (ThresholdSliderLifetime, ScalingChangeAfterTheSliderIsGoneIsHarmless)
{
    auto converter = std::make_shared<ScalingValueConverter> (16.0f, 50.0f);
    {
        // The slider is destroyed while the converter lives on, so the notification below must not
        // reach it.
        ThresholdSlider slider (converter);
    }
    converter->verticalScaling = 20.0f;
    EXPECT_NO_THROW (converter->notifyVerticalScalingChanged());
}

TEST_F (ThresholdSliderFixture, LayoutAndPointer)
{
    slider.setThreshold (-6.0f);
    EXPECT_EQ (slider.thresholdEditor.getBounds(), juce::Rectangle<int> (0, 8, 110, 26));
    EXPECT_EQ (slider.minMaxSlider.getBounds(), juce::Rectangle<int> (0, 25, 55, 274));

    const auto image = renderComponent (slider, 55, 300);
    // The pointer in the thumb colour somewhere along the track's left, at the threshold's height.
    const auto pos = static_cast<float> (slider.minMaxSlider.getPositionOfValue (slider.minMaxSlider.getValue()));
    bool found = false;
    // Searches 12 px above and below the pointer's height (minMaxSlider starts at y 25), in x 0 to
    // 29, for the thumb colour within a tolerance of 8.
    for (int y = std::max (0, static_cast<int> (pos) + 25 - 12); y < static_cast<int> (pos) + 25 + 12; ++y)
        for (int x = 0; x < 30; ++x)
            found = found || isNear (image.getPixelAt (x, y), juce::Colour (0xffe0dfe4), 8);
    EXPECT_TRUE (found);
}

} // namespace
} // namespace kolu::test::threshold_slider_test
