#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kolu
{

class AudioSuiteSelectionReader;

/** The audio processor of our plug-ins with the offline (AudioSuite) pass added: a flag that tells
    an offline instance from a real-time one and eight hooks the host processor calls, in slot
    order. The defaults do nothing and answer false.

    The flag is set once, by the effect initialisation (`initialiseAudioSuiteEffect`), before the
    first preparation, and never changes afterwards; LV2 and VST3 instances keep it false. The
    window hooks run under the processor's callback lock, so they never overlap processBlock; the
    pre and post hooks run on the host's offline thread without it. */
class AudioSuiteAudioProcessor : public juce::AudioProcessor
{
public:
    using juce::AudioProcessor::AudioProcessor;

    /** True for an instance the host created for offline processing. [any thread] */
    bool isAudioSuite = false;

    /** One analysis window of the selection. [offline thread, callback lock held] */
    virtual void audioSuiteAnalyseBlock (juce::AudioBuffer<float>&) {}
    /** One render window: the buffer holds the selection's window and is written back. [offline thread, callback lock
     * held] */
    virtual void audioSuiteRenderBlock (juce::AudioBuffer<float>&) {}
    /** Before the first render window; the argument is the host's window size. [offline thread] */
    virtual void audioSuitePreRender (int) {}
    /** After the last render window. [offline thread] */
    virtual void audioSuitePostRender() {}
    /** Before the first analysis window; the argument is the host's window size. [offline thread] */
    virtual void audioSuitePreAnalyse (int) {}
    /** After the last analysis window. [offline thread] */
    virtual void audioSuitePostAnalyse() {}
    /** The render pass needs an analysis pass before it. [any thread] */
    virtual bool audioSuiteRequiresAnalysis() { return false; }
    /** The host may offer an analysis pass. [any thread] */
    virtual bool audioSuiteOptionalAnalysis() { return false; }

    /** While a window hook runs: the selection it belongs to, readable beyond the window (null
        otherwise). A render hook reads ahead through it where its output lags its input. [offline thread] */
    AudioSuiteSelectionReader* getSelectionReader() const noexcept { return selectionReader; }

private:
    friend class JuceAAX_AudioSuiteHostProcessor;
    AudioSuiteSelectionReader* selectionReader = nullptr;
};

} // namespace kolu
