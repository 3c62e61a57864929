// The built VST3 bundle in the framework's own VST3 hosting, as a JUCE-based host opens it: the limiter's window
// comes up on the display (not the generic editor), follows the host's automation and closes cleanly.
#include "support/TestWindow.h"
#include "support/plugin_hosts/Vst3TestHost.h"

#include <gtest/gtest.h>

#include <memory>

namespace kolu::test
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
        ASSERT_TRUE (window.waitUntil (shows, 15000)) << "the limiter's own window";
        const auto atTop = orangeRowInColumn (window.readPixels(), width - 60);

        // The host automates the threshold: the pointer moves down.
        threshold->setValueNotifyingHost (0.5f); // -30 dBFS on the linear -60 to 0 range
        EXPECT_TRUE (window.waitUntil (
            [&] (const juce::Image& pixels) { return orangeRowInColumn (pixels, width - 60) > atTop + 50; }, 15000))
            << "the pointer follows the automated threshold";
    }
    editor.reset();
    plugin->releaseResources();
    plugin.reset();
    TestWindow::pumpMessages (50);
}

} // namespace
} // namespace kolu::test
