// The workflow through the five tabs: file import, analysis, normalisation, export and preset changes.
#include "ChannelLayoutChoice.h"
#include "DeclaredChannelLayout.h"
#include "FileArgument.h"
#include "MainComponent.h"
#include "presets/PresetTexts.h"

#include <filesystem>

namespace kolu
{
namespace
{
// Files with fewer than one or more than this many channels are refused before any layout is
// chosen.
constexpr int supportedChannelCount = 10;
const juce::Colour greyIcon{ 0xff9791ac };
const juce::Colour greenIcon{ 0xff39a20c };
const juce::Colour errorTitle{ 0xffd92343 };
const juce::Colour warningTitle{ 0xfff5a344 };
const juce::Colour processingTitle{ 0xff005e7b };

// Shows one decimal place: a progress of 0.4567 becomes "45.7%".
juce::String percentOf (float progress) { return juce::String (progress * 100.0f, 1) + "%"; }

bool isRegularFile (const juce::File& file)
{
    // The error code makes a missing path give false instead of throwing. A folder also gives
    // false.
    std::error_code error;
    return std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error);
}
} // namespace

void MainComponent::setTabEnabled (int index, bool enabled)
{
    // The null check covers an index that has no button.
    if (auto* button = tabs.getTabbedButtonBar().getTabButton (index))
    {
        button->setEnabled (enabled);
        button->repaint();
    }
}

void MainComponent::setExportReady (bool ready)
{
    // Guards calls made before build has stored the overview pointer.
    if (exportOverview == nullptr)
        return;
    // A grey icon names no file and takes no clicks: nothing stale can be dragged out.
    exportOverview->dragIcon.filePath =
        ready && worker != nullptr ? worker->outputFile.getFullPathName() : juce::String();
    exportOverview->dragIcon.setFill (ready ? greenIcon : greyIcon);
    exportOverview->dragIcon.setMouseCursor (ready ? juce::MouseCursor::DraggingHandCursor
                                                   : juce::MouseCursor::NormalCursor);
    exportOverview->setInterceptsMouseClicks (ready, true);
    // The overview is laid out again so the new icon state shows at once.
    exportOverview->resized();
}

void MainComponent::resetToTab (int n)
{
    // Example: n = 1 enables tabs 0 and 1 and disables tabs 2 to 4.
    for (int index = 0; index < tabs.getNumTabs(); ++index)
        setTabEnabled (index, index <= n);
    // The comply overview is cleared on every reset. The analyse overview is cleared only when
    // going back to import or preset, so resetToTab(2) keeps a finished analysis's readout.
    complyOverview->update ("Select to Normalise", {}, 0.0f);
    if (n <= 1)
        analyseOverview->update ("Select to Analyse", {}, 0.0f);
    // Changing the current tab reaches tabChanged, which starts work for tabs 0, 2 and 3.
    // Selecting the tab that is already current does not, which presetSet makes up for.
    tabs.setCurrentTabIndex (n, true);
}

void MainComponent::showNotice (const juce::String& message)
{
    dialogueBox.message = message;
    // Only the OK button is shown: a notice informs and asks no question.
    dialogueBox.okButton.setVisible (true);
    dialogueBox.yesButton.setVisible (false);
    dialogueBox.noButton.setVisible (false);
    dialogueBox.minimumWidth = 300;
    dialogueBox.minimumHeight = 200;
    dialogueBox.show();
    // resized runs after show, because resized fits the dialogue box to the component only while
    // the box is visible.
    resized();
}

void MainComponent::tabChanged (int newIndex, int)
{
    if (newIndex == 0 && importPage != nullptr)
    {
        // A worker whose input file has an empty name has no file yet, so the chooser starts in
        // the home folder.
        const auto initialFile = worker != nullptr && worker->inputFile.getFileName().isNotEmpty()
                                     ? worker->inputFile
                                     : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        // Assigning the new chooser destroys the previous one, so every visit to the tab gets a
        // fresh chooser at the current file.
        importPage->chooser = std::make_unique<FileChooserWindow> (
            importPage->filters, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
            initialFile, importPage->fileChosenCallback, importPage->getLookAndFeel(), true, true);
        importPage->addAndMakeVisible (*importPage->chooser);
        importPage->resized();
        // The import step works on the wide layout, so the header shows it expanded.
        header.setExpanded (true);
        // The expanded width, the same 1000 pixels expandCallback uses.
        animateWidthTo (1000);
    }
    else if (newIndex == 2 && worker != nullptr && !worker->hasStarted())
    {
        try
        {
            // Analysis starts only while the worker reports it has not started, so returning to
            // this tab does not restart it.
            worker->analyse();
        }
        catch (const std::exception& error)
        {
            // On failure, the half-filled analysis meter is dropped and the workflow returns to
            // import with the reason shown.
            analysisMeter.reset();
            resetToTab (0);
            showNotice (error.what());
        }
    }
    else if (newIndex == 3)
    {
        // The search view's smoothing restarts from zero on every visit to this tab.
        searchView.smoothedProgress = 0.0f;
        // No second normalisation starts while the worker is busy.
        if (worker != nullptr && !worker->isWorking)
        {
            try
            {
                worker->normalise();
            }
            catch (const std::exception& error)
            {
                // Same recovery as for a failed analysis, but for the output meter.
                outputMeter.reset();
                resetToTab (0);
                showNotice (error.what());
            }
        }
    }
}

