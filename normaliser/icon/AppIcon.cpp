#include "AppIcon.h"

#include <AppIconArtwork.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu
{

juce::Image drawAppIcon (int size)
{
    if (size <= 0)
        return {};

    // The artwork is one SVG file, embedded: the installed icons are drawn from it too, so the window and the
    // desktop cannot show two pictures.
    int bytes = 0;
    const auto* data = AppIconArtwork::getNamedResource (AppIconArtwork::namedResourceList[0], bytes);
    const auto svg = juce::XmlDocument::parse (juce::String::fromUTF8 (data, bytes));
    jassert (svg != nullptr);

    juce::Image image (juce::Image::ARGB, size, size, true);
    if (svg == nullptr)
        return image;
    const auto drawable = juce::Drawable::createFromSVG (*svg);
    if (drawable == nullptr)
        return image;

    // The drawing keeps the artwork's own square (its viewBox), margin included, scaled to the image.
    const auto artworkSize = (float) svg->getDoubleAttribute ("width", 256.0);
    juce::Graphics g (image);
    drawable->draw (g, 1.0f, juce::AffineTransform::scale ((float) size / artworkSize));
    return image;
}

} // namespace kolu
