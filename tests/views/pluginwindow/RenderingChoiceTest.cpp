/*
 * Tests RenderingChoice: which OpenGL renderer strings mean processor emulation, and how the
 * software switch, whether the display offers OpenGL, and the renderer name together decide
 * whether OpenGL is used.
 */
#include "pluginwindow/RenderingChoice.h"

#include <gtest/gtest.h>

namespace kolu::rendering_choice_test
{
namespace
{
TEST (RenderingChoice, KnowsMesasProcessorRenderersFromRealOnes)
{
    struct Case
    {
        const char* renderer;
        bool software;
    };
    // The cases expect the emulator names to match regardless of case and inside a wrapping
    // renderer's parentheses. A wrapper around a real GPU, LLVM named only as a shader compiler,
    // and an empty string all count as hardware.
    const Case cases[] = {
        { "llvmpipe (LLVM 15.0.6, 256 bits)", true },
        { "softpipe", true },
        { "Software Rasterizer", true },
        { "Mesa X11 swrast", true },
        { "LLVMPIPE (LLVM 11.0.1, 128 bits)", true },
        { "zink (llvmpipe (LLVM 15.0.6, 256 bits))", true },
        { "virgl (llvmpipe (LLVM 15.0.6, 256 bits))", true },
        // A GPU whose driver names LLVM (its shader compiler) is not the emulation.
        { "AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false },
        { "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false },
        { "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false },
        { "virgl (NVIDIA GeForce RTX 3060)", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (RenderingChoice::isSoftwareOpenGLRenderer (c.renderer), c.software) << c.renderer;
}

TEST (RenderingChoice, TheSwitchTheDisplayAndTheRendererDecide)
{
    const std::optional<juce::String> gpu{ "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" };
    const std::optional<juce::String> emulated{ "llvmpipe (LLVM 15.0.6, 256 bits)" };
    const std::optional<juce::String> unknown;
    struct Case
    {
        const char* label;
        const char* softwareSwitch;
        bool displayOffersOpenGL;
        // A reference, so each case names one of the three optionals declared above.
        const std::optional<juce::String>& renderer;
        bool openGL;
    };
    // The expected decisions: without OpenGL on the display it is never used, and a switch of "0"
    // forces OpenGL even over emulation. "1" or "yes" force software. When the switch is unset or
    // empty, an emulated or unknown renderer gives software and a GPU gives OpenGL.
    const Case cases[] = {
        { "a GPU, switch unset", nullptr, true, gpu, true },
        { "a GPU, switch empty", "", true, gpu, true },
        { "emulated, switch unset", nullptr, true, emulated, false },
        { "renderer unknown (no context)", nullptr, true, unknown, false },
        { "emulated, OpenGL asked for", "0", true, emulated, true },
        { "a GPU, software asked for", "1", true, gpu, false },
        { "a GPU, software asked for in words", "yes", true, gpu, false },
        { "no GLX, OpenGL asked for", "0", false, gpu, false },
        { "no GLX, switch unset", nullptr, false, gpu, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (RenderingChoice::shouldUseOpenGL (c.softwareSwitch, c.displayOffersOpenGL, c.renderer), c.openGL)
            << c.label;
}
} // namespace
} // namespace kolu::rendering_choice_test
