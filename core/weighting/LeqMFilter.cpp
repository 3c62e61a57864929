/*
 * Weights every channel with the Leq(M) curve: each sample goes through a 33-tap FIR read from a
 * doubled circular history, then through the channel's cascade of transposed direct form II
 * biquads in double precision, and is written back in place as float. The constructor looks up the
 * cascade by exact sample rate and gives every channel its own copy of the sections; a rate with
 * no cascade throws from the member initialiser, so no filter is ever built without one. clear
 * zeroes the histories and section states and keeps the coefficients.
 */
#include "weighting/LeqMFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kolu
{

namespace
{
// Joins the table's rates in kHz for the error message; a rate of 48000 gives "48.00", trailing
// zeros go ("48."), then the point goes, giving "48kHz", while 40000 stops at "40" because the
// point ends the zero trimming.
std::string supportedRatesText()
{
    std::string text;
    for (const auto& cascade : getLeqMCascades())
    {
        // The separator goes only between entries, never before the first.
        if (!text.empty())
            text += ", ";
        text += juce::String (cascade.sampleRate / 1000.0f, 2)
                    .trimCharactersAtEnd ("0")
                    .trimCharactersAtEnd (".")
                    .toStdString() +
                "kHz";
    }
    return text;
}

// Used in the constructor's initialiser list, so an unsupported rate throws before any cascade
// state exists.
const LeqMCascade& checkedCascade (float sampleRate)
{
    if (const auto* cascade = LeqMFilter::findCascade (sampleRate))
        return *cascade;
    throw std::runtime_error ("Leq(M) weighting is only supported for the following sample rates: " +
                              supportedRatesText());
}

// Copies only the first numSections entries of the cascade; reserve keeps push_back from
// reallocating.
std::vector<LeqMFilter::Section> makeSections (const LeqMCascade& cascade)
{
    std::vector<LeqMFilter::Section> sections;
    sections.reserve (static_cast<std::size_t> (cascade.numSections));
    for (int i = 0; i < cascade.numSections; ++i)
    {
        const auto& c = cascade.sections[i];
        sections.push_back ({ c.b0, c.b1, c.b2, c.a1, c.a2 });
    }
    return sections;
}
} // namespace

// Symmetric about the seventeenth tap.
const std::array<float, LeqMFilter::numFirTaps> LeqMFilter::firTaps = {
    -0.000103750077f, -0.0000923999978f, -0.000135185997f, -0.0000982999991f, -0.00036366054f, -0.0000369000009f,
    -0.000340894709f, -0.000228646255f,  -0.000724281243f, 0.0000341000014f,  -0.0032588949f,  0.00185722648f,
    0.00023900556f,   0.00908219628f,    0.0178136788f,    0.17954661f,       0.571845829f,    0.17954661f,
    0.0178136788f,    0.00908219628f,    0.00023900556f,   0.00185722648f,    -0.0032588949f,  0.0000341000014f,
    -0.000724281243f, -0.000228646255f,  -0.000340894709f, -0.0000369000009f, -0.00036366054f, -0.0000982999991f,
    -0.000135185997f, -0.0000923999978f, -0.000103750077f,
};

LeqMFilter::LeqMFilter (int channelCount, float rate)
    : LoudnessFilter (channelCount, rate), firFilters (static_cast<std::size_t> (numChannels)),
      iirSections (static_cast<std::size_t> (numChannels), makeSections (checkedCascade (rate)))
{
}

// Exact float comparison, so a rate must match a table entry to the bit (48000.5 finds nothing);
// the first matching entry wins.
const LeqMCascade* LeqMFilter::findCascade (float rate) noexcept
{
    for (const auto& cascade : getLeqMCascades())
        if (cascade.sampleRate == rate)
            return &cascade;
    return nullptr;
}

void LeqMFilter::process (int numSamples, float** channels)
{
    if (numSamples <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    for (std::size_t ch = 0; ch < static_cast<std::size_t> (numChannels); ++ch)
    {
        float* data = channels[ch];
        auto& fir = firFilters[ch];
        auto& sections = iirSections[ch];

        for (int i = 0; i < numSamples; ++i)
        {
            // The history runs backwards, so the window starting at the write position holds the
            // newest value first.
            fir.writePosition = (fir.writePosition == 0 ? numFirTaps : fir.writePosition) - 1;
            const auto p = static_cast<std::size_t> (fir.writePosition);
            // Both copies are written so the window p to p + 32 is always contiguous: from
            // writePosition 0 the position wraps to 32 and the sample lands at 32 and 65, and the
            // read reaches at most index 64 of the 66.
            fir.history[p] = fir.history[p + numFirTaps] = data[i];

            // Single precision, summed in tap order from the newest input.
            float firOut = 0.0f;
            for (std::size_t k = 0; k < numFirTaps; ++k)
                firOut += firTaps[k] * fir.history[p + k];

            // One sample through every section before the next: the sections' recursions are
            // independent, so the processor overlaps them.
            double x = firOut;
            for (auto& s : sections)
            {
                // Transposed direct form II with a0 taken as 1: the output needs only b0 and the
                // first state, and the states are then updated from that output.
                const double y = s.b0 * x + s.s1;
                s.s1 = s.b1 * x - s.a1 * y + s.s2;
                s.s2 = s.b2 * x - s.a2 * y;
                x = y;
            }
            // Rounded to float only once, after the whole cascade.
            data[i] = static_cast<float> (x);
        }
    }
}

// writePosition is left as it is: with every history value zero, the window gives zero from any
// position.
void LeqMFilter::clear()
{
    for (auto& fir : firFilters)
        fir.history.fill (0.0f);
    for (auto& sections : iirSections)
        for (auto& s : sections)
            s.s1 = s.s2 = 0.0;
}

} // namespace kolu
