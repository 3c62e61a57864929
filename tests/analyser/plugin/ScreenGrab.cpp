// What the X server shows, for the plug-in window tests in real hosts:
//     kolu_screen_grab grab <out.png>            the whole screen as a PNG
//     kolu_screen_grab violet <in.png>           how many pixels show the analyser's window background
//     kolu_screen_grab difference <a.png> <b.png> the mean difference per channel (0 to 255) of two pictures
//     kolu_screen_grab mean <x> <y> <w> <h>      the mean red, green and blue (0 to 255) the screen shows there now and
//                                                the largest standard deviation of the three, so that a script can
//                                                wait for a panel to show rather than for a time
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/XImagePicture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>

namespace
{
/** The screen, or the part of it within `area` when that is given. */
juce::Image grabScreen (std::optional<juce::Rectangle<int>> area = {})
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    const auto root = DefaultRootWindow (display);
    XWindowAttributes attributes{};
    XGetWindowAttributes (display, root, &attributes);
    const auto screen = juce::Rectangle<int> (attributes.width, attributes.height);
    const auto bounds = area.has_value() ? area->getIntersection (screen) : screen;
    if (bounds.isEmpty())
    {
        XCloseDisplay (display);
        return {};
    }
    auto* image = XGetImage (display, root, bounds.getX(), bounds.getY(), (unsigned) bounds.getWidth(),
                             (unsigned) bounds.getHeight(), AllPlanes, ZPixmap);
    juce::Image result (juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), true);
    if (image != nullptr)
    {
        result = kolu::test::pictureOf (*image);
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return result;
}

juce::Image load (const char* path) { return juce::ImageFileFormat::loadFrom (juce::File (path)); }
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const juce::String command = argc > 1 ? argv[1] : "";
    if (command == "grab" && argc == 3)
    {
        const auto image = grabScreen();
        juce::File out (argv[2]);
        out.deleteFile();
        juce::FileOutputStream stream (out);
        juce::PNGImageFormat png;
        return image.isValid() && stream.openedOk() && png.writeImageToStream (image, stream) ? 0 : 1;
    }
    if (command == "violet" && argc == 3)
    {
        const auto image = load (argv[2]);
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                if (std::abs (c.getRed() - 0x23) < 6 && std::abs (c.getGreen() - 0x18) < 6 &&
                    std::abs (c.getBlue() - 0x3e) < 6)
                    ++count;
            }
        std::cout << count << "\n";
        return 0;
    }
    if (command == "difference" && argc == 4)
    {
        const auto a = load (argv[2]);
        const auto b = load (argv[3]);
        if (a.getBounds() != b.getBounds() || !a.isValid())
            return 1;
        double sum = 0.0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y);
                const auto q = b.getPixelAt (x, y);
                sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) +
                       std::abs (p.getBlue() - q.getBlue());
            }
        std::cout << sum / (3.0 * a.getWidth() * a.getHeight()) << "\n";
        return 0;
    }
    if (command == "mean" && argc == 6)
    {
        const juce::Rectangle<int> area (std::atoi (argv[2]), std::atoi (argv[3]), std::atoi (argv[4]),
                                         std::atoi (argv[5]));
        const auto image = grabScreen (area);
        if (!image.isValid())
            return 1;
        double sums[3]{};
        double squares[3]{};
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                const double channels[3]{ (double) c.getRed(), (double) c.getGreen(), (double) c.getBlue() };
                for (int i = 0; i < 3; ++i)
                {
                    sums[i] += channels[i];
                    squares[i] += channels[i] * channels[i];
                }
            }
        const double count = (double) image.getWidth() * image.getHeight();
        double spread = 0.0;
        for (int i = 0; i < 3; ++i)
            spread =
                std::max (spread, std::sqrt (std::max (0.0, squares[i] / count - std::pow (sums[i] / count, 2.0))));
        std::cout << juce::roundToInt (sums[0] / count) << " " << juce::roundToInt (sums[1] / count) << " "
                  << juce::roundToInt (sums[2] / count) << " " << juce::roundToInt (spread) << "\n";
        return 0;
    }
    std::cerr << "usage: kolu_screen_grab grab <out.png> | violet <in.png> | difference <a.png> <b.png> | "
                 "mean <x> <y> <w> <h>\n";
    return 2;
}
