#pragma once

#include "settings/GraphScalingRange.h"

#include <functional>
#include <optional>
#include <vector>

namespace kolu
{

/** The two scale settings that every graph, axis and meter of one view shares: how levels map to heights and
    how many milliseconds one pixel spans. Held through a std::shared_ptr, one per view.

    The fields are public: owners set them, and a plug-in restores them from its stored state. Views therefore
    read them only through getSaneScalings, and build or draw nothing while they are out of range. */
class ScalingValueConverter
{
public:
    // The ranges belong to the stored values, which the plug-ins check without the views.
    static constexpr float lowestVerticalScaling = GraphScalingRange::lowestVerticalScaling;
    static constexpr float highestVerticalScaling = GraphScalingRange::highestVerticalScaling;
    static constexpr float lowestHorizontalScaling = GraphScalingRange::lowestHorizontalScaling;
    static constexpr float highestHorizontalScaling = GraphScalingRange::highestHorizontalScaling;

    struct Scalings
    {
        float vertical;
        float horizontal;
    };

    /** [message thread] */
    ScalingValueConverter (float verticalScalingToUse, float horizontalScalingToUse) noexcept;

    /** The height fraction of a level, up from the bottom: 10^(level / verticalScaling) within 0 to 1, so 0 dB
        and above are at the top and minus infinity at the bottom; NaN gives 0. [message thread] */
    float GetFloatFromLufs (float level) const noexcept;

    /** Both scalings when they are finite and within their ranges, else nothing. [message thread] */
    std::optional<Scalings> getSaneScalings() const noexcept;

    static constexpr bool isSaneVerticalScaling (float scaling) noexcept
    {
        return GraphScalingRange::isSaneVerticalScaling (scaling);
    }
    static constexpr bool isSaneHorizontalScaling (float msPerPixel) noexcept
    {
        return GraphScalingRange::isSaneHorizontalScaling (msPerPixel);
    }

    /** Adds a listener called after each change of verticalScaling made by a scale drag; an empty function is
        ignored. Listeners live as long as the converter. [message thread] */
    void AddVerticalScalingChangedListener (std::function<void()> listener);

    /** Calls every listener in the order they were added. [message thread] */
    void notifyVerticalScalingChanged() const;

    float verticalScaling;   // level divisor of the mapping 10^(level / verticalScaling)
    float horizontalScaling; // milliseconds of history per pixel
    std::vector<std::function<void()>> verticalScalingChangedListeners;
    float labelOffset = 0.0f; // added to every level the axes and read-outs print
};

} // namespace kolu
