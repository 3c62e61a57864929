#include "KoluLimiterAudioProcessor.h"

#include "KoluLimiterState.h"

#include <cmath>
#include <limits>

namespace kolu
{
namespace
{
using Category = juce::AudioProcessorParameter::Category;

/** A float parameter that can say it is discrete, as the host's automation lanes expect of the
    release mode and the release curve. */
class LimiterParameter : public juce::AudioParameterFloat
{
public:
    LimiterParameter (const juce::String& id, const juce::String& parameterName,
                      juce::NormalisableRange<float> valueRange, float defaultValue, bool isAutomatable,
                      bool discreteToUse, Category parameterCategory, std::function<juce::String (float, int)> toText,
                      std::function<float (const juce::String&)> fromText)
        : juce::AudioParameterFloat (juce::ParameterID{ id, 1 }, parameterName, valueRange, defaultValue,
                                     juce::AudioParameterFloatAttributes()
                                         .withLabel (parameterName)
                                         .withCategory (parameterCategory)
                                         .withAutomatable (isAutomatable)
                                         .withStringFromValueFunction (std::move (toText))
                                         .withValueFromStringFunction (std::move (fromText))),
          discrete (discreteToUse)
    {
    }

    bool isDiscrete() const override { return discrete; }

    // The framework's float parameter reports a continuous step count whatever its interval; hosts
    // list a discrete parameter's values step by step.
    int getNumSteps() const override
    {
        return discrete ? juce::RangedAudioParameter::getNumSteps()
                        : juce::AudioProcessor::getDefaultNumParameterSteps();
    }

private:
    const bool discrete;
};

std::function<juce::String (float, int)> withUnit (const char* unit)
{
    return [unit] (float value, int) { return juce::String (value, 1) + unit; };
}

std::function<float (const juce::String&)> withoutTrailing (const char* unit)
{
    return [unit] (const juce::String& text) { return (float) text.trimCharactersAtEnd (unit).getDoubleValue(); };
}

// Normalised parameter values closer than this are the same reading, told apart only by rounding.
constexpr float unchangedReading = 1.0e-6f;

float gainFromDecibels (float decibels) { return decibels > -100.0f ? std::pow (10.0f, 0.05f * decibels) : 0.0f; }

std::int64_t releaseSamples (float releaseMs, float engineRate)
{
    return static_cast<std::int64_t> (static_cast<float> (static_cast<int> (releaseMs)) * engineRate / 1000.0f);
}
} // namespace

juce::NormalisableRange<float> KoluLimiterAudioProcessor::makeGainReductionRange()
{
    juce::NormalisableRange<float> range (0.0f, 60.0f, 0.0f, 1.0f);
    range.setSkewForCentre (12.0f);
    return range;
}

juce::AudioProcessorValueTreeState::ParameterLayout KoluLimiterAudioProcessor::createParameters() const
{
    const auto names = releaseCurveNames;
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> list;
    list.push_back (std::make_unique<LimiterParameter> (
        "Threshold", "Threshold", juce::NormalisableRange<float> (-60.0f, 0.0f, 0.0f), 0.0f, true, false,
        Category::genericParameter, withUnit ("dBFS"), withoutTrailing ("dBFS")));
    list.push_back (std::make_unique<LimiterParameter> (
        "PreGain", "Pre Gain", juce::NormalisableRange<float> (-20.0f, 20.0f, 0.0f), 0.0f, true, false,
        Category::inputGain, withUnit ("dB"), withoutTrailing ("dB")));
    list.push_back (std::make_unique<LimiterParameter> (
        "AutoRelease", "Auto Release", juce::NormalisableRange<float> (0.0f, 1.0f, 1.0f), 1.0f, true, true,
        Category::genericParameter, [] (float value, int) { return juce::String (value <= 0.0f ? "Manual" : "Auto"); },
        [] (const juce::String& text) { return text == "Auto" ? 1.0f : 0.0f; }));
    list.push_back (std::make_unique<LimiterParameter> (
        "ReleaseTime", "Release Time", releaseTimeRange, 1.0f, true, false, Category::genericParameter,
        [] (float value, int) { return juce::String (static_cast<int> (value)) + "ms"; }, withoutTrailing ("ms")));
    list.push_back (std::make_unique<LimiterParameter> (
        "AutoReleaseReactivity", "Auto Release Reactivity", reactivityRange, 1.0f, true, false,
        Category::genericParameter, [] (float value, int) { return "X" + juce::String (value, 1); },
        [] (const juce::String& text) { return (float) text.trimCharactersAtStart ("X").getDoubleValue(); }));
    list.push_back (std::make_unique<LimiterParameter> (
        "ReleaseCurve", "Release Curve", juce::NormalisableRange<float> (0.0f, 4.0f, 1.0f), 2.0f, true, true,
        Category::genericParameter,
        [names] (float value, int)
        {
            const auto index = static_cast<int> (value);
            return index >= 0 && index < names.size() ? names[index] : juce::String();
        },
        [names] (const juce::String& text) { return static_cast<float> (names.indexOf (text)); }));
    list.push_back (std::make_unique<LimiterParameter> ("TruePeak", "True Peak", truePeakRange, 0.0f, false, false,
                                                        Category::inputMeter, withUnit ("dBFS"),
                                                        withoutTrailing ("dBFS")));
    list.push_back (std::make_unique<LimiterParameter> ("GainReduction", "Gain Reduction", gainReductionRange, 0.0f,
                                                        false, false, Category::compressorLimiterGainReductionMeter,
                                                        withUnit ("dB"), withoutTrailing ("dB")));
    return { list.begin(), list.end() };
}

KoluLimiterAudioProcessor::KoluLimiterAudioProcessor()
    : AudioSuiteAudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, &undoManager, "KoluLimiter", createParameters())
{
    for (const char* id :
         { "Threshold", "PreGain", "AutoRelease", "ReleaseTime", "AutoReleaseReactivity", "ReleaseCurve" })
        parameters.addParameterListener (id, this);
    releaseTimeValue = parameters.getRawParameterValue ("ReleaseTime");
    reactivityValue = parameters.getRawParameterValue ("AutoReleaseReactivity");
    releaseCurveValue = parameters.getRawParameterValue ("ReleaseCurve");
    autoReleaseValue = parameters.getRawParameterValue ("AutoRelease");
    startTimer (40);
}

