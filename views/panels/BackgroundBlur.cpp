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

    // Rows the column pass reads: three above the area to two below it, inside the image; columns likewise.
    const int firstRow = std::max (0, area.getY() - centre);
    const int endRow = std::min (image.getHeight(), area.getBottom() + size - 1 - centre);
    const int firstColumn = std::max (0, area.getX() - centre);
    const int endColumn = std::min (image.getWidth(), area.getRight() + size - 1 - centre);
    const int width = area.getWidth();
    const auto rowLength = static_cast<size_t> (width * channels);

    // Each pass is a sum of shifted rows, so that the inner loops run over contiguous floats.
    std::vector<float> rowPass (static_cast<size_t> (endRow - firstRow) * rowLength, 0.0f);
    std::vector<float> sourceRow (static_cast<size_t> ((endColumn - firstColumn) * channels));
    {
        const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);
        for (int y = firstRow; y < endRow; ++y)
        {
            const auto* line = source.getLinePointer (y);
            for (size_t i = 0; i < sourceRow.size(); ++i)
                sourceRow[i] = static_cast<float> (line[static_cast<size_t> (firstColumn * channels) + i]);

            auto* out = rowPass.data() + static_cast<size_t> (y - firstRow) * rowLength;
            for (int tap = 0; tap < size; ++tap)
            {
                // Output column x reads source column x + tap − centre, where that lies inside the image.
                const int shift = tap - centre;
                const int from = std::max (area.getX(), firstColumn - shift);
                const int to = std::min (area.getRight(), endColumn - shift);
                if (from >= to)
                    continue;
                const float w = weights[static_cast<size_t> (tap)];
                const float* in = sourceRow.data() + (from + shift - firstColumn) * channels;
                float* o = out + (from - area.getX()) * channels;
                const int count = (to - from) * channels;
                for (int k = 0; k < count; ++k)
                    o[k] += w * in[k];
            }
        }
    }

    // Every read above is from the untouched image; only now are its pixels replaced.
    std::vector<float> sums (rowLength);
    const juce::Image::BitmapData destination (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                               juce::Image::BitmapData::writeOnly);
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        std::fill (sums.begin(), sums.end(), 0.0f);
        const int from = std::max (firstRow, y - centre);
        const int to = std::min (endRow, y - centre + size);
        for (int sy = from; sy < to; ++sy)
        {
            const float w = weights[static_cast<size_t> (sy - y + centre)];
            const float* in = rowPass.data() + static_cast<size_t> (sy - firstRow) * rowLength;
            for (size_t k = 0; k < rowLength; ++k)
                sums[k] += w * in[k];
        }

        auto* line = destination.getLinePointer (y - area.getY());
        for (size_t k = 0; k < rowLength; ++k)
            line[k] = static_cast<juce::uint8> (std::min (255, static_cast<int> (sums[k] + 0.5f)));
    }
}

} // namespace kolu
