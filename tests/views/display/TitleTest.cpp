#include "display/Title.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

namespace kolu::title_test
{
namespace
{
/** A 200 × 100 image: a red band along the top, a blue one along the bottom, a green one down the left
    side and white elsewhere; each band 15 pixels wide. */
juce::Image markedImage()
{
    juce::Image image (juce::Image::ARGB, 200, 100, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::red);
    g.fillRect (0, 0, 200, 15);
    g.setColour (juce::Colours::blue);
    g.fillRect (0, 85, 200, 15);
    g.setColour (juce::Colours::lime);
    g.fillRect (0, 0, 15, 100);
    return image;
}

TEST (Title, StartsWithTheTitleImageAtItsDefaultSize)
{
    const Title title;
    EXPECT_EQ (title.titleImage.getWidth(), 217);
    EXPECT_EQ (title.titleImage.getHeight(), 40);
    EXPECT_EQ (title.getWidth(), 516);
    EXPECT_EQ (title.getHeight(), 102);
}

TEST (Title, InAWiderAreaFillsTheWidthAndCutsTopAndBottomEqually)
{
    Title title;
    title.titleImage = markedImage();
    // Scaled by 2 to 400 × 200 and shown in 400 × 120: 40 pixels cut at the top and at the bottom.
    const auto image = test::renderComponent (title, 400, 120);
    EXPECT_EQ (image.getPixelAt (200, 0), juce::Colours::white) << "the red band is cut off";
    EXPECT_EQ (image.getPixelAt (200, 119), juce::Colours::white) << "the blue band is cut off";
    EXPECT_EQ (image.getPixelAt (10, 60), juce::Colours::lime) << "the left band stays";
    EXPECT_EQ (image.getPixelAt (390, 60), juce::Colours::white);
}

TEST (Title, InANarrowerAreaFillsTheHeightFromTheLeftAndCutsTheRight)
{
    Title title;
    title.titleImage = markedImage();
    // At scale 1 in 100 × 100: the right half is cut off.
    const auto image = test::renderComponent (title, 100, 100);
    EXPECT_EQ (image.getPixelAt (5, 50), juce::Colours::lime) << "starts at the left edge";
    EXPECT_EQ (image.getPixelAt (60, 5), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (60, 95), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (99, 50), juce::Colours::white);
}
} // namespace
} // namespace kolu::title_test