KoluLimiterAudioProcessor::~KoluLimiterAudioProcessor()
{
    // A host may free the plug-in on its own thread while the message thread runs our timer or
    // the parameter tree's: keep it still until the members are gone.
    teardownLock.hold();
    stopTimer();
    for (const char* id :
         { "Threshold", "PreGain", "AutoRelease", "ReleaseTime", "AutoReleaseReactivity", "ReleaseCurve" })
        parameters.removeParameterListener (id, this);
}

juce::AudioProcessorEditor* KoluLimiterAudioProcessor::createEditor()
{
    // The plug-in's entry point builds the limiter's own window (limiter/plugin); the processor on its
    // own, as its tests use it, shows the framework's generic one.
    return new juce::GenericAudioProcessorEditor (*this);
}

bool KoluLimiterAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const int numInputs = layouts.getMainInputChannels();
    return numInputs > 0 && numInputs == layouts.getMainOutputChannels();
}

int KoluLimiterAudioProcessor::engineChannels() const { return std::max (1, getTotalNumInputChannels()); }

void KoluLimiterAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // May run on the audio thread (host automation): atomics only; the engine takes the values at
    // the start of the next block.
    if (parameterID == "Threshold")
        thresholdDb = newValue;
    else if (parameterID == "PreGain")
        preGainTarget = gainFromDecibels (newValue);
    else if (parameterID == "AutoRelease")
        autoRelease = newValue != 0.0f;
}

