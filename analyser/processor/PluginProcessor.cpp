#include "PluginProcessor.h"

#include "MeterCarryOver.h"

#include "aax/AudioSuiteSelectionReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

namespace kolu
{

namespace
{
constexpr auto defaultPresetName = "EBU R-128 v.3";
constexpr unsigned short displayUpdateRateMs = 50;
constexpr float lookAheadMs = 8.0f;
constexpr float averagingMs = 4.0f;
constexpr int maxMeterChannels = 16;

std::atomic<KoluLoudnessSuiteAudioProcessor::EditorFactory> editorFactory{ nullptr };

bool layoutFits (ChannelConfigurationType type, int numInputs)
{
    const auto layouts = ChannelConfiguration::GetAllConfigurations (numInputs);
    return std::find (layouts.begin(), layouts.end(), type) != layouts.end();
}

void reportWithFactoryPresets (ExceptionStatus& status, std::exception_ptr error) noexcept
{
    try
    {
        std::rethrow_exception (error);
    }
    catch (const std::exception& e)
    {
        try
        {
            const auto text =
                std::string ("Opened with the factory presets; the settings file is left as it is. ") + e.what();
            status.report (text.c_str());
        }
        catch (...)
        {
            status.report (error);
        }
    }
    catch (...)
    {
        status.report (error);
    }
}

/** Moves the meter to a position and empties its delays, limiter and filters even when it already
    stands there. [the thread that processes the meter's blocks] */
void restartAt (MeteringCore& meter, unsigned long long position)
{
    if (!meter.SetCurrentProcessBlockPosition (position))
    {
        meter.SetCurrentProcessBlockPosition (position + 1);
        meter.SetCurrentProcessBlockPosition (position);
    }
}
} // namespace

struct KoluLoudnessSuiteAudioProcessor::MeterParameters
{
    MeterPreset preset;
    WarningSettings warnings;
    int rmsWindowMs = 300;
    ChannelConfigurationType type = Stereo;
    unsigned long long startPosition = 0;
    int shortTermValueCount = 0;
};

KoluLoudnessSuiteAudioProcessor::KoluLoudnessSuiteAudioProcessor()
    : AudioSuiteAudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      settings (MeterPreset::GetFactoryPresets (false),
                LoudnessAnalyserPluginSettings::OpenLater (hostThreadSettingsWaitMs))
{
    // The store is built without touching the file and opened here, on the host's thread, with a short
    // wait: a host builds its plug-ins on threads that must not hang while another program holds the file.
    try
    {
        storePreset (settings.GetLastPreset (hostThreadSettingsWaitMs));
    }
    catch (...)
    {
        // A settings error must not reach the host: it is shown, and the default preset is used. The
        // user's file is left as it is; the store reads it afresh before it ever writes.
        reportWithFactoryPresets (exceptionStatus, std::current_exception());
        storePreset ({ settings.factoryPresets.at (defaultPresetName), {} });
    }
}

KoluLoudnessSuiteAudioProcessor::~KoluLoudnessSuiteAudioProcessor()
{
    // The meter goes first: its workers are stopped and waited for before anything else goes.
    loudnessMeter.exchange (nullptr);
}

const juce::String KoluLoudnessSuiteAudioProcessor::getName() const { return "Kolu Loudness Suite"; }

void KoluLoudnessSuiteAudioProcessor::setEditorFactory (EditorFactory factory) noexcept
{
    editorFactory.store (factory);
}

bool KoluLoudnessSuiteAudioProcessor::hasEditor() const { return editorFactory.load() != nullptr; }

juce::AudioProcessorEditor* KoluLoudnessSuiteAudioProcessor::createEditor()
{
    try
    {
        const auto factory = editorFactory.load();
        return factory != nullptr ? factory (*this) : nullptr;
    }
    catch (...)
    {
        // An exception out of here would end the host.
        exceptionStatus.reportCurrent();
        return nullptr;
    }
}

bool KoluLoudnessSuiteAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const int numInputs = layouts.getMainInputChannels();
    if (numInputs != layouts.getMainOutputChannels())
        return false;
    // Only a layout of exactly this many channels meters them all; the meter takes no more than its layout.
    const auto& perCount = ChannelConfiguration::PossibleConfigurationsPerNumChannels;
    return perCount.find (numInputs) != perCount.end();
}

