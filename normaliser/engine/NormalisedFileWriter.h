#pragma once

#include "buffers/IntegerSampleGrid.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>
#include <vector>

namespace kolu
{

/** The output file of a normalisation, written with the source's rate, channel count and sample format. A WAV or
    AIFF source's header form and metadata chunks are kept as they were (nothing is added); a FLAC or Ogg Vorbis
    source written as WAV keeps its speaker layout as a channel mask and its comments as RIFF INFO entries. The file
   either ends complete or not at all: every failure throws std::runtime_error with a message for the user, and a writer
   destroyed before `finish` has succeeded deletes its file. */
class NormalisedFileWriter
{
public:
    /** The format of `writerFormats` that handles the input's extension, or the first one (WAV) when none
        does; `extension` receives the output's extension, the input's own or ".wav". [any thread] */
    static juce::AudioFormat& chooseFormat (juce::AudioFormatManager& writerFormats, const juce::File& input,
                                            juce::String& extension);

    /** The sample values a file of `format` made from `source` would hold, found without making a file; nullopt
        when the format cannot hold the source at all. [any thread] */
    static std::optional<IntegerSampleGrid> sampleGridFor (juce::AudioFormat& format, juce::AudioFormatReader& source);

    /** Creates the file (which must not exist yet) and its writer. std::runtime_error, with the file deleted,
        when it cannot be created or the format cannot hold the source's layout. [message thread] */
    NormalisedFileWriter (const juce::File& file, juce::AudioFormat& format, juce::AudioFormatReader& source);

    /** Deletes the file unless `finish` succeeded. [pass or message thread] */
    ~NormalisedFileWriter();

    NormalisedFileWriter (const NormalisedFileWriter&) = delete;
    NormalisedFileWriter& operator= (const NormalisedFileWriter&) = delete;

    /** Appends numSamples samples of every channel; std::runtime_error when the writer refuses them or the
        stream fails (a full disk). [pass thread] */
    void write (const float* const* channels, int numSamples);

    /** Completes and closes the file and checks that it holds every sample written; std::runtime_error
        otherwise. [pass thread] */
    void finish();

    const juce::File& getFile() const noexcept { return file; }

    /** The sample values the file holds: `write` stores every sample as the nearest of them, so audio moved onto
        this grid first is stored exactly. Floating point for a floating-point file. [any thread] */
    const IntegerSampleGrid& getSampleGrid() const noexcept { return grid; }

private:
    [[noreturn]] void throwWriteFailure() const;

    juce::File file;
    juce::FileOutputStream* stream = nullptr; // owned by the writer
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::AudioFormat& format;
    IntegerSampleGrid grid;
    std::vector<std::vector<int>> integerChannels; // integer samples of one block, made by `write`
    std::vector<const int*> integerPointers;
    juce::int64 samplesWritten = 0;
    bool finished = false;
};

} // namespace kolu
