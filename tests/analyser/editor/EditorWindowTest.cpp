// The analyser's window on a (virtual) display, through OpenGL and in software: opened and closed many times,
// and two instances at once.
#include "EditorTestSupport.h"
#include "pluginwindow/OpenGLRendering.h"
#include "support/TestWindow.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's runtime counts the bytes in use (malloc's own figures do not see its heap); this compiler ships
// no header declaring it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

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

/** Bytes the process holds on its heap now. Under the address sanitizer its allocator keeps the count. */
std::int64_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return (std::int64_t) __sanitizer_get_current_allocated_bytes();
#else
    const auto info = ::mallinfo2();
    return (std::int64_t) (info.uordblks + info.hblkhd);
#endif
}

/** The lowest heap in use while the message loop runs for a while, or until it is at most `enough`: closed
    windows free some of their memory (their pixel buffers, among others) on later messages, which a loaded
    machine delivers later. Memory left behind never comes back, however long the loop runs. */
std::int64_t heapInUseOnceSettled (std::int64_t enough = 0)
{
    auto lowest = heapInUse();
    for (int pump = 0; pump < 100 && lowest > enough; ++pump)
    {
        test::TestWindow::pumpMessages (20);
        lowest = std::min (lowest, heapInUse());
    }
    return lowest;
}

// What the heap may have grown by over 100 rounds of two windows after the warm-up: 2 KiB a window opened. A
// window that left a meter copy, a timer, a listener or a desktop peer behind would cost far more than that.
// Through OpenGL, Mesa's software driver keeps up to two frames of the last 800 x 600 window for a later context
// now and then, depending on when its threads run; those are the driver's, not the windows'.
std::int64_t heapGrowthBound (bool software)
{
    constexpr std::int64_t perWindows = 400 * 1024, frame = 800 * 600 * 4;
    return software ? perWindows : perWindows + 2 * frame;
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

    // The first windows build what a process keeps once: fonts, the house look's images, the display's GL state.
    for (int opening = 0; opening < 10; ++opening)
        ASSERT_TRUE (round (opening));
    const auto start = heapInUseOnceSettled();

    for (int opening = 0; opening < 100; ++opening)
        ASSERT_TRUE (round (opening));
    const auto bound = heapGrowthBound (GetParam());
    const auto growth = heapInUseOnceSettled (start + bound / 2) - start;

    std::cout << "heap in use after the warm-up: " << start
              << " bytes; after 100 rounds of two windows: " << (growth >= 0 ? "+" : "") << growth << " bytes (bound "
              << bound << ")\n";
    EXPECT_LT (growth, bound);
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

INSTANTIATE_TEST_SUITE_P (AnalyserEditorWindow, RenderingMode, ::testing::Values (false, true),
                          [] (const auto& mode) { return mode.param ? "Software" : "OpenGL"; });
} // namespace
} // namespace kolu::editor_window_test