const juce::String KoluLoudnessSuiteAudioProcessor::getInputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

const juce::String KoluLoudnessSuiteAudioProcessor::getOutputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

void KoluLoudnessSuiteAudioProcessor::SetCurrentPreset (juce::String name)
{
    // The window calls this on the message thread: it waits no longer than the host's threads do.
    choosePreset (name, settings.getOperationWaitMs());
}

void KoluLoudnessSuiteAudioProcessor::choosePreset (const juce::String& name, int waitMs)
{
    auto found = settings.FindMeterPreset (name, waitMs);
    if (!found.has_value())
        found = settings.FindMeterPreset (defaultPresetName, waitMs);
    if (!found.has_value()) // the default is a factory preset: only a changed table could get here
        throw std::runtime_error ("No preset with name " + std::string (defaultPresetName) + " found");
    storePreset (std::move (*found));
}

void KoluLoudnessSuiteAudioProcessor::restorePreset (const juce::String& name)
{
    try
    {
        choosePreset (name, hostThreadSettingsWaitMs);
    }
    catch (const LoudnessAnalyserPluginSettings::FileHeld&)
    {
        // The host's thread does not wait for another program. A preset of that name that is already current
        // stays with its bounds; a factory preset is taken without the bounds the file may keep for it; a user
        // preset cannot be read, so the current one stays. Nothing is reported: the next choice reads the file.
        if (getCurrentPreset().preset.Name == name.toStdString())
            return;
        const auto factory = settings.factoryPresets.find (name.toStdString());
        if (factory != settings.factoryPresets.end())
            storePreset ({ factory->second, {} });
    }
}

ChannelConfigurationType KoluLoudnessSuiteAudioProcessor::storedLayout (int numInputs, bool* fileHeld)
{
    try
    {
        return settings.GetLastChannelConfiguration (numInputs, hostThreadSettingsWaitMs);
    }
    catch (const LoudnessAnalyserPluginSettings::FileHeld&)
    {
        if (fileHeld != nullptr)
            *fileHeld = true;
        return settings.getCachedLastChannelConfiguration (numInputs);
    }
}

int KoluLoudnessSuiteAudioProcessor::storedRmsWindowLength (bool fileHeld)
{
    // A file found held a moment ago is not waited for again: the waits of one call would add up.
    if (!fileHeld)
    {
        try
        {
            return settings.GetRMSWindowLength (hostThreadSettingsWaitMs);
        }
        catch (const LoudnessAnalyserPluginSettings::FileHeld&)
        {
        }
    }
    const auto cached = settings.getCachedSettings();
    return cached != nullptr ? cached->rmsWindowLengthMs
                             : LoudnessAnalyserPluginSettings::CachedSettings{}.rmsWindowLengthMs;
}

void KoluLoudnessSuiteAudioProcessor::storePreset (MeterWarningPreset preset)
{
    std::lock_guard lock (choiceMutex);
    currentPreset = std::move (preset);
}

MeterWarningPreset KoluLoudnessSuiteAudioProcessor::getCurrentPreset() const
{
    std::lock_guard lock (choiceMutex);
    return currentPreset;
}

void KoluLoudnessSuiteAudioProcessor::storeChannelConfiguration (std::optional<ChannelConfigurationType> type)
{
    std::lock_guard lock (choiceMutex);
    currentChannelConfiguration = type;
}

std::optional<ChannelConfigurationType> KoluLoudnessSuiteAudioProcessor::getCurrentChannelConfiguration() const
{
    std::lock_guard lock (choiceMutex);
    return currentChannelConfiguration;
}