void MainComponent::fileSelectedCallback (juce::File file)
{
    // Every step that can fail runs before anything of the previous file is touched.
    if (!isRegularFile (file))
    {
        // A folder or a missing path gets the same notice as an unreadable file.
        showNotice (file.getFileName() + " is not a readable audio file");
        return;
    }
    // A local manager with the basic formats, so this probe needs nothing from the current worker.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The reader is only a probe for the channel count and the declared layout. It is closed
    // before the worker opens the file.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        showNotice (file.getFileName() + " is not a readable audio file");
        return;
    }
    const int channels = static_cast<int> (reader->numChannels);
    ChannelConfigurationType measuredWith = Stereo;
    try
    {
        // Example: a 12-channel file gives the notice "12 channels are not supported. No channel
        // layout found." and the previous file stays open.
        if (channels < 1 || channels > supportedChannelCount)
            throw std::runtime_error (juce::String (channels).toStdString() +
                                      " channels are not supported. No channel layout found.");
        measuredWith = chooseChannelLayout (channels, std::nullopt, getDeclaredChannelLayout (*reader), settings);
    }
    catch (const std::exception& error)
    {
        showNotice (error.what());
        return;
    }
    // The probe reader is closed before the worker opens the same file.
    reader.reset();

    worker.reset(); // joins a running pass before the meters go
    analysisMeter.reset();
    outputMeter.reset();
    worker = makeWorker();
    try
    {
        // If the worker refuses the file, the previous file is already gone, so the tabs go back
        // to import.
        worker->setFile (file);
    }
    catch (const std::exception& error)
    {
        resetToTab (0);
        showNotice (error.what());
        return;
    }

    setExportReady (false);
    // The result viewport shows the level view again, in case it was left showing the search view.
    resultViewport.setViewedComponent (&resultView, false);
    importOverview->setFile (file);
    showLayoutChoice (channels, measuredWith);
    // The preset tab becomes current and the analyse tab is enabled, so selecting it starts the
    // analysis through tabChanged.
    resetToTab (1);
    setTabEnabled (2, true);
}

void MainComponent::showLayoutChoice (int channels, ChannelConfigurationType measuredWith)
{
    // Only layouts with the file's channel count: the engine refuses any other. None for mono or stereo.
    auto& box = settingsPage.channelConfigurationBox;
    // No notification is sent, so clearing and refilling the box raises no change callbacks.
    box.clear (juce::dontSendNotification);
    settingsPage.channelConfigurationTypes.clear();
    settingsPage.channelConfigurationType = measuredWith;
    settingsPage.showChannelConfiguration = channels > 2;
    if (const auto layouts = ChannelConfiguration::PossibleConfigurationsPerNumChannels.find (channels);
        channels > 2 && layouts != ChannelConfiguration::PossibleConfigurationsPerNumChannels.end())
    {
        // Item ids start at 1, because a combo box item id of 0 is not allowed.
        int itemId = 1;
        for (const auto layout : layouts->second)
        {
            settingsPage.channelConfigurationTypes.add (
                ChannelConfiguration::GetStringFromChannelConfigurationType (layout));
            box.addItem (ChannelConfiguration::AllChannelConfigurations.at (layout), itemId);
            // The layout the file was measured with is preselected.
            if (layout == measuredWith)
                box.setSelectedId (itemId, juce::dontSendNotification);
            ++itemId;
        }
        box.setTooltip ("Channel Configuration");
    }
    box.setVisible (settingsPage.showChannelConfiguration);
    settingsPage.resized();
}

