// The menu's file actions through the window: "save", "load" and "export" open the in-window chooser, and the
// chosen file is acted on once the chooser has closed; failures leave the files alone and become notices.
#include "EditorTestSupport.h"

#include "../session/FileTestSupport.h"
#include "support/GuardedAudioThread.h"
#include "support/Interaction.h"

#include <atomic>
#include <thread>

namespace kolu::editor_file_actions_test
{
namespace
{
using test::click;
using test::deliverPendingMessages;
using test::openEditor;

// Path of the plugin's settings file. SetUp and TearDown delete it, so no test starts from
// settings another one stored.
juce::File settingsFile() { return LoudnessAnalyserPluginSettings (MeterPreset::GetFactoryPresets (false)).getFile(); }

/** Runs what a choice sets off: the question panel's change message, then the action the window posts once the
    chooser has closed. */
void settle()
{
    // Several rounds of message delivery let messages posted while earlier ones are handled still
    // run before the test checks anything.
    for (int round = 0; round < 3; ++round)
        deliverPendingMessages();
}

juce::Point<int> sizeOf (const juce::Component& c) { return { c.getWidth(), c.getHeight() }; }

bool showsNotice (KoluLoudnessSuiteAudioProcessorEditor& editor)
{
    // A notice is the dialogue showing only OK with a message. A Yes button would make it a
    // question, such as a replace prompt.
    return editor.dialogueBox.isVisible() && editor.dialogueBox.okButton.isVisible() &&
           !editor.dialogueBox.yesButton.isVisible() && editor.dialogueBox.message.isNotEmpty();
}

class AnalyserEditorFileActions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settingsFile().deleteRecursively();
        // Gives the meter 2.5 s of data at -20 so saving and exporting have something to write. A
        // failed drain aborts the test in SetUp.
        fed.feed (2.5, -20.0f);
        ASSERT_TRUE (fed.drained());
    }
    void TearDown() override { settingsFile().deleteRecursively(); }

    /** Sends a menu action, then picks a name in the chooser it opened, in the scratch folder, with the chooser's
        action button; returns the chooser. */
    static FileChooserWindow& chooseThrough (KoluLoudnessSuiteAudioProcessorEditor& editor, const juce::String& action,
                                             const juce::File& folder, const juce::String& name)
    {
        // Any action other than "save" or "load" is taken to be "export" when picking which
        // chooser to inspect.
        editor.actionListenerCallback (action);
        auto* chooser = action == "save"   ? editor.saveSessionChooser.get()
                        : action == "load" ? editor.loadSessionChooser.get()
                                           : editor.exportCsvChooser.get();
        EXPECT_NE (chooser, nullptr) << action;
        EXPECT_TRUE (chooser->isVisible()) << action;
        chooser->browser->setRoot (folder);
        chooser->browser->setFileName (name);
        // The chooser's own action button is clicked, so its checks, such as asking before
        // replacing a file, run as they would for a user.
        EXPECT_TRUE (click (*chooser->okButton));
        settle();
        return *chooser;
    }

    static juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (file.loadFileAsData (bytes));
        return bytes;
    }

    // Declared before processor, which binds to fed.processor: members are initialised in
    // declaration order, so fed must already exist.
    test::FedProcessor fed;
    KoluLoudnessSuiteAudioProcessor& processor = fed.processor;
    test::ScratchFolder scratch;
};