void KoluLoudnessSuiteAudioProcessor::SetCurrentChannelConfiguration (ChannelConfigurationType type)
{
    const int numInputs = getTotalNumInputChannels();
    if (!layoutFits (type, numInputs))
        throw std::runtime_error (ChannelConfiguration::GetShortDescriptionFromConfigurationType (type) +
                                  " is not a valid configuration for " + std::to_string (numInputs) + " channels");
    storeChannelConfiguration (type);
}

std::shared_ptr<MultiThreadedLoudnessMeter>
KoluLoudnessSuiteAudioProcessor::buildMeter (const MeterParameters& parameters) const
{
    LimiterConfiguration limiting;
    limiting.IsEnabled = true;
    limiting.IsActive = IsLimiting.load();
    limiting.LookAheadMs = lookAheadMs;
    limiting.AveragingMs = averagingMs;
    limiting.CeilingDb = parameters.preset.MaxTruePeak;
    return std::make_shared<MultiThreadedLoudnessMeter> (
        limiting, static_cast<float> (preparedSampleRate.load()), preparedBlockSize.load(),
        ChannelConfiguration (parameters.type), parameters.preset, parameters.warnings, displayUpdateRateMs,
        parameters.startPosition, parameters.shortTermValueCount, parameters.rmsWindowMs);
}

void KoluLoudnessSuiteAudioProcessor::replaceMeterLocked (std::shared_ptr<MultiThreadedLoudnessMeter> meter)
{
    // Every input channel gets the meter's delay, whether the meter's layout carries it or not.
    if (meter != nullptr)
        meter->passThrough.prepare (
            std::min (std::max (getTotalNumInputChannels(), meter->numChannels), maxMeterChannels),
            meter->getLatencyInSamples(), meter->maxBlockSize);
    // The old meter is released here, off the audio thread, unless a reader still holds it.
    auto previous = loudnessMeter.exchange (std::move (meter));
    previous.reset();
}

void KoluLoudnessSuiteAudioProcessor::replaceMeter (std::shared_ptr<MultiThreadedLoudnessMeter> meter)
{
    std::lock_guard lock (replacementMutex);
    if (meter != nullptr)
        updateLatency (*meter);
    replaceMeterLocked (std::move (meter));
}

