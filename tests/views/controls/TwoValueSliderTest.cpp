/*
 * Checks TwoValueSlider in its two-value style (built with true) and its one-value style (false).
 * The fixture gives both styles the range -100 to 0, a size of 100 × 300 and one shared counting
 * listener. Values go into the inner juce::Slider. After an asynchronous change, the tests deliver
 * pending messages before they read the boxes. Typed text reaches the slider through the owner's
 * textEditorReturnKeyPressed, called directly. The last test runs without the fixture and lets a
 * listener delete the slider inside its callback.
 */
#include "controls/TwoValueSlider.h"
#include "support/Interaction.h"

#include <gtest/gtest.h>

namespace kolu::two_value_slider_test
{
namespace
{
// Counts change reports; the fixture zeroes the count after setup.
struct CountingListener : TwoValueSlider::Listener
{
    void sliderValueChanged (TwoValueSlider*) override { ++calls; }
    int calls = 0;
};

/** A slider over the alert range −100 to 0, as the preset settings page sets it up. */
class TwoValueSliderTest : public ::testing::Test
{
protected:
    // Sets the lower value silently and the upper one through setMax. It then delivers pending
    // messages and zeroes the count, so each test counts only its own changes.
    TwoValueSliderTest()
    {
        for (auto* s : { &two, &one })
        {
            // An interval of 0 lets the values take any number in the range, such as -20.5.
            s->slider->setRange (-100.0, 0.0, 0.0);
            s->setSize (100, 300);
            s->addListener (&listener);
        }
        two.slider->setMinValue (-50.0, juce::dontSendNotification);
        two.setMax (-10.0f);
        one.setMax (-10.0f);
        test::deliverPendingMessages();
        listener.calls = 0;
    }

    /** Types into a box and presses Return. */
    static void type (juce::TextEditor& editor, const juce::String& text, TwoValueSlider& owner)
    {
        editor.setText (text, false);
        owner.textEditorReturnKeyPressed (editor);
        // Delivers pending messages, so the boxes show the outcome before the caller reads them.
        test::deliverPendingMessages();
    }