void KoluLimiterAudioProcessor::applyParameters (HistoryTruePeakBrickWallLimiter& engine) const noexcept
{
    const bool automatic = autoRelease.load();
    engine.autoReleaseEnabled = automatic;
    const int curve = std::clamp (static_cast<int> (releaseCurveValue->load()), 0, 4);
    if (engine.GetReleaseCurveType() != curve)
        engine.SetReleaseCurveType (curve);
    // The reactivity is kept in manual mode too, so that the meters mirror the user's value; the
    // release time is the engine's own while it is automatic.
    engine.autoReleaseReactivity = reactivityValue->load();
    if (!automatic)
        engine.releaseTimeSamples = releaseSamples (releaseTimeValue->load(), engine.sampleRate);
}

std::shared_ptr<HistoryTruePeakBrickWallLimiter>
KoluLimiterAudioProcessor::buildEngine (float sampleRate, int maximumBlockSize, unsigned long long startPosition) const
{
    auto engine = std::make_shared<HistoryTruePeakBrickWallLimiter> (
        sampleRate, maximumBlockSize, engineChannels(), lookAheadMs, averagingMs, displayUpdateRateMs, startPosition);
    applyParameters (*engine);
    engine->SetCeilingDb (static_cast<double> (thresholdDb.load()));
    return engine;
}

void KoluLimiterAudioProcessor::adoptEngine (std::shared_ptr<HistoryTruePeakBrickWallLimiter> engine)
{
    if (engine == nullptr)
        return;
    applyParameters (*engine);
    engine->SetCeilingDb (static_cast<double> (thresholdDb.load()));
    engineSlot.replace (engine);
    updateLatency (*engine);
}

void KoluLimiterAudioProcessor::updateLatency (const HistoryTruePeakBrickWallLimiter& engine)
{
    if (engine.getLatencyInSamples() != getLatencySamples())
        setLatencySamples (engine.getLatencyInSamples());
}

void KoluLimiterAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const int channels = engineChannels();
    currentSampleRate = sampleRate;
    currentBlockSize = samplesPerBlock;

    try
    {
        auto engine = engineSlot.get();
        const bool fits = engine != nullptr && static_cast<double> (engine->inputSampleRate) == sampleRate &&
                          engine->maxInputBlockSize == samplesPerBlock && engine->numChannels == channels;
        if (!fits)
        {
            auto fresh = buildEngine (static_cast<float> (sampleRate), samplesPerBlock, 0);
            if (engine != nullptr && engine->numChannels == channels)
            {
                fresh->truePeakHistory.copyContent (&engine->truePeakHistory);
                fresh->gainReductionHistory.copyContent (&engine->gainReductionHistory);
                fresh->thresholdHistory.copyContent (&engine->thresholdHistory);
            }
            // Let go of the old engine first, so that the replacement can free it.
            engine = fresh;
            engineSlot.replace (fresh);
        }
        updateLatency (*engine);
    }
    catch (...)
    {
        // The engine in place stays; blocks longer than it takes are limited in pieces.
        exceptionStatus.reportCurrent();
    }
    announceValuesToLv2Host();
    startTimer (40);
}

