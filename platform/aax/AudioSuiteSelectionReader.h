#pragma once

#include <cstdint>

namespace kolu
{

/** Reads the host's selection during an offline pass, at any location, also past the current
    window. Samples outside the selection read as zero. */
class AudioSuiteSelectionReader
{
public:
    virtual ~AudioSuiteSelectionReader() = default;

    /** Location of the current window's first sample, counted from the selection's start. [offline thread] */
    virtual std::int64_t getWindowLocation() const noexcept = 0;

    /** Length of the selection in samples. [offline thread] */
    virtual std::int64_t getSelectionLength() const noexcept = 0;

    /** Copies numSamples samples of the processor's input channels 0 to numChannels - 1 from
        `location` into destinations; zeros where the selection has none. Never throws. [offline thread] */
    virtual void readSelection (float* const* destinations, int numChannels, std::int64_t location,
                                int numSamples) noexcept = 0;
};

} // namespace kolu
