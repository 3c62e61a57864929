// The built VST3 bundle in the framework's own VST3 hosting, as a JUCE-based host opens it: the limiter's window
// comes up on the display (not the generic editor), follows the host's automation and closes cleanly.
#include "support/TestWindow.h"
#include "support/plugin_hosts/Vst3TestHost.h"

#include <gtest/gtest.h>

#include <memory>

namespace kolu::test::limiter_vst3_window_test
{
namespace
{
bool isOrange (juce::Colour c)
{
    return c.getRed() > 200 && c.getGreen() > 120 && c.getGreen() < 200 && c.getBlue() < 80;
}

// The lowest row where orange shows in the threshold column at the window's right edge: the pointer, which
// lies below the orange threshold text.
int orangeRowInColumn (const juce::Image& pixels, int fromX)
{
    for (int y = pixels.getHeight() - 1; y >= 100; --y)
        for (int x = fromX; x < pixels.getWidth(); ++x)
            if (isOrange (pixels.getPixelAt (x, y)))
                return y;
    return -1;
}

TEST (LimiterVst3Window, OpensTheLimitersWindowFollowsAutomationAndCloses)
{
    auto plugin = loadVst3Bundle (KOLU_LIMITER_VST3_BUNDLE, 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    auto* threshold = parameterNamed (*plugin, "Threshold");
    ASSERT_NE (threshold, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor.get()), nullptr);
    const auto width = editor->getWidth();
    const auto height = editor->getHeight();
    EXPECT_EQ (width, 800) << "the stored default size";
    EXPECT_EQ (height, 600);

    {
        TestWindow window (*editor, width, height);
        const auto shows = [&] (const juce::Image& pixels)
        {
            // The window's dark violet at the top left, and the orange threshold pointer at the top of the
            // threshold column (0 dBFS).
            const auto corner = pixels.getPixelAt (5, 5);
            return corner.getBlue() > corner.getGreen() && corner.getBlue() > 40 &&
                   orangeRowInColumn (pixels, width - 60) >= 0;
        };
        ASSERT_TRUE (window.waitUntil (shows)) << "the limiter's own window";
        const auto atTop = orangeRowInColumn (window.readPixels(), width - 60);

        // The host automates the threshold: the pointer moves down.
        threshold->setValueNotifyingHost (0.5f); // -30 dBFS on the linear -60 to 0 range
        EXPECT_TRUE (window.waitUntil ([&] (const juce::Image& pixels)
                                       { return orangeRowInColumn (pixels, width - 60) > atTop + 50; }))
            << "the pointer follows the automated threshold";
    }
    editor.reset();
    plugin->releaseResources();
    plugin.reset();
    TestWindow::pumpMessages (50);
}

TEST (LimiterVst3Window, TwoWindowsClosedInOpeningOrderThenAThirdOpensAndPaints)
{
    // Two instances of the bundle in one host, as two tracks with the limiter: their windows close in the order they
    // opened, and the next window must find a live look to draw with.
    auto first = loadVst3Bundle (KOLU_LIMITER_VST3_BUNDLE, 48000.0, 512);
    auto second = loadVst3Bundle (KOLU_LIMITER_VST3_BUNDLE, 48000.0, 512);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    first->prepareToPlay (48000.0, 512);
    second->prepareToPlay (48000.0, 512);

    const auto showsTheWindow = [] (const juce::Image& pixels)
    {
        const auto corner = pixels.getPixelAt (5, 5);
        return corner.getBlue() > corner.getGreen() && corner.getBlue() > 40 &&
               orangeRowInColumn (pixels, pixels.getWidth() - 60) >= 0;
    };
    const auto open = [] (juce::AudioPluginInstance& plugin)
    { return std::unique_ptr<juce::AudioProcessorEditor> (plugin.createEditorIfNeeded()); };

    auto editorA = open (*first);
    auto editorB = open (*second);
    ASSERT_NE (editorA, nullptr);
    ASSERT_NE (editorB, nullptr);
    {
        // One after the other: the second covers the first, whose pixels the display then no longer keeps.
        auto windowA = std::make_unique<TestWindow> (*editorA, editorA->getWidth(), editorA->getHeight());
        ASSERT_TRUE (windowA->waitUntil (showsTheWindow));
        auto windowB = std::make_unique<TestWindow> (*editorB, editorB->getWidth(), editorB->getHeight());
        ASSERT_TRUE (windowB->waitUntil (showsTheWindow));
        windowA.reset();
        editorA.reset();
        TestWindow::pumpMessages (50);
        windowB.reset();
        editorB.reset();
        TestWindow::pumpMessages (50);
    }

    auto editorC = open (*first);
    ASSERT_NE (editorC, nullptr);
    {
        TestWindow windowC (*editorC, editorC->getWidth(), editorC->getHeight());
        EXPECT_TRUE (windowC.waitUntil (showsTheWindow)) << "the third window paints";
    }
    editorC.reset();
    for (auto* plugin : { first.get(), second.get() })
        plugin->releaseResources();
    first.reset();
    second.reset();
    TestWindow::pumpMessages (50);
}

TEST (LimiterVst3Window, ASizeTheHostGaveTheOpenWindowComesBackFromItsSavedState)
{
    juce::MemoryBlock state;
    {
        auto plugin = loadVst3Bundle (KOLU_LIMITER_VST3_BUNDLE, 48000.0, 512);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, 512);
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        ASSERT_EQ (editor->getWidth(), 800) << "the default size";
        {
            TestWindow window (*editor, editor->getWidth(), editor->getHeight());
            // The window's first configuration is seen before the resize, and the resize before the save.
            ASSERT_TRUE (window.waitUntilSized (800, 600));
            // The window manager resizes the host's window, which passes the size on to the plug-in's view; the
            // host saves its state while the window stays open.
            editor->setSize (1000, 700);
            ASSERT_TRUE (window.waitUntilSized (1000, 700));
            plugin->getStateInformation (state);
        }
        editor.reset();
        plugin->releaseResources();
    }

    auto plugin = loadVst3Bundle (KOLU_LIMITER_VST3_BUNDLE, 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 700);
    editor.reset();
    plugin->releaseResources();
    plugin.reset();
    TestWindow::pumpMessages (50);
}
} // namespace
} // namespace kolu::test::limiter_vst3_window_test
