#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <cstdlib>

namespace kolu::test
{

/** Paints a component, at the given size, into a transparent ARGB image of that size. */
inline juce::Image renderComponent (juce::Component& component, int width, int height)
{
    component.setBounds (0, 0, width, height);
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

/** A transparent ARGB image and its graphics context, for drawing calls made straight on a look-and-feel. */
struct Canvas
{
    Canvas (int width, int height) : image (juce::Image::ARGB, width, height, true), g (image) {}

    juce::Image image;
    juce::Graphics g;
};

/** The pixel as 0xAARRGGBB, un-premultiplied. */
inline std::uint32_t argbAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getARGB(); }

/** Same alpha, and colour channels within a step or two: translucent pixels are stored premultiplied, so
    their colour comes back slightly rounded. */
inline bool isNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    return actual.getAlpha() == expected.getAlpha() && near (actual.getRed(), expected.getRed()) &&
           near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue());
}

/** How many pixels of the image differ between the two images (which must be the same size). */
inline int countDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++count;
    return count;
}

} // namespace kolu::test
