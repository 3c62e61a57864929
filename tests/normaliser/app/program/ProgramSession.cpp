#include "ProgramSession.h"

#include "settings/LoudnessAnalyserPluginSettings.h"

#include <X11/keysym.h>

#include <cstdlib>
#include <iostream>
#include <thread>

namespace kolu::test
{
namespace
{
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

juce::File makeFolder (const juce::File& folder)
{
    folder.createDirectory();
    return folder;
}
} // namespace

ProgramSession::ProgramSession (const juce::File& scratchFolder, int screenWidth, int screenHeight,
                                const std::vector<std::string>& arguments)
    : scratch (scratchFolder), home (makeFolder (scratch.getChildFile ("home"))),
      config (makeFolder (scratch.getChildFile ("config"))), temporary (makeFolder (scratch.getChildFile ("tmp"))),
      display (screenWidth, screenHeight), layout (makeFolder (scratch.getChildFile ("twin")))
{
    program = std::make_unique<ProgramProcess> (juce::File (KOLU_NORMALISER_PROGRAM),
                                                std::map<std::string, std::optional<std::string>>{
                                                    { "HOME", home.getFullPathName().toStdString() },
                                                    { "XDG_CONFIG_HOME", config.getFullPathName().toStdString() },
                                                    { "TMPDIR", temporary.getFullPathName().toStdString() },
                                                    { "DISPLAY", display.getName() },
                                                },
                                                scratch.getChildFile ("program.log"), arguments);
}

ProgramSession::~ProgramSession() = default;

bool ProgramSession::waitForWindow()
{
    const bool found = VirtualDisplay::waitUntil (
        [this]
        {
            window = display.findWindow ("Kolu Loudness Normaliser");
            windowArea = display.getScreenArea (window);
            return window != 0 && windowArea.getWidth() == layout.width;
        },
        std::chrono::seconds (60));
    if (!found)
        std::cout << "No window of the program on " << display.getName() << " (found " << window << ", "
                  << windowArea.toString() << "); its output:\n"
                  << scratch.getChildFile ("program.log").loadFileAsString() << std::endl;
    // The widening has ended; let the window settle where it is.
    VirtualDisplay::waitUntil (
        [this]
        {
            const auto before = windowArea;
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            windowArea = display.getScreenArea (window);
            return before == windowArea;
        });
    return found;
}

std::optional<int> ProgramSession::close()
{
    // The framework's message loop wakes on the X connection's descriptor. A close request that one of the
    // program's own X calls has already read into the client library's queue waits there for the next X traffic,
    // which a user's next pointer motion would bring but an idle test session never does: the request is
    // repeated until the program ends, and a program already closing ignores the repeats.
    for (int attempt = 0; attempt < 15; ++attempt)
    {
        if (window != 0)
            display.requestClose (window);
        if (const auto status = program->waitForExit (std::chrono::seconds (2)))
            return status;
    }
    return program->waitForExit (std::chrono::seconds (0));
}

void ProgramSession::typeInto (juce::Point<int> box, const juce::String& text)
{
    click (box);
    display.press (XK_a, true);
    display.type (text);
}

void ProgramSession::importFile (const juce::File& file)
{
    typeInto (layout.importFileName, file.getFullPathName());
    click (layout.importOpen);
}

bool ProgramSession::pickPreset (const juce::String& name,
                                 const std::function<void (juce::Rectangle<int> menu)>& whileMenuIsOpen)
{
    // On a loaded machine the menu's highlight timer can lag behind the pointer, and the click then lands on
    // an item not yet highlighted: the menu ignores it, as it would a hand too quick. Such a try is made again
    // with the pointer resting longer. A try that left the menu open closes it with its first click.
    for (const int restMs : { 300, 1000, 2500, 2500 })
        if (pickPresetOnce (name, restMs, whileMenuIsOpen))
            return true;
    return false;
}

bool ProgramSession::pickPresetOnce (const juce::String& name, int restMs,
                                     const std::function<void (juce::Rectangle<int> menu)>& whileMenuIsOpen)
{
    const int index = layout.presetNames.indexOf (name);
    if (index < 0)
        return false;
    const auto windowsBefore = viewableWindows();
    click (layout.presetBox);
    Window menu = 0;
    if (!VirtualDisplay::waitUntil (
            [&]
            {
                for (const auto candidate : viewableWindows())
                    if (std::find (windowsBefore.begin(), windowsBefore.end(), candidate) == windowsBefore.end())
                        menu = candidate;
                return menu != 0;
            }))
        return false;
    // The menu lists the box's items in rows of one height, top to bottom, and fits on this screen.
    const auto area = display.getScreenArea (menu);
    const int rows = layout.presetNames.size();
    const juce::Point<int> item{ area.getCentreX(), area.getY() + (2 * index + 1) * area.getHeight() / (2 * rows) };
    // The menu highlights the item under the pointer on its own timer and takes a click only on a highlighted
    // item, as a hand moving over it would leave time for.
    display.movePointer (item);
    std::this_thread::sleep_for (std::chrono::milliseconds (restMs));
    display.movePointer (item + juce::Point<int> (1, 0));
    std::this_thread::sleep_for (std::chrono::milliseconds (restMs));
    if (whileMenuIsOpen)
        whileMenuIsOpen (area);
    display.click (item);
    const auto settingsFile = config.getChildFile ("KoluLoudnessSuiteSurround/KoluLoudnessSuiteSurround.settings");
    return VirtualDisplay::waitUntil (
        [&]
        {
            if (!settingsFile.existsAsFile())
                return false;
            LoudnessAnalyserPluginSettings store (settingsFile);
            return store.GetLastPresetName() == name;
        });
}

void ProgramSession::saveAs (const juce::File& destination)
{
    typeInto (layout.exportFileName, destination.getFullPathName());
    click (layout.exportSave);
}

bool ProgramSession::isTabUnlocked (int index) const
{
    const auto probe = at (layout.tabVeilProbe[index]);
    return !isVeiled (display.grab ({ probe.x, probe.y, 1, 1 }).getPixelAt (0, 0));
}

bool ProgramSession::isShowing (const juce::Rectangle<int>& area, const juce::Image& look) const
{
    return looksLike (display.grab (area + windowArea.getPosition()), look);
}

std::vector<Window> ProgramSession::viewableWindows() const
{
    auto* x = display.getDisplay();
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> viewable;
    if (XQueryTree (x, DefaultRootWindow (x), &root, &parent, &children, &count) == 0)
        return viewable;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes (x, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            viewable.push_back (children[i]);
    }
    if (children != nullptr)
        XFree (children);
    return viewable;
}

void ProgramSession::screenshot (const juce::String& name, juce::Rectangle<int> area) const
{
    const auto* folder = std::getenv ("KOLU_PROGRAM_SCREENSHOTS");
    if (folder == nullptr || *folder == 0)
        return;
    // A closed menu or panel may leave its pixels until the window has repainted below it: wait for a still
    // picture (the gain search's animation never stands still, so not for long).
    auto picture = display.grab (area);
    VirtualDisplay::waitUntil (
        [&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
            auto next = display.grab (area);
            const bool still = sameImage (picture, next);
            picture = next;
            return still;
        },
        std::chrono::seconds (2));
    const juce::File target = juce::File (juce::String::fromUTF8 (folder)).getChildFile (name + ".png");
    target.getParentDirectory().createDirectory();
    target.deleteFile();
    juce::FileOutputStream stream (target);
    juce::PNGImageFormat png;
    png.writeImageToStream (picture, stream);
}

} // namespace kolu::test