void KoluLimiterAudioProcessor::announceValuesToLv2Host()
{
    // The framework's LV2 wrapper tells the host a parameter's value only after the value changes, and leaves the
    // host's request for all of them (patch:Get) unanswered: until then a host shows every parameter as 0, below
    // the release time's and the reactivity's minimum. Marking each as changed, with the value it has, makes the
    // next block send the host every current value. Other formats ask for values themselves, and a VST3 host
    // would take the notification for an edit.
    if (wrapperType != wrapperType_LV2)
        return;
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void KoluLimiterAudioProcessor::releaseResources()
{
    if (IsSynchronisedToHost)
        limitingActive = false;

    // After deactivating, a host may take its side of the parameters apart on its own thread (a
    // VST3 edit controller drops its processor), while the meter timer, on the message thread,
    // would still be reporting values to it. The timer stops with the message thread held between
    // messages, so no report is under way once this returns; prepareToPlay starts it again.
    MessageThreadTeardownLock messageThreadStill;
    messageThreadStill.hold();
    stopTimer();
}

void KoluLimiterAudioProcessor::resetLimiter()
{
    try
    {
        if (!resetSinceLastBlock.exchange (true))
            engineSlot.replace (
                buildEngine (static_cast<float> (currentSampleRate.load()), currentBlockSize.load(), 0));
        if (auto engine = engineSlot.get())
            updateLatency (*engine);
    }
    catch (...)
    {
        resetSinceLastBlock = false;
        exceptionStatus.reportCurrent();
    }
}

void KoluLimiterAudioProcessor::applyPreGain (juce::AudioBuffer<float>& buffer) noexcept
{
    const float target = preGainTarget.load();
    if (target != preGainCurrent)
    {
        buffer.applyGainRamp (0, buffer.getNumSamples(), preGainCurrent, target);
        preGainCurrent = target;
    }
    else if (preGainCurrent != 1.0f && !buffer.hasBeenCleared())
    {
        buffer.applyGain (preGainCurrent);
    }
}

void KoluLimiterAudioProcessor::followTransport (HistoryTruePeakBrickWallLimiter& engine) noexcept
{
    if (!IsSynchronisedToHost)
        return;
    auto* host = getPlayHead();
    const auto position = host != nullptr ? host->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();
    const auto timeInSamples =
        position.hasValue() ? position->getTimeInSamples() : decltype (position->getTimeInSamples())();
    if (!timeInSamples.hasValue())
    {
        // A host without a transport (a live chain, an offline tool) is limited all the time:
        // there is no stop to follow, and unlimited audio would break the ceiling.
        if (host == nullptr || !position.hasValue())
            limitingActive = true;
        return;
    }
    if (*timeInSamples < 0)
        return;

    limitingActive = position->getIsPlaying();
    if (!limitingActive && !engine.processingPaused)
    {
        engine.latencyWarmUpSamples = 0;
        engine.processingPaused = true;
    }

    // The edit origin is in seconds; a negative one would move every position before the start.
    const double origin = std::max (0.0, position->getEditOriginTime().orFallback (0.0));
    const auto hostPosition =
        static_cast<unsigned long long> (static_cast<double> (*timeInSamples) + origin * currentSampleRate.load());
    if (hostPosition != engine.currentPosition.load())
    {
        engine.moveToPosition (hostPosition);
        limiterResetPending = limiterResetPending || engine.processingPaused;
    }
}

void KoluLimiterAudioProcessor::applyThreshold (HistoryTruePeakBrickWallLimiter& engine) noexcept
{
    const float threshold = thresholdDb.load();
    const auto ceiling = static_cast<float> (engine.GetCeilingDb());
    if (!engine.processingPaused)
    {
        if (threshold != ceiling)
        {
            if (engine.isChainEmpty())
            {
                // Nothing is held in the chain yet (a new engine, or one just reset): the threshold holds from
                // the first sample instead of being ramped to from whatever the engine started with.
                engine.RampCeilingTo (std::numeric_limits<double>::quiet_NaN());
                engine.SetCeilingDb (static_cast<double> (threshold));
                return;
            }
            engine.RampCeilingTo (static_cast<double> (threshold));
            if (!engine.thresholdChanged)
            {
                engine.previousThresholdDb = engine.GetCeilingDb();
                engine.thresholdChanged = true;
            }
        }
        return;
    }

    // Limiting resumes: the threshold holds at once, and after a jump the engine starts empty.
    engine.RampCeilingTo (std::numeric_limits<double>::quiet_NaN()); // no ramp: the threshold holds at once
    engine.SetCeilingDb (static_cast<double> (threshold));
    if (limiterResetPending)
        engine.Reset();
    engine.latencyWarmUpSamples = 0;
    engine.processingPaused = false;
    limiterResetPending = false;
}

void KoluLimiterAudioProcessor::followThreshold (HistoryTruePeakBrickWallLimiter& engine) noexcept
{
    // While nothing is measured the ceiling still follows the threshold (ramped, as in measured blocks, once the
    // chain holds audio), without marking a change in the threshold history.
    const float threshold = thresholdDb.load();
    if (threshold == static_cast<float> (engine.GetCeilingDb()))
        return;
    if (engine.isChainEmpty())
    {
        engine.RampCeilingTo (std::numeric_limits<double>::quiet_NaN());
        engine.SetCeilingDb (static_cast<double> (threshold));
    }
    else
    {
        engine.RampCeilingTo (static_cast<double> (threshold));
    }
}

void KoluLimiterAudioProcessor::limit (HistoryTruePeakBrickWallLimiter& engine, juce::AudioBuffer<float>& buffer,
                                       bool measured)
{
    const int channels = std::min (engine.numChannels, buffer.getNumChannels());
    if (channels < engine.numChannels)
        throw std::runtime_error ("The limiter was given fewer channels than it was prepared for");

    // A host block longer than the engine was built for is limited in pieces. Each piece's output
    // goes to its end, the samples the chain still holds back before it as silence, so the output
    // is the input delayed by exactly the reported latency.
    float* pointers[32]{};
    if (channels > 32)
        throw std::runtime_error ("The limiter takes at most 32 channels");
    buffer.setNotClear();
    for (int start = 0; start < buffer.getNumSamples(); start += engine.maxInputBlockSize)
    {
        const int n = std::min (engine.maxInputBlockSize, buffer.getNumSamples() - start);
        for (int c = 0; c < channels; ++c)
            pointers[c] = buffer.getWritePointer (c, start);
        const int produced = measured ? engine.ProcessBlock (n, pointers) : engine.LimitBlock (n, pointers);
        if (produced < n)
            for (int c = 0; c < channels; ++c)
            {
                std::memmove (pointers[c] + (n - produced), pointers[c], sizeof (float) * (std::size_t) produced);
                juce::FloatVectorOperations::clear (pointers[c], n - produced);
            }
    }
}

void KoluLimiterAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    resetSinceLastBlock = false;
    auto* engine = engineSlot.acquireForAudio();
    try
    {
        applyPreGain (buffer);
        if (engine != nullptr)
        {
            followTransport (*engine);
            applyParameters (*engine);
            // The audio is limited in every mode: the host delays the other tracks by the latency reported, and
            // the threshold is a promise. Only the measurements follow the transport (or the play button).
            if (limitingActive)
            {
                applyThreshold (*engine);
                limit (*engine, buffer, true);
            }
            else
            {
                followThreshold (*engine);
                limit (*engine, buffer, false);
            }
        }
        for (int c = getTotalNumInputChannels(); c < getTotalNumOutputChannels(); ++c)
            buffer.clear (c, 0, buffer.getNumSamples());
    }
    catch (...)
    {
        exceptionStatus.reportCurrent();
    }
    engineSlot.releaseForAudio();
}

