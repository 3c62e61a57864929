// Renders every view of the catalogue into a PNG of its own, without a window and so without a display:
//     kolu_view_screenshots <output folder>
#include "look/LookAndFeelOstra.h"
#include "screenshots/ScreenshotCatalogue.h"

#include <iostream>

namespace kolu::screenshots
{
std::vector<Screenshot>& catalogue()
{
    static std::vector<Screenshot> screenshots;
    return screenshots;
}

namespace
{
bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

int renderAll (const juce::File& folder)
{
    if (!folder.createDirectory())
    {
        std::cerr << "Cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    int failures = 0;
    for (const auto& screenshot : catalogue())
    {
        auto view = screenshot.create();
        view->setBounds (0, 0, screenshot.width, screenshot.height);
        juce::Image image (juce::Image::ARGB, screenshot.width, screenshot.height, true);
        {
            juce::Graphics g (image);
            view->paintEntireComponent (g, false);
        }
        const auto file = folder.getChildFile (screenshot.name + ".png");
        if (writePng (image, file))
            std::cout << file.getFullPathName() << "\n";
        else
        {
            std::cerr << "Cannot write " << file.getFullPathName() << "\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
} // namespace
} // namespace kolu::screenshots

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: kolu_view_screenshots <output folder>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    // As in the view tests: fonts without a typeface of their own are the embedded Open Sans.
    kolu::LookAndFeelOstra look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    const auto result = kolu::screenshots::renderAll (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return result;
}
