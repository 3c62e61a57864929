#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kolu
{

/** Whether a plug-in window paints through OpenGL or in the framework's software renderer. Through an OpenGL that
    Mesa only emulates on the processor (llvmpipe, softpipe, swrast), every frame is composed and copied in
    software on top of the painting itself: several times the cost of painting in software directly. */
namespace RenderingChoice
{
/** True for the GL_RENDERER string of a renderer that runs on the processor: Mesa's llvmpipe, softpipe and swrast
    (also under zink or a virtual GPU that names them). [any thread] */
bool isSoftwareOpenGLRenderer (const juce::String& glRenderer);

/** The decision for one window. softwareSwitch is the value of KOLU_SOFTWARE_RENDERING (nullptr when unset):
    unset or empty chooses by the renderer, "0" asks for OpenGL whatever the renderer, anything else for software.
    glRenderer is the display's GL_RENDERER, nothing when no context could be made; OpenGL is used only where
    the display offers it. [any thread] */
bool shouldUseOpenGL (const char* softwareSwitch, bool displayOffersOpenGL,
                      const std::optional<juce::String>& glRenderer);
} // namespace RenderingChoice

} // namespace kolu
