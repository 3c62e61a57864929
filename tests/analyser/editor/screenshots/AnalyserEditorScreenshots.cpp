// The analyser's window over a metered programme: collapsed, expanded in both scales with live readings and
// maxima, a fresh one showing maxima before anything was metered, the display area alone under 141 pixels, an
// AudioSuite window with its offset box, the error panel, the session chooser, a notice, the open side menu and one
// step of the guided tour.
#include "PluginEditor.h"
#include "chooser/TemporaryFolder.h"
#include "screenshots/ScreenshotCatalogue.h"
#include "support/Interaction.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace kolu::screenshots
{
namespace
{
/** A processor that metered 40 s of a stereo programme: a quiet start, a loud stretch with peaks over the true
    peak limit (error spans) and momentary readings over the warning bound, then a moderate end. */
std::unique_ptr<KoluLoudnessSuiteAudioProcessor> meteredProcessor (bool audioSuite = false)
{
    auto processor = std::make_unique<KoluLoudnessSuiteAudioProcessor>();
    processor->isAudioSuite = audioSuite;
    processor->IsSynchronisedToHost.store (false);
    processor->prepareToPlay (48000.0, 512);
    WarningSettings warnings;
    warnings.MaxMomentaryLoudness = -14.0f;
    warnings.MaxShortTermLoudness = -16.0f;
    warnings.MaxTruePeak = -2.0f;
    processor->resetMeter (MeterPreset::GetFactoryPresets (false).at ("EBU R-128 v.3"), warnings, 300, Stereo);
    processor->meteringActive.store (true);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const auto blocks = 40 * 48000 / 512;
    double phase = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        const auto seconds = b * 512.0 / 48000.0;
        const auto levelDb = seconds < 12.0 ? -26.0 : seconds < 20.0 ? -3.0 + 2.5 * std::sin (seconds) : -18.0;
        const auto amplitude = std::pow (10.0, levelDb / 20.0);
        for (int i = 0; i < 512; ++i)
        {
            phase += 2.0 * juce::MathConstants<double>::pi * (220.0 + 30.0 * std::sin (seconds)) / 48000.0;
            const auto value = static_cast<float> (amplitude * std::sin (phase));
            buffer.setSample (0, i, value);
            buffer.setSample (1, i, value * 0.8f);
        }
        processor->processBlock (buffer, midi);
    }
    // Everything fed is in the histories the window draws, however late a busy machine runs the meter's workers.
    if (const auto meter = processor->getMeter())
        meter->drainNow();
    return processor;
}

/** Owns the processor behind the window it shows. */
class WindowScene : public juce::Component
{
public:
    WindowScene (std::unique_ptr<KoluLoudnessSuiteAudioProcessor> processorToShow, int width, int height)
        : processor (std::move (processorToShow))
    {
        processor->WindowWidth.store (width);
        processor->WindowHight.store (height);
        editor = std::make_unique<KoluLoudnessSuiteAudioProcessorEditor> (*processor);
        editor->stopTimer();
        addAndMakeVisible (*editor);
        for (int tick = 0; tick < 25; ++tick)
        {
            editor->timerCallback();
            editor->visualization.historyView.timerCallback();
        }
    }

    ~WindowScene() override
    {
        editor.reset();
        processor.reset();
    }

    void resized() override { editor->setBounds (getLocalBounds()); }

    std::unique_ptr<KoluLoudnessSuiteAudioProcessor> processor;
    std::unique_ptr<KoluLoudnessSuiteAudioProcessorEditor> editor;
};

/** The expanded window once the menu's "save" opened its chooser, over a temporary folder with a few sessions and
    exports (it stands in for the home folder the chooser starts in), a name typed. */
class SaveChooserScene : public WindowScene
{
public:
    SaveChooserScene() : WindowScene (expandedProcessor(), 600, 450) {}

    void resized() override
    {
        WindowScene::resized();
        if (opened || getWidth() == 0)
            return;
        opened = true;
        for (const char* name : { "Interview take 1.lasd", "Interview take 2.lasd", "Mix review.lasd", "levels.csv" })
            folder.addFile (name);
        folder.folder.getChildFile ("Archive").createDirectory();
        const juce::String home (std::getenv ("HOME"));
        ::setenv ("HOME", folder.folder.getFullPathName().toRawUTF8(), 1);
        editor->actionListenerCallback ("save");
        ::setenv ("HOME", home.toRawUTF8(), 1);
        editor->saveSessionChooser->browser->setFileName ("Interview take 3");
        // The list is read on the browser's own thread.
        test::pumpMessages (400);
    }

    static std::unique_ptr<KoluLoudnessSuiteAudioProcessor> expandedProcessor()
    {
        auto processor = meteredProcessor();
        processor->IsViewExpanded.store (true);
        return processor;
    }

    test::TemporaryFolder folder;
    bool opened = false;
};

std::unique_ptr<juce::Component> window (bool expanded, bool relative, bool maxima, int width, int height)
{
    auto processor = meteredProcessor();
    processor->IsViewExpanded.store (expanded);
    processor->IsRelativeScale.store (relative);
    processor->ShowMaxValues.store (maxima);
    processor->IsButton4Solo.store (true);
    return std::make_unique<WindowScene> (std::move (processor), width, height);
}

const Registration collapsed{ { "analyser-window-collapsed", 475, 165,
                                [] { return window (false, false, false, 475, 165); } } };
const Registration expandedAbsoluteLive{ { "analyser-window-expanded-absolute-live", 1000, 650,
                                           [] { return window (true, false, false, 1000, 650); } } };
// The window's default size, where the level scales are 450 pixels high.
const Registration expandedDefaultSize{ { "analyser-window-expanded-800x600", 800, 600,
                                          [] { return window (true, false, false, 800, 600); } } };
const Registration expandedRelativeMaxima{ { "analyser-window-expanded-relative-max", 1000, 650,
                                             [] { return window (true, true, true, 1000, 650); } } };
// A fresh analyser, nothing metered yet, switched to maxima: every reading without a value.
const Registration freshMaxima{ { "analyser-window-fresh-max", 1000, 650,
                                  []
                                  {
                                      auto processor = std::make_unique<KoluLoudnessSuiteAudioProcessor>();
                                      processor->IsSynchronisedToHost.store (false);
                                      processor->prepareToPlay (48000.0, 512);
                                      processor->IsViewExpanded.store (true);
                                      processor->ShowMaxValues.store (true);
                                      return std::make_unique<WindowScene> (std::move (processor), 1000, 650);
                                  } } };
const Registration narrowDisplay{ { "analyser-window-display-under-141", 260, 500,
                                    [] { return window (true, false, false, 260, 500); } } };
const Registration audioSuite{ { "analyser-window-audiosuite", 475, 500,
                                 []
                                 {
                                     auto processor = meteredProcessor (true);
                                     processor->IsViewExpanded.store (false);
                                     return std::make_unique<WindowScene> (std::move (processor), 300, 500);
                                 } } };
const Registration audioSuiteOffset{ { "analyser-window-audiosuite-offset", 600, 480,
                                       []
                                       {
                                           auto processor = meteredProcessor (true);
                                           processor->IsViewExpanded.store (true);
                                           auto scene = std::make_unique<WindowScene> (std::move (processor), 600, 480);
                                           scene->editor->timeEditor.setText ("48000", false);
                                           return scene;
                                       } } };
const Registration saveChooser{ { "analyser-window-save-chooser", 600, 450,
                                  [] { return std::make_unique<SaveChooserScene>(); } } };
const Registration notice{ { "analyser-window-notice", 600, 450,
                             []
                             {
                                 auto processor = meteredProcessor();
                                 processor->IsViewExpanded.store (true);
                                 auto scene = std::make_unique<WindowScene> (std::move (processor), 600, 450);
                                 scene->editor->showNotice ("could not write file Interview take 3.lasd: No space "
                                                            "left on device");
                                 return scene;
                             } } };
const Registration error{ { "analyser-window-error", 800, 600,
                            []
                            {
                                auto processor = meteredProcessor();
                                processor->exceptionStatus.report ("The settings file is held by another program");
                                return std::make_unique<WindowScene> (std::move (processor), 800, 600);
                            } } };

/** The window with its side menu open, the way its menu button opens it. The slide is run to its end where there is a
    display to ask for its scale; without one the panel is put where the slide ends. */
std::unique_ptr<juce::Component> withMenuOpen()
{
    auto processor = meteredProcessor();
    processor->IsViewExpanded.store (true);
    auto scene = std::make_unique<WindowScene> (std::move (processor), 800, 500);
    scene->setSize (800, 500);
    auto& editor = *scene->editor;
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        editor.sidePanel.setBounds (editor.getLocalBounds().removeFromRight (200));
        editor.sidePanel.setVisible (true);
        return scene;
    }
    editor.buttonClicked (&editor.menuButton);
    auto& animator = juce::Desktop::getInstance().getAnimator();
    for (int i = 0; i < 400 && animator.isAnimating (&editor.sidePanel); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return scene;
}

/** The guided tour at its fourteenth item, the four value buttons, with its text over them. */
std::unique_ptr<juce::Component> helpStep()
{
    auto processor = meteredProcessor();
    processor->IsViewExpanded.store (true);
    auto scene = std::make_unique<WindowScene> (std::move (processor), 1000, 650);
    scene->setSize (1000, 650);
    auto& editor = *scene->editor;
    editor.showHelp();
    while (editor.helpWalkthrough.index < 14 && editor.helpWindow.isVisible())
        editor.helpWalkthrough.showNextInfo();
    return scene;
}

const Registration menuOpen{ { "analyser-window-menu", 800, 500, withMenuOpen } };
const Registration help{ { "analyser-window-help-step", 1000, 650, helpStep } };
} // namespace
} // namespace kolu::screenshots
