/*
 * Tests that the KOLU_SOFTWARE_RENDERING environment variable asks for software rendering, and
 * that OpenGLRendering then attaches no context. ScopedEnvironment sets or unsets the variable for
 * one scope and restores it when the scope ends.
 */
#include "pluginwindow/OpenGLRendering.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kolu::open_gl_rendering_test
{
namespace
{
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* nameToSet, const char* value) : name (nameToSet)
    {
        // Keeps the earlier value so the destructor can put it back.
        if (const auto* old = std::getenv (name))
            previous = old;
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }
    ~ScopedEnvironment()
    {
        // An earlier value that was empty is restored as unset.
        if (previous.isNotEmpty())
            ::setenv (name, previous.toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    juce::String previous;
};

TEST (OpenGLRendering, ReadsTheSoftwareSwitchFromTheEnvironment)
{
    struct Case
    {
        const char* value;
        bool software;
    };
    // Unset, empty and "0" mean OpenGL; "1" and "yes" mean software.
    const Case cases[] = { { nullptr, false }, { "", false }, { "0", false }, { "1", true }, { "yes", true } };
    for (const auto& c : cases)
    {
        // Scoped to each iteration, so one case's value never leaks into the next.
        ScopedEnvironment environment ("KOLU_SOFTWARE_RENDERING", c.value);
        EXPECT_EQ (OpenGLRendering::softwareRenderingRequested(), c.software) << (c.value ? c.value : "(unset)");
    }
}

TEST (OpenGLRendering, PaintsInSoftwareWhenAskedTo)
{
    ScopedEnvironment environment ("KOLU_SOFTWARE_RENDERING", "1");
    juce::Component component;
    OpenGLRendering rendering;
    // With software asked for, attachTo reports failure and no OpenGL context is attached to the
    // component.
    EXPECT_FALSE (rendering.attachTo (component));
    EXPECT_FALSE (rendering.isAttached());
    EXPECT_FALSE (rendering.context.isAttached());
    rendering.detach(); // nothing to detach
}
} // namespace
} // namespace kolu::open_gl_rendering_test
