// The program's content off screen: opening files, refusing bad ones, and what closing leaves behind.
#include "MainComponent.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kolu::main_component_test
{
namespace
{
/** A scratch folder standing in for the system's temporary folder, and a stereo WAV in another. */
class MainComponentTest : public testing::Test
{
public:
    // Each test gets a fresh folder: createTempFile only names it, createDirectory makes it. The
    // component's temporary folders go under "tmp" and the test audio under "audio", so a test can
    // count what the component leaves in "tmp" without the WAVs being counted too.
    void SetUp() override
    {
        scratch = juce::File::createTempFile ("main-component");
        scratch.createDirectory();
        temporaryParent = scratch.getChildFile ("tmp");
        temporaryParent.createDirectory();
        audio = scratch.getChildFile ("audio");
        audio.createDirectory();
    }

    // Recursive deletion also removes the FIFO, the folders made by the cases and anything a
    // component left behind.
    void TearDown() override { scratch.deleteRecursively(); }

    // Writes one second at 48 kHz of a quarter-amplitude sine on every channel, at 24 bits. The
    // writer owns the FileOutputStream, and the unique_ptr destroys the writer on return, which
    // finishes the file before any test opens it.
    juce::File writeWav (const juce::String& name, int channels)
    {
        auto file = audio.getChildFile (name);
        juce::AudioBuffer<float> buffer (channels, 48000);
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, 0.25f * std::sin (0.05f * static_cast<float> (i)));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            new juce::FileOutputStream (file), 48000.0, static_cast<unsigned> (channels), 24, {}, 0));
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        return file;
    }

    // The settings file lives in the scratch folder, so a stored last preset cannot leak from one
    // test to another, and the component makes its own temporary folder inside temporaryParent.
    std::unique_ptr<MainComponent> makeComponent()
    {
        return std::make_unique<MainComponent> (scratch.getChildFile ("settings.xml"), temporaryParent);
    }

    juce::File scratch, temporaryParent, audio;
};

// There are five tabs, with index 0 for importing. At start only that tab can be chosen, and the
// import page already has its file chooser.
TEST_F (MainComponentTest, StartsOnTheImportTabWithOnlyItUnlocked)
{
    auto component = makeComponent();
    EXPECT_EQ (component->tabs.getCurrentTabIndex(), 0);
    EXPECT_TRUE (component->tabs.getTabbedButtonBar().getTabButton (0)->isEnabled());
    for (int tab = 1; tab < 5; ++tab)
        EXPECT_FALSE (component->tabs.getTabbedButtonBar().getTabButton (tab)->isEnabled()) << tab;
    EXPECT_NE (component->importPage->chooser, nullptr);
}

// A readable stereo file moves to tab 1 and unlocks tab 2. Tab 3 stays locked because it waits for
// an analysis, as the event table further down shows.
TEST_F (MainComponentTest, AReadableFileUnlocksThePresetAndAnalyseTabs)
{
    auto component = makeComponent();
    component->fileSelectedCallback (writeWav ("music.wav", 2));
    EXPECT_EQ (component->tabs.getCurrentTabIndex(), 1);
    EXPECT_TRUE (component->tabs.getTabbedButtonBar().getTabButton (2)->isEnabled());
    EXPECT_FALSE (component->tabs.getTabbedButtonBar().getTabButton (3)->isEnabled());
    EXPECT_EQ (component->worker->inputFile.getFileName(), "music.wav");
    EXPECT_FALSE (component->dialogueBox.isVisible());
}

