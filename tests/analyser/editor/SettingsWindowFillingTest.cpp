/*
 * Tests fillSettingsWindow and meterLayoutFor, which copy a processor's current preset and channel
 * layout into a settings window. Filled gives a processor of the requested input count and a
 * window with no save callback over that processor's settings. Only more than two inputs should
 * show the layout choice, with the box listing every layout for that count.
 */
#include "editor/SettingsWindowFilling.h"

#include "../processor/ProcessorTestHelpers.h"

#include <gtest/gtest.h>

namespace settings_window_filling_test
{
using namespace kolu;
using namespace kolu::test;

namespace
{
struct Filled
{
    // A failed input count would make every later expectation meaningless, so the count is checked
    // and reported.
    explicit Filled (int inputs)
    {
        EXPECT_TRUE (setInputCount (processor, inputs)) << inputs;
        owner.setSize (660, 600);
        owner.addChildComponent (window);
    }

    KoluLoudnessSuiteAudioProcessor processor;
    juce::Component owner;
    // The empty callback means saving from this window reports nowhere; these tests only fill it.
    SettingsWindow window{ {}, processor.settings };
};
} // namespace

TEST (SettingsWindowFilling, ShowsTheCurrentPresetAndTheLayoutsTheInputsCarry)
{
    Filled six (6);
    fillSettingsWindow (six.window, six.processor);

    EXPECT_EQ (six.window.presetName, juce::String (six.processor.getCurrentPreset().preset.Name));
    EXPECT_EQ (six.window.presetBox.getText(), six.window.presetName);
    EXPECT_TRUE (six.window.showChannelConfiguration);
    // The box must list exactly the layouts available for six inputs and show the default one's
    // display text.
    const auto layouts = ChannelConfiguration::GetAllConfigurations (6);
    EXPECT_EQ (six.window.channelConfigurationBox.getNumItems(), static_cast<int> (layouts.size()));
    const auto expected = LoudnessAnalyserPluginSettings::GetDefaultChannelConfiguration (6);
    EXPECT_EQ (six.window.channelConfigurationType, expected);
    EXPECT_EQ (six.window.channelConfigurationBox.getText(),
               juce::String (ChannelConfiguration::AllChannelConfigurations.at (expected)));

    Filled two (2);
    fillSettingsWindow (two.window, two.processor);
    EXPECT_FALSE (two.window.showChannelConfiguration);
    // With two inputs the layout is Stereo and the choice stays hidden.
    EXPECT_EQ (two.window.channelConfigurationType, Stereo);
}

TEST (SettingsWindowFilling, ALayoutNameOfNoLayoutOrAChosenLayoutFallBackWithoutFailing)
{
    Filled six (6);
    // A stored layout name that matches no layout must make meterLayoutFor fall back to the
    // six-input default instead of throwing.
    six.processor.settings.WriteSettings ([] (juce::PropertySet& stored)
                                          { stored.setValue ("ConfigurationFor6Channels", "no such layout"); });
    EXPECT_EQ (meterLayoutFor (six.processor), LoudnessAnalyserPluginSettings::GetDefaultChannelConfiguration (6));
    EXPECT_NO_THROW (fillSettingsWindow (six.window, six.processor));
    EXPECT_TRUE (six.window.showChannelConfiguration);

    // The last layout for six inputs is used because it can differ from the default. Once set on
    // the processor, it wins over what the store holds.
    const auto other = ChannelConfiguration::GetAllConfigurations (6).back();
    six.processor.SetCurrentChannelConfiguration (other);
    EXPECT_EQ (meterLayoutFor (six.processor), other) << "the chosen layout comes first";
    fillSettingsWindow (six.window, six.processor);
    EXPECT_EQ (six.window.channelConfigurationType, other);
}
} // namespace settings_window_filling_test
