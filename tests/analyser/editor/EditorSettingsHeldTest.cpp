// The window with the settings file held by another instance's store or another program: it opens from what the
// store last read and says so, and none of its clicks waits for the file longer than the store's short wait.
#include "../processor/SettingsFileHolders.h"
#include "EditorTestSupport.h"

#include "support/Interaction.h"

namespace kolu::editor_settings_held_test
{
namespace
{
using test::click;
using test::deliverPendingMessages;
using test::openEditor;

bool showsNoticeWith (KoluLoudnessSuiteAudioProcessorEditor& editor, const juce::String& text)
{
    return editor.dialogueBox.isVisible() && editor.dialogueBox.okButton.isVisible() &&
           editor.dialogueBox.message.contains (text);
}

/** The user's preset "Mine" (the last one used, with a -3 dB RMS bound) and a 600 ms RMS window. */
void storeUsersChoices (const juce::File& userFile)
{
    userFile.deleteFile();
    LoudnessAnalyserPluginSettings user (userFile);
    auto mine = user.factoryPresets.at ("Spotify");
    mine.Name = "Mine";
    WarningSettings warnings;
    warnings.MaxRMS = -3.0f;
    user.SaveNewPreset (mine, warnings);
    user.SaveAsLastPreset ("Mine");
    user.WriteSettings ([] (juce::PropertySet& stored) { stored.setValue ("RmsWindowLength", 600); });
}

TEST (AnalyserEditorSettingsHeld, OpensFromTheLastReadingAndClicksDoNotWaitForTheFile)
{
    const auto userFile = LoudnessAnalyserPluginSettings::getDefaultSettingsFile();
    // Another program holds the file for 20 s: a window that waited the program's 30 s for it would find it
    // free again, and the checks that the holder still holds would fail.
    const test::HolderCase holders[] = {
        { "held by another instance's store", [&] { return std::make_unique<test::ThreadHolder> (userFile); } },
        { "held by another program", [&] { return std::make_unique<test::ProgramHolder> (userFile, 20000); } },
    };
    for (const auto& c : holders)
    {
        SCOPED_TRACE (c.label);
        storeUsersChoices (userFile);
        test::FedProcessor fed; // reads the file while it is free
        auto& processor = fed.processor;
        ASSERT_EQ (processor.getCurrentPreset().preset.Name, "Mine");

        auto holder = c.hold();
        auto editor = openEditor (processor);
        ASSERT_TRUE (holder->holding()) << "the window waited for the settings file";
        EXPECT_TRUE (showsNoticeWith (*editor, "is held by another program")) << editor->dialogueBox.message;
        EXPECT_TRUE (editor->dialogueBox.message.contains ("as last read")) << editor->dialogueBox.message;
        // The user's preset is listed and shown as stored, from the processor's last reading.
        bool listed = false;
        for (int i = 0; i < editor->presetComboBox.getNumItems(); ++i)
            listed = listed || editor->presetComboBox.getItemText (i) == "Mine";
        EXPECT_TRUE (listed);
        EXPECT_EQ (editor->presetComboBox.getText(), "Mine");
        click (editor->dialogueBox.okButton);

        // Reset builds a fresh meter with the last reading's RMS window, without asking the file.
        const auto before = processor.getMeter();
        EXPECT_TRUE (click (editor->resetButton));
        ASSERT_TRUE (holder->holding()) << "the reset waited for the settings file";
        const auto after = processor.getMeter();
        ASSERT_NE (after, nullptr);
        EXPECT_NE (after, before);
        EXPECT_EQ (after->RmsFrameLengthMs, 600);
        EXPECT_EQ (after->preset.Name, "Mine");
        EXPECT_FALSE (editor->dialogueBox.isVisible()) << editor->dialogueBox.message;

        // A choice must read and save the file: it gives up after the short wait and says why.
        editor->presetComboBox.setText ("Youtube", juce::sendNotificationAsync);
        deliverPendingMessages();
        ASSERT_TRUE (holder->holding()) << "the preset choice waited for the settings file";
        EXPECT_TRUE (showsNoticeWith (*editor, "is held by another program")) << editor->dialogueBox.message;
        EXPECT_EQ (processor.getMeter(), after);
        EXPECT_EQ (editor->presetComboBox.getText(), "Mine");
        click (editor->dialogueBox.okButton);

        // The settings panel opens from the last reading too.
        editor->actionListenerCallback ("settings");
        ASSERT_TRUE (holder->holding()) << "the settings panel waited for the settings file";
        ASSERT_NE (editor->settingsWindow, nullptr);
        EXPECT_TRUE (editor->settingsWindow->isVisible());
        EXPECT_EQ (editor->settingsWindow->presetName, "Mine");
        EXPECT_EQ (static_cast<int> (editor->settingsWindow->rmsWindowSlider.value), 600);
        EXPECT_FALSE (processor.exceptionStatus.exceptionOccurred.load())
            << processor.exceptionStatus.getExceptionMessage();

        editor.reset();
        if (auto* program = dynamic_cast<test::ProgramHolder*> (holder.get()))
            program->stop();
        else
            holder->letGo();
    }
    userFile.deleteFile();
}

} // namespace
} // namespace kolu::editor_settings_held_test