TEST_F (AnalyserEditorFileActions, TheChoosersTakeTheirFilesFromTheUsersHomeFolder)
{
    processor.IsViewExpanded.store (false);
    auto editor = openEditor (processor);
    struct Case
    {
        const char* action;
        // A pointer to a member lets one table check all three choosers through the same code.
        std::unique_ptr<FileChooserWindow> KoluLoudnessSuiteAudioProcessorEditor::*chooser;
        const char* filter;
        const char* button;
    };
    const Case cases[] = {
        { "save", &KoluLoudnessSuiteAudioProcessorEditor::saveSessionChooser,
          "Loudness Analyser Session Data Files (*.lasd)", "Save" },
        { "load", &KoluLoudnessSuiteAudioProcessorEditor::loadSessionChooser,
          "Loudness Analyser Session Data Files (*.lasd)", "Open" },
        { "export", &KoluLoudnessSuiteAudioProcessorEditor::exportCsvChooser, "Comma Separated Value (*.csv)", "Save" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.action);
        editor->actionListenerCallback (c.action);
        const auto& chooser = (*editor).*(c.chooser);
        ASSERT_NE (chooser, nullptr);
        EXPECT_TRUE (chooser->isVisible());
        EXPECT_EQ (chooser->filterBox->getText(), c.filter);
        EXPECT_EQ (chooser->okButton->getButtonText(), c.button);
        EXPECT_EQ (chooser->browser->getRoot(), juce::File::getSpecialLocation (juce::File::userHomeDirectory));
        EXPECT_GE (editor->getWidth(), 500) << "the window grows for the chooser";
        EXPECT_GE (editor->getHeight(), 400);
        // Cancelling closes the chooser and returns the window to the collapsed size it opened
        // with, ready for the next action.
        ASSERT_TRUE (click (*chooser->cancelButton));
        EXPECT_FALSE (chooser->isVisible());
        EXPECT_EQ (editor->getWidth(), KoluLoudnessSuiteAudioProcessorEditor::collapsedWidth);
        EXPECT_EQ (editor->getHeight(), KoluLoudnessSuiteAudioProcessorEditor::collapsedHeight);
    }
    // No action ran, so no dialogue may have opened.
    EXPECT_FALSE (editor->dialogueBox.isVisible());
}

TEST_F (AnalyserEditorFileActions, ASessionSavedThroughTheMenuLoadsIntoAnotherInstance)
{
    auto editor = openEditor (processor);
    // The name is given without an extension, and the filter's .lasd must be appended.
    const auto& chooser = chooseThrough (*editor, "save", scratch.folder, "take");

    EXPECT_FALSE (chooser.isVisible());
    EXPECT_FALSE (editor->dialogueBox.isVisible()) << editor->dialogueBox.message;
    EXPECT_EQ (scratch.names(), juce::StringArray ("take.lasd")) << "the filter's extension, no temporary left";

    test::FedProcessor other (2);
    // Sync is turned on before the load so the test can show that loading a session does not reset
    // it.
    other.processor.IsSynchronisedToHost.store (true);
    auto loading = openEditor (other.processor);
    chooseThrough (*loading, "load", scratch.folder, "take.lasd");
    EXPECT_FALSE (loading->dialogueBox.isVisible()) << loading->dialogueBox.message;
    const auto loaded = other.processor.getMeter();
    const auto saved = processor.getMeter();
    ASSERT_NE (loaded, nullptr);
    // The loaded meter must match the saved one in history length and maximum position.
    EXPECT_EQ (loaded->momentaryHistory.getLastIndex(), saved->momentaryHistory.getLastIndex());
    EXPECT_EQ (loaded->maxPosition.load(), saved->maxPosition.load());
    EXPECT_TRUE (other.processor.IsSynchronisedToHost.load()) << "the sync setting stays";
    EXPECT_FALSE (other.processor.meteringActive.load()) << "metering stays stopped after a load";
}

