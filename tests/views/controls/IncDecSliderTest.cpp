/*
 * Checks IncDecSlider through its public members: its defaults, the plus and minus buttons, text
 * typed into its editor and confirmed with Return or discarded with Escape, and how it lays out
 * its three parts. Each test builds its own slider, so no state is shared between tests. Where a
 * listener is attached, its count is reset after the setup's setValue, so any report from the
 * setup is not counted. Typed text goes through typeAndReturn, which calls the Return handler
 * directly, as a key press would.
 */
#include "controls/IncDecSlider.h"
#include "support/Interaction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kolu::inc_dec_slider_test
{
namespace
{
// The value a float slider holds while its editor reads "OFF".
constexpr float inf = std::numeric_limits<float>::infinity();

// Records how many change reports arrive and which component each one names, so a test can check
// both the count and that the slider passes itself.
struct CountingListener : IncDecSliderListener
{
    void incDecChanged (juce::Component* slider) override
    {
        ++calls;
        last = slider;
    }
    int calls = 0;
    juce::Component* last = nullptr;
};

template <typename T>
void typeAndReturn (IncDecSlider<T>& slider, const juce::String& text)
{
    // false: setting the text sends no change message, so only the Return handler that follows
    // acts on it.
    slider.editor.setText (text, false);
    slider.textEditorReturnKeyPressed (slider.editor);
}

TEST (IncDecSlider, StartsAtZeroWithAStepOfOne)
{
    const IncDecSlider<int> whole;
    EXPECT_EQ (whole.value, 0);
    EXPECT_EQ (whole.step, 1);
    // The default range runs from -100 to 0, with clamping off.
    EXPECT_EQ (whole.maximum, 0);
    EXPECT_EQ (whole.minimum, -100);
    EXPECT_FALSE (whole.clampToRange);
    const IncDecSlider<float> real;
    EXPECT_EQ (real.value, 0.0f);
    EXPECT_EQ (real.step, 1.0f);
}

TEST (IncDecSlider, FloatBeyondItsMaximumTurnsOffAndStaysOffUnderTheButtons)
{
    IncDecSlider<float> slider;
    CountingListener listener;
    slider.addListener (&listener);
    // Trace with step 0.1 from -0.1: the first plus gives 0.0, shown with one decimal. The second
    // plus would pass the maximum of 0, and with clamping off the value becomes infinity, shown as
    // OFF.
    slider.step = 0.1f;
    slider.setValue (-0.1f);
    listener.calls = 0;

    ASSERT_TRUE (test::click (slider.plusButton));
    EXPECT_NEAR (slider.value, 0.0f, 1e-6f);
    EXPECT_EQ (slider.editor.getText(), "0.0");
    ASSERT_TRUE (test::click (slider.plusButton));
    EXPECT_EQ (slider.value, inf);
    EXPECT_EQ (slider.editor.getText(), "OFF");
    ASSERT_TRUE (test::click (slider.minusButton));
    EXPECT_EQ (slider.value, inf) << "infinity minus the step is infinity";
    // Three presses but two reports: the minus press from infinity left the value as it was and
    // told no one.
    EXPECT_EQ (listener.calls, 2);
    EXPECT_EQ (listener.last, &slider);

    // Typed text brings the slider back from OFF to an ordinary value.
    typeAndReturn (slider, "-23.5");
    EXPECT_EQ (slider.value, -23.5f);
    EXPECT_EQ (slider.editor.getText(), "-23.5");
}

TEST (IncDecSlider, IntClampedAtItsBoundsNeitherMovesNorNotifies)
{
    IncDecSlider<int> slider;
    CountingListener listener;
    slider.addListener (&listener);
    slider.minimum = 100;
    slider.maximum = 10000;
    slider.step = 100;
    slider.clampToRange = true;

    // With clamping on, a press at either bound keeps the value at that bound.
    slider.setValue (100);
    listener.calls = 0;
    ASSERT_TRUE (test::click (slider.minusButton));
    EXPECT_EQ (slider.value, 100);
    slider.setValue (10000);
    listener.calls = 0;
    ASSERT_TRUE (test::click (slider.plusButton));
    EXPECT_EQ (slider.value, 10000);
    // This count covers only the plus press at the maximum, since it was reset after the second
    // setValue.
    EXPECT_EQ (listener.calls, 0);
}

TEST (IncDecSlider, TypedTextBecomesOnlyValuesTheSettingsCanHold)
{
    struct Case
    {
        const char* text;
        bool clamp;
        int value;
        const char* shown;
    };
    // minimum 100, maximum 10000, previous value 500
    const Case cases[] = {
        { "12.7", false, 0, "OFF" },        // below the minimum, not clamped: off
        { "250.9", false, 250, "250" },     // truncated toward zero
        { "99999999999", false, 0, "OFF" }, // beyond int: bounded before it is converted
        { "99999999999", true, 10000, "10000" },
        { "-99999999999", true, 100, "100" },
        { "-", false, 500, "500" }, // no number: the text is restored
        { ".", false, 500, "500" },
        { "", false, 500, "500" },
        { "1e39", false, 500, "500" }, // beyond float's range: restored
    };
    // Each case starts from a fresh slider at 500, so a restored text reads "500" and no case sees
    // another case's value.
    for (const auto& c : cases)
    {
        IncDecSlider<int> slider;
        slider.minimum = 100;
        slider.maximum = 10000;
        slider.clampToRange = c.clamp;
        slider.setValue (500);
        typeAndReturn (slider, c.text);
        EXPECT_EQ (slider.value, c.value) << c.text;
        EXPECT_EQ (slider.editor.getText(), c.shown) << c.text;
    }

    // With the default minimum of -100 and the maximum raised to 100, 12.7 lies in range and is
    // truncated to 12. In the first case the same text fell below the minimum of 100 and turned
    // the slider off.
    IncDecSlider<int> withinBounds;
    withinBounds.maximum = 100;
    typeAndReturn (withinBounds, "12.7");
    EXPECT_EQ (withinBounds.value, 12);
}

TEST (IncDecSlider, FloatRestoresTextThatHoldsNoNumber)
{
    for (const char* text : { "-", ".", "" })
    {
        // Starts at -12.0, so a restored text reads "-12.0".
        IncDecSlider<float> slider;
        slider.setValue (-12.0f);
        typeAndReturn (slider, text);
        EXPECT_EQ (slider.value, -12.0f) << text;
        EXPECT_EQ (slider.editor.getText(), "-12.0") << text;
    }
}

TEST (IncDecSlider, AcceptsOnlyDigitsPointAndMinusAndLaysOutThreeThirds)
{
    IncDecSlider<float> slider;
    slider.setSize (90, 30);
    // Empties the editor first, so the inserted text is all that is left to filter: "-1a2.5e"
    // keeps its digits, point and minus.
    slider.editor.setText ({}, false);
    slider.editor.insertTextAtCaret ("-1a2.5e");
    EXPECT_EQ (slider.editor.getText(), "-12.5");
    // A 90 × 30 slider splits into three 30-pixel squares: minus, editor, plus.
    EXPECT_EQ (slider.minusButton.getBounds(), juce::Rectangle<int> (0, 0, 30, 30));
    EXPECT_EQ (slider.editor.getBounds(), juce::Rectangle<int> (30, 0, 30, 30));
    EXPECT_EQ (slider.plusButton.getBounds(), juce::Rectangle<int> (60, 0, 30, 30));
}

TEST (IncDecSlider, EscapeRestoresTheTextOfTheValue)
{
    IncDecSlider<float> slider;
    slider.setValue (-3.0f);
    slider.editor.setText ("-7", false);
    // Escape discards "-7" and puts back the text of -3.0 without touching the value.
    slider.textEditorEscapeKeyPressed (slider.editor);
    EXPECT_EQ (slider.editor.getText(), "-3.0");
    EXPECT_EQ (slider.value, -3.0f);
}
} // namespace
} // namespace kolu::inc_dec_slider_test
