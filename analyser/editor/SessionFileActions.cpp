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
