/*
 * Runs the export step. The page opens with a WAV/AIFF save chooser, which setFileLocations
 * replaces with one that proposes a free name and filters on the normalised file's extension. The
 * chooser's callback, copyTo, copies the file with copySystem. On success it builds the result
 * label and buttons and hides the chooser; on failure it shows the notice. resized shows either
 * the chooser or the result parts, depending on showChooser. "Save another copy..." runs
 * setFileLocations again with the last proposal.
 */
#include "ExportPage.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace kolu
{
namespace
{
FileFilterInfo filterOf (const juce::AudioFormat& format)
{
    // The filter lists the format's extensions under its name.
    return { format.getFileExtensions(), format.getFormatName() };
}
} // namespace

ExportPage::ExportPage() : openFolder (&ExportPage::openFolderInFileManager)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    replaceChooser ({ filterOf (wav), filterOf (aiff) }, false);
    setLookAndFeel (&houseLookAndFeel);
    // The notice starts hidden at z-order 100, above the chooser.
    addChildComponent (notice, 100);
}

ExportPage::~ExportPage()
{
    // The chooser is destroyed first, while the look and feel it was built with still exists.
    chooser.reset();
    setLookAndFeel (nullptr);
}

void ExportPage::replaceChooser (std::vector<FileFilterInfo> filters, bool withoutCancel)
{
    // Assigning here destroys the previous chooser.
    chooser = std::make_unique<FileChooserWindow> (
        std::move (filters), juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
        proposedFile, [this] (juce::File destination) { copyTo (destination); }, houseLookAndFeel, true, withoutCancel);
    addAndMakeVisible (*chooser);
    // A newly added chooser lands above the notice, so the notice is brought back to the front.
    notice.toFront (false);
}

void ExportPage::setFileLocations (const juce::File& importedFile, const juce::File& normalisedFileToExport)
{
    normalisedFile = normalisedFileToExport;
    const auto extension = normalisedFile.getFileExtension();
    // If "song.wav" already exists, the numbered form of the name is proposed instead.
    proposedFile = importedFile.getParentDirectory().getNonexistentChildFile (
        importedFile.getFileNameWithoutExtension(), extension, true);
    showChooser = true;
    // The new chooser offers only the normalised file's extension, with no description and no
    // cancel button.
    replaceChooser ({ FileFilterInfo{ juce::StringArray (extension), {} } }, true);
    resized();
}

void ExportPage::copyTo (const juce::File& destination)
{
    // On failure, showChooser stays true, so the chooser stays in place behind the notice.
    const auto result = SafeFileCopy::copy (normalisedFile, destination, copySystem);
    if (!result.succeeded)
    {
        showFailure (result.reason);
        return;
    }

    exportedFile = destination;
    // Every successful copy builds a new label and new buttons, replacing those of the previous
    // copy.
    resultLabel = std::make_unique<juce::Label>();
    resultLabel->setJustificationType (juce::Justification::centred);
    resultLabel->setText ("Audio file successfully exported to " + destination.getFullPathName(),
                          juce::dontSendNotification);
    addAndMakeVisible (*resultLabel);

    openLocationButton = std::make_unique<juce::TextButton> ("Open file location...");
    saveAnotherCopyButton = std::make_unique<juce::TextButton> ("Save another copy...");
    openLocationButton->addListener (this);
    saveAnotherCopyButton->addListener (this);
    showChooser = false;
    addAndMakeVisible (*openLocationButton);
    addAndMakeVisible (*saveAnotherCopyButton);
    resized();
}

void ExportPage::showFailure (const juce::String& reason)
{
    notice.message = "The file could not be exported: " + reason;
    notice.okButton.setVisible (true);
    notice.yesButton.setVisible (false);
    notice.noButton.setVisible (false);
    notice.show();
}

void ExportPage::resized()
{
    const int w = getWidth(), h = getHeight();
    if (chooser != nullptr)
    {
        chooser->setVisible (showChooser);
        if (showChooser)
            chooser->setBounds (0, 0, w, h);
    }
    for (auto* resultPart :
         { static_cast<juce::Component*> (resultLabel.get()), static_cast<juce::Component*> (openLocationButton.get()),
           static_cast<juce::Component*> (saveAnotherCopyButton.get()) })
        if (resultPart != nullptr)
            resultPart->setVisible (!showChooser);
    if (!showChooser)
    {
        if (openLocationButton != nullptr)
            openLocationButton->setBounds (w / 2 - 160, 2 * (h / 3) - 40, 150, 40);
        if (saveAnotherCopyButton != nullptr)
            saveAnotherCopyButton->setBounds (w / 2 + 10, 2 * (h / 3) - 40, 150, 40);
        if (resultLabel != nullptr)
            resultLabel->setBounds (10, h / 3, w - 20, 50);
    }
    // The notice is laid out only while it is shown.
    if (notice.isVisible())
        notice.setBounds (getLocalBounds());
}

void ExportPage::buttonClicked (juce::Button* button)
{
    if (button == openLocationButton.get())
    {
        if (openFolder)
            openFolder (exportedFile.getParentDirectory());
    }
    else if (button == saveAnotherCopyButton.get())
    {
        // The last proposal stands in for the imported file, so the next name is a free one in the
        // same folder.
        setFileLocations (proposedFile, normalisedFile);
    }
}

void ExportPage::openFolderInFileManager (const juce::File& folder)
{
    juce::ChildProcess process;
    // The folder is passed as a single argument; a stream flag of 0 captures none of the process's
    // output.
    process.start (juce::StringArray{ "xdg-open", folder.getFullPathName() }, 0);
}

} // namespace kolu
