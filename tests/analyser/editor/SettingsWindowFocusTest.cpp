// The settings window in a real window: Save takes a number still being typed, and leaves the focus of
// components outside the panel alone (another plug-in's window in the same host, say).
#include "editor/SettingsWindow.h"

#include "../session/FileTestSupport.h"
#include "support/TestWindow.h"
#include "window/PointerOnPeer.h"

#include <gtest/gtest.h>

namespace settings_window_focus_test
{
using namespace kolu;
using namespace kolu::test;

TEST (SettingsWindowFocus, SaveTakesTheTypedNumberAndLeavesOtherWindowsFocused)
{
    ScratchFolder scratch;
    LoudnessAnalyserPluginSettings store (scratch.folder.getChildFile ("settings.xml"));
    int saves = 0;
    float savedTarget = 0.0f;

    juce::Component editor;
    SettingsWindow panel (
        [&] (MeterPreset preset, WarningSettings, int, ChannelConfigurationType)
        {
            ++saves;
            savedTarget = preset.TargetIntegratedLoudness;
        },
        store);
    editor.addChildComponent (panel);
    TestWindow window (editor, 660, 600);

    juce::Component other;
    juce::TextEditor otherBox;
    other.addAndMakeVisible (otherBox);
    otherBox.setBounds (0, 0, 100, 30);
    TestWindow otherWindow (other, 120, 40);
    ASSERT_TRUE (window.waitUntil ([] (const juce::Image& pixels) { return pixels.getWidth() == 660; }));

    const auto chosen = store.GetMeterPreset ("User");
    panel.presetName = "User";
    panel.editedPreset = chosen.preset;
    panel.editedWarnings = chosen.warnings;
    panel.SetAllSliders();
    panel.SetAllComboBoxes();
    panel.show();
    TestWindow::pumpMessages (50);

    // A number typed into the target box and not yet confirmed.
    // The window system hands the focus to a window on its own time: ask until it has arrived.
    const auto focus = [] (juce::Component& c)
    {
        for (int attempt = 0; attempt < 50 && !c.hasKeyboardFocus (false); ++attempt)
        {
            c.grabKeyboardFocus();
            TestWindow::pumpMessages (20);
        }
        return c.hasKeyboardFocus (false);
    };
    ASSERT_TRUE (focus (panel.targetSlider.editor));
    panel.targetSlider.editor.setText ("-18.0", false);
    panel.buttonClicked (&panel.saveButton);
    EXPECT_EQ (saves, 1);
    EXPECT_FLOAT_EQ (savedTarget, -18.0f) << "the typed number is taken";
    EXPECT_FLOAT_EQ (store.GetMeterPreset ("User").preset.TargetIntegratedLoudness, -18.0f);

    panel.show();
    ASSERT_TRUE (focus (*panel.shortTermAlert.maxEditor));
    panel.shortTermAlert.maxEditor->setText ("-9", false);
    panel.buttonClicked (&panel.saveButton);
    EXPECT_FLOAT_EQ (store.GetMeterPreset ("User").warnings.MaxShortTermLoudness, -9.0f) << "so is a typed alert";

    panel.show();
    ASSERT_TRUE (focus (otherBox));
    panel.buttonClicked (&panel.saveButton);
    EXPECT_EQ (saves, 3);
    EXPECT_TRUE (otherBox.hasKeyboardFocus (false)) << "focus outside the panel is left where it is";
}
} // namespace settings_window_focus_test
