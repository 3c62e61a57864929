#include "panels/BackgroundBlur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kolu
{

namespace
{
constexpr int centre = BackgroundBlur::size / 2;
constexpr int channels = 4;
} // namespace

BackgroundBlur::BackgroundBlur()
{
    // exp (−(i² + j²) / 2r²) = exp (−i² / 2r²) · exp (−j² / 2r²), and normalising the 2-D sum to 1 is
    // normalising each 1-D factor to 1.
    float sum = 0.0f;
    for (int i = 0; i < size; ++i)
    {
        const auto offset = static_cast<float> (i - centre);
        weights[static_cast<size_t> (i)] = std::exp (-(offset * offset) / (2.0f * radius * radius));
        sum += weights[static_cast<size_t> (i)];
    }
    for (auto& w : weights)
        w /= sum;
}

void BackgroundBlur::apply (juce::Image& image, juce::Rectangle<int> area) const
{
    area = area.getIntersection (image.getBounds());
    if (area.isEmpty() || image.getFormat() != juce::Image::ARGB)
        return;

    // Rows the column pass reads: three above the area to two below it, inside the image.
    const int firstRow = std::max (0, area.getY() - centre);
    const int endRow = std::min (image.getHeight(), area.getBottom() + size - 1 - centre);
    const int width = area.getWidth();
    std::vector<float> rowPass (static_cast<size_t> ((endRow - firstRow) * width * channels), 0.0f);

    {
        const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);
        for (int y = firstRow; y < endRow; ++y)
        {
            const auto* line = source.getLinePointer (y);
            auto* out = rowPass.data() + static_cast<ptrdiff_t> ((y - firstRow) * width * channels);
            for (int x = area.getX(); x < area.getRight(); ++x, out += channels)
            {
                const int from = std::max (0, x - centre);
                const int to = std::min (image.getWidth(), x - centre + size);
                for (int sx = from; sx < to; ++sx)
                {
                    const float w = weights[static_cast<size_t> (sx - x + centre)];
                    const auto* pixel = line + sx * source.pixelStride;
                    for (int c = 0; c < channels; ++c)
                        out[c] += w * static_cast<float> (pixel[c]);
                }
            }
        }
    }

    // Every read above is from the untouched image; only now are its pixels replaced.
    const juce::Image::BitmapData destination (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                               juce::Image::BitmapData::writeOnly);
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        auto* line = destination.getLinePointer (y - area.getY());
        const int from = std::max (firstRow, y - centre);
        const int to = std::min (endRow, y - centre + size);
        for (int x = 0; x < width; ++x)
        {
            float sums[channels] = {};
            for (int sy = from; sy < to; ++sy)
            {
                const float w = weights[static_cast<size_t> (sy - y + centre)];
                const auto* in = rowPass.data() + static_cast<ptrdiff_t> (((sy - firstRow) * width + x) * channels);
                for (int c = 0; c < channels; ++c)
                    sums[c] += w * in[c];
            }
            auto* pixel = line + x * destination.pixelStride;
            for (int c = 0; c < channels; ++c)
                pixel[c] = static_cast<juce::uint8> (std::min (255, juce::roundToInt (sums[c])));
        }
    }
}

} // namespace kolu