bool MainComponent::hasAudioFileExtension (const juce::File& file)
{
    // Matching is by extension only: a file with a known extension can still fail in
    // fileSelectedCallback.
    return formatManager.findFormatForFileExtension (file.getFileExtension()) != nullptr;
}

bool MainComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Accepting the drag needs only one path with a known extension, so a drop that mixes in other
    // files is still accepted.
    for (const auto& path : files)
        if (hasAudioFileExtension (fileFromArgument (path, juce::File::getCurrentWorkingDirectory())))
            return true;
    return false;
}

void MainComponent::filesDropped (const juce::StringArray& files, int, int)
{
    for (const auto& path : files)
    {
        const auto file = fileFromArgument (path, juce::File::getCurrentWorkingDirectory());
        // Only the first file with a known extension is opened; the rest of the drop is ignored.
        if (hasAudioFileExtension (file))
        {
            fileSelectedCallback (file);
            return;
        }
    }
}

void MainComponent::openFiles (const juce::Array<juce::File>& files)
{
    for (const auto& file : files)
    {
        if (hasAudioFileExtension (file))
        {
            fileSelectedCallback (file);
            return;
        }
    }
    // When no extension matched, the first file is opened anyway, so its notice says why it cannot
    // be used.
    if (!files.isEmpty())
        fileSelectedCallback (files.getFirst());
}

void MainComponent::actionListenerCallback (const juce::String& message)
{
    // A failure from either pass drops both meters, puts the level view back, returns to import
    // and shows the worker's reason.
    if (LoudnessMeterWorker::isFailureStatus (message))
    {
        analysisMeter.reset();
        outputMeter.reset();
        resultViewport.setViewedComponent (&resultView, false);
        resetToTab (0);
        showNotice (LoudnessMeterWorker::getFailureReason (message));
        return;
    }
    // The checks are independent ifs, each comparing the message against one status.
    if (message == LoudnessMeterWorker::ANALYSED)
    {
        updateProgress (1.0f);
        // A finished analysis unlocks the comply tab.
        setTabEnabled (3, true);
    }
    if (message == LoudnessMeterWorker::INTELLIGENCE_START)
        resultViewport.setViewedComponent (&searchView, false);
    if (message == LoudnessMeterWorker::INTELLIGENCE_END)
        resultViewport.setViewedComponent (&resultView, false);
    if (message == LoudnessMeterWorker::NORMALISED)
    {
        updateProgress (1.0f);
        setTabEnabled (4, true);
        // The export page is given both the input file and the normalised output file.
        exportPage.setFileLocations (worker->inputFile, worker->outputFile);
        setExportReady (true);
    }
    if (message == IntelligentNormVisualisation::NORMALISATION_SEARCH_STOP)
    {
        // Only a running search can take the values tried so far.
        if (worker != nullptr && worker->isWorking && worker->workPhase == 2)
            worker->requestUseValues();
        // The level view returns even when no search was running.
        resultViewport.setViewedComponent (&resultView, false);
    }
}

