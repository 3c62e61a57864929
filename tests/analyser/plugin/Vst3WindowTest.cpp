// The VST3 bundle in the framework's own VST3 hosting, which opens the plug-in's window in a desktop window as a
// JUCE-based audio workstation does: 5 s of programme while the window runs, then a picture from the X server.
#include "support/TestWindow.h"
#include "support/plugin_hosts/Vst3TestHost.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cmath>

namespace kolu::vst3_window_test
{
namespace
{
// Opening a hosted editor under a bare virtual display raises X errors that would end the process.
int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

int countBackgroundPixels (const juce::Image& pixels)
{
    int count = 0;
    for (int y = 0; y < pixels.getHeight(); ++y)
        for (int x = 0; x < pixels.getWidth(); ++x)
        {
            const auto c = pixels.getPixelAt (x, y);
            if (std::abs (c.getRed() - 0x23) < 6 && std::abs (c.getGreen() - 0x18) < 6 &&
                std::abs (c.getBlue() - 0x3e) < 6)
                ++count;
        }
    return count;
}

TEST (AnalyserVst3Window, OpensItsWindowAndShowsTheProgramme)
{
    XSetErrorHandler (&ignoreXErrors);
    auto plugin = test::loadVst3Bundle (KOLU_ANALYSER_VST3_BUNDLE, 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    test::PlayingTransport transport;
    plugin->setPlayHead (&transport);
    plugin->prepareToPlay (48000.0, 512);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    {
        test::TestWindow window (*editor, editor->getWidth(), editor->getHeight());
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        double phase = 0.0;
        const int blocks = 5 * 48000 / 512;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 512; ++i)
            {
                phase += 2.0 * juce::MathConstants<double>::pi * 997.0 / 48000.0;
                const auto value = static_cast<float> (0.3 * std::sin (phase));
                buffer.setSample (0, i, value);
                buffer.setSample (1, i, value);
            }
            plugin->processBlock (buffer, midi);
            transport.time += 512;
            if (b % 8 == 0)
                test::TestWindow::pumpMessages (10);
        }
        EXPECT_TRUE (
            window.waitUntil ([] (const juce::Image& pixels) { return countBackgroundPixels (pixels) > 2000; }))
            << "the analyser's window shows in the host's window";
        if (const auto* folder = std::getenv ("KOLU_HOST_PICTURES"))
        {
            juce::File out (juce::File (folder).getChildFile ("analyser-vst3-host.png"));
            out.deleteFile();
            juce::FileOutputStream stream (out);
            juce::PNGImageFormat().writeImageToStream (window.readPixels(), stream);
        }
    }
    editor.reset();
    plugin->releaseResources();
}

TEST (AnalyserVst3Window, ASizeTheHostGaveTheOpenWindowComesBackFromItsSavedState)
{
    XSetErrorHandler (&ignoreXErrors);
    juce::MemoryBlock state;
    {
        auto plugin = test::loadVst3Bundle (KOLU_ANALYSER_VST3_BUNDLE, 48000.0, 512);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, 512);
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        ASSERT_EQ (editor->getWidth(), 800) << "the default size";
        {
            test::TestWindow window (*editor, editor->getWidth(), editor->getHeight());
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

    auto plugin = test::loadVst3Bundle (KOLU_ANALYSER_VST3_BUNDLE, 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 700);
    editor.reset();
    plugin->releaseResources();
    test::TestWindow::pumpMessages (50);
}
} // namespace
} // namespace kolu::vst3_window_test
