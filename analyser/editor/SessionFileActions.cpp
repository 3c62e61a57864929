#include "editor/SessionFileActions.h"

#include "session/MeteringSessionFile.h"

namespace kolu
{

void saveSessionToFile (const KoluLoudnessSuiteAudioProcessor& processor, const juce::File& target,
                        const ReplacementStreamOpener& openStream)
{
    saveMeteringSessionFile (
        target, processor.getTotalNumInputChannels(), [&] (juce::OutputStream& out) { processor.SaveSession (&out); },
        openStream);
}

void loadSessionFromFile (KoluLoudnessSuiteAudioProcessor& processor, const juce::File& file)
{
    const bool wasSynchronised = processor.IsSynchronisedToHost.exchange (false);
    processor.meteringActive.exchange (false);

    // The sync setting comes back on every way out.
    struct SyncBack
    {
        KoluLoudnessSuiteAudioProcessor& processor;
        bool synchronised;
        ~SyncBack() { processor.IsSynchronisedToHost.exchange (synchronised); }
    } syncBack{ processor, wasSynchronised };

    // While synchronised the audio thread sets the flag from the host's play state on every block; one that ran
    // between the two exchanges above may have set it again.
    if (processor.meteringActive.load())
        throw std::runtime_error ("Attempt to load session while metering");

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        throw std::runtime_error (("could not open file " + file.getFileName()).toStdString());
    processor.LoadSession (&in);
}

void exportCsvToFile (const KoluLoudnessSuiteAudioProcessor& processor, const juce::File& target,
                      const ReplacementStreamOpener& openStream)
{
    const auto meter = processor.getMeter();
    exportCsv (meter.get(), target, openStream);
}

juce::String failureNoticeOf (const std::function<void()>& action)
{
    try
    {
        action();
        return {};
    }
    catch (const std::exception& e)
    {
        return juce::String::fromUTF8 (e.what());
    }
    catch (...)
    {
        return "Unkown issue";
    }
}

} // namespace kolu
