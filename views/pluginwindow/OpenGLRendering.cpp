#include "pluginwindow/OpenGLRendering.h"

#include "pluginwindow/OpenGLRendererProbe.h"
#include "pluginwindow/RenderingChoice.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace kolu
{

namespace
{
// Windows of this library in the process that render through OpenGL. The framework drives every context of
// the process from one render thread; with Mesa's software GLX, a second context on it crashes that thread when
// either window closes. So one window at a time renders through OpenGL and the others paint in software.
int openGLWindows = 0;
} // namespace

OpenGLRendering::OpenGLRendering() = default;

OpenGLRendering::~OpenGLRendering() { detach(); }

bool OpenGLRendering::softwareRenderingRequested()
{
    const auto* value = std::getenv ("KOLU_SOFTWARE_RENDERING");
    return value != nullptr && value[0] != '\0' && std::strcmp (value, "0") != 0;
}

bool OpenGLRendering::displayOffersOpenGL()
{
    static const bool offered = []
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;
        int errorBase = 0, eventBase = 0;
        const bool hasGlx = glXQueryExtension (display, &errorBase, &eventBase) == True;
        XCloseDisplay (display);
        return hasGlx;
    }();
    return offered;
}

bool OpenGLRendering::openGLChosen()
{
    const auto* softwareSwitch = std::getenv ("KOLU_SOFTWARE_RENDERING");
    const auto offered = displayOffersOpenGL();
    std::optional<juce::String> renderer;
    if (offered && (softwareSwitch == nullptr || softwareSwitch[0] == '\0'))
    {
        // The framework's own X connection first: it installs the error handler that a failed request of the
        // probe then meets, instead of the default one, which ends the process.
        juce::Desktop::getInstance().getDisplays();
        renderer = OpenGLRendererProbe::displayRenderer();
    }
    return RenderingChoice::shouldUseOpenGL (softwareSwitch, offered, renderer);
}

bool OpenGLRendering::attachTo (juce::Component& component)
{
    detach();
    if (!openGLChosen() || openGLWindows > 0)
        return false;
    context.attachTo (component);
    attached = true;
    ++openGLWindows;
    return true;
}

void OpenGLRendering::detach()
{
    if (!attached)
        return;
    context.detach();
    attached = false;
    --openGLWindows;
}

} // namespace kolu
