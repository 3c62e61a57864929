// Draws the normaliser's icon into the PNG files of an icon theme's layout, at build time:
//     kolu_draw_app_icon <folder> <size>...   writes <folder>/<size>x<size>/apps/kolu-normaliser.png

#include "AppIcon.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <iostream>

int main (int argc, char** argv)
{
    // At least a folder and one size are needed; usage errors exit with 2.
    if (argc < 3)
    {
        std::cerr << "usage: kolu_draw_app_icon <folder> <size>...\n";
        return 2;
    }
    // Kept alive for the whole of main, so the framework stays set up while the images are drawn
    // and encoded.
    const juce::ScopedJuceInitialiser_GUI framework;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    for (int i = 2; i < argc; ++i)
    {
        // Text that is not a number reads as 0, for which drawAppIcon returns an invalid image
        // that is rejected below.
        const auto size = juce::String (argv[i]).getIntValue();
        const auto image = kolu::drawAppIcon (size);
        if (!image.isValid())
        {
            std::cerr << "kolu_draw_app_icon: not a size: " << argv[i] << "\n";
            return 2;
        }
        const auto file = folder.getChildFile (juce::String (size) + "x" + juce::String (size))
                              .getChildFile ("apps")
                              .getChildFile ("kolu-normaliser.png");
        file.getParentDirectory().createDirectory();
        // Deleted first because FileOutputStream appends to an existing file.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        // A failed write exits with 1, which sets it apart from bad arguments.
        if (out.failedToOpen() || !png.writeImageToStream (image, out))
        {
            std::cerr << "kolu_draw_app_icon: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }
    return 0;
}
