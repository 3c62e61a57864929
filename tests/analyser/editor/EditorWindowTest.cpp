// The analyser's window on a (virtual) display, through OpenGL and in software: opened and closed many times,
// and two instances at once.
#include "EditorTestSupport.h"
#include "pluginwindow/OpenGLRendering.h"
#include "support/TestWindow.h"

#include <cstdlib>

namespace kolu
{
namespace
{
class RenderingMode : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        // As the plug-in's entry point does.
        KoluLoudnessSuiteAudioProcessor::setEditorFactory (&createAnalyserEditor);
        if (GetParam())
            ::setenv ("KOLU_SOFTWARE_RENDERING", "1", 1);
        else
            ::unsetenv ("KOLU_SOFTWARE_RENDERING");
    }
    void TearDown() override { ::unsetenv ("KOLU_SOFTWARE_RENDERING"); }
};

bool showsBackground (const juce::Image& pixels)
{
    // The window's background gradient starts at 0xff23183e at the top.
    const auto c = pixels.getPixelAt (pixels.getWidth() / 2, 2);
    return std::abs (c.getRed() - 0x23) < 8 && std::abs (c.getGreen() - 0x18) < 8 && std::abs (c.getBlue() - 0x3e) < 8;
}

TEST_P (RenderingMode, OpensAndClosesAHundredTimesWithoutLeavingAnythingBehind)
{
    test::FedProcessor fed;
    fed.feed (1.0, -12.0f);
    const auto desktopComponents = juce::Desktop::getInstance().getNumComponents();
    for (int opening = 0; opening < 100; ++opening)
    {
        auto editor = std::unique_ptr<juce::AudioProcessorEditor> (fed.processor.createEditor());
        ASSERT_NE (editor, nullptr);
        auto& window = dynamic_cast<KoluLoudnessSuiteAudioProcessorEditor&> (*editor);
        EXPECT_EQ (window.openGLContext.isAttached(), !GetParam() && OpenGLRendering::displayOffersOpenGL());
        test::TestWindow shown (*editor, editor->getWidth(), editor->getHeight());
        for (int tick = 0; tick < 3; ++tick)
            window.timerCallback();
        if (opening == 0)
            EXPECT_TRUE (shown.waitUntil (showsBackground)) << "the window is painted";
        else
            test::TestWindow::pumpMessages (5);
    }
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents);
    EXPECT_FALSE (fed.processor.exceptionStatus.exceptionOccurred.load());
}

TEST_P (RenderingMode, ClosingOneInstancesWindowLeavesTheOtherWorking)
{
    test::FedProcessor first, second;
    first.feed (1.0, -12.0f);
    second.feed (1.0, -6.0f);
    ASSERT_TRUE (second.drained());
    auto one = std::unique_ptr<juce::AudioProcessorEditor> (first.processor.createEditor());
    auto two = std::unique_ptr<juce::AudioProcessorEditor> (second.processor.createEditor());
    auto& other = dynamic_cast<KoluLoudnessSuiteAudioProcessorEditor&> (*two);
    {
        auto shownOne = std::make_unique<test::TestWindow> (*one, 800, 600);
        test::TestWindow shownTwo (*two, 800, 600);
        test::TestWindow::pumpMessages (100);
        shownOne.reset(); // the host closes the first window and deletes its editor
        one.reset();
        other.timerCallback();
        EXPECT_TRUE (shownTwo.waitUntil (showsBackground));
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &other.getLookAndFeel())
            << "the house look stays the default";
    }
    EXPECT_NEAR (other.truePeakValue.heldValue, -6.0f, 0.5f);
    EXPECT_FALSE (second.processor.exceptionStatus.exceptionOccurred.load());
}

INSTANTIATE_TEST_SUITE_P (AnalyserEditorWindow, RenderingMode, ::testing::Values (false, true),
                          [] (const auto& mode) { return mode.param ? "Software" : "OpenGL"; });
} // namespace
} // namespace kolu
