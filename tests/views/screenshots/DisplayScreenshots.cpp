// The icon set, the title image, the progress bars in their four states and the file icon, on the page
// background.
#include "display/DraggableIcon.h"
#include "display/ProgressBar.h"
#include "display/Title.h"
#include "icons/Icons.h"
#include "look/HousePalette.h"
#include "screenshots/ScreenshotCatalogue.h"

#include <memory>
#include <vector>

namespace kolu::screenshots
{
namespace
{
class IconSheet : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        g.fillAll (HousePalette::violet);
        // Icon i goes to column i % 8 and row i / 8, so icon 10 lands at (128, 64). The 512 × 192
        // registration holds three such rows of 64-pixel cells.
        const float cell = 64.0f;
        for (int i = 0; i < Icons::numIcons; ++i)
        {
            const auto x = static_cast<float> (i % 8) * cell;
            const auto y = static_cast<float> (i / 8) * cell;
            // each icon at 48 pixels and at its own 24-pixel grid size beside it
            auto path = Icons::getPath (static_cast<Icons::Icon> (i));
            g.setColour (HousePalette::mainText);
            // Scaled by 1.5 and set 8 pixels into the cell; the outline drawn next is a 36-pixel
            // square at the same offset.
            g.fillPath (path, juce::AffineTransform::scale (1.5f).translated (x + 8.0f, y + 8.0f));
            g.setColour (HousePalette::frame);
            g.drawRect (juce::Rectangle<float> (x + 8.0f, y + 8.0f, 36.0f, 36.0f), 0.5f);
            g.setColour (HousePalette::mainText);
            // The half-size copy sits near the cell's lower right, at (48, 44) within the cell.
            g.fillPath (path, juce::AffineTransform::scale (0.5f).translated (x + 48.0f, y + 44.0f));
        }
    }
};

class Bars : public juce::Component
{
public:
    Bars()
    {
        const dravin::ProgressBar::Status states[] = { dravin::ProgressBar::ok, dravin::ProgressBar::warning,
                                                       dravin::ProgressBar::error, dravin::ProgressBar::processing };
        // Each entry pairs with the status at the same index: ok full, warning at 70 %, error at
        // 35 % and processing empty.
        const float progress[] = { 1.0f, 0.7f, 0.35f, 0.0f };
        for (int i = 0; i < 4; ++i)
        {
            auto bar = std::make_unique<dravin::ProgressBar>();
            bar->setStatus (states[i]);
            bar->progress = progress[i];
            addAndMakeVisible (*bar);
            bars.push_back (std::move (bar));
        }
        addAndMakeVisible (icon);
        icon.setFill (HousePalette::mainText);
        addAndMakeVisible (title);
    }

    void resized() override
    {
        for (size_t i = 0; i < bars.size(); ++i)
            bars[i]->setBounds (20, 20 + 40 * static_cast<int> (i), 260, 20);
        // The icon is fitted into a 45 × 58 box at (300, 20); centred placement keeps its
        // proportions.
        icon.setTransformToFit ({ 300.0f, 20.0f, 45.0f, 58.0f }, juce::RectanglePlacement::centred);
        // The title's own bounds, right of the bars and under the icon.
        title.setBounds (300, 110, 217, 40);
    }

    void paint (juce::Graphics& g) override { g.fillAll (HousePalette::violet); }

private:
    std::vector<std::unique_ptr<dravin::ProgressBar>> bars;
    DraggableIcon icon;
    Title title;
};

const Registration icons{ { "display-icons", 512, 192, [] { return std::make_unique<IconSheet>(); } } };
const Registration bars{ { "display-progress-bars-title-file-icon", 540, 180,
                           [] { return std::make_unique<Bars>(); } } };
} // namespace
} // namespace kolu::screenshots