    // true builds the slider with both boxes. false builds the one-value slider, which has no min
    // box.
    TwoValueSlider two{ true };
    TwoValueSlider one{ false };
    CountingListener listener;
};

TEST_F (TwoValueSliderTest, BuildsItsPartsAndLaysThemOut)
{
    EXPECT_EQ (two.slider->getName(), "minMaxSlider");
    EXPECT_EQ (two.slider->getSliderStyle(), juce::Slider::TwoValueVertical);
    EXPECT_EQ (one.slider->getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (one.minEditor, nullptr);
    EXPECT_EQ (two.maxEditor->getName(), "max");
    EXPECT_EQ (two.minEditor->getName(), "min");
    // In 100 × 300 the slider spans x 5 to 55 at full height. The boxes span x 40 to 80, one near
    // the top and one near the bottom, so they overlap the slider's right part.
    EXPECT_EQ (two.slider->getBounds(), juce::Rectangle<int> (5, 0, 50, 300));
    EXPECT_EQ (two.maxEditor->getBounds(), juce::Rectangle<int> (40, 5, 40, 25));
    EXPECT_EQ (two.minEditor->getBounds(), juce::Rectangle<int> (40, 270, 40, 25));
    EXPECT_EQ (two.maxEditor->getText(), "-10.0");
    EXPECT_EQ (two.minEditor->getText(), "-50.0");
}

TEST_F (TwoValueSliderTest, ShowsOffAtTheEndsOfTheRange)
{
    // Both ends of the range, -100 and 0, show OFF. The count is only required to reach at least
    // 1.
    two.slider->setMaxValue (0.0, juce::sendNotificationAsync);
    two.slider->setMinValue (-100.0, juce::sendNotificationAsync);
    test::deliverPendingMessages();
    EXPECT_EQ (two.maxEditor->getText(), "OFF");
    EXPECT_EQ (two.minEditor->getText(), "OFF");
    EXPECT_GE (listener.calls, 1);

    // setMax on the one-value slider shows OFF at once, with no delivery in between.
    one.setMax (0.0f);
    EXPECT_EQ (one.maxEditor->getText(), "OFF");
}

TEST_F (TwoValueSliderTest, TypedTextSetsTheValuesWithinTheRange)
{
    struct Case
    {
        bool intoMin;
        const char* text;
        double lower, upper;
        const char* minText;
        const char* maxText;
    };
    // Each case first resets the values silently to -50 and -10. "OFF", in any letter case, moves
    // a value to its end of the range. A number is held between the range and the other value:
    // "-5" typed into min lies above the upper -10 and becomes -10, and "7" typed into max passes
    // 0 and becomes 0, shown as OFF. Text with no finite number leaves both values and both boxes
    // as they were.
    const Case cases[] = {
        { false, "-20.5", -50, -20.5, "-50.0", "-20.5" },
        { false, "OFF", -50, 0, "-50.0", "OFF" },
        { false, "off", -50, 0, "-50.0", "OFF" },
        { true, "OFF", -100, -10, "OFF", "-10.0" },
        { true, "-5", -10, -10, "-10.0", "-10.0" },    // above the upper value: held at it
        { false, "7", -50, 0, "-50.0", "OFF" },        // beyond the range
        { false, "-150", -50, -50, "-50.0", "-50.0" }, // below the lower value: held at it
        { true, "12.7", -10, -10, "-10.0", "-10.0" },
        { false, "nan", -50, -10, "-50.0", "-10.0" }, // no finite number: the box is restored
        { false, "inf", -50, -10, "-50.0", "-10.0" },
        { true, "-inf", -50, -10, "-50.0", "-10.0" },
        { true, "abc", -50, -10, "-50.0", "-10.0" },
    };
    for (const auto& c : cases)
    {
        two.slider->setMinValue (-50.0, juce::dontSendNotification);
        two.slider->setMaxValue (-10.0, juce::dontSendNotification);
        type (c.intoMin ? *two.minEditor : *two.maxEditor, c.text, two);
        EXPECT_DOUBLE_EQ (two.slider->getMinValue(), c.lower) << c.text;
        EXPECT_DOUBLE_EQ (two.slider->getMaxValue(), c.upper) << c.text;
        EXPECT_EQ (two.minEditor->getText(), c.minText) << c.text;
        EXPECT_EQ (two.maxEditor->getText(), c.maxText) << c.text;
        // No case may leave an infinite or NaN value in the slider.
        EXPECT_TRUE (std::isfinite (two.slider->getMinValue()) && std::isfinite (two.slider->getMaxValue()));
    }
}

TEST_F (TwoValueSliderTest, OneValueStyleTakesTypedTextIntoItsOnlyValue)
{
    // The one-value style takes its single value from the max box. One accepted number gives
    // exactly one report, and "nan" changes neither the value nor the text.
    type (*one.maxEditor, "-42", one);
    EXPECT_DOUBLE_EQ (one.slider->getValue(), -42.0);
    EXPECT_EQ (one.maxEditor->getText(), "-42.0");
    EXPECT_EQ (listener.calls, 1);

    type (*one.maxEditor, "nan", one);
    EXPECT_DOUBLE_EQ (one.slider->getValue(), -42.0);
    EXPECT_EQ (one.maxEditor->getText(), "-42.0");
}

TEST_F (TwoValueSliderTest, EscapeShowsTheNumbersWithoutOffUntilTheValueNextChanges)
{
    two.slider->setMaxValue (0.0, juce::sendNotificationAsync);
    test::deliverPendingMessages();
    ASSERT_EQ (two.maxEditor->getText(), "OFF");

    // After Escape the box shows the plain number 0.0 instead of OFF, while the value stays 0. The
    // next change, to -3, brings back the usual text.
    two.textEditorEscapeKeyPressed (*two.maxEditor);
    test::deliverPendingMessages();
    EXPECT_EQ (two.maxEditor->getText(), "0.0");
    EXPECT_DOUBLE_EQ (two.slider->getMaxValue(), 0.0);

    two.slider->setMaxValue (-3.0, juce::sendNotificationAsync);
    test::deliverPendingMessages();
    EXPECT_EQ (two.maxEditor->getText(), "-3.0");
}

// Deletes the slider it is told about, then clears the test's pointer through the reference, so
// the test can see that the deletion happened.
struct DeletingListener : TwoValueSlider::Listener
{
    explicit DeletingListener (TwoValueSlider*& sliderToDelete) : slider (sliderToDelete) {}
    void sliderValueChanged (TwoValueSlider* changed) override
    {
        delete changed;
        slider = nullptr;
    }
    TwoValueSlider*& slider;
};

TEST (TwoValueSlider, AListenerMayDeleteTheSliderItIsTold)
{
    // Made with new, because the listener deletes it and the test never does.
    auto* slider = new TwoValueSlider (false);
    slider->slider->setRange (-100.0, 0.0, 0.0);
    CountingListener earlier;
    DeletingListener deleter (slider);
    slider->addListener (&earlier);
    slider->addListener (&deleter);
    // Calls the slider's juce::Slider callback directly to trigger the report. earlier was added
    // first, yet it must get no call, so the deleter is reached before it.
    slider->sliderValueChanged (slider->slider.get());
    EXPECT_EQ (slider, nullptr);
    EXPECT_EQ (earlier.calls, 0) << "the listeners after the deleting one are not told";
}
} // namespace
} // namespace kolu::two_value_slider_test
