#pragma once

#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kolu::test
{

/** The pixels of an image read from the X server (24-bit true colour, as the tests' virtual displays give it) as a
    picture of the same size. The X image stays the caller's to destroy. */
inline juce::Image pictureOf (XImage& pixels)
{
    juce::Image picture (juce::Image::RGB, pixels.width, pixels.height, false);
    juce::Image::BitmapData data (picture, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto value = XGetPixel (&pixels, x, y);
            data.setPixelColour (x, y,
                                 juce::Colour (static_cast<juce::uint8> ((value >> 16) & 0xff),
                                               static_cast<juce::uint8> ((value >> 8) & 0xff),
                                               static_cast<juce::uint8> (value & 0xff)));
        }
    return picture;
}

} // namespace kolu::test
