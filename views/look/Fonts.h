#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kolu::Fonts
{

/** One of the embedded Open Sans faces. The object itself is a constant with no state: the typeface and
    its font are made on first use, so nothing of the framework is touched while a program or plug-in is
    still being loaded. Callers take a copy at their own height: Fonts::OpenSans.withHeight (14). */
class EmbeddedFont
{
public:
    enum class Face
    {
        regular,
        light,
        semibold
    };

    constexpr explicit EmbeddedFont (Face faceToUse) noexcept : face (faceToUse) {}

    /** The face at the framework's default height, built on first use. [message thread] */
    const juce::Font& get() const;

    /** The embedded typeface itself. [message thread] */
    juce::Typeface::Ptr getTypeface() const;

    /** A copy of the font at another height. [message thread] */
    juce::Font withHeight (float height) const { return get().withHeight (height); }

    /** A copy of the font, for code that takes a juce::Font. [message thread] */
    operator juce::Font() const { return get(); }

private:
    Face face;
};

inline constexpr EmbeddedFont OpenSans{ EmbeddedFont::Face::regular };
inline constexpr EmbeddedFont OpenSansLight{ EmbeddedFont::Face::light };
/** The Semibold face: the house "bold" is not Open Sans Bold. */
inline constexpr EmbeddedFont OpenSansBold{ EmbeddedFont::Face::semibold };

} // namespace kolu::Fonts
