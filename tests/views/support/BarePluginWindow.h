/*
 * Pairs a processor that has no audio, MIDI, programs or state with an editor that only paints
 * itself black, so a plug-in window can be built and tested without any processing behind it. A
 * test makes a BareProcessor and hands it to BarePluginWindow's constructor. The processor's
 * createEditor returns nullptr and hasEditor returns false, so the window is never created through
 * the processor; the test builds it directly.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kolu::test
{

/** A processor that does nothing, for tests of what plug-in windows share. */
class BareProcessor : public juce::AudioProcessor
{
public:
    const juce::String getName() const override { return "Bare"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    // Reports a single program numbered 0, so setCurrentProgram and the program-name calls have
    // nothing to change.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

/** An empty plug-in window on a BareProcessor. */
class BarePluginWindow : public juce::AudioProcessorEditor
{
public:
    // The editor keeps a reference to owner, so the processor must outlive the window.
    explicit BarePluginWindow (juce::AudioProcessor& owner) : juce::AudioProcessorEditor (owner) {}
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

} // namespace kolu::test
