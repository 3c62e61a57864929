#include "axes/VerticalScale.h"

#include "look/Fonts.h"
#include "look/HousePalette.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace kolu
{
namespace
{
// The smallest float step above 0: the height fraction of the lowest level a scale can show.
constexpr float smallestFraction = 1.1920929e-7f;
} // namespace

VerticalScale::VerticalScale (std::shared_ptr<ScalingValueConverter> converter)
    : labelFont (Fonts::OpenSans.withHeight (12.0f)), scalingConverter (std::move (converter))
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void VerticalScale::updateScale (float reference)
{
    referenceLevel = reference;
    labels.clear();
    if (std::isfinite (labelFontHeight) && labelFontHeight > 0.0f)
        labelFont = labelFont.withHeight (labelFontHeight);
    repaint();

    const auto vs = scalingConverter->verticalScaling;
    const auto h = static_cast<double> (getHeight());
    if (!ScalingValueConverter::isSaneVerticalScaling (vs) || h <= 0.0 || !(labelFontHeight > 0.0f))
        return;

    // Above 0 dB everything sits at the top; there is no room to mark such a reference.
    const double ref = std::isfinite (reference) ? std::min (static_cast<double> (reference), 0.0) : 0.0;
    const double lowest = static_cast<double> (vs) * std::log10 (static_cast<double> (smallestFraction));

    const auto f0 =
        ref == 0.0 ? 0.0 : static_cast<double> (scalingConverter->GetFloatFromLufs (static_cast<float> (ref)));
    const auto available = (1.0 - f0) * h;
    const auto fitting = std::floor (available / (h / static_cast<double> (labelFontHeight)));
    const auto count = fitting >= 1.0 ? fitting : 1.0;
    const auto minSpacing = available / count;

    const auto yOf = [&] (double level)
    { return (1.0 - static_cast<double> (scalingConverter->GetFloatFromLufs (static_cast<float> (level)))) * h; };
    const auto addLabel = [&] (double y, double level)
    {
        labels.emplace_back (static_cast<float> (y),
                             getStringFromNumber (static_cast<float> (level) + scalingConverter->labelOffset));
    };

    // Whole-dB steps counted in integers, so that every walk ends; both stay within [lowest, 0]. Both walks space
    // their labels from the reference's: the upward one starts at the reference, not at the lowest label below it.
    double last = -1000.0;
    if (ref >= lowest)
    {
        const auto steps = static_cast<std::int64_t> (std::floor (ref - lowest));
        double below = last;
        for (std::int64_t k = 0; k <= steps; ++k)
        {
            const auto level = ref - static_cast<double> (k);
            const auto y = yOf (level);
            if (y > below + minSpacing)
            {
                addLabel (y, level);
                below = y;
                last = k == 0 ? y : last;
            }
        }
    }

    // The upward walk skips the reference when the downward one labelled it: a second label on top of the first
    // would cover its highlight. It walks the levels a whole number of dB above the reference within [lowest, 0],
    // from `start`: the reference itself, or below the lowest level, the first of them at or above it, found from the
    // reference's fraction of a dB (fmod is exact). Counted from `start`, the steps stay within the scale's range
    // before they become integers: counted from a reference far down (-1e30), they would not fit into any integer.
    bool labelAtTop = !labels.empty() && labels.front().first == 0.0f;
    const double fraction = std::fmod (ref, 1.0);
    const double start = ref >= lowest ? ref : fraction + std::ceil (lowest - fraction);
    const auto firstUp = std::int64_t{ ref >= lowest && !labels.empty() ? 1 : 0 };
    const auto lastUp = static_cast<std::int64_t> (std::floor (-start));
    for (auto k = firstUp; k <= lastUp; ++k)
    {
        const auto level = start + static_cast<double> (k);
        const auto y = yOf (level);
        if (y < last - minSpacing)
        {
            addLabel (y, level);
            last = y;
            labelAtTop = labelAtTop || y == 0.0;
        }
    }

    if (!labelAtTop)
        addLabel (0.0, 0.0);
    leaveOutOverlappingLabels();
}

juce::Rectangle<float> VerticalScale::getLabelArea (float y) const
{
    // The text is centred in a box a third of the width high, which starts a quarter of the font's height above
    // the level, or at the level itself near the top, where the text would be cut off.
    const auto top = static_cast<int> (y > labelFontHeight ? y - 0.25f * labelFontHeight : y);
    const auto boxHeight = static_cast<float> (getWidth() / 3);
    const auto textHeight = labelFont.getHeight();
    return { 0.0f, static_cast<float> (top) + 0.5f * (boxHeight - textHeight), static_cast<float> (getWidth()),
             textHeight };
}

void VerticalScale::leaveOutOverlappingLabels()
{
    // The reference's label comes first, then the top's, then the others in the order the walks found them; a
    // label that would cover one kept before it is left out.
    std::vector<std::size_t> order (labels.size());
    std::iota (order.begin(), order.end(), std::size_t{ 0 });
    std::stable_partition (order.begin() + (order.empty() ? 0 : 1), order.end(),
                           [this] (std::size_t i) { return labels[i].first == 0.0f; });

    std::vector<bool> kept (labels.size(), false);
    std::vector<juce::Rectangle<float>> keptAreas;
    for (const auto i : order)
    {
        const auto area = getLabelArea (labels[i].first);
        if (std::none_of (keptAreas.begin(), keptAreas.end(), [&area] (const auto& k) { return k.intersects (area); }))
        {
            kept[i] = true;
            keptAreas.push_back (area);
        }
    }

    std::size_t next = 0;
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (kept[i])
            labels[next++] = std::move (labels[i]);
    labels.resize (next);
}

std::vector<float> VerticalScale::getVisibileNumberYValues() const
{
    std::vector<float> ys;
    ys.reserve (labels.size());
    for (const auto& label : labels)
        ys.push_back (label.first);
    std::sort (ys.begin(), ys.end());
    return ys;
}

juce::String VerticalScale::getStringFromNumber (float level)
{
    if (!std::isfinite (level))
        return juce::String (level);

    const auto x = static_cast<double> (level);
    const bool whole = std::abs (x) > 100.0 || x - std::floor (x) < 0.2;
    const auto shown = whole ? std::round (x) : std::round (x * 10.0) / 10.0;
    // The sign follows what is printed: -0.04 reads 0, not -0.0.
    if (shown == 0.0)
        return "0";
    const auto sign = shown > 0.0 ? juce::String ("+") : juce::String();
    return sign + (whole ? juce::String (static_cast<std::int64_t> (shown)) : juce::String (shown, 1));
}

float VerticalScale::levelAtHeight (float y, float verticalScaling) const noexcept
{
    const auto fraction = 1.0f - y / static_cast<float> (getHeight());
    return std::log10 (std::clamp (fraction, smallestFraction, 1.0f)) * verticalScaling;
}

void VerticalScale::mouseMove (const juce::MouseEvent&) { repaint(); }

void VerticalScale::mouseExit (const juce::MouseEvent&) { repaint(); }

void VerticalScale::mouseDown (const juce::MouseEvent& event)
{
    const auto vs = scalingConverter->verticalScaling;
    dragStartLevel = getHeight() > 0 && ScalingValueConverter::isSaneVerticalScaling (vs)
                         ? levelAtHeight (static_cast<float> (event.y), vs)
                         : 0.0f;
}

void VerticalScale::mouseDrag (const juce::MouseEvent& event)
{
    if (getHeight() <= 0)
        return;

    const auto y = static_cast<float> (event.y) - labelFontHeight;
    const auto scaling = dragStartLevel / std::log10 (1.0f - y / static_cast<float> (getHeight()));
    // Below the bottom, at the top or with nothing grabbed the result is not a usable scaling: keep the old one
    // rather than jump to an end of the range.
    if (!std::isfinite (scaling) || scaling <= 0.0f)
        return;

    const auto lowest = std::max (minimumVerticalScaling, ScalingValueConverter::lowestVerticalScaling);
    const auto highest = std::min (maximumVerticalScaling, ScalingValueConverter::highestVerticalScaling);
    if (!(lowest <= highest))
        return;

    scalingConverter->verticalScaling = std::clamp (scaling, lowest, highest);
    try
    {
        scalingConverter->notifyVerticalScalingChanged();
    }
    catch (...)
    {
        // A listener's failure must not leave a mouse handler: in a plug-in that would take the host down.
        jassertfalse;
    }
}

void VerticalScale::mouseUp (const juce::MouseEvent&) { setMouseCursor (juce::MouseCursor::DraggingHandCursor); }

void VerticalScale::paint (juce::Graphics& g)
{
    g.setFont (labelFont);
    g.setColour (highlightFirstLabel ? HousePalette::mainText : labelColour);
    const auto width = getWidth();
    for (const auto& [y, text] : labels)
    {
        g.drawText (text, getLabelArea (y), juce::Justification::centred, true);
        g.setColour (labelColour);
    }

    const auto vs = scalingConverter->verticalScaling;
    if (showMouseLevel && getHeight() > 0 && ScalingValueConverter::isSaneVerticalScaling (vs))
    {
        const auto pointerY = static_cast<float> (getPointerPosition().y);
        const auto level = levelAtHeight (pointerY, vs) + scalingConverter->labelOffset;
        g.setColour (HousePalette::mainText);
        g.drawText (getStringFromNumber (level), 0, static_cast<int> (pointerY - 0.25f * labelFontHeight), width,
                    width / 3, juce::Justification::centred, true);
    }
}

void VerticalScale::resized() { updateScale (referenceLevel); }

juce::Point<int> VerticalScale::getPointerPosition() const { return getMouseXYRelative(); }

} // namespace kolu
