#include "PluginProcessor.h"

#include "session/AnalyserHostState.h"
#include "session/MeteringSessionReader.h"
#include "session/MeteringSessionRestore.h"
#include "session/MeteringSessionWriter.h"

#include <algorithm>
#include <stdexcept>

namespace kolu
{

namespace
{
constexpr unsigned short sessionDisplayUpdateRateMs = 50;
} // namespace

void KoluLoudnessSuiteAudioProcessor::SaveSession (juce::OutputStream* out) const
{
    const auto meter = getMeter();
    if (meter == nullptr)
        throw std::runtime_error ("No metering session to save");

    out->setPosition (0);
    // Everything metered so far belongs in the session, also what still waits in the result queues.
    meter->drainNow();
    // With the workers held between cycles the histories, the power history, the lists, the distributions and the
    // sums stay as they are (the audio thread only fills the queues), so what is written belongs together.
    meter->holdWorkersWhile ([&] { writeMeteringSession (*out, *meter, getTotalNumInputChannels()); });
}

void KoluLoudnessSuiteAudioProcessor::LoadSession (juce::InputStream* in) { loadSession (*in, PresetWait::user); }

void KoluLoudnessSuiteAudioProcessor::loadSession (juce::InputStream& in, PresetWait wait,
                                                   std::optional<bool> limiterSwitch)
{
    in.setPosition (0);
    const auto session = readMeteringSession (in, getTotalNumInputChannels());

    // The meter meters on at the rate the host prepared: a session from another rate is carried over to it.
    auto parameters = meterSettingsFor (session, static_cast<float> (preparedSampleRate.load()));
    // The meter limits from its first sample exactly when the switch says so: a meter built otherwise would
    // cross-fade towards the switch over its first blocks, and limit audio the window says passes unchanged.
    const bool limiting = limiterSwitch.value_or (session.limiter.IsActive);
    parameters.limiter.IsActive = limiting;
    auto meter = std::make_shared<MultiThreadedLoudnessMeter> (
        parameters.limiter, parameters.sampleRate, preparedBlockSize.load(), ChannelConfiguration (parameters.layout),
        parameters.preset, parameters.warnings, sessionDisplayUpdateRateMs, parameters.startPosition,
        parameters.shortTermValueCount, parameters.rmsFrameLengthMs);
    meter->holdWorkersWhile ([&] { restoreMeteringSession (*meter, session); });
    // Metering goes on where the session stopped (a host that plays moves it to its own position anyway). No
    // block runs on this meter before it is published, so this thread may move it.
    meter->SetCurrentProcessBlockPosition (parameters.startPosition);

    // Only now does anything change: the layout first (it refuses a layout the inputs cannot carry), then the
    // preset, which puts the layout back when it fails.
    const auto previousLayout = getCurrentChannelConfiguration();
    SetCurrentChannelConfiguration (session.channelConfigurationType);
    try
    {
        const juce::String name (session.preset.Name);
        if (wait == PresetWait::hostThread)
            restorePreset (name);
        else
            SetCurrentPreset (name);
    }
    catch (...)
    {
        storeChannelConfiguration (previousLayout);
        throw;
    }
    IsLimiting.store (limiting);
    // The meter is built for these inputs: a later preparation carries it over instead of starting afresh.
    meterInputChannels.store (getTotalNumInputChannels());
    replaceMeter (std::move (meter));
}

AnalyserViewState KoluLoudnessSuiteAudioProcessor::getViewState() const
{
    AnalyserViewState view;
    view.IsSynchronisedToHost = IsSynchronisedToHost.load();
    view.HorizontalScaling = HorizontalScaling.load();
    view.VerticalScaling = VerticalScaling.load();
    view.IsLimiting = IsLimiting.load();
    view.IsRelativeScale = IsRelativeScale.load();
    view.ShowMaxValues = ShowMaxValues.load();
    view.IsViewExpanded = IsViewExpanded.load();
    view.WindowHight = WindowHight.load();
    view.WindowWidth = WindowWidth.load();
    view.IsButton1Solo = IsButton1Solo.load();
    view.IsButton2Solo = IsButton2Solo.load();
    view.IsButton3Solo = IsButton3Solo.load();
    view.IsButton4Solo = IsButton4Solo.load();
    return view;
}

void KoluLoudnessSuiteAudioProcessor::setViewState (const AnalyserViewState& view)
{
    IsSynchronisedToHost.store (view.IsSynchronisedToHost);
    HorizontalScaling.store (view.HorizontalScaling);
    VerticalScaling.store (view.VerticalScaling);
    IsLimiting.store (view.IsLimiting);
    IsRelativeScale.store (view.IsRelativeScale);
    ShowMaxValues.store (view.ShowMaxValues);
    IsViewExpanded.store (view.IsViewExpanded);
    WindowHight.store (view.WindowHight);
    WindowWidth.store (view.WindowWidth);
    IsButton1Solo.store (view.IsButton1Solo);
    IsButton2Solo.store (view.IsButton2Solo);
    IsButton3Solo.store (view.IsButton3Solo);
    IsButton4Solo.store (view.IsButton4Solo);
}

void KoluLoudnessSuiteAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    try
    {
        juce::XmlElement state (AnalyserHostState::tagName);

        // A processor that was never prepared has no session, but its preset, layout and view are still kept.
        if (getMeter() != nullptr)
        {
            juce::String sessionText;
            try
            {
                juce::MemoryBlock session;
                {
                    juce::MemoryOutputStream out (session, false);
                    SaveSession (&out);
                }
                sessionText = session.toBase64Encoding();
            }
            catch (...)
            {
                sessionText = {};
            }
            state.setAttribute ("CachedMeteringSession", sessionText);
        }

        state.setAttribute ("CurrentPreset", juce::String (getCurrentPreset().preset.Name));
        try
        {
            const auto layout = getCurrentChannelConfiguration();
            const auto type = layout.has_value() ? *layout : storedLayout (std::max (1, getTotalNumInputChannels()));
            state.setAttribute ("ChannelConfiguration",
                                juce::String (ChannelConfiguration::GetStringFromChannelConfigurationType (type)));
        }
        catch (...)
        {
            // More inputs than any layout has: the attribute is left out and a restore falls back.
        }

        AnalyserHostState::writeViewAttributes (state, getViewState());
        AnalyserHostState::writeElement (state, destData);
    }
    catch (...)
    {
        exceptionStatus.reportCurrent();
    }
}

