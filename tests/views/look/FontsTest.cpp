/*
 * Checks the embedded font objects in Fonts. Each must give a typeface with the expected family
 * and style, and its get() must return a font on that same typeface. withHeight must return a
 * resized copy without changing the shared font's height, and converting to juce::Font must keep
 * the face. Widths of one word at one height must order Light, Regular and Semibold, to show that
 * the faces are not swapped.
 */
#include "look/Fonts.h"

#include <gtest/gtest.h>

namespace kolu::fonts_test
{
namespace
{
TEST (Fonts, CarryTheirEmbeddedOpenSansFaces)
{
    struct Case
    {
        // Held by reference, so the cases test the shared font objects themselves and not copies.
        const Fonts::EmbeddedFont& font;
        const char* family;
        const char* style;
    };
    const Case cases[] = {
        { Fonts::OpenSans, "Open Sans", "Regular" },
        { Fonts::OpenSansLight, "Open Sans", "Light" },
        // The house bold is the Semibold face.
        { Fonts::OpenSansBold, "Open Sans", "Semibold" },
    };
    for (const auto& c : cases)
    {
        const auto typeface = c.font.getTypeface();
        ASSERT_NE (typeface, nullptr) << c.style;
        EXPECT_EQ (typeface->getName(), c.family) << c.style;
        EXPECT_EQ (typeface->getStyle(), c.style) << c.style;
        // The font from get() must hold the same typeface pointer, not merely an equal one.
        EXPECT_EQ (c.font.get().getTypefacePtr(), typeface) << c.style;
    }
}

TEST (Fonts, CopiesAtAnotherHeightKeepTheFaceAndLeaveTheGlobalAlone)
{
    // Read before withHeight so that the last check can show the shared font's height is
    // unchanged.
    const auto defaultHeight = Fonts::OpenSans.get().getHeight();
    const juce::Font bigger = Fonts::OpenSans.withHeight (30.0f);

    EXPECT_FLOAT_EQ (bigger.getHeight(), 30.0f);
    EXPECT_EQ (bigger.getTypefacePtr(), Fonts::OpenSans.getTypeface());
    EXPECT_FLOAT_EQ (Fonts::OpenSans.get().getHeight(), defaultHeight);

    // Implicit conversion from the embedded font to a plain juce::Font.
    const juce::Font copy = Fonts::OpenSansBold;
    EXPECT_EQ (copy.getTypefacePtr(), Fonts::OpenSansBold.getTypeface());
}

TEST (Fonts, WidensLikeOpenSans)
{
    // Semibold is wider than Regular, which is wider than Light: a check that the faces are not mixed up.
    const auto width = [] (const Fonts::EmbeddedFont& f)
    { return f.withHeight (40.0f).getStringWidthFloat ("Loudness"); };
    EXPECT_LT (width (Fonts::OpenSansLight), width (Fonts::OpenSans));
    EXPECT_LT (width (Fonts::OpenSans), width (Fonts::OpenSansBold));
}
} // namespace
} // namespace kolu::fonts_test