void KoluLoudnessSuiteAudioProcessor::updateLatency (const MultiThreadedLoudnessMeter& meter)
{
    const int latency = meter.getLatencyInSamples();
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void KoluLoudnessSuiteAudioProcessor::resetMeter (MeterPreset preset, WarningSettings warnings, int rmsWindowMs,
                                                  ChannelConfigurationType type)
{
    try
    {
        std::lock_guard lock (replacementMutex);
        auto meter = buildMeter ({ std::move (preset), warnings, rmsWindowMs, type, 0, 0 });
        updateLatency (*meter);
        replaceMeterLocked (std::move (meter));
    }
    catch (...)
    {
        exceptionStatus.reportCurrent();
    }
}

ChannelConfigurationType KoluLoudnessSuiteAudioProcessor::chooseLayout (int numInputs, bool& fileHeld)
{
    // The stored layout for this count counts only when it names a layout the inputs can carry
    // (a 5.1 layout under the stereo key would make the meter read channels the buffer lacks).
    const auto fallback = LoudnessAnalyserPluginSettings::GetDefaultChannelConfiguration (numInputs);
    auto stored = fallback;
    try
    {
        stored = storedLayout (numInputs, &fileHeld);
    }
    catch (const std::runtime_error&)
    {
    }
    if (!layoutFits (stored, numInputs))
        stored = fallback;

    const auto wanted = getCurrentChannelConfiguration().value_or (stored);
    if (!layoutFits (wanted, numInputs))
        return stored;
    // While the file is held the processor keeps the choice, and a later preparation stores it.
    if (wanted != stored && !fileHeld)
    {
        try
        {
            settings.SaveLastChannelConfiguration (numInputs, wanted, hostThreadSettingsWaitMs);
        }
        catch (const LoudnessAnalyserPluginSettings::FileHeld&)
        {
            fileHeld = true;
        }
    }
    return wanted;
}

void KoluLoudnessSuiteAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    preparedSampleRate = sampleRate;
    preparedBlockSize = maximumExpectedSamplesPerBlock;
    const int numInputs = getTotalNumInputChannels();
    try
    {
        std::lock_guard lock (replacementMutex);
        bool fileHeld = false;
        const auto type = chooseLayout (numInputs, fileHeld);
        const auto old = loudnessMeter.get();

        // A different preset name alone is no reason for a fresh meter: the meter keeps measuring
        // with its own preset (one restored from a session, say) until the user resets it.
        enum class Decision
        {
            fresh,
            keep,
            carryOver
        };
        auto decision = Decision::fresh;
        if (old != nullptr && old->channelConfiguration.type == type && meterInputChannels.load() == numInputs)
            decision = static_cast<double> (old->sampleRate) == sampleRate &&
                               old->maxBlockSize == maximumExpectedSamplesPerBlock
                           ? Decision::keep
                           : Decision::carryOver;

        if (decision == Decision::keep)
        {
            updateLatency (*old);
            return;
        }

        const auto preset = getCurrentPreset();
        MeterParameters parameters{ old != nullptr ? old->preset : preset.preset,
                                    old != nullptr ? old->warningSettings : preset.warnings,
                                    storedRmsWindowLength (fileHeld), type };
        if (decision == Decision::fresh)
        {
            auto meter = buildMeter (parameters);
            updateLatency (*meter);
            replaceMeterLocked (std::move (meter));
        }
        else
        {
            // Positions count samples: at a new rate they are scaled, so that the carried-over
            // history stays where it was in time.
            const double scale = sampleRate / static_cast<double> (old->sampleRate);
            parameters.startPosition =
                static_cast<unsigned long long> (std::llround (static_cast<double> (old->maxPosition.load()) * scale));
            old->holdWorkersWhile ([&] { parameters.shortTermValueCount = old->shortTermValueCount; });
            auto meter = buildMeter (parameters);

            // The old meter is taken off the audio side and stopped before it is read: nothing may
            // change it while it is copied. Blocks meanwhile pass unmetered.
            auto detached = loudnessMeter.exchange (nullptr);
            std::exception_ptr carryOverFailure;
            try
            {
                detached->stopAndDrain();
                carryOverContent (*detached, *meter, scale);
            }
            catch (...)
            {
                // The old meter's workers have ended: put back, it would show frozen readings. Metering starts
                // afresh instead, and the failure is reported.
                carryOverFailure = std::current_exception();
                parameters.startPosition = 0;
                parameters.shortTermValueCount = 0;
                meter = buildMeter (parameters);
            }
            updateLatency (*meter);
            replaceMeterLocked (std::move (meter));
            detached.reset();
            meterInputChannels.store (numInputs);
            if (carryOverFailure != nullptr)
                std::rethrow_exception (carryOverFailure);
        }
        meterInputChannels.store (numInputs);
    }
    catch (...)
    {
        exceptionStatus.reportCurrent();
    }
}

bool KoluLoudnessSuiteAudioProcessor::recordWorkerError (MultiThreadedLoudnessMeter& meter) noexcept
{
    if (!meter.hasWorkerError())
        return false;
    // Recorded once per meter.
    if (!meter.workerErrorRecorded.exchange (true))
        exceptionStatus.reportFrom (meter.getWorkerError());
    return true;
}

void KoluLoudnessSuiteAudioProcessor::carryOverContent (MultiThreadedLoudnessMeter& source,
                                                        MultiThreadedLoudnessMeter& destination, double positionScale)
{
    carryOverMeterContent (source, destination, positionScale);
}

void KoluLoudnessSuiteAudioProcessor::releaseResources()
{
    if (IsSynchronisedToHost.load())
        meteringActive.store (false);
}

