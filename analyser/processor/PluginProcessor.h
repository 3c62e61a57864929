#pragma once

#include "MeterSlot.h"
#include "MultiThreadedLoudnessMeter.h"

#include "aax/AudioSuiteAudioProcessor.h"
#include "aax/ExceptionStatus.h"
#include "session/AnalyserHostState.h"
#include "settings/LoudnessAnalyserPluginSettings.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kolu
{

/** The analyser plug-in's processor: meters the host's audio in real time with one
    MultiThreadedLoudnessMeter, follows the host transport while synchronised, and runs the
    offline analyse-and-render pass that brings a selection to the preset's target.

    The meter lives in a MeterSlot: it is replaced whole (preparation, reset, offline pre hooks)
    without holding off the audio thread; readers off the audio thread take it through getMeter().
    Every entry point the host calls catches what goes wrong and records it in exceptionStatus. */
class KoluLoudnessSuiteAudioProcessor : public AudioSuiteAudioProcessor
{
public:
    /** Opens the settings store and takes the current preset; builds no meter yet. Never throws, and waits for
        the settings file only briefly: when it cannot be read in time, the factory default preset is taken and
        the problem recorded in exceptionStatus. [host thread] */
    KoluLoudnessSuiteAudioProcessor();
    ~KoluLoudnessSuiteAudioProcessor() override;

    const juce::String getName() const override;

    void audioSuiteAnalyseBlock (juce::AudioBuffer<float>& buffer) override;
    void audioSuiteRenderBlock (juce::AudioBuffer<float>& buffer) override;
    void audioSuitePreRender (int windowSize) override;
    void audioSuitePreAnalyse (int windowSize) override;
    bool audioSuiteRequiresAnalysis() override { return true; }
    bool audioSuiteOptionalAnalysis() override { return true; }

    /** Builds, keeps or carries over the meter. Never throws, and waits for the settings file only briefly:
        while another program holds it, the layout and RMS window are taken from the store's last reading and a
        changed layout stays unsaved until a later preparation. [host thread] */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    /** Follows the transport and meters the block in place. Never throws, allocates or locks. [audio thread] */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioSuiteAudioProcessor::processBlock;

    /** A layout the meter can carry: as many outputs as inputs, and a channel layout for exactly that many inputs
        (1 to 10). Anything else is refused, so that the host offers another layout instead of playing the audio
        unmetered. [any thread] */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    /** Builds the plug-in's window, or none: its views live in a library of their own, which installs them
        through setEditorFactory. What the window throws is recorded, never passed to the host. [message thread] */
    juce::AudioProcessorEditor* createEditor() override;
    /** Whether a window is installed. [any thread] */
    bool hasEditor() const override;

    using EditorFactory = juce::AudioProcessorEditor* (*) (KoluLoudnessSuiteAudioProcessor&);
    /** Installs the window that createEditor builds, for every instance of the process. [any thread] */
    static void setEditorFactory (EditorFactory factory) noexcept;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;
    bool isInputChannelStereoPair (int) const override { return true; }
    bool isOutputChannelStereoPair (int) const override { return true; }
    bool silenceInProducesSilenceOut() const override { return true; }

    /** Makes the named preset current ("EBU R-128 v.3" for a name the store does not know); the
        meter is left alone. Waits for the settings file only briefly; throws the store's errors, FileHeld
        when the file stays held, with nothing changed. [message thread] */
    void SetCurrentPreset (juce::String name);

    /** Makes a layout current; std::runtime_error "<short description> is not a valid
        configuration for <n> channels" when the inputs cannot carry it. [message thread] */
    void SetCurrentChannelConfiguration (ChannelConfigurationType type);

    /** Replaces the meter by a fresh one at position 0. Never throws. [message or offline thread] */
    void resetMeter (MeterPreset preset, WarningSettings warnings, int rmsWindowMs, ChannelConfigurationType type);

    /** Writes the metering session of the current meter from position 0 and flushes the stream; std::runtime_error
        "No metering session to save" before the first preparation. [message or host thread] */
    void SaveSession (juce::OutputStream* out) const;

    /** Loads a metering session from position 0: the whole stream is parsed and checked, a new meter is built at
        the prepared rate and filled while no other thread sees it, and only then are the layout, the preset,
        IsLimiting and the meter changed. Any failure throws with nothing changed: "File is not in the expected
        format", "File has been saved using a different version of the software", the channel-count message, the
        layout's message or the meter's own errors. [message or host thread] */
    void LoadSession (juce::InputStream* in);

    /** How long every call of the store waits for the settings file, from the entry points a host calls on its own
        threads (construction, preparation, state) and from the window: neither may hang while another program
        holds it. */
    static constexpr int hostThreadSettingsWaitMs = 200;

    /** Records an error the editor caught. [message thread] */
    void NotifyException (const std::exception& exception) { exceptionStatus.report (exception); }

    /** The current meter, shared; null before the first preparation. [any thread but the audio thread] */
    std::shared_ptr<MultiThreadedLoudnessMeter> getMeter() const { return loudnessMeter.get(); }

    /** Puts a meter built elsewhere (a restored session) in place of the current one. [message thread] */
    void replaceMeter (std::shared_ptr<MultiThreadedLoudnessMeter> meter);

    /** The current preset, copied. [any thread but the audio thread] */
    MeterWarningPreset getCurrentPreset() const;

    /** The layout chosen for the meter, or none while the stored one applies. [any thread but the audio thread] */
    std::optional<ChannelConfigurationType> getCurrentChannelConfiguration() const;

    // The view state: the host's thread restores it while the editor and the host's other state calls read it.
    std::atomic<bool> IsSynchronisedToHost{ true };
    std::atomic<bool> meteringActive{ false };
    std::atomic<std::uint64_t> audioSuiteStartPosition{ 0 };
    std::atomic<float> VerticalScaling{ 75.3f };
    std::atomic<float> HorizontalScaling{ 50.0f };
    std::atomic<bool> IsRelativeScale{ false };
    std::atomic<bool> ShowMaxValues{ false };
    std::atomic<bool> IsViewExpanded{ true };
    std::atomic<int> WindowHight{ 600 };
    std::atomic<int> WindowWidth{ 800 };
    std::atomic<bool> IsButton1Solo{ true }, IsButton2Solo{ true }, IsButton3Solo{ true }, IsButton4Solo{ false };
    std::atomic<bool> IsLimiting{ false };
    std::atomic<double> preparedSampleRate{ 44100.0 };
    std::atomic<int> preparedBlockSize{ 512 };
    std::atomic<int> meterInputChannels{ 0 };
    LoudnessAnalyserPluginSettings settings;
    ExceptionStatus exceptionStatus;
    float audioSuiteGain = 1.0f;

protected:
    /** Copies what the old meter measured into the new one when the preparation changes its rate or block
        size. [host thread] */
    virtual void carryOverContent (MultiThreadedLoudnessMeter& source, MultiThreadedLoudnessMeter& destination,
                                   double positionScale);

private:
    struct MeterParameters;

    std::shared_ptr<MultiThreadedLoudnessMeter> buildMeter (const MeterParameters& parameters) const;
    /** The layout to meter with; sets fileHeld when the settings file was held, so that the caller asks it no
        more. [host thread] */
    ChannelConfigurationType chooseLayout (int numInputs, bool& fileHeld);
    void replaceMeterLocked (std::shared_ptr<MultiThreadedLoudnessMeter> meter);
    void updateLatency (const MultiThreadedLoudnessMeter& meter);
    void followTransport (MultiThreadedLoudnessMeter& meter);
    /** One block through the meter (when metered) and the pass-through, delayed by the latency in every channel. */
    void passBlock (MultiThreadedLoudnessMeter& meter, juce::AudioBuffer<float>& buffer, bool metered);
    /** Records a worker error of the meter once; true when the meter has one. [audio thread] */
    bool recordWorkerError (MultiThreadedLoudnessMeter& meter) noexcept;
    int meterInChunks (MultiThreadedLoudnessMeter& meter, float* const* channels, int numChannels, int numSamples);
    void renderAligned (MultiThreadedLoudnessMeter& meter, juce::AudioBuffer<float>& buffer);
    AnalyserViewState getViewState() const;
    void setViewState (const AnalyserViewState& view);
    void applyStoredLayout (const juce::XmlElement& state);
    void applyLayoutFallback();
    void storePreset (MeterWarningPreset preset);
    void choosePreset (const juce::String& name, int waitMs);
    void restorePreset (const juce::String& name);
    ChannelConfigurationType storedLayout (int numInputs, bool* fileHeld = nullptr);
    int storedRmsWindowLength (bool fileHeld);
    enum class PresetWait
    {
        user,
        hostThread
    };
    /** limiterSwitch: the instance's IsLimiting, which then decides whether the new meter limits; without it the
        session's own flag does (a session file the user loads sets the switch). */
    void loadSession (juce::InputStream& in, PresetWait wait, std::optional<bool> limiterSwitch = std::nullopt);
    void storeChannelConfiguration (std::optional<ChannelConfigurationType> type);

    // Preset and layout are written on the host's and the message thread and read on others; never on the audio
    // thread, which is why a mutex may guard them.
    mutable std::mutex choiceMutex;
    MeterWarningPreset currentPreset;
    std::optional<ChannelConfigurationType> currentChannelConfiguration;

    MeterSlot loudnessMeter;
    std::mutex replacementMutex; // one replacement at a time (never taken on the audio thread)

    // The offline render reads this far ahead of each window and keeps its own position.
    std::vector<std::vector<float>> renderScratch;
    std::vector<float*> renderPointers;
    std::int64_t renderFedUpTo = 0;
    std::int64_t renderWrittenUpTo = 0;
    int renderScratchLength = 0;
    const MultiThreadedLoudnessMeter* renderMeter = nullptr; // the meter the render chain was filled in

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KoluLoudnessSuiteAudioProcessor)
};

} // namespace kolu
