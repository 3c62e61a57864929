#include "pluginwindow/RenderingChoice.h"

namespace kolu::RenderingChoice
{

bool isSoftwareOpenGLRenderer (const juce::String& glRenderer)
{
    for (const auto* name : { "llvmpipe", "softpipe", "swrast", "Software Rasterizer" })
        if (glRenderer.containsIgnoreCase (name))
            return true;
    return false;
}

bool shouldUseOpenGL (const char* softwareSwitch, bool displayOffersOpenGL,
                      const std::optional<juce::String>& glRenderer)
{
    if (!displayOffersOpenGL)
        return false;
    const juce::String value (softwareSwitch != nullptr ? softwareSwitch : "");
    if (value == "0")
        return true;
    if (value.isNotEmpty())
        return false;
    // A display whose renderer could not be asked would not give the window a working context either.
    return glRenderer.has_value() && !isSoftwareOpenGLRenderer (*glRenderer);
}

} // namespace kolu::RenderingChoice