TEST_F (AnalyserEditorFileActions, ReplacingAFileAsksFirstAndAFailedWriteKeepsTheOldOne)
{
    processor.IsViewExpanded.store (false);
    auto editor = openEditor (processor);
    const auto size = sizeOf (*editor);
    struct Case
    {
        const char* action;
        const char* name;
        // Each case swaps how the replacement file is opened: a stream that refuses or drops
        // bytes, or nullptr for a file that cannot be opened.
        ReplacementStreamOpener opener;
        const char* notice;
    };
    const Case cases[] = {
        { "save", "take.lasd",
          [] (const juce::File& f)
          { return std::make_unique<test::FaultyFileStream> (f, 2000, test::StreamFault::refuses); },
          "could not write file take.lasd: not every byte was written" },
        { "save", "take.lasd",
          [] (const juce::File& f)
          { return std::make_unique<test::FaultyFileStream> (f, 2000, test::StreamFault::dropsBytes); },
          "could not write file take.lasd" },
        { "save", "take.lasd", [] (const juce::File&) { return nullptr; }, "could not open file take.lasd" },
        { "export", "levels.csv",
          [] (const juce::File& f)
          { return std::make_unique<test::FaultyFileStream> (f, 100, test::StreamFault::refuses); },
          "Could not write to levels.csv" },
        { "export", "levels.csv", [] (const juce::File&) { return nullptr; }, "Could not write to levels.csv" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.action) + " " + c.notice);
        // Empties the folder first, so the final name check sees only what this case left.
        for (const auto& entry : juce::RangedDirectoryIterator (scratch.folder, false, "*"))
            entry.getFile().deleteFile();
        const auto target = scratch.folder.getChildFile (c.name);
        // The old file holds 5000 copies of a 22-character phrase, 110000 bytes, which must
        // survive a failed replacement byte for byte.
        ASSERT_TRUE (target.replaceWithText (juce::String::repeatedString ("what was saved before ", 5000)));
        const auto before = bytesOf (target);
        editor->replacementStreamOpener = c.opener;

        auto& chooser = chooseThrough (*editor, c.action, scratch.folder, c.name);
        ASSERT_TRUE (chooser.errorBox.isVisible()) << "the chooser asks before replacing";
        EXPECT_TRUE (chooser.errorBox.yesButton.isVisible());
        ASSERT_TRUE (click (chooser.errorBox.yesButton));
        settle();

        EXPECT_TRUE (showsNotice (*editor));
        // Only the start of the message is checked, as a message may carry more detail after the
        // fixed text.
        EXPECT_TRUE (editor->dialogueBox.message.startsWith (c.notice)) << editor->dialogueBox.message;
        EXPECT_EQ (bytesOf (target), before) << "the old file is byte-identical";
        EXPECT_EQ (scratch.names(), juce::StringArray (c.name))
            << "no temporary sibling is left: " << scratch.names().joinIntoString (", ");
        ASSERT_TRUE (click (editor->dialogueBox.okButton));
        // Dismissing the notice must restore the collapsed size measured before the first case.
        EXPECT_EQ (sizeOf (*editor), size) << "the window is back at its own size";
    }

    // Answering "No" writes nothing.
    editor->replacementStreamOpener = {};
    const auto target = scratch.folder.getChildFile ("take.lasd");
    ASSERT_TRUE (target.replaceWithText ("the session saved before"));
    const auto before = bytesOf (target);
    auto& chooser = chooseThrough (*editor, "save", scratch.folder, "take.lasd");
    ASSERT_TRUE (click (chooser.errorBox.noButton));
    settle();
    EXPECT_EQ (bytesOf (target), before);
    EXPECT_FALSE (editor->dialogueBox.isVisible());
}