void KoluLoudnessSuiteAudioProcessor::followTransport (MultiThreadedLoudnessMeter& meter)
{
    auto* host = getPlayHead();
    if (host == nullptr || !IsSynchronisedToHost.load())
        return;
    // Blocks without a position (the LV2 wrapper's when the host sends none) leave the transport
    // state as it was: metering goes on as the last position said.
    const auto position = host->getPosition();
    if (!position.hasValue())
        return;
    const auto timeInSamples = position->getTimeInSamples();
    if (!timeInSamples.hasValue() || *timeInSamples < 0)
        return;

    const bool playing = position->getIsPlaying();
    meteringActive.store (playing);
    const bool wasPaused = meter.meterPaused.load();
    if (!playing && !wasPaused)
    {
        meter.latencyWarmUpSamples.store (0);
        meter.meterPaused.store (true);
    }

    // The edit origin is in seconds.
    const double origin = position->getEditOriginTime().orFallback (0.0);
    const double samples = static_cast<double> (*timeInSamples) + origin * preparedSampleRate.load();
    const auto target = static_cast<unsigned long long> (std::max (0.0, samples));
    meter.SetCurrentProcessBlockPosition (target);
}

int KoluLoudnessSuiteAudioProcessor::meterInChunks (MultiThreadedLoudnessMeter& meter, float* const* channels,
                                                    int numChannels, int numSamples)
{
    // Blocks longer than the meter was built for are metered piece by piece; the samples each
    // piece gives back are gathered at the front, in order.
    std::array<float*, maxMeterChannels> pointers{};
    int produced = 0;
    for (int offset = 0; offset < numSamples;)
    {
        const int length = std::min (numSamples - offset, meter.maxBlockSize);
        for (int c = 0; c < numChannels; ++c)
            pointers[(std::size_t) c] = channels[c] + offset;
        const int given = meter.ProcessBlock (length, pointers.data());
        if (given > 0 && produced != offset)
            for (int c = 0; c < numChannels; ++c)
                std::memmove (channels[c] + produced, channels[c] + offset, sizeof (float) * (std::size_t) given);
        produced += given;
        offset += length;
    }
    return produced;
}

void KoluLoudnessSuiteAudioProcessor::passBlock (MultiThreadedLoudnessMeter& meter, juce::AudioBuffer<float>& buffer,
                                                 bool metered)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels =
        std::min ({ buffer.getNumChannels(), getTotalNumInputChannels(), meter.passThrough.getNumChannels() });
    const int numMetered = meter.numChannels;
    metered = metered && numMetered <= numChannels && numMetered <= maxMeterChannels;
    if (numSamples == 0 || numChannels == 0)
        return;

    if (metered && meter.meterPaused.load())
    {
        // A position change while paused has already emptied the limiter and the delays (the
        // meter's jump does); metering resumes from an empty chain.
        meter.latencyWarmUpSamples.store (0);
        meter.meterPaused.store (false);
    }

    // Piece by piece, no longer than the meter and the pass-through take. The pass-through takes every channel of
    // every piece; the meter the channels of its layout while metering runs.
    auto* const* channels = buffer.getArrayOfWritePointers();
    std::array<float*, maxMeterChannels> pointers{};
    const int pieceLength = std::min (meter.maxBlockSize, meter.passThrough.getMaxBlockSize());
    if (pieceLength < 1)
        return;
    for (int offset = 0; offset < numSamples;)
    {
        const int length = std::min (numSamples - offset, pieceLength);
        for (int c = 0; c < numChannels; ++c)
            pointers[(std::size_t) c] = channels[c] + offset;
        meter.passThrough.process (pointers.data(), numChannels, length);

        int firstPassed = 0;
        if (metered)
        {
            const int produced = meter.ProcessBlock (length, pointers.data());
            // While the meter's chain fills (after its construction or a jump) it gives back fewer samples than it
            // took: they belong at the end of the piece. What goes before them is what the pass-through gives for
            // those places, the input exactly the latency earlier; while limiting, silence, which cannot break the
            // ceiling.
            if (produced < length)
            {
                const int missing = length - produced;
                const bool limiting = meter.getLimiterConfiguration().IsActive;
                for (int c = 0; c < numMetered; ++c)
                {
                    std::memmove (pointers[(std::size_t) c] + missing, pointers[(std::size_t) c],
                                  sizeof (float) * (std::size_t) produced);
                    if (limiting)
                        juce::FloatVectorOperations::clear (pointers[(std::size_t) c], missing);
                    else
                        juce::FloatVectorOperations::copy (pointers[(std::size_t) c], meter.passThrough.delayed (c),
                                                           missing);
                }
            }
            firstPassed = numMetered;
        }
        for (int c = firstPassed; c < numChannels; ++c)
            juce::FloatVectorOperations::copy (pointers[(std::size_t) c], meter.passThrough.delayed (c), length);
        offset += length;
    }
}

void KoluLoudnessSuiteAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    try
    {
        MeterSlot::BlockAccess access (loudnessMeter);
        if (auto* meter = access.get())
        {
            followTransport (*meter);
            meter->limiterActive.store (IsLimiting.load());

            // The audio leaves as late as the latency reported in every mode: metered, or through the pass-through
            // while metering is paused or the meter has failed.
            bool metered = meteringActive.load();
            // After a worker error, recorded once per meter, the audio passes unmetered.
            if (metered && recordWorkerError (*meter))
                metered = false;
            passBlock (*meter, buffer, metered);
        }
    }
    catch (...)
    {
        exceptionStatus.reportCurrent();
        return;
    }

    for (int c = getTotalNumInputChannels(); c < getTotalNumOutputChannels() && c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, buffer.getNumSamples());
}

void KoluLoudnessSuiteAudioProcessor::audioSuitePreAnalyse (int)
{
    try
    {
        auto meter = getMeter();
        if (meter == nullptr)
            return;
        if (IsLimiting.exchange (false))
        {
            resetMeter (meter->preset, meter->warningSettings, meter->RmsFrameLengthMs,
                        meter->channelConfiguration.type);
            meter = getMeter();
        }
        const juce::ScopedLock lock (getCallbackLock());
        restartAt (*meter, audioSuiteStartPosition.load());
    }
    catch (...)
    {
        exceptionStatus.reportCurrent();
    }
}

void KoluLoudnessSuiteAudioProcessor::audioSuiteAnalyseBlock (juce::AudioBuffer<float>& buffer)
{
    try
    {
        MeterSlot::BlockAccess access (loudnessMeter);
        auto* meter = access.get();
        if (meter == nullptr)
            return;
        if (recordWorkerError (*meter))
            return;
        if (meter->numChannels > buffer.getNumChannels() || meter->numChannels > maxMeterChannels)
            return;
        if (meter->meterPaused.load())
        {
            meter->latencyWarmUpSamples.store (0);
            meter->meterPaused.store (false);
        }
        meterInChunks (*meter, buffer.getArrayOfWritePointers(), meter->numChannels, buffer.getNumSamples());
    }
    catch (...)
    {
        exceptionStatus.reportCurrent();
    }
}

void KoluLoudnessSuiteAudioProcessor::audioSuitePreRender (int)
{
    try
    {
        auto meter = getMeter();
        if (meter == nullptr)
            return;

        {
            // The end of the analysed selection is still inside the meter's delays: silence pushes it
            // through every path before the loudness is read.
            const juce::ScopedLock lock (getCallbackLock());
            std::vector<std::vector<float>> silence ((std::size_t) meter->numChannels,
                                                     std::vector<float> ((std::size_t) meter->maxBlockSize, 0.0f));
            std::vector<float*> pointers;
            for (auto& channel : silence)
                pointers.push_back (channel.data());
            if (meter->currentPosition.load() > audioSuiteStartPosition.load())
                for (int tail = meter->getTailLengthInSamples(); tail > 0;)
                {
                    const int length = std::min (tail, meter->maxBlockSize);
                    meter->ProcessBlock (length, pointers.data());
                    tail -= length;
                }
        }
        meter->drainNow();

        const float difference = meter->preset.TargetIntegratedLoudness - meter->integratedLoudness.load();
        const auto gain = static_cast<float> (std::pow (10.0, static_cast<double> (0.05f * difference)));
        // Without a measured loudness (silence, or no analysis) the selection is left as it is.
        audioSuiteGain = std::isfinite (gain) ? gain : 1.0f;

        const float peak = meter->truePeakHistory.GetMaxValue();
        const bool limitingNeeded =
            std::isfinite (difference) && std::isfinite (peak) && peak + difference > meter->preset.MaxTruePeak;
        if (limitingNeeded != IsLimiting.load())
        {
            IsLimiting.store (limitingNeeded);
            resetMeter (meter->preset, meter->warningSettings, meter->RmsFrameLengthMs,
                        meter->channelConfiguration.type);
            meter = getMeter();
        }

        const juce::ScopedLock lock (getCallbackLock());
        restartAt (*meter, audioSuiteStartPosition.load());
        renderScratch.assign ((std::size_t) meter->numChannels,
                              std::vector<float> ((std::size_t) meter->maxBlockSize, 0.0f));
        renderPointers.clear();
        for (auto& channel : renderScratch)
            renderPointers.push_back (channel.data());
        renderScratchLength = meter->maxBlockSize;
        renderFedUpTo = 0;
        renderWrittenUpTo = 0;
        renderMeter = meter.get();
    }
    catch (...)
    {
        exceptionStatus.reportCurrent();
    }
}

