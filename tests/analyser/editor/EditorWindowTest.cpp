// The analyser's window on a (virtual) display, through OpenGL and in software: opened and closed many times,
// and two instances at once.
#include "EditorTestSupport.h"
#include "pluginwindow/OpenGLRendering.h"
#include "support/TestWindow.h"
#include "support/WindowMemory.h"

#include <array>
#include <cstdlib>

namespace kolu::editor_window_test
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
        // "0" asks for OpenGL also where the display only emulates it, as the virtual display of the tests does.
        ::setenv ("KOLU_SOFTWARE_RENDERING", GetParam() ? "1" : "0", 1);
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

TEST_P (RenderingMode, TwoInstancesOpenedAndClosedAHundredTimesGiveTheirMemoryBack)
{
    std::array<test::FedProcessor, 2> fed;
    fed[0].feed (1.0, -12.0f);
    fed[1].feed (1.0, -6.0f);
    ASSERT_TRUE (fed[0].drained());
    ASSERT_TRUE (fed[1].drained());
    const auto desktopComponents = juce::Desktop::getInstance().getNumComponents();

    const auto tick = [] (juce::AudioProcessorEditor& editor)
    { dynamic_cast<KoluLoudnessSuiteAudioProcessorEditor&> (editor).timerCallback(); };

    // Both windows open and tick; then one is closed while the other goes on ticking, the first and the second
    // in turn, before the other is closed too.
    const auto round = [&] (int opening)
    {
        // As in a host: the editor lies in a window of the host's, which the host closes after deleting the editor.
        std::array<juce::Component, 2> hostWindows;
        std::array<std::unique_ptr<juce::AudioProcessorEditor>, 2> editors;
        std::array<std::unique_ptr<test::TestWindow>, 2> windows;
        for (std::size_t i = 0; i < 2; ++i)
        {
            editors[i].reset (fed[i].processor.createEditor());
            if (editors[i] == nullptr)
                return false;
            hostWindows[i].addAndMakeVisible (*editors[i]);
            windows[i] =
                std::make_unique<test::TestWindow> (hostWindows[i], editors[i]->getWidth(), editors[i]->getHeight());
        }
        // One window of the process renders through OpenGL, the other in software.
        const auto throughOpenGL = [&] (std::size_t i)
        { return dynamic_cast<KoluLoudnessSuiteAudioProcessorEditor&> (*editors[i]).openGLContext.isAttached(); };
        if (throughOpenGL (0) != (!GetParam() && OpenGLRendering::displayOffersOpenGL()) || throughOpenGL (1))
            return false;
        for (int t = 0; t < 3; ++t)
            for (auto& editor : editors)
                tick (*editor);
        test::TestWindow::pumpMessages (5);

        const auto closing = (std::size_t) (opening % 2), staying = 1 - closing;
        editors[closing].reset();
        windows[closing].reset();
        for (int t = 0; t < 3; ++t)
            tick (*editors[staying]);
        test::TestWindow::pumpMessages (5);
        editors[staying].reset();
        windows[staying].reset();
        return true;
    };

    // What the windows hold is counted in live C++ allocations and the C library's heaps, not in what the system has
    // taken back of them (that depends on when the driver's threads run, so on how busy the machine is). The C heap
    // in use is only printed: with two windows at once, in some runs on a busy machine, a block the size of one
    // window's pixels (not a C++ allocation) stayed in use for over a minute after a round, which one window at a
    // time never showed.
    int opening = 0;
    test::expectFlatAllocationsOver (
        100, [&] { return round (opening++); }, "two analyser windows", test::CHeapInUse::printedOnly);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents);
    for (auto& f : fed)
        EXPECT_FALSE (f.processor.exceptionStatus.exceptionOccurred.load())
            << f.processor.exceptionStatus.getExceptionMessage();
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

// Through OpenGL, each opening attaches a context (a native context and window, the renderer's thread and Mesa's
// context with its threads), paints through it and detaches it when the window closes: what the framework and the
// window build for it must all go again.
TEST_P (RenderingMode, FiftyOpeningsLeaveNoAllocationsBehind)
{
    const auto throughOpenGL = !GetParam() && OpenGLRendering::displayOffersOpenGL();
    test::FedProcessor fed;
    fed.feed (1.0, -12.0f);
    ASSERT_TRUE (fed.drained());

    const auto open = [&]
    {
        // As in a host: the editor lies in a window of the host's, which the host closes after deleting the editor.
        juce::Component hostWindow;
        auto editor = std::unique_ptr<juce::AudioProcessorEditor> (fed.processor.createEditor());
        auto& window = dynamic_cast<KoluLoudnessSuiteAudioProcessorEditor&> (*editor);
        hostWindow.addAndMakeVisible (*editor);
        auto shown = std::make_unique<test::TestWindow> (hostWindow, editor->getWidth(), editor->getHeight());
        for (int tick = 0; tick < 3; ++tick)
            window.timerCallback();
        const auto painted = window.openGLContext.isAttached() == throughOpenGL && shown->waitUntil (showsBackground);
        editor.reset();
        shown.reset();
        return painted;
    };
    test::expectFlatAllocationsOver (
        50, open, GetParam() ? "the analyser's window in software" : "the analyser's window through OpenGL");
    EXPECT_FALSE (fed.processor.exceptionStatus.exceptionOccurred.load());
}

INSTANTIATE_TEST_SUITE_P (AnalyserEditorWindow, RenderingMode, ::testing::Values (false, true),
                          [] (const auto& mode) { return mode.param ? "Software" : "OpenGL"; });
} // namespace
} // namespace kolu::editor_window_test