TEST_F (AnalyserEditorFileActions, ADamagedSessionFileBecomesANoticeAndKeepsTheSyncSetting)
{
    auto editor = openEditor (processor);
    processor.IsSynchronisedToHost.store (true);
    const auto before = processor.getMeter();
    struct Case
    {
        const char* label;
        juce::MemoryBlock bytes;
    };
    juce::MemoryOutputStream saved;
    // A whole saved session is the source for the truncated case, so that file starts out as a
    // real session.
    processor.SaveSession (&saved);
    const auto whole = saved.getMemoryBlock();
    const Case cases[] = {
        { "text", juce::MemoryBlock ("not a session", 13) },
        { "empty", {} },
        { "cut in half", juce::MemoryBlock (whole.getData(), whole.getSize() / 2) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto file = scratch.folder.getChildFile ("damaged.lasd");
        // Each case starts from a freshly created file. The empty case writes nothing more, so it
        // loads a file with no bytes.
        ASSERT_TRUE (file.deleteFile() && file.create().wasOk());
        if (c.bytes.getSize() > 0)
        {
            ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        }
        chooseThrough (*editor, "load", scratch.folder, "damaged.lasd");
        EXPECT_TRUE (showsNotice (*editor));
        // The meter pointer is unchanged, so a failed load does not replace or reset the meter.
        EXPECT_EQ (processor.getMeter(), before) << "the meter stays";
        EXPECT_TRUE (processor.IsSynchronisedToHost.load()) << "a failed load keeps sync";
        ASSERT_TRUE (click (editor->dialogueBox.okButton));
    }
}

TEST_F (AnalyserEditorFileActions, AnExportWritesOneRowPerSecondFromOneMeter)
{
    auto editor = openEditor (processor);
    chooseThrough (*editor, "export", scratch.folder, "levels");
    EXPECT_FALSE (editor->dialogueBox.isVisible()) << editor->dialogueBox.message;
    const auto file = scratch.folder.getChildFile ("levels.csv");
    ASSERT_TRUE (file.existsAsFile());
    juce::StringArray lines;
    lines.addTokens (file.loadFileAsString(), "\n", "");
    lines.removeEmptyStrings();
    // A 2.5 s run gives rows at 0, 1000 and 2000 ms plus the header; there is no row for the
    // partial last second.
    ASSERT_EQ (lines.size(), 4) << "the header and the seconds 0, 1000 and 2000 of 2.5 s";
    EXPECT_EQ (lines[0], "TimeStamp, MaxTruePeak, MaxMomentary, MinMomentary, MaxShortTerm, MinShortTerm, "
                         "LoudnessRange, IntegratedLoudness\r");
    for (int i = 1; i < lines.size(); ++i)
    {
        EXPECT_TRUE (lines[i].startsWith (juce::String ((i - 1) * 1000) + ", ")) << lines[i];
        // The lines were split on "\n" alone, so the carriage return of each CRLF line ending
        // stays at the end of every line.
        EXPECT_TRUE (lines[i].endsWithChar ('\r'));
    }

    // Exports while a host thread keeps replacing the meter: each reads the one meter it took at the start, so
    // every line is whole and the file never mixes a later meter's rows in.
    std::atomic<bool> running{ true };
    std::thread host (
        [&]
        {
            const auto preset = processor.getCurrentPreset();
            while (running.load())
            {
                // Replaces the meter every 3 ms, so exports on this thread keep racing with a
                // swap.
                processor.resetMeter (preset.preset, preset.warnings, 300, Stereo);
                std::this_thread::sleep_for (std::chrono::milliseconds (3));
            }
        });
    for (int i = 0; i < 20; ++i)
    {
        // Called directly, bypassing the chooser, so twenty exports can run quickly against the
        // racing meter replacement.
        editor->exportCsvButtonCallback (file);
        EXPECT_FALSE (editor->dialogueBox.isVisible()) << editor->dialogueBox.message;
        juce::StringArray written;
        written.addTokens (file.loadFileAsString(), "\n", "");
        written.removeEmptyStrings();
        ASSERT_GE (written.size(), 1);
        for (const auto& line : written)
            EXPECT_EQ (juce::StringArray::fromTokens (line, ",", "").size(), 8) << line;
    }
    running = false;
    // Stopping and joining before the test returns is required: the thread captures locals by
    // reference, and destroying a joinable std::thread calls std::terminate.
    host.join();
}

TEST_F (AnalyserEditorFileActions, WithoutAMeterSavingAndExportingSayWhyAndWriteNothing)
{
    // A processor that is never prepared has no meter, so save and export must stop with a notice
    // before creating a file.
    KoluLoudnessSuiteAudioProcessor unprepared;
    auto editor = openEditor (unprepared);
    struct Case
    {
        const char* action;
        const char* name;
        const char* notice;
    };
    for (const auto& c : { Case{ "save", "take.lasd", "No metering session to save" },
                           Case{ "export", "levels.csv", "No data available to export" } })
    {
        SCOPED_TRACE (c.action);
        chooseThrough (*editor, c.action, scratch.folder, c.name);
        EXPECT_TRUE (showsNotice (*editor));
        EXPECT_EQ (editor->dialogueBox.message, c.notice);
        // The notice comes instead of writing, so the scratch folder stays empty.
        EXPECT_TRUE (scratch.names().isEmpty());
        ASSERT_TRUE (click (editor->dialogueBox.okButton));
    }
}

TEST_F (AnalyserEditorFileActions, AnUnknownActionOrAClosedWindowDoesNothing)
{
    auto editor = openEditor (processor);
    editor->actionListenerCallback ("something else");
    // An unrecognised action must not create a chooser or show a dialogue.
    EXPECT_EQ (editor->saveSessionChooser, nullptr);
    EXPECT_FALSE (editor->dialogueBox.isVisible());

    // A window closed between the choice and its action acts on nothing.
    editor->actionListenerCallback ("save");
    editor->saveSessionChooser->browser->setRoot (scratch.folder);
    editor->saveSessionChooser->browser->setFileName ("late");
    // Clicking OK posts the save; the editor is then destroyed before settle delivers it, so the
    // posted action finds no window.
    editor->saveSessionChooser->buttonClicked (editor->saveSessionChooser->okButton.get());
    editor.reset();
    settle();
    EXPECT_TRUE (scratch.names().isEmpty());
}

TEST_F (AnalyserEditorFileActions, AWindowClosedWithItsChoosersOpenLeavesNothingBehind)
{
    // Counts top-level components before the runs, to show that choosers opened and abandoned with
    // their window leave no desktop window behind.
    const auto desktopComponents = juce::Desktop::getInstance().getNumComponents();
    for (int opening = 0; opening < 5; ++opening)
    {
        auto editor = openEditor (processor);
        for (const char* action : { "save", "load", "export" })
            editor->actionListenerCallback (action);
        EXPECT_TRUE (editor->exportCsvChooser->isVisible());
        // Closed while the choosers list the home folder on their threads.
        editor.reset();
        settle();
    }
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents);
    EXPECT_TRUE (scratch.names().isEmpty());
}

