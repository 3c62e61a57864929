// The limiter's views: its history graph over a limited programme with the read-out shown, the threshold
// slider, the release controls in their look, the about panel, and the whole window expanded, collapsed,
// as an AudioSuite instance, with the error panel, with the pre-gain pressed and in manual release.
#include "KoluLimiterAudioProcessor.h"
#include "KoluLimiterAudioProcessorEditor.h"
#include "LimiterHistoryView.h"
#include "LimiterInformationWindow.h"
#include "LookAndFeelLimiter.h"
#include "ThresholdSlider.h"
#include "screenshots/ScreenshotCatalogue.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace kolu::screenshots
{
namespace
{
// 90 s of a programme limited at -1 dBFS, then at -6 dBFS from 50 s: loud passages push the true peak up to
// the threshold and pull the gain down; a quiet bridge from 30 to 40 s needs no limiting.
std::shared_ptr<HistoryTruePeakBrickWallLimiter> limitedProgramme()
{
    // The engine is built directly and its histories are written by hand, so no audio is processed
    // to make the picture.
    auto engine = std::make_shared<HistoryTruePeakBrickWallLimiter> (
        48000.0f, 480, 2, KoluLimiterAudioProcessor::lookAheadMs, KoluLimiterAudioProcessor::averagingMs,
        KoluLimiterAudioProcessor::displayUpdateRateMs, 0);
    constexpr unsigned long long lengthMs = 90000;
    // One entry per 20 ms: 90000 / 20 = 4500 entries, with t in seconds.
    for (unsigned long long i = 0; i < lengthMs / 20; ++i)
    {
        const auto t = static_cast<double> (i) * 0.02;
        const auto threshold = t < 50.0 ? -1.0f : -6.0f;
        const auto quiet = t >= 30.0 && t < 40.0;
        // swing moves from 0 to 1 and back every 3.7 s.
        const auto swing = 0.5 + 0.5 * std::sin (2.0 * std::numbers::pi * t / 3.7);
        // Quiet drive stays between -14 and -11; loud drive between -4 and 6.
        const auto drive = quiet ? -14.0 + 3.0 * swing : -4.0 + 10.0 * swing; // unlimited peak above threshold
        // The threshold cancels, so reduction = min(0, -drive - 1): drive 6 gives -7 dB, and any
        // drive of -1 or lower gives 0.
        const auto reduction = static_cast<float> (std::min (0.0, threshold - (drive + threshold + 1.0)));
        // With threshold -1 and drive 6, min(-1, 6) holds the peak at -1; with threshold -6 and
        // drive -4, min(-6, -9) gives -9.
        const auto peak = static_cast<float> (std::min<double> (threshold, drive + threshold + 1.0));
        // In the quiet bridge the peak is simply threshold + drive, e.g. -1 + -12.5 = -13.5, with
        // no reduction.
        engine->truePeakHistory.writeValue (i, quiet ? static_cast<float> (threshold + drive) : peak);
        engine->gainReductionHistory.writeValue (i, quiet ? 0.0f : reduction);
        engine->thresholdHistory.writeValue (i, threshold);
    }
    // 90000 ms at 48 samples per ms is 4,320,000 samples, plus the engine's latency.
    const auto samples = lengthMs * 48 + static_cast<unsigned long long> (engine->getLatencyInSamples());
    engine->maxPosition = samples;
    engine->currentPosition = samples;
    // Setting both positions and the warm-up to the end marks the whole programme as played.
    engine->latencyWarmUpSamples = engine->getLatencyInSamples();
    // The ceiling matches the -6 dBFS threshold in force after 50 s.
    engine->SetCeilingDb (-6.0);
    return engine;
}

class PointedLimiterHistoryView : public LimiterHistoryView
{
public:
    using LimiterHistoryView::LimiterHistoryView;
    std::optional<juce::Point<float>> pointer;

protected:
    // Returns the fixed pointer, so the read-out is drawn at (420, 200) in every capture.
    std::optional<juce::Point<float>> getHoverPosition() const override { return pointer; }
};

class LimiterHistoryScene : public juce::Component
{
public:
    LimiterHistoryScene()
    {
        // The preview timer is stopped so only the ticks in resized move the view; graphTop and
        // viewRunning are set before any layout.
        view.preview.stopTimer();
        view.graphTop = 100;
        view.viewRunning = true;
        view.backgroundGradient =
            juce::ColourGradient::vertical (juce::Colour (0xff23183e), 0.0f, juce::Colour (0xff080016), 300.0f);
        view.pointer = juce::Point<float> (420.0f, 200.0f);
        addAndMakeVisible (view);
    }

    void resized() override
    {
        view.setBounds (getLocalBounds());
        // Three ticks after each layout, as the running window would do.
        for (int tick = 0; tick < 3; ++tick)
            view.timerCallback();
    }

    std::shared_ptr<HistoryTruePeakBrickWallLimiter> engine = limitedProgramme();
    std::shared_ptr<ScalingValueConverter> converter = std::make_shared<ScalingValueConverter> (16.0f, 150.0f);
    // The lambda captures this and hands back engine each time it is called. engine is declared
    // first, so it is built before the view.
    PointedLimiterHistoryView view{ converter, [this] { return engine; } };
};

const Registration limiterHistory{ { "limiter-history-view", 600, 300,
                                     [] { return std::make_unique<LimiterHistoryScene>(); } } };

// The threshold slider at -12.46 dBFS on the display's default scaling, over the editor's background.
class ThresholdScene : public juce::Component
{
public:
    ThresholdScene()
    {
        // -12.46 is not a round value, so the capture shows how the slider rounds its text.
        slider.setThreshold (-12.46f);
        slider.minMaxSlider.setColour (juce::Slider::thumbColourId, juce::Colours::orange);
        slider.setTextColour (juce::Colours::orange);
        addAndMakeVisible (slider);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff23183e)); }
    void resized() override { slider.setBounds (10, 10, 55, getHeight() - 20); }

    // Declared before slider, so it exists when the slider is constructed from it.
    std::shared_ptr<ScalingValueConverter> converter = std::make_shared<ScalingValueConverter> (16.0f, 50.0f);
    ThresholdSlider slider{ converter };
};

