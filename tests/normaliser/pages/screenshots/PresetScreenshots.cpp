// The preset settings page with a factory and a user preset, with and without the layout box, and the preset
// overview; each over a settings file of its own in the temporary folder.
#include "PresetOverview.h"
#include "SettingsPage.h"
#include "screenshots/ScreenshotCatalogue.h"

#include <memory>

namespace kolu::screenshots
{
namespace
{
// The page (or the overview) over a fresh settings file, on the window's background.
class PresetScene : public juce::Component
{
public:
    PresetScene (const juce::String& presetName, bool showLayouts, bool overviewOnly)
    {
        auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile ("kolu-preset-screenshots")
                        .getChildFile (presetName.retainCharacters (
                                           "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") +
                                       (showLayouts ? "-layouts" : "") + ".settings");
        file.deleteFile();
        store = std::make_unique<LoudnessAnalyserPluginSettings> (file);
        page = std::make_unique<SettingsPage> (*store);
        page->presetSetCallback = [] (MeterWarningPreset) {};
        page->presetModifiedCallback = [] {};
        page->SetPreset (store->GetMeterPreset (presetName));
        if (showLayouts)
        {
            page->channelConfigurationBox.addItemList ({ "5.0 Surround", "L R C Ls Rs" }, 1);
            page->channelConfigurationTypes = { "L_R_C_Ls_Rs", "L_R_Ls_Rs" };
            page->channelConfigurationBox.setSelectedId (1, juce::dontSendNotification);
            page->channelConfigurationBox.setVisible (true);
            page->showChannelConfiguration = true;
            page->resized();
        }
        if (overviewOnly)
        {
            overview = std::make_unique<PresetOverview> (*page);
            addAndMakeVisible (*overview);
        }
        else
            addAndMakeVisible (*page);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff23183e)); }

    void resized() override
    {
        if (overview != nullptr)
            overview->setBounds (getLocalBounds());
        else
            page->setBounds (getLocalBounds());
    }

    std::unique_ptr<LoudnessAnalyserPluginSettings> store;
    std::unique_ptr<SettingsPage> page;
    std::unique_ptr<PresetOverview> overview;
};

const Registration factory{ { "pages-settings-factory", 640, 500,
                              [] { return std::make_unique<PresetScene> ("EBU R-128 v.3", false, false); } } };
const Registration factoryLayouts{ { "pages-settings-factory-layouts", 640, 500,
                                     [] { return std::make_unique<PresetScene> ("ATSC A/85:2013", true, false); } } };
const Registration user{ { "pages-settings-user", 640, 500,
                           [] { return std::make_unique<PresetScene> ("User", false, false); } } };
const Registration userLayouts{ { "pages-settings-user-layouts", 640, 500,
                                  [] { return std::make_unique<PresetScene> ("User 2", true, false); } } };
const Registration overviewShort{ { "pages-preset-overview", 163, 118, [] {
                                       return std::make_unique<PresetScene> ("EBU R-128 s1 v.3 (Short form content)",
                                                                             false, true);
                                   } } };

} // namespace
} // namespace kolu::screenshots
