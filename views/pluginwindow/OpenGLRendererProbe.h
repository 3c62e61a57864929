#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kolu
{

/** Asks the X display which OpenGL renderer it offers (GL_RENDERER), through a throw-away context on a 1 x 1
    off-screen buffer, on a connection and a thread of its own: no context of the framework's render thread or
    of any other thread is touched. Nothing when the display cannot be opened or gives no context. */
namespace OpenGLRendererProbe
{
/** Asks once per process and keeps the answer. Call it on the message thread once the framework has its X
    connection (and with it its error handler, which a failed request of the probe then meets). [message thread] */
std::optional<juce::String> displayRenderer();

/** Asks the display now. [any thread] */
std::optional<juce::String> askDisplay();
} // namespace OpenGLRendererProbe

} // namespace kolu