void MainComponent::updateProgress (float progress)
{
    if (worker == nullptr)
        return;
    // Work phase 0 is analysis into analysisMeter, 1 is normalisation into outputMeter, and 2 is
    // the gain search.
    const int phase = worker->workPhase;
    if (phase == 0 || phase == 1)
    {
        auto& meter = phase == 0 ? analysisMeter : outputMeter;
        // A meter that is not made yet or was dropped after a failure leaves nothing to show.
        if (meter == nullptr)
            return;
        auto* overview = phase == 0 ? analyseOverview : complyOverview;
        // Example: phase 0 at 0.25 gives "Analysing: 25.0%". At 1 it gives "Analysis", to which
        // the checks below append, for example, " completed".
        juce::String title = progress < 1.0f ? (phase == 0 ? "Analysing: " : "Normalising: ") + percentOf (progress)
                                             : juce::String (phase == 0 ? "Analysis" : "Normalisation");
        // Errors take precedence over warnings: true-peak overshoots show red even when warnings
        // exist too.
        if (!meter->getCombinedErrors().empty())
        {
            overview->progressBar.setStatus (dravin::ProgressBar::error);
            overview->titleLabel.setColour (juce::Label::textColourId, errorTitle);
            title << " contains TP Overshoots";
        }
        else if (!meter->getCombinedWarnings().empty())
        {
            overview->progressBar.setStatus (dravin::ProgressBar::warning);
            overview->titleLabel.setColour (juce::Label::textColourId, warningTitle);
            title << (phase == 0 ? " contains Warnings" : " contains Custom Warnings");
        }
        else
        {
            overview->progressBar.setStatus (dravin::ProgressBar::ok);
            overview->titleLabel.setColour (juce::Label::textColourId, greenIcon);
            title << " completed";
        }
        auto preset = meter->preset;
        // Integrated loudness and the highest true peak are shown with one decimal, the loudness
        // in the preset's unit.
        const juce::String text = "Integrated Loudness: " + juce::String (meter->integratedLoudness.load(), 1) +
                                  getLoudnessUnit (preset) +
                                  "\nMax TP: " + juce::String (meter->truePeakHistory.GetMaxValue(), 1) + "dbTP";
        overview->update (title, text, progress);
    }
    else if (phase == 2)
    {
        float s = searchView.smoothedProgress;
        // Each call moves the shown value one fiftieth of the way. Example: from 0 towards 0.5 it
        // becomes 0.01. Within 0.001 it snaps to the target.
        s += (progress - s) / 50.0f;
        if (std::abs (s - progress) < 0.001f)
            s = progress;
        searchView.smoothedProgress = s;
        // Pass count, tested loudness and gain are read straight from the worker's published
        // values.
        searchView.currentPass = worker->passCount;
        searchView.testedLoudness = worker->resultLoudness;
        searchView.testedGain = worker->currentGainDb;
        searchView.repaint(); // directly: a posted repaint could outlive the view
        const juce::String title =
            (s < 1.0f ? "Calculating Parameters: " + percentOf (s) : juce::String ("Calculated")) + "\nfor TP limiting";
        complyOverview->progressBar.setStatus (dravin::ProgressBar::processing);
        complyOverview->titleLabel.setColour (juce::Label::textColourId, processingTitle);
        complyOverview->update (title, "Number of passes: " + juce::String (worker->passCount.load()), s);
    }
}

void MainComponent::presetSet (MeterWarningPreset)
{
    // With fewer than three tabs, or no worker, there is no workflow to restart yet.
    if (tabs.getNumTabs() < 3 || worker == nullptr)
        return;
    // Work done under the previous preset is stopped and discarded, and the export icon goes grey.
    worker->stopWorkAndReset();
    setExportReady (false);
    // No file open: nothing to analyse again.
    if (worker->inputFile.getFileName().isEmpty())
        return;
    if (tabs.getCurrentTabIndex() >= 2)
    {
        // From tab 3 or 4, resetToTab(2) changes the tab and so starts the analysis through
        // tabChanged. On tab 2 itself the tab does not change, so tabChanged is called here
        // directly.
        const bool tabWillStartAnalysis = tabs.getCurrentTabIndex() != 2;
        resetToTab (2);
        if (!tabWillStartAnalysis)
            tabChanged (2, 2);
        return;
    }
    // On the import or preset tab, the readouts are cleared and analysis is unlocked, while comply
    // and export stay locked until it runs again.
    complyOverview->update ("Select to Normalise", {}, 0.0f);
    analyseOverview->update ("Select to Analyse", {}, 0.0f);
    setTabEnabled (2, true);
    setTabEnabled (3, false);
    setTabEnabled (4, false);
}

void MainComponent::presetModifide()
{
    if (tabs.getNumTabs() < 3 || worker == nullptr)
        return;
    // The preset is read again from the store by the page's name, so the overview shows its
    // current values.
    auto preset = settings.GetMeterPreset (settingsPage.presetName);
    presetOverview->updatePreset (preset);
    worker->stopWorkAndReset();
    setExportReady (false);
    // A layout picked in the box is the one the next analysis measures with.
    if (settingsPage.showChannelConfiguration && settingsPage.channelConfigurationType != worker->getChannelLayout())
    {
        try
        {
            worker->setChannelLayout (settingsPage.channelConfigurationType);
        }
        catch (const std::exception& error)
        {
            // The refusal is only shown; the reset of the tabs below still happens.
            showNotice (error.what());
        }
    }
    if (worker->inputFile.getFileName().isEmpty())
        return;
    // Unlike presetSet, the current tab is left as it is and no analysis starts here.
    complyOverview->update ("Select to Normalise", {}, 0.0f);
    analyseOverview->update ("Select to Analyse", {}, 0.0f);
    setTabEnabled (2, true);
    setTabEnabled (3, false);
    setTabEnabled (4, false);
}

} // namespace kolu
