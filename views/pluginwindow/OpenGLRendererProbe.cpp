/*
 * Reads the display's GL_RENDERER string through an X connection, a 1 × 1 pbuffer and a context of
 * its own. Each is released in reverse order of creation. displayRenderer runs this probe once, on
 * a new thread that it joins before returning, and keeps the result for the process, even an empty
 * one.
 */
#include "pluginwindow/OpenGLRendererProbe.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <thread>

namespace kolu::OpenGLRendererProbe
{

std::optional<juce::String> askDisplay()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return std::nullopt;

    std::optional<juce::String> renderer;
    // RGBA configurations that can draw into a pbuffer, since no window is made. The first match
    // is used.
    const int configAttributes[] = { GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, None };
    int count = 0;
    auto* configs = glXChooseFBConfig (display, DefaultScreen (display), configAttributes, &count);
    if (configs != nullptr && count > 0)
    {
        const int bufferAttributes[] = { GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None };
        const auto buffer = glXCreatePbuffer (display, configs[0], bufferAttributes);
        auto* context = glXCreateNewContext (display, configs[0], GLX_RGBA_TYPE, nullptr, True);
        // The buffer, the context and making them current can each fail on their own, so the
        // cleanup below checks each handle separately.
        if (buffer != 0 && context != nullptr && glXMakeContextCurrent (display, buffer, buffer, context) == True)
        {
            if (const auto* name = glGetString (GL_RENDERER))
                renderer = juce::String (reinterpret_cast<const char*> (name));
            // Released before destruction, so no context stays current on the probing thread.
            glXMakeContextCurrent (display, None, None, nullptr);
        }
        if (context != nullptr)
            glXDestroyContext (display, context);
        if (buffer != 0)
            glXDestroyPbuffer (display, buffer);
    }
    if (configs != nullptr)
        XFree (configs);
    XCloseDisplay (display);
    return renderer;
}

std::optional<juce::String> displayRenderer()
{
    // Later calls return this first answer, including nothing when the probe failed.
    static const auto renderer = []
    {
        std::optional<juce::String> answer;
        // A thread of its own: making the probe's context current leaves every other thread's current context as
        // it was, the message thread's included.
        std::thread asking ([&answer] { answer = askDisplay(); });
        asking.join();
        return answer;
    }();
    return renderer;
}

} // namespace kolu::OpenGLRendererProbe
