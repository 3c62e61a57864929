#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace kolu
{

/** The soft blur behind the overlay panels: a 6 × 6 Gaussian of radius 2.9, the same weights as the
    framework's ImageConvolutionKernel::createGaussianBlur (its centre sits at index 3, so the taps run
    from −3 to +2). The kernel is separable, so it is applied as a row pass and a column pass (12 taps
    instead of 36), reading a copy of the pixels so that no output pixel sees one already blurred. */
class BackgroundBlur
{
public:
    static constexpr int size = 6;
    static constexpr float radius = 2.9f;

    BackgroundBlur();

    /** Blurs the part of the ARGB image inside the area; pixels outside the image count as absent, as in
        the framework's convolution. [any thread] */
    void apply (juce::Image& image, juce::Rectangle<int> area) const;

private:
    std::array<float, size> weights{};
};

} // namespace kolu
