#pragma once

#include "KoluLimiterAudioProcessor.h"
#include "LimiterInformationWindow.h"
#include "LimiterVisualization.h"
#include "LookAndFeelLimiter.h"
#include "ReadoutHold.h"
#include "ReleaseControls.h"
#include "ThresholdSlider.h"
#include "display/Title.h"
#include "look/LookAndFeelOstra.h"
#include "look/SharedDefaultLook.h"
#include "panels/BlurBackgroundComponent.h"
#include "panels/ErrorWindow.h"
#include "pluginwindow/OpenGLRendering.h"
#include "pluginwindow/OverlayPanelSizing.h"
#include "pluginwindow/QueuedWindowEvents.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu
{

/** The limiter plug-in's window: the held overall true peak and gain reduction as large numbers, pre-gain,
    release and release-curve controls, the threshold slider, the display (history graph and meters) and the
    row of icon buttons (follow the host, play/pause, reset, about, expand/collapse).

    Two layouts: expanded (resizable, with the display) and collapsed (190 × 135). The controls are bound to
    the processor's parameters through the framework's attachments; the editor writes a parameter itself only
    when the user drags the threshold with Shift held, which moves the pre-gain by as much. Everything runs on
    the message thread, except the display's hover read-out, which the OpenGL renderer paints on its own
    thread through the engine getter. */
class KoluLimiterAudioProcessorEditor : public juce::AudioProcessorEditor,
                                        public juce::Button::Listener,
                                        public juce::Timer,
                                        public BlurBackgroundComponent::Listener,
                                        public ThresholdSlider::Listener
{
public:
    /** [message thread] */
    explicit KoluLimiterAudioProcessorEditor (KoluLimiterAudioProcessor& processor);
    /** Stores the window size (when expanded) and the display's scalings in the processor. [message thread] */
    ~KoluLimiterAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (ThresholdSlider* slider) override;
    void blurBackgroundComponentVisibilityChanged (BlurBackgroundComponent* panel, bool visible) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** The sync and play/pause buttons for the processor's flags. [message thread] */
    void setSyncPlayButtons();

    static constexpr int sideColumnWidth = 50;
    static constexpr int collapsedHeight = 135;
    static constexpr int collapsedWidth = 140 + sideColumnWidth;
    static constexpr int largestSize = 10240;
    /** Pixels between the readout box and the release group's frame round its lower left corner. */
    static constexpr int releaseFrameGap = 3;

    KoluLimiterAudioProcessor& processor;
    juce::Slider preGainSlider;
    juce::Slider releaseTimeSlider;
    juce::Slider reactivitySlider;
    juce::ComboBox releaseCurveBox;
    juce::StringArray releaseCurveItems;
    juce::Label truePeakValueLabel;
    juce::Label gainReductionValueLabel;
    juce::ShapeButton syncButton;
    juce::ShapeButton playPauseButton;
    juce::ShapeButton resetButton;
    juce::ShapeButton infoButton;
    juce::ShapeButton expandButton;
    // Shared by every limiter window of the process and the framework's default while one is open; declared before
    // every component that draws with it.
    juce::SharedResourcePointer<SharedDefaultLook> sharedLook;
    LookAndFeelOstra& editorLookAndFeel{ sharedLook->look };
    LookAndFeelLimiter limiterLookAndFeel;
    juce::ToggleButton autoReleaseButton;
    juce::Label truePeakLabel;
    juce::Label gainReductionLabel;
    juce::Label truePeakUnitLabel;
    juce::Label gainReductionUnitLabel;
    juce::Label thresholdLabel;
    juce::Label preGainLabel;
    juce::Label releaseLabel;
    limiter::Visualization visualization;
    ThresholdSlider thresholdSlider;
    juce::DrawableRectangle readoutBox;
    juce::DrawablePath releaseBracket;
    Title title;
    limiter::InformationWindow informationWindow;
    juce::TooltipWindow tooltipWindow{ nullptr, 200 };
    limiter::ReadoutHold truePeakHold;
    limiter::ReadoutHold gainReductionHold;
    ErrorWindow errorWindow;
    int refreshRateHz = 20;
    juce::ColourGradient backgroundGradient;
    OpenGLRendering openGL;
    OverlayPanelSizing panelSizing{ *this };
    // The host runs the event loop: a click read into the X library's queue by a reply would wait there.
    QueuedWindowEvents queuedWindowEvents;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachments;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachments;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ComboBoxAttachment> comboBoxAttachments;
    bool lastAutoReleaseState = false;
    limiter::ReleaseControls releaseControls{ releaseTimeSlider, reactivitySlider, autoReleaseButton, releaseCurveBox,
                                              releaseBracket };

protected:
    /** Whether Shift is held now; tests replace it. [message thread] */
    virtual bool isShiftHeld() const;

private:
    void configureControls();
    void applyReleaseLayout (bool automatic);
    /** The automatic release's current time in the release time's bar, while the automatic release is on. */
    void showAutomaticReleaseTime();
    void updateHold (limiter::ReadoutHold& hold, float newest);
    void layOut();
    void refresh();
    void setPreGainPressed (bool pressed);
    /** Keeps the window's size in the processor, where the host state reads it. [message thread] */
    void storeWindowSize();

    /** Set once the window has taken its stored size: the sizes it passes through while it is built are not
        the user's. */
    bool sizeShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KoluLimiterAudioProcessorEditor)
};

} // namespace kolu