void KoluLimiterAudioProcessor::audioSuitePreRender (int)
{
    // The render pass starts from an empty engine at once: no processBlock runs offline to take
    // one over.
    try
    {
        auto engine = buildEngine (static_cast<float> (currentSampleRate.load()), currentBlockSize.load(), 0);
        engine->processingPaused = false;
        engineSlot.replace (engine);
        updateLatency (*engine);
        renderNeedsPriming = true;
    }
    catch (...)
    {
        exceptionStatus.reportCurrent();
    }
}

void KoluLimiterAudioProcessor::primeRender (HistoryTruePeakBrickWallLimiter& engine, AudioSuiteSelectionReader& reader,
                                             int numChannels)
{
    // The engine's chain holds back its latency: feeding it the latency's worth of the selection
    // first makes every window's output line up with the window's input.
    juce::AudioBuffer<float> scratch (numChannels, engine.maxInputBlockSize);
    const auto start = reader.getWindowLocation();
    const auto latency = static_cast<std::int64_t> (engine.getLatencyInSamples());
    for (std::int64_t fed = 0; fed < latency;)
    {
        const int n = static_cast<int> (std::min<std::int64_t> (engine.maxInputBlockSize, latency - fed));
        reader.readSelection (scratch.getArrayOfWritePointers(), numChannels, start + fed, n);
        scratch.applyGain (0, n, preGainTarget.load());
        engine.ProcessBlock (n, const_cast<float**> (scratch.getArrayOfWritePointers()));
        fed += n;
    }
    preGainCurrent = preGainTarget.load();
    renderNeedsPriming = false;
}

