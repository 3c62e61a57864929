#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace kolu
{

/** A 24-bit RGB colour (0xRRGGBB) without alpha: the level meters keep their colours this way and add one
    alpha byte of their own to each. */
struct ColourPallete
{
    constexpr ColourPallete (std::uint32_t rgbToUse = 0) noexcept : rgb (rgbToUse & 0xffffffu) {}

    /** The colour 0xAARRGGBB with this alpha. [any thread] */
    juce::Colour withAlpha (std::uint8_t alpha) const noexcept
    {
        return juce::Colour ((static_cast<std::uint32_t> (alpha) << 24) | rgb);
    }

    constexpr bool operator== (const ColourPallete& other) const noexcept { return rgb == other.rgb; }

    std::uint32_t rgb;
};

} // namespace kolu
