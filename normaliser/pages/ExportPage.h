#pragma once

#include "SafeFileCopy.h"
#include "chooser/FileChooserWindow.h"
#include "look/LookAndFeelOstra.h"
#include "panels/DialogueBox.h"

#include <functional>
#include <memory>

namespace kolu
{

/** The export step's page: a save chooser proposing a name beside the imported file; once a place is
    chosen the normalised file is copied there and the page shows the result with "Open file location..."
    and "Save another copy...". A failed copy shows the reason and keeps the chooser. */
class ExportPage : public juce::Component, public juce::Button::Listener
{
public:
    ExportPage();
    ~ExportPage() override;

    /** Proposes a free name beside `importedFile` with the normalised file's extension and shows a fresh
        chooser. [message thread] */
    void setFileLocations (const juce::File& importedFile, const juce::File& normalisedFileToExport);

    /** Copies the normalised file to `destination`; the chooser's callback. [message thread] */
    void copyTo (const juce::File& destination);

    void resized() override;
    void buttonClicked (juce::Button* button) override;

    std::unique_ptr<FileChooserWindow> chooser;
    LookAndFeelOstra houseLookAndFeel;
    juce::File proposedFile;
    juce::File normalisedFile;
    juce::File exportedFile;
    std::unique_ptr<juce::Label> resultLabel;
    std::unique_ptr<juce::TextButton> openLocationButton;
    std::unique_ptr<juce::TextButton> saveAnotherCopyButton;
    bool showChooser = true;

    /** The notice shown over the page when a copy fails. */
    DialogueBox notice;

    /** Opens a folder in the desktop's file manager; tests replace it. */
    std::function<void (const juce::File& folder)> openFolder;

    /** The system calls of the copy; tests replace them. */
    SafeFileCopy::System copySystem = SafeFileCopy::ordinarySystem();

    /** Starts `xdg-open` on the folder with an argument vector, so that no shell reads its name. [message thread] */
    static void openFolderInFileManager (const juce::File& folder);

private:
    void replaceChooser (std::vector<FileFilterInfo> filters, bool withoutCancel);
    void showFailure (const juce::String& reason);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportPage)
};

} // namespace kolu