TEST_F (AnalyserEditorFileActions, TheAudioThreadNeitherAllocatesNorLocksWhileTheWindowActs)
{
    auto editor = openEditor (processor);
    // A large window, so the actions below run with the full view laid out.
    editor->setSize (1000, 650);
    const auto session = scratch.folder.getChildFile ("take.lasd");
    const auto csv = scratch.folder.getChildFile ("levels.csv");
    editor->saveSessionButtonCallback (session);
    ASSERT_TRUE (session.existsAsFile());

    // Runs processBlock repeatedly on a separate thread and counts any allocation or lock made
    // there while the window acts.
    test::GuardedAudioThread audio (512, std::chrono::microseconds (300),
                                    [&] (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
                                    { processor.processBlock (buffer, midi); });

    const juce::StringArray presets{ "EBU R-128 v.3 Live", "ATSC A/85:2013", "EBU R-128 v.3" };
    for (int round = 0; round < 6; ++round)
    {
        processor.meteringActive.store (true);
        EXPECT_TRUE (click (editor->resetButton));
        // The presets cycle in order, one per round. The change is sent asynchronously, so the
        // next line delivers it before the file actions run.
        editor->presetComboBox.setText (presets[round % presets.size()], juce::sendNotificationAsync);
        deliverPendingMessages();
        editor->saveSessionButtonCallback (session);
        editor->exportCsvButtonCallback (csv);
        editor->loadSessionButtonCallback (session);
        editor->timerCallback();
        EXPECT_FALSE (editor->dialogueBox.isVisible()) << editor->dialogueBox.message;
    }
    // Lets the audio thread run for more blocks after the last round before it is stopped and its
    // counts are read.
    audio.waitForBlocks (50);
    audio.stop();

    EXPECT_EQ (audio.allocations(), 0u);
    EXPECT_EQ (audio.locks(), 0u);
    // The processor also must not have recorded an exception during the run; its message is
    // printed if it did.
    EXPECT_FALSE (processor.exceptionStatus.exceptionOccurred.load())
        << processor.exceptionStatus.getExceptionMessage();
}

} // namespace
} // namespace kolu::editor_file_actions_test