const Registration thresholdSlider{ { "limiter-threshold-slider", 120, 320,
                                      [] { return std::make_unique<ThresholdScene>(); } } };

// The release controls and the pre-gain bar in both states, drawn by the limiter's look.
class LimiterControlsScene : public juce::Component
{
public:
    LimiterControlsScene()
    {
        // Both pre-gain sliders share style, a -20 to 20 range in 0.1 steps, cyan text and an
        // invisible text-box outline; they differ only in value.
        for (auto* s : { &preGainUp, &preGainDown })
        {
            s->setSliderStyle (juce::Slider::LinearVertical);
            s->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 38, 17);
            s->setRange (-20.0, 20.0, 0.1);
            s->setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff00d0ce));
            s->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        }
        preGainUp.setValue (12.0);
        preGainDown.setValue (-6.5);
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setRange (-20.0, 20.0, 0.1);
        knob.setValue (8.0);
        release.setSliderStyle (juce::Slider::LinearBar);
        release.setRange (1.0, 5000.0, 1.0);
        // Puts 500 ms at the middle of the bar, so 250 ms sits left of centre on the skewed 1–5000
        // range.
        release.setSkewFactorFromMidPoint (500.0);
        release.setValue (250.0);
        release.setColour (juce::Slider::trackColourId, juce::Colour (0xff5b3499));
        // Zero decimal places, so 250 shows as "250ms".
        release.textFromValueFunction = [] (double v) { return juce::String (v, 0) + "ms"; };
        release.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 35, 15);
        autoOff.setButtonText ("A");
        autoOn.setButtonText ("A");
        autoOn.setToggleState (true, juce::dontSendNotification);
        curve.addItemList ({ "Linear", "Natural", "Transparent", "Smooth", "Pumping" }, 1);
        // IDs start at 1, so ID 3 selects "Transparent".
        curve.setSelectedId (3, juce::dontSendNotification);

        // The look's own colours, used by every control it draws below.
        look.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff23183e));
        look.setColour (juce::Slider::trackColourId, juce::Colour (0xff59516e));
        look.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xff59516e));
        for (juce::Component* c : std::initializer_list<juce::Component*>{ &preGainUp, &preGainDown, &knob, &release,
                                                                           &autoOff, &autoOn, &curve })
        {
            c->setLookAndFeel (&look);
            addAndMakeVisible (c);
        }
    }
    // Detaches the look from every child while all of them still exist.
    ~LimiterControlsScene() override
    {
        for (auto* c : getChildren())
            c->setLookAndFeel (nullptr);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff23183e)); }
    void resized() override
    {
        preGainUp.setBounds (10, 10, 35, 60);
        preGainDown.setBounds (55, 10, 35, 60);
        knob.setBounds (100, 10, 35, 40);
        autoOff.setBounds (10, 90, 15, 15);
        autoOn.setBounds (30, 90, 15, 15);
        release.setBounds (50, 90, 35, 15);
        curve.setBounds (90, 85, 70, 25);
    }

    LookAndFeelLimiter look;
    juce::Slider preGainUp, preGainDown, knob, release;
    juce::ToggleButton autoOff, autoOn;
    juce::ComboBox curve;
};

