#include "pluginwindow/OpenGLRendering.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace kolu
{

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

bool OpenGLRendering::attachTo (juce::Component& component)
{
    detach();
    if (softwareRenderingRequested() || !displayOffersOpenGL())
        return false;
    context.attachTo (component);
    attached = true;
    return true;
}

void OpenGLRendering::detach()
{
    if (!attached)
        return;
    context.detach();
    attached = false;
}

} // namespace kolu
