// The analyser window's own controls: the start-offset box, the switches in both states, and its about panel.
#include "chooser/TemporaryFolder.h"
#include "editor/InformationWindow.h"
#include "editor/SettingsWindow.h"
#include "editor/TimeEditor.h"
#include "editor/ToggleSwitch.h"
#include "look/HousePalette.h"
#include "processor/PluginProcessor.h"
#include "screenshots/ScreenshotCatalogue.h"
#include "support/Interaction.h"

#include <array>
#include <memory>

namespace kolu::screenshots
{
namespace
{
// Fills the violet page colour behind the children, so each screenshot shows the controls on the
// window's background.
class Page : public juce::Component
{
public:
    void paint (juce::Graphics& g) override { g.fillAll (HousePalette::violet); }
};

/** The box as an offline instance lays it out, empty (placeholder) and with an offset typed. */
class OffsetBoxes : public Page
{
public:
    OffsetBoxes()
    {
        // Only this box gets text; the other stays empty so its placeholder is shown.
        typed.setText ("48000", false);
        for (auto* box : { &empty, &typed })
        {
            box->caption = "Start Offset in Samples";
            addAndMakeVisible (box);
        }
        empty.setBounds (10, 10, 165, 35);
        typed.setBounds (10, 55, 165, 35);
    }

    TimeEditor empty, typed;
};

/** "Live"/"Max" at its size in the window (30 × 12) and larger, and "Bypass"/"Limit" with its captions
    outside, off, on and under the mouse. */
class Switches : public Page
{
public:
    Switches()
    {
        // i % 2 == 1 turns on indices 1 and 3 only, so each size appears once off and once on.
        for (size_t i = 0; i < liveMax.size(); ++i)
        {
            auto& s = liveMax[i];
            s.onCaption = "Max";
            s.offCaption = "Live";
            s.normalColour = juce::Colour (0xff59516e);
            s.highlightColour = juce::Colour (0xffe0dfe4);
            s.activeColour = juce::Colour (0xff59516e);
            s.setToggleState (i % 2 == 1, juce::dontSendNotification);
            addAndMakeVisible (s);
        }
        // The first pair is at the window's 30 × 12 and the second pair at 80 × 24, off on the
        // left and on on the right.
        liveMax[0].setBounds (10, 10, 30, 12);
        liveMax[1].setBounds (50, 10, 30, 12);
        liveMax[2].setBounds (10, 30, 80, 24);
        liveMax[3].setBounds (100, 30, 80, 24);

        for (size_t i = 0; i < limiter.size(); ++i)
        {
            auto& s = limiter[i];
            s.onCaption = "Limit";
            s.offCaption = "Bypass";
            s.normalColour = juce::Colour (0xff59516e);
            s.highlightColour = juce::Colour (0xffe0dfe4);
            s.activeColour = juce::Colour (0xffa62c6e);
            s.captionsOutside = true;
            // Only index 0 is off. At 96 × 9 that gives off and on; both 140 × 18 switches are on,
            // and the last one is painted again as hovered.
            s.setToggleState (i != 0, juce::dontSendNotification);
            addAndMakeVisible (s);
        }
        limiter[0].setBounds (10, 70, 96, 9);
        limiter[1].setBounds (110, 70, 96, 9);
        limiter[2].setBounds (10, 90, 140, 18);
        limiter[3].setBounds (10, 115, 140, 18);
    }

    // Draws limiter[3] a second time, with the highlight flag set, over its normal painting.
    // Moving the origin to its position lets it paint in its own coordinates, and the saved state
    // puts the origin back afterwards.
    void paintOverChildren (juce::Graphics& g) override
    {
        // The last one as it looks under the mouse.
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (limiter[3].getPosition());
        limiter[3].paintButton (g, true, false);
    }

    std::array<ToggleSwitch, 4> liveMax;
    std::array<ToggleSwitch, 4> limiter;
};

/** The about panel over a checkerboard, optionally after a licence button. */
class AboutOverBoard : public test::Checkerboard
{
public:
    // The panel is added hidden and is only shown once the screenshot gives this component a size.
    explicit AboutOverBoard (bool showLicence) : licence (showLicence) { addChildComponent (about); }

