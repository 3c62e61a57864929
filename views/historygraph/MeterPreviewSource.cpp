/*
 * Builds a PreviewSource over whichever LoudnessMeter the given MeterSource returns at the moment
 * of each call. One shared copy of the MeterSource sits behind every function, so replacing the
 * meter takes effect on the next call. The four series each get a function that returns the
 * highest of the meter's newest display values for that series, read under that ring's own mutex.
 * While the MeterSource returns null, the functions give 0, 0, 0, false and minus infinity.
 */
#include "historygraph/MeterPreviewSource.h"

#include <algorithm>
#include <limits>

namespace kolu
{

float highestRecentValue (const boost::circular_buffer<float>& ring, std::mutex& ringMutex)
{
    // The lock is held for the whole scan, so a writer on another thread cannot change the ring
    // while it is being read.
    std::lock_guard lock (ringMutex);
    // Starting at minus infinity means any stored value replaces it, and an empty ring returns
    // minus infinity unchanged.
    auto highest = -std::numeric_limits<float>::infinity();
    for (const auto value : ring)
        highest = std::max (highest, value);
    return highest;
}

PreviewSource makeMeterPreviewSource (std::shared_ptr<GraphPath> momentaryPath,
                                      std::shared_ptr<GraphPath> shortTermPath, std::shared_ptr<GraphPath> truePeakPath,
                                      std::shared_ptr<GraphPath> rmsPath, MeterSource meter)
{
    // Every function takes its own copy of the current meter on each call: the meter may have been replaced.
    const auto owner = std::make_shared<MeterSource> (std::move (meter));
    PreviewSource source;
    source.getCurrentPositionMs = [owner]() -> unsigned long long
    {
        // The shared copy is held until the call returns, so the meter it points to cannot be
        // freed while it is being read.
        const auto m = (*owner)();
        return m != nullptr ? m->getCurrentPositionInMs() : 0;
    };
    source.getMaxTransportPositionMs = [owner]() -> unsigned long long
    {
        const auto m = (*owner)();
        return m != nullptr ? m->GetMaxTransportPositionInMs() : 0;
    };
    source.getSampleRate = [owner]() -> float
    {
        const auto m = (*owner)();
        return m != nullptr ? m->sampleRate : 0.0f;
    };
    source.hasContent = [owner] (unsigned long long fromMs, unsigned long long toMs)
    {
        const auto m = (*owner)();
        if (m == nullptr)
            return false;
        // Short-circuits on the first history that holds data in the section; true when any one of
        // the four does.
        return m->truePeakHistory.hasContentInSection (fromMs, toMs) ||
               m->rmsHistory.hasContentInSection (fromMs, toMs) ||
               m->shortTermHistory.hasContentInSection (fromMs, toMs) ||
               m->momentaryHistory.hasContentInSection (fromMs, toMs);
    };

    // Takes pointers to a ring member and its mutex member of LoudnessMeter. The returned function
    // applies them to the current meter on each call, so it never keeps a reference into a meter
    // that may be replaced.
    const auto recentMaximumOf = [owner] (auto ring, auto ringMutex)
    {
        return [owner, ring, ringMutex]()
        {
            const auto m = (*owner)();
            if (m == nullptr)
                return -std::numeric_limits<float>::infinity();
            return highestRecentValue ((*m).*ring, (*m).*ringMutex);
        };
    };

    // Listed in drawing order: true peak and RMS are drawn first as filled areas with a single
    // colour, and momentary and short-term are drawn over them as lines whose gradient runs from
    // the first colour to the second.
    source.graphInfos = {
        GraphInfo{ std::move (truePeakPath),
                   recentMaximumOf (&LoudnessMeter::truePeakDisplay, &LoudnessMeter::truePeakDisplayMutex),
                   juce::Colour (0xff005e7b), juce::Colour (0xff005e7b), true },
        GraphInfo{ std::move (rmsPath), recentMaximumOf (&LoudnessMeter::rmsDisplay, &LoudnessMeter::rmsDisplayMutex),
                   juce::Colour (0x7fac80ce), juce::Colour (0x7fac80ce), true },
        GraphInfo{ std::move (momentaryPath),
                   recentMaximumOf (&LoudnessMeter::momentaryDisplay, &LoudnessMeter::momentaryDisplayMutex),
                   juce::Colour (0xffbfed6d), juce::Colour (0xff729b23), false },
        GraphInfo{ std::move (shortTermPath),
                   recentMaximumOf (&LoudnessMeter::shortTermDisplay, &LoudnessMeter::shortTermDisplayMutex),
                   juce::Colour (0xff00e87c), juce::Colour (0xff00907e), false },
    };
    return source;
}

} // namespace kolu
