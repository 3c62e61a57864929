// A window painted through OpenGL where the display offers it, and in software when asked to: both show the
// same picture. The virtual display of the tests offers only Mesa's emulation, so OpenGL is asked for ("0").
#include "pluginwindow/OpenGLRendererProbe.h"
#include "pluginwindow/OpenGLRendering.h"
#include "pluginwindow/RenderingChoice.h"

#include "support/TestWindow.h"
#include <memory>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace kolu::open_gl_window_test
{
namespace
{
class TwoColours : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff23183e));
        g.setColour (juce::Colour (0xff39a20c));
        g.fillRect (getLocalBounds().removeFromLeft (getWidth() / 2));
    }
};

bool showsTwoColours (const juce::Image& pixels)
{
    if (pixels.getWidth() != 200 || pixels.getHeight() != 100)
        return false;
    const auto near = [] (juce::Colour a, std::uint32_t b)
    {
        const juce::Colour e (b);
        return std::abs (a.getRed() - e.getRed()) < 4 && std::abs (a.getGreen() - e.getGreen()) < 4 &&
               std::abs (a.getBlue() - e.getBlue()) < 4;
    };
    return near (pixels.getPixelAt (50, 50), 0xff39a20c) && near (pixels.getPixelAt (150, 50), 0xff23183e);
}

TEST (OpenGLWindow, PaintsTheSamePictureThroughOpenGLAndInSoftware)
{
    ::setenv ("KOLU_SOFTWARE_RENDERING", "0", 1);
    ASSERT_TRUE (OpenGLRendering::displayOffersOpenGL()) << "the virtual display offers GLX through Mesa";

    TwoColours content;
    test::TestWindow window (content, 200, 100);
    {
        OpenGLRendering rendering;
        ASSERT_TRUE (rendering.attachTo (content));
        EXPECT_TRUE (rendering.context.isAttached());
        content.repaint();
        EXPECT_TRUE (window.waitUntil (showsTwoColours)) << "through OpenGL";
        rendering.detach();
        EXPECT_FALSE (rendering.context.isAttached());
    }

    ::setenv ("KOLU_SOFTWARE_RENDERING", "1", 1);
    OpenGLRendering software;
    EXPECT_FALSE (software.attachTo (content));
    content.repaint();
    EXPECT_TRUE (window.waitUntil (showsTwoColours)) << "in software";
    ::unsetenv ("KOLU_SOFTWARE_RENDERING");
}

// Two OpenGL windows of one process crash the framework's shared render thread under Mesa when one closes: a second
// window paints in software, and once the first has gone the next window renders through OpenGL again.
TEST (OpenGLWindow, OneWindowAtATimeRendersThroughOpenGL)
{
    ::setenv ("KOLU_SOFTWARE_RENDERING", "0", 1);
    ASSERT_TRUE (OpenGLRendering::displayOffersOpenGL());

    TwoColours first, second;
    test::TestWindow firstWindow (first, 200, 100);
    test::TestWindow secondWindow (second, 200, 100);
    auto firstRendering = std::make_unique<OpenGLRendering>();
    OpenGLRendering secondRendering;
    ASSERT_TRUE (firstRendering->attachTo (first));
    EXPECT_FALSE (secondRendering.attachTo (second));
    second.repaint();
    EXPECT_TRUE (secondWindow.waitUntil (showsTwoColours)) << "the second in software";

    firstRendering.reset();
    EXPECT_TRUE (secondRendering.attachTo (second));
    second.repaint();
    EXPECT_TRUE (secondWindow.waitUntil (showsTwoColours)) << "the next one through OpenGL";
    secondRendering.detach();
    ::unsetenv ("KOLU_SOFTWARE_RENDERING");
}

// Without the switch the display's renderer decides: Mesa's emulation on the processor paints in software, a real
// one through OpenGL. The answer is asked once and kept.
TEST (OpenGLWindow, TheDisplaysRendererDecidesWithoutTheSwitch)
{
    ::unsetenv ("KOLU_SOFTWARE_RENDERING");
    ASSERT_TRUE (OpenGLRendering::displayOffersOpenGL());
    const auto renderer = OpenGLRendererProbe::displayRenderer();
    ASSERT_TRUE (renderer.has_value()) << "the virtual display gives an OpenGL context";
    EXPECT_EQ (OpenGLRendererProbe::displayRenderer(), renderer);
    const auto emulated = RenderingChoice::isSoftwareOpenGLRenderer (*renderer);

    TwoColours content;
    test::TestWindow window (content, 200, 100);
    OpenGLRendering rendering;
    EXPECT_EQ (rendering.attachTo (content), !emulated) << renderer->toStdString();
    EXPECT_EQ (rendering.context.isAttached(), !emulated);
    content.repaint();
    EXPECT_TRUE (window.waitUntil (showsTwoColours));
    rendering.detach();
}
} // namespace
} // namespace kolu::open_gl_window_test