    void resized() override
    {
        // resized can come at zero width before the final size is set; showing the panel then
        // would lay it out at no size.
        if (getWidth() <= 0)
            return;
        about.show();
        if (licence)
        {
            // Clicks the first legal button once so the licence text is open, then clears the flag
            // so a later resize doesn't click again.
            test::click (*about.legalButtons.front());
            licence = false;
        }
    }

    KoluLoudnessSuiteAudioProcessor processor;
    // Declared after processor, so the processor is already built when the panel is constructed
    // from it.
    analyser::InformationWindow about{ processor };
    bool licence;
};

/** The settings window over a page, on a store of its own file: a factory preset, a user preset, or a user
    preset on six inputs with the layout choice. */
class SettingsOverPage : public Page
{
public:
    // chosen is declared last, so the folder and the store already exist when it reads the named
    // preset from the store.
    SettingsOverPage (const juce::String& preset, int channels) : chosen (store.GetMeterPreset (preset))
    {
        addChildComponent (window);
        window.presetName = preset;
        window.editedPreset = chosen.preset;
        window.editedWarnings = chosen.warnings;
        // Fixed warning values override the preset's own, so all three settings scenes show the
        // same warning thresholds.
        window.editedWarnings.MaxShortTermLoudness = -12.0f;
        window.editedWarnings.MinShortTermLoudness = -40.0f;
        window.editedWarnings.MaxTruePeak = -2.0f;
        // The sliders and boxes are filled from the edited copies set just above, so the order
        // matters; the RMS window comes from the store instead.
        window.SetAllSliders();
        window.SetAllComboBoxes();
        window.rmsWindowSlider.setValue (store.GetRMSWindowLength());
        // Only the six-input scene adds layout choices. Item IDs run from 1 because a JUCE
        // ComboBox item ID may not be 0.
        if (channels > 2)
        {
            for (const auto type : ChannelConfiguration::GetAllConfigurations (channels))
            {
                window.channelConfigurationStrings.add (
                    ChannelConfiguration::GetStringFromChannelConfigurationType (type));
                window.channelConfigurationBox.addItem (ChannelConfiguration::AllChannelConfigurations.at (type),
                                                        window.channelConfigurationBox.getNumItems() + 1);
            }
            // Picks the first layout without a notification, so no change handler runs during
            // setup.
            window.channelConfigurationBox.setSelectedItemIndex (0, juce::dontSendNotification);
            window.showChannelConfiguration = true;
        }
        // Delivers the messages queued by the setup, so the window has settled before it is
        // captured.
        test::deliverPendingMessages();
    }

    void resized() override
    {
        if (getWidth() > 0)
        {
            // The window is shown again and the queue flushed on every resize that has width, so
            // the capture sees it laid out at the final size.
            window.show();
            test::deliverPendingMessages();
        }
    }

    test::TemporaryFolder folder;
    // The settings file lives in the scene's own temporary folder, so the presets these scenes
    // read and write stay apart from any other settings.
    LoudnessAnalyserPluginSettings store{ folder.folder.getChildFile ("settings.xml") };
    SettingsWindow window{ {}, store };
    MeterWarningPreset chosen;
};

// Each registration gives the screenshot name, its width and height, and a factory that builds the
// scene.
const Registration settingsFactory{ { "analyser-settings-factory", 660, 600,
                                      [] { return std::make_unique<SettingsOverPage> ("EBU R-128 v.3", 2); } } };
const Registration settingsUser{ { "analyser-settings-user", 660, 600,
                                   [] { return std::make_unique<SettingsOverPage> ("User 2", 2); } } };
const Registration settingsLayout{ { "analyser-settings-layout", 660, 600,
                                     [] { return std::make_unique<SettingsOverPage> ("User", 6); } } };
const Registration offsetBox{ { "analyser-offset-box", 185, 100, [] { return std::make_unique<OffsetBoxes>(); } } };
const Registration switches{ { "analyser-switches", 220, 145, [] { return std::make_unique<Switches>(); } } };
const Registration about{ { "analyser-about", 450, 460, [] { return std::make_unique<AboutOverBoard> (false); } } };
const Registration aboutNarrow{ { "analyser-about-narrow", 300, 460,
                                  [] { return std::make_unique<AboutOverBoard> (false); } } };
const Registration aboutLicence{ { "analyser-about-licence", 450, 460,
                                   [] { return std::make_unique<AboutOverBoard> (true); } } };
} // namespace
} // namespace kolu::screenshots
