#pragma once

#include "ExportOverview.h"
#include "ExportPage.h"
#include "ImportOverview.h"
#include "ImportPage.h"
#include "IntelligentNormVisualisation.h"
#include "LoudnessMeterWorker.h"
#include "PresetOverview.h"
#include "PrivateTemporaryFolder.h"
#include "ProgressOverview.h"
#include "SettingsPage.h"
#include "StandaloneHeader.h"
#include "Visualization.h"
#include "WorkflowTabbedComponent.h"
#include "look/LookAndFeelOstra.h"
#include "panels/BlurBackgroundComponent.h"
#include "panels/DialogueBox.h"
#include "panels/InformationWindow.h"
#include "settings/LoudnessAnalyserPluginSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kolu
{

/** The whole content of the normaliser's window: header, the five workflow tabs with their pages, the
    about and notice panels, the settings store, the meters and the worker that fills them; animates its
    own width between the collapsed 310 and the expanded 1000 pixels. */
class MainComponent : public juce::Component,
                      public WorkflowTabbedComponent::Listener,
                      public juce::Timer,
                      public juce::ActionListener,
                      public juce::FileDragAndDropTarget,
                      public StandaloneHeader::Listener,
                      public BlurBackgroundComponent::Listener
{
public:
    /** Opens the store over the user's settings file; normalised files go to a private folder in the
        system's temporary folder. [message thread] */
    MainComponent();
    /** The same over the given settings file and temporary parent folder (tests). [message thread] */
    MainComponent (const juce::File& settingsFile, const juce::File& temporaryParent);
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void tabChanged (int newIndex, int previousIndex) override;
    /** One 25 ms tick of the width animation. [message thread] */
    void timerCallback() override;
    void actionListenerCallback (const juce::String& message) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void expandCallback (bool expanded) override;
    void helpCallback() override;
    void blurBackgroundComponentVisibilityChanged (BlurBackgroundComponent* panel, bool visible) override;

    /** Opens the file when it is a readable audio file the engine can measure; else shows a notice and
        leaves the previous file, results and tabs as they were. [message thread] */
    void fileSelectedCallback (juce::File file);
    /** Opens files named on the command line as a drop opens them (the first with an audio file's extension); when
        none has one, the first gets the notice a file that cannot be read gets, since it was named on purpose.
        [message thread] */
    void openFiles (const juce::Array<juce::File>& files);
    /** Unlocks tabs 0 to n and makes tab n current. [message thread] */
    void resetToTab (int n);
    /** The worker's progress (0 to 1) into the overviews. [message thread] */
    void updateProgress (float progress);
    void presetSet (MeterWarningPreset preset);
    void presetModifide();

    /** Starts the width animation towards `target` unless the component already has that width. [message thread] */
    void animateWidthTo (int target);

    const juce::File& getTemporaryFolder() const noexcept { return temporaryFolder.getFolder(); }

    // The parts the workflow drives, open to the window tests.
    LookAndFeelOstra lookAndFeel;
    StandaloneHeader header;
    WorkflowTabbedComponent tabs;
    ExportPage exportPage;
    std::unique_ptr<LoudnessMeter> analysisMeter;
    std::unique_ptr<LoudnessMeter> outputMeter;
    PrivateTemporaryFolder temporaryFolder;
    std::unique_ptr<LoudnessMeterWorker> worker;
    ExportOverview* exportOverview = nullptr;
    Visualization resultView{ meterSourceOf (outputMeter) };
    Visualization analysisView{ meterSourceOf (analysisMeter) };
    ImportOverview* importOverview = nullptr;
    PresetOverview* presetOverview = nullptr;
    InformationWindow informationWindow;
    LoudnessAnalyserPluginSettings settings;
    SettingsPage settingsPage{ settings };
    IntelligentNormVisualisation searchView;
    juce::Viewport settingsViewport, analysisViewport, resultViewport;
    juce::AudioFormatManager formatManager;
    const int maximumStep = 100;
    int targetWidth = 0;
    int startWidth = 0;
    const int initialWidth = 250;
    const int initialHeight = 600;
    ProgressOverview* analyseOverview = nullptr;
    ProgressOverview* complyOverview = nullptr;
    std::unique_ptr<ImportPage> importPage;
    DialogueBox dialogueBox;

private:
    void build();
    std::unique_ptr<LoudnessMeterWorker> makeWorker();
    void showNotice (const juce::String& message);
    bool hasAudioFileExtension (const juce::File& file);
    void setExportReady (bool ready);
    void setTabEnabled (int index, bool enabled);
    /** The parent window's resize limits (heights up to the largest size), also told to the window manager. */
    void setWindowLimits (int minimumWidth, int minimumHeight, int maximumWidth);
    /** The limits of the expanded or the collapsed layout. */
    void applyWindowLimits (bool expanded);
    void showLayoutChoice (int channels, ChannelConfigurationType measuredWith);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};

} // namespace kolu
