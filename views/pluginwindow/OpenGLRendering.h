#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

namespace kolu
{

/** Renders a plug-in window through OpenGL where the display offers a real one, and leaves it to the framework's
    software renderer otherwise: where the display's OpenGL is only Mesa's emulation on the processor (llvmpipe,
    softpipe, swrast), when asked to (environment variable KOLU_SOFTWARE_RENDERING set to anything but "0" or
    empty; "0" asks for OpenGL whatever the renderer), or while another window of the process renders through
    OpenGL: the framework drives all contexts from one render thread, which Mesa's software GLX crashes when one
    of two contexts closes. The owner detaches before its children go; the destructor detaches as well. */
class OpenGLRendering
{
public:
    OpenGLRendering();
    ~OpenGLRendering();

    /** Attaches the context to the component when OpenGL is to be used and no other window of the process renders
        through it; true when it did. [message thread] */
    bool attachTo (juce::Component& component);

    /** Detaches the context if it is attached. [message thread] */
    void detach();

    /** [message thread] */
    bool isAttached() const noexcept { return attached; }

    /** True when the environment asks for software rendering. [any thread] */
    static bool softwareRenderingRequested();

    /** True when the X display can be opened and offers GLX; asked once per process. [message thread] */
    static bool displayOffersOpenGL();

    /** Whether a window opened now would render through OpenGL, other windows aside: the switch, the display and
        its renderer (asked once per process) decide. [message thread] */
    static bool openGLChosen();

    juce::OpenGLContext context;

private:
    bool attached = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpenGLRendering)
};

} // namespace kolu
