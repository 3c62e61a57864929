/*
 * Builds the three embedded Open Sans faces from binary data the first time each is asked for, and
 * hands out their shared typeface and font. Each EmbeddedFont reaches its face through faceFor,
 * which keeps one lazily made object per face for the rest of the program.
 */
#include "look/Fonts.h"

#include "UiBinaryData.h"

namespace kolu::Fonts
{
namespace
{
struct EmbeddedFace
{
    juce::Typeface::Ptr typeface;
    juce::Font font;
};

EmbeddedFace makeFace (const char* data, int size)
{
    auto typeface = juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
    // The font is made from the same typeface pointer, so the font and the typeface returned for a
    // face stay a pair.
    return { typeface, juce::Font (typeface) };
}

// Function-local statics: each face is parsed once, on its first use, never during static initialisation.
const EmbeddedFace& faceFor (EmbeddedFont::Face face)
{
    switch (face)
    {
        case EmbeddedFont::Face::light:
        {
            static const auto light = makeFace (UiBinaryData::OpenSansLight_ttf, UiBinaryData::OpenSansLight_ttfSize);
            return light;
        }
        case EmbeddedFont::Face::semibold:
        {
            static const auto semibold =
                makeFace (UiBinaryData::OpenSansSemibold_ttf, UiBinaryData::OpenSansSemibold_ttfSize);
            return semibold;
        }
        case EmbeddedFont::Face::regular:
            // Regular leaves the switch and uses the static below, which is also where any value
            // outside the enum ends up.
            break;
    }
    static const auto regular = makeFace (UiBinaryData::OpenSansRegular_ttf, UiBinaryData::OpenSansRegular_ttfSize);
    return regular;
}
} // namespace

const juce::Font& EmbeddedFont::get() const { return faceFor (face).font; }

juce::Typeface::Ptr EmbeddedFont::getTypeface() const { return faceFor (face).typeface; }

} // namespace kolu::Fonts