void KoluLoudnessSuiteAudioProcessor::applyLayoutFallback()
{
    try
    {
        SetCurrentChannelConfiguration (
            LoudnessAnalyserPluginSettings::GetDefaultChannelConfiguration (getTotalNumInputChannels()));
        return;
    }
    catch (...)
    {
    }
    try
    {
        SetCurrentChannelConfiguration (storedLayout (1));
    }
    catch (...)
    {
        // No layout fits (a processor without inputs): the current choice stays.
    }
}

void KoluLoudnessSuiteAudioProcessor::applyStoredLayout (const juce::XmlElement& state)
{
    try
    {
        SetCurrentChannelConfiguration (ChannelConfiguration::GetChannelConfigurationTypeFromTypeString (
            state.getStringAttribute ("ChannelConfiguration").toStdString()));
    }
    catch (...)
    {
        applyLayoutFallback();
    }
}

void KoluLoudnessSuiteAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    try
    {
        const auto state = AnalyserHostState::readElement (data, sizeInBytes);
        if (state == nullptr)
            return;

        // The view, the limiter switch among it, is what this instance stored; the session's own limiter flag
        // only came with the meter's histories and never decides whether the audio is limited.
        const auto view = AnalyserHostState::readViewAttributes (*state, getViewState());

        // A session that cannot be loaded changes nothing: the meter, its layout and IsLimiting stay as they
        // were (the load is all or nothing), while the preset and the view below are still applied.
        bool sessionFailed = false;
        bool sessionLoaded = false;
        try
        {
            if (const auto session =
                    AnalyserHostState::decodeSession (state->getStringAttribute ("CachedMeteringSession")))
            {
                juce::MemoryInputStream in (*session, false);
                loadSession (in, PresetWait::hostThread, view.IsLimiting);
                sessionLoaded = true;
            }
        }
        catch (...)
        {
            sessionFailed = true;
        }
        // A loaded session brings its meter's layout, which the processor keeps (a layout attribute that says
        // otherwise would describe a meter that is not there, and the next preparation would drop the session).
        if (!sessionFailed && !sessionLoaded)
            applyStoredLayout (*state);

        restorePreset (state->getStringAttribute ("CurrentPreset"));
        setViewState (view);
    }
    catch (...)
    {
        // A preset store or XML failure must not reach the host.
        exceptionStatus.reportCurrent();
    }
}

} // namespace kolu
