// What the X server shows, for the plug-in window tests in real hosts:
//     kolu_screen_grab grab <out.png>            the whole screen as a PNG
//     kolu_screen_grab violet <in.png>           how many pixels show the analyser's window background
//     kolu_screen_grab difference <a.png> <b.png> the mean difference per channel (0 to 255) of two pictures
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <iostream>

namespace
{
juce::Image grabScreen()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    const auto root = DefaultRootWindow (display);
    XWindowAttributes attributes{};
    XGetWindowAttributes (display, root, &attributes);
    auto* image =
        XGetImage (display, root, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);
    juce::Image result (juce::Image::RGB, attributes.width, attributes.height, false);
    if (image != nullptr)
    {
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
            {
                const auto pixel = XGetPixel (image, x, y);
                result.setPixelAt (x, y,
                                   juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff),
                                                 (juce::uint8) ((pixel >> 8) & 0xff), (juce::uint8) (pixel & 0xff)));
            }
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
    std::cerr << "usage: kolu_screen_grab grab <out.png> | violet <in.png> | difference <a.png> <b.png>\n";
    return 2;
}
