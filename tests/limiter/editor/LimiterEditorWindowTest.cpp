// The limiter's window on a (virtual) display: painted through OpenGL and in software alike, and the host's
// automation of one instance never takes the keyboard from another window.
#include "KoluLimiterAudioProcessorEditor.h"

#include "pluginwindow/OpenGLRendering.h"
#include "support/Interaction.h"
#include "support/TestWindow.h"
#include "support/WindowMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace kolu::test::limiter_editor_window_test
{
namespace
{
void automate (KoluLimiterAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    deliverPendingMessages();
}

// How many pixels differ by more than a small step in some channel.
int countClearlyDifferent (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);
            if (std::abs (p.getRed() - q.getRed()) > 24 || std::abs (p.getGreen() - q.getGreen()) > 24 ||
                std::abs (p.getBlue() - q.getBlue()) > 24)
                ++count;
        }
    return count;
}

// The window after it has settled: the readouts' box frame is drawn.
juce::Image settledPicture (KoluLimiterAudioProcessorEditor& editor, TestWindow& window)
{
    const auto boxCorner = editor.readoutBox.getBounds().getTopLeft();
    window.waitUntil (
        [&] (const juce::Image& pixels)
        {
            const auto c = pixels.getPixelAt (boxCorner.x, boxCorner.y);
            return c.getRed() > 60 && c.getBlue() > 80;
        });
    TestWindow::pumpMessages (300);
    return window.readPixels();
}

// The threshold's orange line and value are on the screen: the window has been painted.
bool showsTheThreshold (const juce::Image& pixels)
{
    int orange = 0;
    for (int y = 0; y < pixels.getHeight(); ++y)
        for (int x = 0; x < pixels.getWidth(); ++x)
        {
            const auto c = pixels.getPixelAt (x, y);
            orange += c.getRed() > 200 && c.getGreen() > 100 && c.getGreen() < 200 && c.getBlue() < 80 ? 1 : 0;
        }
    return orange > 100;
}

TEST (LimiterEditorWindow, OpenGLAndSoftwarePaintTheSameWindow)
{
    KoluLimiterAudioProcessor processor;
    processor.prepareToPlay (48000.0, 480);
    processor.windowWidth = 600;
    processor.windowHeight = 400;

    // Through OpenGL also where the display only emulates it, as the virtual display of the tests does.
    ::setenv ("KOLU_SOFTWARE_RENDERING", "0", 1);
    ASSERT_TRUE (OpenGLRendering::displayOffersOpenGL());
    juce::Image throughOpenGL;
    {
        KoluLimiterAudioProcessorEditor editor (processor);
        EXPECT_TRUE (editor.openGL.isAttached());
        TestWindow window (editor, 600, 400);
        throughOpenGL = settledPicture (editor, window);
    }

    ::setenv ("KOLU_SOFTWARE_RENDERING", "1", 1);
    juce::Image inSoftware;
    {
        KoluLimiterAudioProcessorEditor editor (processor);
        EXPECT_FALSE (editor.openGL.isAttached());
        TestWindow window (editor, 600, 400);
        inSoftware = settledPicture (editor, window);
    }
    ::unsetenv ("KOLU_SOFTWARE_RENDERING");

    ASSERT_EQ (throughOpenGL.getBounds(), inSoftware.getBounds());
    // Anti-aliasing differs between the renderers; the picture does not.
    EXPECT_LT (countClearlyDifferent (throughOpenGL, inSoftware), 600 * 400 / 50);
    processor.releaseResources();
}

// Through OpenGL, each opening attaches a context (a native context and window, the renderer's thread and Mesa's
// context with its threads), paints through it and detaches it when the window closes: what the framework and the
// window build for it must all go again.
TEST (LimiterEditorWindow, FiftyOpeningsThroughOpenGLLeaveNoAllocationsBehind)
{
    ::setenv ("KOLU_SOFTWARE_RENDERING", "0", 1);
    ASSERT_TRUE (OpenGLRendering::displayOffersOpenGL());
    KoluLimiterAudioProcessor processor;
    processor.prepareToPlay (48000.0, 480);
    processor.windowWidth = 600;
    processor.windowHeight = 400;

    const auto open = [&]
    {
        // As in a host: the editor lies in a window of the host's, which the host closes after deleting the editor.
        juce::Component hostWindow;
        auto editor = std::make_unique<KoluLimiterAudioProcessorEditor> (processor);
        hostWindow.addAndMakeVisible (*editor);
        auto shown = std::make_unique<TestWindow> (hostWindow, editor->getWidth(), editor->getHeight());
        const auto painted = editor->openGL.isAttached() && shown->waitUntil (showsTheThreshold);
        editor.reset();
        shown.reset();
        return painted;
    };
    expectFlatAllocationsOver (50, open, "the limiter's window through OpenGL");
    ::unsetenv ("KOLU_SOFTWARE_RENDERING");
    processor.releaseResources();
}

TEST (LimiterEditorWindow, AutomationKeepsTheKeyboardWhereTheUserPutIt)
{
    ::setenv ("KOLU_SOFTWARE_RENDERING", "1", 1);
    KoluLimiterAudioProcessor first, second;
    for (auto* p : { &first, &second })
    {
        p->windowWidth = 500;
        p->windowHeight = 300;
        p->prepareToPlay (48000.0, 480);
    }
    KoluLimiterAudioProcessorEditor firstEditor (first), secondEditor (second);
    TestWindow firstWindow (firstEditor, 500, 300);
    TestWindow secondWindow (secondEditor, 500, 300);
    TestWindow::pumpMessages (300);

    // The user types in the first window's threshold box. On a loaded machine the display may still hand the
    // focus to the window mapped last after the box took it, so the box must keep it for a while before the host
    // automates anything: otherwise a lost focus would be the display's doing, not the automation's.
    auto& box = firstEditor.thresholdSlider.thresholdEditor;
    bool keptTheKeyboard = false;
    for (int attempt = 0; attempt < 20 && !keptTheKeyboard; ++attempt)
    {
        firstEditor.toFront (true);
        if (auto* peer = firstEditor.getPeer())
            peer->grabFocus();
        TestWindow::pumpMessages (50);
        box.grabKeyboardFocus();
        TestWindow::pumpMessages (300);
        keptTheKeyboard = box.hasKeyboardFocus (true);
    }
    ASSERT_TRUE (keptTheKeyboard);

    // The host automates the other instance: the box keeps the keyboard, and its threshold is untouched.
    automate (second, "Threshold", -9.0f);
    automate (second, "Threshold", -3.0f);
    TestWindow::pumpMessages (100);
    EXPECT_TRUE (box.hasKeyboardFocus (true));
    EXPECT_FLOAT_EQ (secondEditor.thresholdSlider.threshold, -3.0f);
    EXPECT_FLOAT_EQ (firstEditor.thresholdSlider.threshold, 0.0f);

    // Automation of the pre-gain of its own instance leaves it too.
    automate (first, "PreGain", 2.0f);
    EXPECT_TRUE (box.hasKeyboardFocus (true));

    for (auto* p : { &first, &second })
        p->releaseResources();
    ::unsetenv ("KOLU_SOFTWARE_RENDERING");
}

} // namespace
} // namespace kolu::test::limiter_editor_window_test