const Registration limiterControls{ { "limiter-controls", 180, 120,
                                      [] { return std::make_unique<LimiterControlsScene>(); } } };

// The about panel over a plain editor background.
class AboutScene : public juce::Component
{
public:
    // Added hidden; resized shows it once the scene has bounds.
    AboutScene() { addChildComponent (window); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff23183e)); }
    void resized() override
    {
        window.setBounds (getLocalBounds());
        window.show();
    }

    KoluLimiterAudioProcessor processor;
    // processor is declared first, so it is built before the window that is constructed from it.
    limiter::InformationWindow window{ processor };
};

const Registration about{ { "limiter-about", 500, 460, [] { return std::make_unique<AboutScene>(); } } };

// The limiter's window over the limited programme, ticked as its timer would.
struct EditorOptions
{
    // Defaults: an expanded 800 × 600 window with automatic release, no pre-gain press, no about
    // panel and no error.
    bool expanded = true;
    bool audioSuite = false;
    bool autoRelease = true;
    bool preGainPressed = false;
    bool showAbout = false;
    const char* error = nullptr;
    int width = 800, height = 600;
};

class EditorScene : public juce::Component
{
public:
    explicit EditorScene (EditorOptions optionsToUse) : options (optionsToUse)
    {
        // Painted into an image: the software renderer, as on a display without OpenGL.
        setenv ("KOLU_SOFTWARE_RENDERING", "1", 1);
        processor.isAudioSuite = options.audioSuite;
        processor.isViewExpanded = options.expanded;
        processor.windowWidth = options.width;
        processor.windowHeight = options.height;
        processor.horizontalScaling = 150.0f;
        processor.prepareToPlay (48000.0, 480);
        auto* threshold = processor.parameters.getParameter ("Threshold");
        // convertTo0to1 maps -6 dB into the parameter's normalised range; AutoRelease is set
        // directly to 1 or 0.
        threshold->setValueNotifyingHost (threshold->convertTo0to1 (-6.0f));
        auto* preGain = processor.parameters.getParameter ("PreGain");
        preGain->setValueNotifyingHost (preGain->convertTo0to1 (4.5f));
        auto* automatic = processor.parameters.getParameter ("AutoRelease");
        automatic->setValueNotifyingHost (options.autoRelease ? 1.0f : 0.0f);
        auto* release = processor.parameters.getParameter ("ReleaseTime");
        release->setValueNotifyingHost (release->convertTo0to1 (250.0f));

        // Display values are pushed under their own mutexes, so the meters show fixed true-peak
        // and gain-reduction readings.
        auto engine = limitedProgramme();
        for (int channel = 0; channel < 2; ++channel)
        {
            const std::lock_guard lock (engine->channelTruePeakMutex);
            // Left reads -6.2 and right -8.5; the overall true peak below repeats the louder
            // channel's -6.2.
            engine->channelTruePeakDisplay[(size_t) channel].push_back (channel == 0 ? -6.2f : -8.5f);
        }
        {
            const std::lock_guard lock (engine->truePeakDisplayMutex);
            engine->truePeakDisplay.push_back (-6.2f);
        }
        {
            const std::lock_guard lock (engine->gainReductionDisplayMutex);
            engine->gainReductionDisplay.push_back (-4.3f);
        }
        // The engine and the error state are put in place before the editor is created, so it
        // starts with them.
        processor.getEngineSlot().replace (engine);
        processor.limitingActive = true;
        // A null error, the default, leaves the error panel unused.
        if (options.error != nullptr)
            processor.exceptionStatus.report (options.error);

        editor = std::make_unique<KoluLimiterAudioProcessorEditor> (processor);
        // The timer is stopped so the editor changes only through the explicit ticks in resized.
        editor->stopTimer();
        addAndMakeVisible (*editor);
    }

    ~EditorScene() override
    {
        // The editor is destroyed before releaseResources, so it no longer refers to the processor
        // when the processor is released.
        editor.reset();
        processor.releaseResources();
    }

