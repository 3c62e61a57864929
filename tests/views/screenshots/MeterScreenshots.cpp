// The level meters of the plug-in windows beside their scale: a bar per colour pair, markers in the three
// bound colours and a gain-reduction fill.
#include "look/HousePalette.h"
#include "meters/MeterComponent.h"
#include "screenshots/ScreenshotCatalogue.h"

#include <memory>
#include <vector>

namespace kolu::screenshots
{
namespace
{
class MeterRow : public juce::Component
{
public:
    MeterRow()
    {
        addAndMakeVisible (scale);
        struct Bar
        {
            std::uint32_t low, high;
            ColourPallete marker;
            float reading, peak, error, warning, lower, gainReduction;
        };
        // An error or warning level of +inf is never reached, and a lower level of -inf never cuts
        // off the bar.
        const float inf = std::numeric_limits<float>::infinity();
        // Each row gives a low and high colour with full alpha, a marker colour equal to the high
        // colour without alpha, then the reading, the peak, the error, warning and lower levels
        // and the gain reduction.
        const Bar bars[] = {
            { 0xff729b23, 0xffbfed6d, 0xbfed6d, -30.0f, -18.0f, 0.0f, -20.0f, -40.0f, 0.0f },   // yellow marker
            { 0xff00907e, 0xff00e87c, 0x00e87c, -26.0f, -14.0f, -16.0f, -18.0f, -40.0f, 0.0f }, // red marker
            { 0xff005e7b, 0xff00d0ce, 0x00d0ce, -8.0f, -3.0f, inf, inf, -inf, -4.0f },          // gain reduction
            { 0xff5b3499, 0xffac80ce, 0xac80ce, -20.0f, -12.0f, 0.0f, 0.0f, -inf, 0.0f },       // own colour
        };
        for (const auto& b : bars)
        {
            auto meter = std::make_unique<MeterComponent> (converter, scale, 0xbfed6d, 0xbfed6d, 0x729b23, 255);
            meter->lowColour = juce::Colour (b.low);
            meter->highColour = juce::Colour (b.high);
            meter->markerColour = b.marker;
            meter->errorLevelDb = b.error;
            meter->warningLevelDb = b.warning;
            meter->lowerLevelDb = b.lower;
            // The peak goes in first, so the ten readings after it come from a meter that has
            // already seen the higher value.
            meter->setLoudnessValue (b.peak);
            for (int i = 0; i < 10; ++i)
                meter->setLoudnessValue (b.reading); // falls 10 steps below the peak's level at most
            meter->setGainReductionValue (b.gainReduction);
            addAndMakeVisible (*meter);
            meters.push_back (std::move (meter));
        }
    }

    void paint (juce::Graphics& g) override { g.fillAll (HousePalette::violet); }

    void resized() override
    {
        scale.setBounds (10, 10, 20, getHeight() - 20);
        // Called after setBounds, so the scale is laid out for its final height.
        scale.updateScale (-23.0f);
        int x = 40;
        for (auto& meter : meters)
        {
            // Meters are 15 px wide every 25 px: x = 40, 65, 90 and 115, so the last ends at 130,
            // inside the 150-pixel-wide picture.
            meter->setBounds (x, 10, 15, getHeight() - 20);
            x += 25;
        }
    }

private:
    // Declared before scale because scale is built from it; the scale and every meter share this
    // one converter.
    std::shared_ptr<ScalingValueConverter> converter = std::make_shared<ScalingValueConverter> (75.3f, 50.0f);
    VerticalScale scale{ converter };
    std::vector<std::unique_ptr<MeterComponent>> meters;
};

const Registration meterRow{ { "meters-bars-markers-gain-reduction", 150, 300,
                               [] { return std::make_unique<MeterRow>(); } } };
} // namespace
} // namespace kolu::screenshots
