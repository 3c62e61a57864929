// The export page's chooser, its result face and its failure notice, and the export overview in grey
// and in green.
#include "ExportOverview.h"
#include "ExportPage.h"
#include "screenshots/ScreenshotCatalogue.h"

#include <cerrno>
#include <memory>

namespace kolu::screenshots
{
namespace
{
// One folder under the temporary directory, shared by every shot; it is created if missing and
// reused otherwise.
juce::File scratchFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kolu-export-shots");
    folder.createDirectory();
    return folder;
}

// The normalised file is a placeholder with text, and song.flac is never created; the page takes
// its export folder and proposed name from these locations.
std::unique_ptr<ExportPage> preparedPage()
{
    const auto folder = scratchFolder();
    const auto normalised = folder.getChildFile ("normalised.wav");
    normalised.replaceWithText ("audio");
    auto page = std::make_unique<ExportPage>();
    page->setSize (700, 500);
    page->setFileLocations (folder.getChildFile ("song.flac"), normalised);
    return page;
}

/** The page over the colour the tabbed component paints behind every page. */
class OnTabsBackground : public juce::Component
{
public:
    explicit OnTabsBackground (std::unique_ptr<juce::Component> shownPage) : page (std::move (shownPage))
    {
        addAndMakeVisible (*page);
    }
    // The fill is opaque, so the page's own background does not show through.
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff23183e)); }
    void resized() override { page->setBounds (getLocalBounds()); }

private:
    std::unique_ptr<juce::Component> page;
};

std::unique_ptr<juce::Component> resultFace()
{
    auto page = preparedPage();
    // A successful copy switches the page from the chooser to its result face before the shot is
    // taken.
    page->copyTo (scratchFolder().getChildFile ("exported song.wav"));
    return std::make_unique<OnTabsBackground> (std::move (page));
}

std::unique_ptr<juce::Component> failureNotice()
{
    auto page = preparedPage();
    // Every write fails with ENOSPC, so the copy fails and the page shows its failure notice.
    page->copySystem.write = [] (int, const void*, std::size_t) -> ssize_t
    {
        errno = ENOSPC;
        return -1;
    };
    page->copyTo (scratchFolder().getChildFile ("song.wav"));
    return page;
}

std::unique_ptr<juce::Component> overview (bool ready)
{
    auto shown = std::make_unique<ExportOverview>();
    // Without this fill the icon keeps its default grey.
    if (ready)
        shown->dragIcon.setFill (juce::Colour (0xff39a20c));
    return shown;
}

// Each registration gives the shot's name, its width and height, and the factory that builds the
// component.
const Registration chooser{ { "pages-export-chooser", 700, 500, [] { return preparedPage(); } } };
const Registration result{ { "pages-export-result", 700, 500, resultFace } };
const Registration failure{ { "pages-export-failure", 700, 500, failureNotice } };
const Registration idle{ { "pages-export-overview-idle", 163, 118, [] { return overview (false); } } };
const Registration ready{ { "pages-export-overview-ready", 163, 118, [] { return overview (true); } } };
} // namespace
} // namespace kolu::screenshots
