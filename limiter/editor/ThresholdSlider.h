#pragma once

#include "ThresholdSliderLookAndFeel.h"
#include "graph/ScalingValueConverter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace kolu
{

/** The limiter's threshold control: a pointer on the display's level scale (the shared converter), so that it
    stands at the height of the display's threshold line, and the threshold as an editable text such as
    "-12.5dBFS". The visible slider works in display fractions; a hidden one carries the threshold in dBFS
    (−60 to 0) and is the one bound to the host parameter. Listeners hear of every change of the threshold,
    with isUserChange telling the user's own drags and typing from the host's automation. Message thread
    only. */
class ThresholdSlider : public juce::Component, public juce::Slider::Listener, public juce::TextEditor::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The threshold has changed. [message thread] */
        virtual void sliderValueChanged (ThresholdSlider* slider) = 0;
    };

    /** [message thread] */
    explicit ThresholdSlider (std::shared_ptr<ScalingValueConverter> converter);
    ~ThresholdSlider() override;

    /** Shows a threshold (dBFS): the pointer, the text, and the hidden slider when it differs. [message thread] */
    void setThreshold (float thresholdDb);

    /** The converter's vertical scaling changed: the pointer moves to the same threshold. [message thread] */
    void updateVerticalScale();

    /** Gives the text this colour, now and for what is typed later. [message thread] */
    void setTextColour (juce::Colour colour);

    /** Appends a listener; one already added is not added twice. [message thread] */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** The level of the pointer's position: log10 of the fraction (at least 2^-23) times the vertical scaling.
        [message thread] */
    float getPointerLevel() const;

    /** Whether the change being reported was asked for by the user (a drag or typed text), not by the host.
        [message thread, inside a listener's call] */
    bool isUserChange() const noexcept { return reportingUserChange; }

    /** The text of a threshold: "0dBFS" at and above 0, one decimal down to −100, whole numbers below.
        [any thread] */
    static juce::String textOf (float thresholdDb);

    void resized() override;
    void sliderValueChanged (juce::Slider* slider) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;

    std::shared_ptr<ScalingValueConverter> converter;
    float threshold = 0.0f;
    juce::Slider minMaxSlider{ "minMaxSlider" };
    juce::Slider lufsSlider{ "lufsSlider" };
    juce::TextEditor thresholdEditor{ "threshold" };

private:
    /** The user asks for a threshold: it goes to the hidden slider, which clamps it and reports back. */
    void requestFromUser (float thresholdDb);
    /** Applies the typed text when it changed and reads as a number; otherwise shows the threshold again. */
    void applyTypedText();
    void dropTextFocus();

    ThresholdSliderLookAndFeel lookAndFeel;
    bool updatingFromSlider = false;
    std::optional<double> pendingUserValue;
    bool reportingUserChange = false;
    juce::String shownText;
    juce::ListenerList<Listener> listeners;
    // Set by the destructor so that converter callbacks registered earlier do nothing afterwards.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThresholdSlider)
};

} // namespace kolu
