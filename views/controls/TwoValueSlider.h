#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace kolu
{

/** A vertical slider with typed entry for an alert band: two thumbs with a "max" box above and a "min"
    box below, or one thumb with the "max" box. The ends of the range stand for "no bound" and show
    "OFF". The owner sets the inner slider's range, colour and lower value directly. */
class TwoValueSlider : public juce::Component, public juce::Slider::Listener, public juce::TextEditor::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The slider's values changed. [message thread] */
        virtual void sliderValueChanged (TwoValueSlider* slider) = 0;
    };

    explicit TwoValueSlider (bool twoValues);
    ~TwoValueSlider() override;

    /** Sets the upper value (or the only one); the boxes follow when the slider reports it. [message thread] */
    void setMax (float value);

    /** Registers a listener; a null one or one already registered is ignored. [message thread] */
    void addListener (Listener* listener);

    void resized() override;
    void sliderValueChanged (juce::Slider* changed) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;

    std::unique_ptr<juce::Slider> slider;
    std::unique_ptr<juce::TextEditor> maxEditor;
    std::unique_ptr<juce::TextEditor> minEditor;

private:
    void writeTexts (bool offAtRangeEnds);
    double upperValue() const;

    bool updatingText = false;
    bool twoValues;
    std::vector<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TwoValueSlider)
};

} // namespace kolu