void KoluLimiterAudioProcessor::audioSuiteRenderBlock (juce::AudioBuffer<float>& buffer)
{
    auto* engine = engineSlot.acquireForAudio();
    try
    {
        if (engine == nullptr)
            throw std::runtime_error ("The limiter has no engine to render with");
        applyParameters (*engine);
        applyThreshold (*engine);
        const int channels = std::min (engine->numChannels, buffer.getNumChannels());
        if (auto* reader = getSelectionReader(); reader != nullptr && channels == engine->numChannels)
        {
            if (renderNeedsPriming)
                primeRender (*engine, *reader, channels);
            reader->readSelection (buffer.getArrayOfWritePointers(), channels,
                                   reader->getWindowLocation() + engine->getLatencyInSamples(), buffer.getNumSamples());
        }
        applyPreGain (buffer);
        limit (*engine, buffer, true);
    }
    catch (...)
    {
        exceptionStatus.reportCurrent();
    }
    engineSlot.releaseForAudio();
}

void KoluLimiterAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    KoluLimiterState::write (*this, destination);
}

void KoluLimiterAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    KoluLimiterState::restore (*this, data, sizeInBytes);
}

void KoluLimiterAudioProcessor::setParameterFromTimer (const char* parameterID,
                                                       const juce::NormalisableRange<float>& range, float value)
{
    // Every notification becomes a message to the host (in LV2, one event to its UI per changed parameter): a
    // reading that has not changed since the last tick is not sent again.
    auto* parameter = parameters.getParameter (parameterID);
    if (parameter == nullptr)
        return;
    const float normalised = range.convertTo0to1 (range.snapToLegalValue (value));
    if (std::abs (parameter->getValue() - normalised) > unchangedReading)
        parameter->setValueNotifyingHost (normalised);
}

void KoluLimiterAudioProcessor::timerCallback()
{
    engineSlot.releaseRetired();
    const auto engine = engineSlot.get();
    if (engine == nullptr)
        return;

    if (engine->hasWorkerFailed() && engine.get() != lastReportedWorkerFailure)
    {
        lastReportedWorkerFailure = engine.get();
        exceptionStatus.report (engine->getWorkerErrorMessage().c_str());
    }

    if (const float peak = engine->getLargestRecentTruePeak(); std::isfinite (peak))
        setParameterFromTimer ("TruePeak", truePeakRange, peak);
    if (const float reduction = engine->getLargestRecentGainReduction(); std::isfinite (reduction))
        setParameterFromTimer ("GainReduction", gainReductionRange, reduction);
}

std::optional<int> KoluLimiterAudioProcessor::getAutomaticReleaseMs() const
{
    const auto engine = engineSlot.get();
    if (engine == nullptr || !autoRelease.load())
        return std::nullopt;
    const auto ms =
        static_cast<int> (static_cast<float> (engine->releaseTimeSamples.load()) * 1000.0f / engine->sampleRate);
    if (ms < 1 || ms > 4999)
        return std::nullopt;
    return ms;
}

} // namespace kolu