// Each case first opens good.wav, so there is a previous state to keep, then offers a bad path.
// The notice names the file by its name only, except for a readable file whose channel count has
// no layout, which gets its own text.
TEST_F (MainComponentTest, AFileThatCannotBeOpenedKeepsThePreviousFileAndShowsANotice)
{
    struct Case
    {
        const char* what;
        std::function<juce::File (MainComponentTest&)> make;
        const char* notice;
    };
    const std::vector<Case> cases{
        { "not audio",
          [] (MainComponentTest& t)
          {
              auto f = t.audio.getChildFile ("text.wav");
              f.replaceWithText ("not a wave file");
              return f;
          },
          "text.wav is not a readable audio file" },
        { "missing", [] (MainComponentTest& t) { return t.audio.getChildFile ("gone.wav"); },
          "gone.wav is not a readable audio file" },
        { "a folder",
          [] (MainComponentTest& t)
          {
              auto f = t.audio.getChildFile ("folder.wav");
              f.createDirectory();
              return f;
          },
          "folder.wav is not a readable audio file" },
        { "a FIFO",
          [] (MainComponentTest& t)
          {
              auto f = t.audio.getChildFile ("pipe.wav");
              // A named pipe with a .wav extension: the path exists but is not a regular file.
              mkfifo (f.getFullPathName().toRawUTF8(), 0600);
              return f;
          },
          "pipe.wav is not a readable audio file" },
        { "eleven channels", [] (MainComponentTest& t) { return t.writeWav ("eleven.wav", 11); },
          "11 channels are not supported. No channel layout found." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto component = makeComponent();
        const auto good = writeWav ("good.wav", 2);
        component->fileSelectedCallback (good);
        auto* workerBefore = component->worker.get();

        component->fileSelectedCallback (c.make (*this));

        // Compared by address: the same worker object must remain, not one rebuilt for the old
        // file.
        EXPECT_EQ (component->worker.get(), workerBefore);
        EXPECT_EQ (component->worker->inputFile, good);
        EXPECT_EQ (component->tabs.getCurrentTabIndex(), 1);
        EXPECT_TRUE (component->tabs.getTabbedButtonBar().getTabButton (2)->isEnabled());
        EXPECT_TRUE (component->dialogueBox.isVisible());
        EXPECT_EQ (component->dialogueBox.message, c.notice);
    }
}

// The first two dropped paths neither exist nor have an audio extension, so they are passed over
// and the third opens. A drop made only of such names draws no interest at all.
TEST_F (MainComponentTest, ADropOpensTheFirstReadablePath)
{
    auto component = makeComponent();
    const auto wav = writeWav ("third.wav", 2);
    const juce::StringArray drop{ audio.getChildFile ("one.txt").getFullPathName(),
                                  audio.getChildFile ("two.pdf").getFullPathName(), wav.getFullPathName() };
    EXPECT_TRUE (component->isInterestedInFileDrag (drop));
    EXPECT_FALSE (component->isInterestedInFileDrag ({ "a.txt", "b.pdf" }));
    component->filesDropped (drop, 0, 0);
    EXPECT_EQ (component->worker->inputFile, wav);
}

TEST_F (MainComponentTest, AFileUrlFromAnotherHostOpensThePathAfterTheHost)
{
    auto component = makeComponent();
    const auto wav = writeWav ("hosted.wav", 2);
    // The "localhost" host is dropped and the rest of the URI is opened as an absolute path.
    component->filesDropped ({ "file://localhost" + wav.getFullPathName() }, 0, 0);
    EXPECT_EQ (component->worker->inputFile, wav);
}

TEST_F (MainComponentTest, ADroppedFileUriWithEscapesAndAPlusOpensThatFile)
{
    auto component = makeComponent();
    const auto wav = writeWav ("take one+two.wav", 2);
    // The URI escapes the space as %20 but leaves the '+' bare; opening the very file whose name
    // holds both shows that '+' is not read as a space.
    component->filesDropped ({ "file://" + wav.getParentDirectory().getFullPathName() + "/take%20one+two.wav" }, 0, 0);
    ASSERT_NE (component->worker, nullptr);
    EXPECT_EQ (component->worker->inputFile, wav);
    EXPECT_FALSE (component->dialogueBox.isVisible());
}

// Files from the command line go the way of a drop: the first with an audio extension opens. When
// none has one, or the file is missing, the notice names the first file and the component stays on
// tab 0; an empty list leaves the start state without any notice.
TEST_F (MainComponentTest, FilesFromTheCommandLineOpenAsADropOrShowTheNoticeForTheFirst)
{
    struct Case
    {
        std::vector<const char*> names;
        const char* opened; // empty: nothing opens
        const char* notice; // empty: none
        const char* label;
    };
    const std::vector<Case> cases{
        { { "notes.txt", "take.wav", "other.wav" }, "take.wav", "", "the first with an audio extension" },
        { { "notes.txt", "readme" }, "", "notes.txt is not a readable audio file", "none with an audio extension" },
        { { "missing.wav" }, "", "missing.wav is not a readable audio file", "a missing file" },
        { {}, "", "", "no files" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Written anew for each case; each component is built after the files exist, so every case
        // sees the same folder.
        writeWav ("take.wav", 2);
        writeWav ("other.wav", 2);
        audio.getChildFile ("notes.txt").replaceWithText ("not audio");
        juce::Array<juce::File> files;
        for (const auto* name : c.names)
            files.add (audio.getChildFile (name));

        auto component = makeComponent();
        component->openFiles (files);

        const bool opens = *c.opened != 0;
        EXPECT_EQ (component->tabs.getCurrentTabIndex(), opens ? 1 : 0);
        EXPECT_EQ (component->tabs.getTabbedButtonBar().getTabButton (2)->isEnabled(), opens);
        if (opens)
        {
            EXPECT_EQ (component->worker->inputFile, audio.getChildFile (c.opened));
        }
        EXPECT_EQ (component->dialogueBox.isVisible(), *c.notice != 0);
        if (*c.notice != 0)
        {
            EXPECT_EQ (component->dialogueBox.message, c.notice);
        }
    }
}

// The component's own folder is removed on destruction even with a file in it, while the other
// entries under the same parent survive.
TEST_F (MainComponentTest, ClosingDeletesOnlyItsOwnTemporaryFolder)
{
    const auto neighbour = temporaryParent.getChildFile ("someone-elses.txt");
    neighbour.replaceWithText ("keep me");
    const auto neighbourFolder = temporaryParent.getChildFile ("another-program");
    neighbourFolder.createDirectory();

    juce::File ownFolder;
    {
        auto component = makeComponent();
        ownFolder = component->getTemporaryFolder();
        EXPECT_TRUE (ownFolder.isDirectory());
        EXPECT_TRUE (ownFolder.isAChildOf (temporaryParent));
        ownFolder.getChildFile ("normalised.wav").replaceWithText ("written by a pass");
    }

    EXPECT_FALSE (ownFolder.exists());
    EXPECT_EQ (neighbour.loadFileAsString(), "keep me");
    EXPECT_TRUE (neighbourFolder.isDirectory());
    // Only the neighbour's file and folder remain, so the component left nothing else behind.
    EXPECT_EQ (temporaryParent.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}

TEST_F (MainComponentTest, ALastPresetThatNoLongerExistsStartsWithTheDefaultPreset)
{
    {
        // The store is written and destroyed in its own scope before the component reads the same
        // settings file.
        LoudnessAnalyserPluginSettings store (scratch.getChildFile ("settings.xml"));
        store.WriteSettings ([] (juce::PropertySet& s) { s.setValue ("CurrentPreset", "Deleted Preset"); });
    }
    std::unique_ptr<MainComponent> component;
    // A stored preset name that no longer exists must not throw; the component falls back to the
    // default preset instead.
    ASSERT_NO_THROW (component = makeComponent());
    EXPECT_EQ (component->settingsPage.presetName, "EBU R-128 v.3");
}

// Opening the panel mid-animation stops the timer and jumps to the target width of 1000. Since
// that is already wider than the panel needs, closing keeps 1000. From 310 the panel widens the
// window to 450, and closing restores 310.
TEST_F (MainComponentTest, OpeningTheAboutPanelFinishesTheWidthAnimationAndRestoresTheWidthOnClose)
{
    auto component = makeComponent();
    component->setSize (310, 600);
    component->animateWidthTo (1000);
    ASSERT_TRUE (component->isTimerRunning());
    component->helpCallback();
    EXPECT_FALSE (component->isTimerRunning());
    EXPECT_EQ (component->getWidth(), 1000);
    component->informationWindow.close();
    EXPECT_EQ (component->getWidth(), 1000);

    component->setSize (310, 600);
    component->helpCallback();
    EXPECT_EQ (component->getWidth(), 450);
    component->informationWindow.close();
    EXPECT_EQ (component->getWidth(), 310);
}

TEST_F (MainComponentTest, TheImportStepLeavesTheHeaderExpanded)
{
    auto component = makeComponent();
    component->header.setExpanded (false);
    component->fileSelectedCallback (writeWav ("music.wav", 2));
    // Returning to tab 0 after a file was opened expands the header again, even though it was
    // collapsed before the file came.
    component->resetToTab (0);
    EXPECT_TRUE (component->header.isExpanded());
}
} // namespace
} // namespace kolu::main_component_test

namespace kolu::main_component_test
{
namespace
{
// A six-channel file shows the layout box with exactly the layouts listed for six channels, so
// mono, stereo and the five-channel layout are absent. The selected entry matches the page's
// layout type. A later stereo file hides the box, empties it and sets Stereo.
TEST_F (MainComponentTest, TheLayoutBoxListsOnlyLayoutsOfTheFilesChannelCount)
{
    auto component = makeComponent();
    auto& page = component->settingsPage;

    component->fileSelectedCallback (writeWav ("surround.wav", 6));
    EXPECT_TRUE (page.showChannelConfiguration);
    EXPECT_TRUE (page.channelConfigurationBox.isVisible());
    EXPECT_EQ (page.channelConfigurationTypes.size(),
               static_cast<int> (ChannelConfiguration::PossibleConfigurationsPerNumChannels.at (6).size()));
    for (const auto other : { Mono, Stereo, L_R_C_Ls_Rs })
        EXPECT_FALSE (page.channelConfigurationTypes.contains (
            ChannelConfiguration::GetStringFromChannelConfigurationType (other)));
    const auto selected = page.channelConfigurationTypes[page.channelConfigurationBox.getSelectedItemIndex()];
    EXPECT_EQ (ChannelConfiguration::GetChannelConfigurationTypeFromTypeString (selected.toStdString()),
               page.channelConfigurationType);
    // Showing the analyses tab hands the page's layout to the worker.
    component->tabs.setCurrentTabIndex (2); // analyses
    EXPECT_EQ (component->worker->getChannelLayout(), page.channelConfigurationType);
    // Stops the pass the analyses tab started before the next file is opened.
    component->worker->stopWorkAndReset();

    component->fileSelectedCallback (writeWav ("stereo.wav", 2));
    EXPECT_FALSE (page.showChannelConfiguration);
    EXPECT_FALSE (page.channelConfigurationBox.isVisible());
    EXPECT_EQ (page.channelConfigurationBox.getNumItems(), 0);
    EXPECT_EQ (page.channelConfigurationType, Stereo);
}
} // namespace
} // namespace kolu::main_component_test

namespace kolu::main_component_test
{
namespace
{
TEST_F (MainComponentTest, AFailedPassReturnsToTheImportTabWithItsReason)
{
    auto component = makeComponent();
    component->fileSelectedCallback (writeWav ("music.wav", 2));
    // A failure message is FAILED followed by the reason; only the reason is shown, the component
    // goes back to tab 0 and every later tab is locked.
    component->actionListenerCallback (LoudnessMeterWorker::FAILED + "the disk is full");
    EXPECT_EQ (component->tabs.getCurrentTabIndex(), 0);
    for (int tab = 1; tab < 5; ++tab)
        EXPECT_FALSE (component->tabs.getTabbedButtonBar().getTabButton (tab)->isEnabled()) << tab;
    EXPECT_TRUE (component->dialogueBox.isVisible());
    EXPECT_EQ (component->dialogueBox.message, "the disk is full");
}

// After a normalised pass the export icon offers the output file and takes clicks. A preset change
// or a new file must clear its path, stop it taking clicks and lock tab 4, so a stale result
// cannot be dragged out.
TEST_F (MainComponentTest, TheExportIconGreyedByAPresetChangeOrANewFileOffersNothing)
{
    const std::vector<std::pair<const char*, std::function<void (MainComponentTest&, MainComponent&)>>> events{
        { "preset chosen", [] (MainComponentTest&, MainComponent& c) { c.presetSet ({}); } },
        { "new file",
          [] (MainComponentTest& t, MainComponent& c) { c.fileSelectedCallback (t.writeWav ("next.wav", 2)); } },
    };
    for (const auto& [what, event] : events)
    {
        SCOPED_TRACE (what);
        auto component = makeComponent();
        component->fileSelectedCallback (writeWav ("music.wav", 2));
        const auto normalised = component->getTemporaryFolder().getChildFile ("music.wav");
        normalised.replaceWithText ("normalised");
        // The output file is set directly, so the NORMALISED message has a file to offer without
        // running a pass.
        component->worker->outputFile = normalised;
        component->actionListenerCallback (LoudnessMeterWorker::NORMALISED);
        ASSERT_EQ (component->exportOverview->dragIcon.filePath, normalised.getFullPathName());
        bool clicksSelf = false, clicksChildren = false;
        component->exportOverview->getInterceptsMouseClicks (clicksSelf, clicksChildren);
        ASSERT_TRUE (clicksSelf);

        event (*this, *component);

        EXPECT_TRUE (component->exportOverview->dragIcon.filePath.isEmpty());
        component->exportOverview->getInterceptsMouseClicks (clicksSelf, clicksChildren);
        EXPECT_FALSE (clicksSelf);
        EXPECT_FALSE (component->tabs.getTabbedButtonBar().getTabButton (4)->isEnabled());
    }
}
} // namespace
} // namespace kolu::main_component_test

namespace kolu::main_component_test
{
namespace
{
// Each case replays its events on a fresh component. `unlocked` gives tabs 0 to 4 in order;
// `current` is the tab expected to be shown afterwards.
TEST_F (MainComponentTest, EachEventLeavesTheTabsItUnlocksAndTheCurrentTab)
{
    using Event = std::function<void (MainComponentTest&, MainComponent&)>;
    const Event openFile = [] (MainComponentTest& t, MainComponent& c)
    { c.fileSelectedCallback (t.writeWav ("music.wav", 2)); };
    const Event analysed = [] (MainComponentTest&, MainComponent& c)
    { c.actionListenerCallback (LoudnessMeterWorker::ANALYSED); };
    const Event normalised = [] (MainComponentTest&, MainComponent& c)
    { c.actionListenerCallback (LoudnessMeterWorker::NORMALISED); };
    struct Case
    {
        const char* what;
        std::vector<Event> events;
        std::vector<bool> unlocked;
        int current;
    };
    // In the last case, a bad file after analysing keeps tab 3 unlocked, because a failed open
    // leaves the previous state untouched.
    const std::vector<Case> cases{
        { "start", {}, { true, false, false, false, false }, 0 },
        { "file opened", { openFile }, { true, true, true, false, false }, 1 },
        { "analysed", { openFile, analysed }, { true, true, true, true, false }, 1 },
        { "normalised", { openFile, analysed, normalised }, { true, true, true, true, true }, 1 },
        { "preset chosen after normalising",
          { openFile, analysed, normalised, [] (MainComponentTest&, MainComponent& c) { c.presetSet ({}); } },
          { true, true, true, false, false },
          1 },
        { "a failed pass",
          { openFile, analysed,
            [] (MainComponentTest&, MainComponent& c)
            { c.actionListenerCallback (LoudnessMeterWorker::FAILED + "x"); } },
          { true, false, false, false, false },
          0 },
        { "another file after normalising",
          { openFile, analysed, normalised,
            [] (MainComponentTest& t, MainComponent& c) { c.fileSelectedCallback (t.writeWav ("next.wav", 2)); } },
          { true, true, true, false, false },
          1 },
        { "a file that cannot be opened after analysing",
          { openFile, analysed,
            [] (MainComponentTest& t, MainComponent& c)
            { c.fileSelectedCallback (t.audio.getChildFile ("none.wav")); } },
          { true, true, true, true, false },
          1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto component = makeComponent();
        for (const auto& event : c.events)
            event (*this, *component);
        for (int tab = 0; tab < 5; ++tab)
            EXPECT_EQ (component->tabs.getTabbedButtonBar().getTabButton (tab)->isEnabled(),
                       c.unlocked[static_cast<size_t> (tab)])
                << "tab " << tab;
        EXPECT_EQ (component->tabs.getCurrentTabIndex(), c.current);
    }
}

// The writer overload taking an AudioChannelSet records the 5.1 layout in the file, so the
// component can preselect L_R_C_LFE_Ls_Rs over the other six-channel layouts. The inner scope
// destroys the writer, finishing the file before it is opened.
TEST_F (MainComponentTest, AFiveOneWaveFilePreselectsItsDeclaredLayoutAndIsMeasuredWithIt)
{
    const auto file = audio.getChildFile ("surround.wav");
    {
        juce::AudioBuffer<float> buffer (6, 48000);
        for (int channel = 0; channel < 6; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, 0.2f * std::sin (0.03f * static_cast<float> (i * (channel + 1))));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            new juce::FileOutputStream (file), 48000.0, juce::AudioChannelSet::create5point1(), 24, {}, 0));
        // Stops the test before writing if the writer could not be created for this layout.
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    auto component = makeComponent();
    auto& box = component->settingsPage.channelConfigurationBox;

    component->fileSelectedCallback (file);

    EXPECT_EQ (box.getText(), juce::String (ChannelConfiguration::AllChannelConfigurations.at (L_R_C_LFE_Ls_Rs)));
    EXPECT_EQ (component->settingsPage.channelConfigurationType, L_R_C_LFE_Ls_Rs);
    component->tabs.setCurrentTabIndex (2);
    EXPECT_EQ (component->worker->getChannelLayout(), L_R_C_LFE_Ls_Rs);
    // Showing the analyses tab also creates the analysis meter.
    ASSERT_NE (component->analysisMeter, nullptr);
    component->worker->stopWorkAndReset();
}
} // namespace
} // namespace kolu::main_component_test
