/*
 * Loads embedded title artwork, sizes itself to 516 by 102, and paints the image scaled with its
 * aspect kept to cover its bounds, left-aligned. An invalid image or an empty clip paints nothing.
 */
#include "display/Title.h"

#include "ViewsArtwork.h"

namespace kolu
{

Title::Title()
{
    titleImage = juce::ImageCache::getFromMemory (ViewsArtwork::title1_png, ViewsArtwork::title1_pngSize);
    setSize (516, 102);
}

Title::~Title() = default;

void Title::paint (juce::Graphics& g)
{
    if (!titleImage.isValid() || g.getClipBounds().isEmpty())
        return;

    g.setOpacity (1.0f);
    g.drawImage (titleImage, getLocalBounds().toFloat(),
                 juce::RectanglePlacement::fillDestination | juce::RectanglePlacement::xLeft);
}

void Title::resized() {}

} // namespace kolu
