#pragma once

#include "HistoryTruePeakBrickWallLimiter.h"
#include "LimiterEngineSlot.h"
#include "MessageThreadTeardownLock.h"
#include "aax/ExceptionStatus.h"

#include "aax/AudioSuiteAudioProcessor.h"
#include "aax/AudioSuiteSelectionReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <optional>

namespace kolu
{

/** The limiter plug-in's processor: eight host parameters, the limiter engine and its hand-over,
    pre-gain, transport following, the threshold as the engine's ceiling, two meter parameters
    updated every 40 ms, the view state and the error record its editor shows. The automatic release's
    current time is read from the engine (getAutomaticReleaseMs), never written into a parameter.

    Parameter changes only set atomics: they may arrive on the audio thread (host automation). The
    audio thread hands every current value to the engine at the start of each block, and every new
    engine takes all of them before it is published. */
class KoluLimiterAudioProcessor : public AudioSuiteAudioProcessor,
                                  public juce::AudioProcessorValueTreeState::Listener,
                                  public juce::Timer
{
    // First member, so it is destroyed last: it holds the message thread still until every other
    // member (timer state, parameter tree, engines) is gone.
    MessageThreadTeardownLock teardownLock;

public:
    /** Buses, parameters and the 40 ms timer; no engine yet. [message thread] */
    KoluLimiterAudioProcessor();
    /** Holds the message thread still, stops the timer, then releases the engines. [host thread] */
    ~KoluLimiterAudioProcessor() override;

    const juce::String getName() const override { return "Kolu Limiter"; }

    /** Offline render window: pre-gain and limiting, aligned with the selection. [offline thread] */
    void audioSuiteRenderBlock (juce::AudioBuffer<float>& buffer) override;
    /** A fresh engine for the render pass, taken over at once. [offline thread] */
    void audioSuitePreRender (int windowSize) override;
    bool audioSuiteRequiresAnalysis() override { return false; }
    bool audioSuiteOptionalAnalysis() override { return false; }

    /** Builds, keeps or rebuilds the engine for the rate, block size and channels. [host thread] */
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    /** Ends the measurements when synchronised; the engine stays. [host thread] */
    void releaseResources() override;
    /** Pre-gain, transport, threshold and limiting of one block: every block is limited and delayed by the
        reported latency; limitingActive only decides whether the engine measures it. Never throws or allocates.
        [audio thread] */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioSuiteAudioProcessor::processBlock;

    /** At least one channel, and as many outputs as inputs: each output is its input limited. [any thread] */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    /** The host state: view state, threshold, synchronisation, parameter tree and limiting session. [host thread] */
    void getStateInformation (juce::MemoryBlock& destination) override;
    /** Restores what a state holds; a damaged state or session changes nothing it cannot restore whole. [host thread]
     */
    void setStateInformation (const void* data, int sizeInBytes) override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    /** Meter parameters, worker errors, retired engines. The release settings are the user's and the host's alone:
        the timer never writes them. [message thread] */
    void timerCallback() override;

    /** The release time the automatic release uses now, in whole ms, for the window to show in the release time's
        place; empty in manual mode, before the first preparation, or while the engine's reading is out of the
        parameter's range. [any thread but the audio thread] */
    std::optional<int> getAutomaticReleaseMs() const;

    /** Replaces the engine with an empty one; a second call before the next block builds nothing. [message thread] */
    void resetLimiter();
    /** The editor's error hand-over. [message thread] */
    void NotifyException (const std::exception& e) { exceptionStatus.report (e); }

    /** A copy of the current engine (empty before the first preparation). [any thread but the audio thread] */
    std::shared_ptr<HistoryTruePeakBrickWallLimiter> getLimiter() const { return engineSlot.get(); }

    /** Publishes an engine built elsewhere (a restored session) after giving it every current parameter value and
        the threshold as its ceiling, and reports its latency. [host thread] */
    void adoptEngine (std::shared_ptr<HistoryTruePeakBrickWallLimiter> engine);

    /** The engine slot itself, for tests and the host state. */
    LimiterEngineSlot& getEngineSlot() noexcept { return engineSlot; }

    std::atomic<bool> IsSynchronisedToHost{ true };
    std::atomic<bool> limitingActive{ false };
    std::atomic<float> preGainTarget{ 1.0f };
    float preGainCurrent = 1.0f; // audio thread
    std::atomic<float> verticalScaling{ 16.0f };
    std::atomic<float> horizontalScaling{ 50.0f };
    std::atomic<int> windowHeight{ 600 };
    std::atomic<int> windowWidth{ 800 };
    std::atomic<bool> isViewExpanded{ true };
    const juce::StringArray releaseCurveNames{ "Linear", "Natural", "Transparent", "Smooth", "Pumping" };
    std::atomic<double> currentSampleRate{ 48000.0 };
    std::atomic<int> currentBlockSize{ 512 };
    ExceptionStatus exceptionStatus;
    std::atomic<float> thresholdDb{ 0.0f };
    std::atomic<bool> autoRelease{ true };

    static constexpr float lookAheadMs = 8.0f;
    static constexpr float averagingMs = 4.0f;
    static constexpr unsigned short displayUpdateRateMs = 50;

    const juce::NormalisableRange<float> truePeakRange{ -100.0f, 20.0f, 0.0f, 1.0f };
    const juce::NormalisableRange<float> gainReductionRange = makeGainReductionRange();
    const juce::NormalisableRange<float> releaseTimeRange{ 1.0f, 5000.0f, 1.0f, 1.0f };
    const juce::NormalisableRange<float> reactivityRange{ 0.1f, 10.0f, 0.01f, 1.0f };

    juce::UndoManager undoManager{ 50, 50 };
    juce::AudioProcessorValueTreeState parameters;

private:
    static juce::NormalisableRange<float> makeGainReductionRange();
    juce::AudioProcessorValueTreeState::ParameterLayout createParameters() const;

    int engineChannels() const;
    /** A new engine with every current parameter value, not yet published. [any thread but the audio thread] */
    std::shared_ptr<HistoryTruePeakBrickWallLimiter> buildEngine (float sampleRate, int blockSize,
                                                                  unsigned long long startPosition) const;
    void applyParameters (HistoryTruePeakBrickWallLimiter& engine) const noexcept;
    void applyPreGain (juce::AudioBuffer<float>& buffer) noexcept;
    void followTransport (HistoryTruePeakBrickWallLimiter& engine) noexcept;
    void applyThreshold (HistoryTruePeakBrickWallLimiter& engine) noexcept;
    void followThreshold (HistoryTruePeakBrickWallLimiter& engine) noexcept;
    void limit (HistoryTruePeakBrickWallLimiter& engine, juce::AudioBuffer<float>& buffer, bool measured);
    void updateLatency (const HistoryTruePeakBrickWallLimiter& engine);
    void primeRender (HistoryTruePeakBrickWallLimiter& engine, AudioSuiteSelectionReader& reader, int numChannels);
    void setParameterFromTimer (const char* parameterID, const juce::NormalisableRange<float>& range, float value);
    /** In the LV2 wrapper, has the next block tell the host every parameter's current value. [host thread] */
    void announceValuesToLv2Host();

    LimiterEngineSlot engineSlot;
    std::atomic<bool> resetSinceLastBlock{ false };
    bool limiterResetPending = false; // audio thread
    bool renderNeedsPriming = false;  // offline thread
    HistoryTruePeakBrickWallLimiter* lastReportedWorkerFailure = nullptr;

    std::atomic<float>* releaseTimeValue = nullptr;
    std::atomic<float>* reactivityValue = nullptr;
    std::atomic<float>* releaseCurveValue = nullptr;
    std::atomic<float>* autoReleaseValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KoluLimiterAudioProcessor)
};

} // namespace kolu
