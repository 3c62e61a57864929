// The overlay panels over a checkerboard (so that the blur shows), the about panel in both its states, and
// the file chooser with its new-folder panel over a temporary folder.
#include "chooser/FileChooserWindow.h"
#include "chooser/TemporaryFolder.h"
#include "look/HousePalette.h"
#include "look/LookAndFeelOstra.h"
#include "panels/DialogueBox.h"
#include "panels/ErrorWindow.h"
#include "panels/InformationWindow.h"
#include "screenshots/ScreenshotCatalogue.h"
#include "support/Interaction.h"

#include <memory>

namespace kolu::screenshots
{
namespace
{
/** A checkerboard with one panel over it, opened once the board has its size. */
template <typename Panel>
class PanelOverBoard : public test::Checkerboard
{
public:
    template <typename Setup>
    explicit PanelOverBoard (Setup setup)
    {
        addChildComponent (panel);
        setup (panel);
    }

    void resized() override
    {
        if (getWidth() > 0)
            panel.show();
    }

    Panel panel;
};

std::unique_ptr<juce::Component> question()
{
    return std::make_unique<PanelOverBoard<DialogueBox>> (
        [] (DialogueBox& box)
        {
            box.okButton.setVisible (false);
            box.message = "\"take.wav\" already exists. Do you want to replace it?";
        });
}

std::unique_ptr<juce::Component> error()
{
    return std::make_unique<PanelOverBoard<ErrorWindow>> (
        [] (ErrorWindow& window) { window.message = "The file could not be written: No space left on device"; });
}

class Page : public juce::Component
{
public:
    void paint (juce::Graphics& g) override { g.fillAll (HousePalette::violet); }
};

/** The about panel over a page with a few controls, optionally after a licence button. */
class AboutOverPage : public test::Checkerboard
{
public:
    explicit AboutOverPage (bool showLicence) : licence (showLicence) { addChildComponent (about); }

    void resized() override
    {
        if (getWidth() <= 0)
            return;
        about.show();
        if (licence)
        {
            test::click (*about.legalButtons.front());
            licence = false;
        }
    }

    InformationWindow about;
    bool licence;
};

/** The save chooser embedded in a page, over a temporary folder with a few takes, optionally with the
    new-folder panel open. */
class ChooserPage : public Page
{
public:
    explicit ChooserPage (bool newFolder)
        : chooser (
              { { { "wav" }, "WAV files" }, { { "aiff", "aif" }, "AIFF files" } },
              juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles, folder.folder,
              [] (juce::File) {}, look, true, false),
          openNewFolder (newFolder)
    {
        folder.folder.getChildFile ("Session 12").createDirectory();
        for (const char* name : { "take 1.wav", "take 2.wav", "TAKE 3.WAV", "notes.txt", "mix.aiff" })
            folder.addFile (name);
        chooser.browser->refresh();
        addAndMakeVisible (chooser);
        chooser.browser->setFileName ("normalised take");
    }

    void resized() override
    {
        chooser.setBounds (getLocalBounds());
        // The list is read on the browser's own thread.
        test::pumpMessages (400);
        if (openNewFolder && getWidth() > 0)
        {
            chooser.newFolderDialogue.show();
            chooser.newFolderDialogue.nameEditor.setText ("Masters");
            openNewFolder = false;
        }
    }

    test::TemporaryFolder folder;
    LookAndFeelOstra look;
    FileChooserWindow chooser;
    bool openNewFolder;
};

const Registration questionPanel{ { "panels-question", 500, 400, question } };
const Registration errorPanel{ { "panels-error", 500, 400, error } };
const Registration aboutPanel{ { "panels-about", 500, 460, [] { return std::make_unique<AboutOverPage> (false); } } };
const Registration aboutLicence{ { "panels-about-licence", 500, 460,
                                   [] { return std::make_unique<AboutOverPage> (true); } } };
const Registration chooserPage{ { "chooser-save", 600, 450, [] { return std::make_unique<ChooserPage> (false); } } };
const Registration newFolderPage{ { "chooser-new-folder", 600, 450,
                                    [] { return std::make_unique<ChooserPage> (true); } } };
} // namespace
} // namespace kolu::screenshots