void KoluLoudnessSuiteAudioProcessor::renderAligned (MultiThreadedLoudnessMeter& meter,
                                                     juce::AudioBuffer<float>& buffer)
{
    auto* reader = getSelectionReader();
    const int numSamples = buffer.getNumSamples();
    const int numChannels = meter.numChannels;
    const auto location = reader->getWindowLocation();

    if (location != renderWrittenUpTo || &meter != renderMeter)
    {
        // A window that does not follow the last one, or a meter replaced by a larger window's
        // preparation, starts the chain afresh where the window begins.
        restartAt (meter, audioSuiteStartPosition.load() +
                              static_cast<unsigned long long> (std::max<std::int64_t> (0, location)));
        renderFedUpTo = location;
        renderWrittenUpTo = location;
        renderMeter = &meter;
    }

    // The meter gives each sample back a latency later: it is fed the latency's worth past the
    // window (silence past the selection's end), so that every output sample of the window is
    // the gained (and, where needed, limited) input sample of the same place.
    const auto target = location + numSamples + meter.getLatencyInSamples();
    while (renderFedUpTo < target)
    {
        const int length = static_cast<int> (
            std::min<std::int64_t> (target - renderFedUpTo, std::min (meter.maxBlockSize, renderScratchLength)));
        reader->readSelection (renderPointers.data(), numChannels, renderFedUpTo, length);
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (renderPointers[(std::size_t) c], audioSuiteGain, length);
        const int given = meter.ProcessBlock (length, renderPointers.data());

        const auto offset = renderWrittenUpTo - location;
        const int usable = static_cast<int> (std::clamp<std::int64_t> (numSamples - offset, 0, given));
        for (int c = 0; c < numChannels; ++c)
            std::memcpy (buffer.getWritePointer (c) + offset, renderPointers[(std::size_t) c],
                         sizeof (float) * (std::size_t) usable);
        renderWrittenUpTo += given;
        renderFedUpTo += length;
    }
    for (int c = numChannels; c < buffer.getNumChannels(); ++c)
        buffer.applyGain (c, 0, numSamples, audioSuiteGain);
}

void KoluLoudnessSuiteAudioProcessor::audioSuiteRenderBlock (juce::AudioBuffer<float>& buffer)
{
    try
    {
        MeterSlot::BlockAccess access (loudnessMeter);
        auto* meter = access.get();
        if (meter == nullptr)
            return;
        if (recordWorkerError (*meter))
            return;
        if (meter->meterPaused.load())
        {
            meter->latencyWarmUpSamples.store (0);
            meter->meterPaused.store (false);
        }
        if (getSelectionReader() == nullptr || meter->numChannels > buffer.getNumChannels() ||
            static_cast<std::size_t> (meter->numChannels) != renderPointers.size())
        {
            buffer.applyGain (audioSuiteGain);
            return;
        }
        renderAligned (*meter, buffer);
    }
    catch (...)
    {
        exceptionStatus.reportCurrent();
    }
}

} // namespace kolu