    void resized() override
    {
        editor->setTopLeftPosition (0, 0);
        // The history view's preview timer is stopped here, once the editor exists, so both views
        // move only through the ticks.
        editor->visualization.historyView.preview.stopTimer();
        for (int tick = 0; tick < 3; ++tick)
        {
            editor->timerCallback();
            editor->visualization.historyView.timerCallback();
        }
        // A left-button press built by hand, with the pre-gain slider as both event component and
        // originator at position zero, is delivered to the editor's mouseDown.
        if (options.preGainPressed)
            editor->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {},
                                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f,
                                                 0.0f, 0.0f, 0.0f, 0.0f, &editor->preGainSlider, &editor->preGainSlider,
                                                 juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1,
                                                 false));
        // The about panel opens after the ticks, so it is drawn over the updated window.
        if (options.showAbout)
            editor->informationWindow.show();
    }

    EditorOptions options;
    KoluLimiterAudioProcessor processor;
    std::unique_ptr<KoluLimiterAudioProcessorEditor> editor;
};

// Builds an EditorScene from a copy of the options; every editor registration goes through here.
std::unique_ptr<juce::Component> editorScene (EditorOptions options) { return std::make_unique<EditorScene> (options); }

// The defaults: expanded, 800 × 600.
const Registration editorExpanded{ { "limiter-window-expanded", 800, 600, [] { return editorScene ({}); } } };
// The window at its largest size, 10240 pixels square: the top right corner, where the readouts and controls are.
class LargestEditorCorner : public juce::Component
{
public:
    LargestEditorCorner()
    {
        EditorOptions options;
        // Both sides set to largestSize, so the processor asks for a square window.
        options.width = KoluLimiterAudioProcessorEditor::largestSize;
        options.height = KoluLimiterAudioProcessorEditor::largestSize;
        scene = editorScene (options);
        addAndMakeVisible (*scene);
    }
    void resized() override
    {
        const auto size = KoluLimiterAudioProcessorEditor::largestSize;
        // The scene's right edge meets this component's right edge, so x is 400 minus largestSize
        // and only the top-right 400 × 240 corner is visible.
        scene->setBounds (getWidth() - size, 0, size, size);
    }

private:
    std::unique_ptr<juce::Component> scene;
};

const Registration editorLargestCorner{ { "limiter-window-largest-top-right", 400, 240,
                                          [] { return std::make_unique<LargestEditorCorner>(); } } };
const Registration editorCollapsed{ { "limiter-window-collapsed", 190, 135,
                                      []
                                      {
                                          EditorOptions o;
                                          // Only the expanded flag changes; the other options keep
                                          // their defaults.
                                          o.expanded = false;
                                          return editorScene (o);
                                      } } };
const Registration editorAudioSuite{ { "limiter-window-audiosuite", 600, 400,
                                       []
                                       {
                                           EditorOptions o;
                                           o.audioSuite = true;
                                           // The window size matches the 600 × 400 capture.
                                           o.width = 600;
                                           o.height = 400;
                                           return editorScene (o);
                                       } } };
const Registration editorAbout{ { "limiter-window-about", 800, 600,
                                  []
                                  {
                                      EditorOptions o;
                                      o.showAbout = true;
                                      return editorScene (o);
                                  } } };
const Registration editorError{ { "limiter-window-error", 800, 600,
                                  []
                                  {
                                      EditorOptions o;
                                      // This text is passed to exceptionStatus.report in the
                                      // constructor.
                                      o.error = "The limiter's worker stopped: out of memory";
                                      return editorScene (o);
                                  } } };
const Registration editorPreGainPressed{ { "limiter-window-pre-gain-pressed", 300, 200,
                                           []
                                           {
                                               EditorOptions o;
                                               o.preGainPressed = true;
                                               // A 300 × 200 window, the same size as this capture.
                                               o.width = 300;
                                               o.height = 200;
                                               return editorScene (o);
                                           } } };
const Registration editorManualRelease{ { "limiter-window-manual-release", 300, 200,
                                          []
                                          {
                                              EditorOptions o;
                                              // Manual release: AutoRelease goes to 0, at the same
                                              // 300 × 200 size as the capture.
                                              o.autoRelease = false;
                                              o.width = 300;
                                              o.height = 200;
                                              return editorScene (o);
                                          } } };

} // namespace
} // namespace kolu::screenshots
