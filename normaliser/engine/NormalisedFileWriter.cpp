#include "NormalisedFileWriter.h"

#include "AiffFileWriter.h"
#include "SourceFileFacts.h"
#include "WaveFileWriter.h"

#include <algorithm>
#include <stdexcept>

namespace kolu
{

namespace
{
constexpr size_t outputBufferBytes = 32768;
constexpr int integerBlockSize = 4096;

std::string describe (const juce::File& file) { return file.getFileName().toStdString(); }

// The framework's writer for any format but WAV and AIFF, with the source's channel count and metadata.
juce::AudioFormatWriter* createFrameworkWriter (juce::AudioFormat& format, juce::OutputStream* stream,
                                                juce::AudioFormatReader& source)
{
    return format.createWriterFor (stream, source.sampleRate, source.numChannels,
                                   static_cast<int> (source.bitsPerSample), source.metadataValues, 0);
}

// WAV and AIFF are written by our own writers, which keep the source's sample format and chunks and add none.
juce::AudioFormatWriter* createWriter (juce::AudioFormat& format, juce::OutputStream* stream,
                                       juce::AudioFormatReader& source)
{
    const auto expectedFrames = static_cast<juce::uint64> (std::max<juce::int64> (source.lengthInSamples, 0));
    if (format.getFormatName() == "WAV file")
    {
        std::vector<int> channelOrder;
        auto shape = chooseWaveShape (source, readSourceFileFacts (source), channelOrder);
        if (!PackedSampleWriter::canEncode (shape.encoding))
            return nullptr;
        return new WaveFileWriter (stream, std::move (shape), std::move (channelOrder), expectedFrames);
    }
    if (format.getFormatName() == "AIFF file")
    {
        auto shape = chooseAiffShape (source, readSourceFileFacts (source));
        if (!PackedSampleWriter::canEncode (shape.encoding) || !aiffCanHold (shape, expectedFrames))
            return nullptr;
        return new AiffFileWriter (stream, std::move (shape), expectedFrames);
    }
    return createFrameworkWriter (format, stream, source);
}
} // namespace

std::optional<IntegerSampleGrid> NormalisedFileWriter::sampleGridFor (juce::AudioFormat& format,
                                                                      juce::AudioFormatReader& source)
{
    auto stream = std::make_unique<juce::MemoryOutputStream>();
    std::unique_ptr<juce::AudioFormatWriter> probe (createWriter (format, stream.get(), source));
    if (probe == nullptr)
        return std::nullopt;
    stream.release(); // the writer owns it now
    return probe->isFloatingPoint() ? IntegerSampleGrid()
                                    : IntegerSampleGrid (static_cast<int> (probe->getBitsPerSample()));
}

juce::AudioFormat& NormalisedFileWriter::chooseFormat (juce::AudioFormatManager& writerFormats, const juce::File& input,
                                                       juce::String& extension)
{
    if (auto* format = writerFormats.findFormatForFileExtension (input.getFileExtension()))
    {
        extension = input.getFileExtension();
        return *format;
    }
    extension = ".wav";
    return *writerFormats.getKnownFormat (0);
}

NormalisedFileWriter::NormalisedFileWriter (const juce::File& fileToWrite, juce::AudioFormat& formatToUse,
                                            juce::AudioFormatReader& source)
    : file (fileToWrite), format (formatToUse)
{
    if (file.exists())
        throw std::runtime_error ("The normalised file " + describe (file) + " exists already");

    auto fileStream = std::make_unique<juce::FileOutputStream> (file, outputBufferBytes);
    if (fileStream->failedToOpen())
    {
        file.deleteFile();
        throw std::runtime_error ("The normalised file " + file.getFullPathName().toStdString() +
                                  " cannot be created: " + fileStream->getStatus().getErrorMessage().toStdString());
    }

    const auto numChannels = static_cast<int> (source.numChannels);
    const auto bits = static_cast<int> (source.bitsPerSample);
    auto* created = createWriter (format, fileStream.get(), source);

    if (created == nullptr)
    {
        fileStream.reset();
        file.deleteFile();
        throw std::runtime_error ("The normalised file cannot be written as " + format.getFormatName().toStdString() +
                                  " with " + std::to_string (bits) + " bits per sample, " +
                                  std::to_string (numChannels) + " channels at " +
                                  juce::String (source.sampleRate).toStdString() + " Hz");
    }
    stream = fileStream.release();
    writer.reset (created);
    if (!writer->isFloatingPoint())
    {
        grid = IntegerSampleGrid (static_cast<int> (writer->getBitsPerSample()));
        integerChannels.assign ((std::size_t) numChannels, std::vector<int> (integerBlockSize));
        for (const auto& channel : integerChannels)
            integerPointers.push_back (channel.data());
        integerPointers.push_back (nullptr); // the writers' channel lists end with nullptr
    }
}

NormalisedFileWriter::~NormalisedFileWriter()
{
    if (finished)
        return;
    writer.reset();
    file.deleteFile();
}

void NormalisedFileWriter::throwWriteFailure() const
{
    const auto status = stream != nullptr ? stream->getStatus() : juce::Result::ok();
    throw std::runtime_error (
        "Writing the normalised file " + describe (file) + " failed" +
        (status.failed() ? ": " + status.getErrorMessage().toStdString() : std::string (" (is the disk full?)")));
}

void NormalisedFileWriter::write (const float* const* channels, int numSamples)
{
    if (numSamples <= 0)
        return;
    // A floating-point writer takes the floats as they are. For an integer one the samples are rounded here, onto
    // the grid the meter measured them on: the framework's own conversion truncates, and would store some samples
    // that are on the grid already one step lower. A refused block is a failed file, not a gap to skip.
    if (grid.isFloatingPoint())
    {
        if (!writer->writeFromFloatArrays (channels, static_cast<int> (writer->getNumChannels()), numSamples))
            throwWriteFailure();
    }
    else
    {
        for (int start = 0; start < numSamples; start += integerBlockSize)
        {
            const auto count = std::min (integerBlockSize, numSamples - start);
            for (std::size_t c = 0; c < integerChannels.size(); ++c)
                for (int i = 0; i < count; ++i)
                    integerChannels[c][(std::size_t) i] = grid.toLeftJustified (channels[c][start + i]);
            if (!writer->write (integerPointers.data(), count))
                throwWriteFailure();
        }
    }
    if (stream->getStatus().failed())
        throwWriteFailure();
    samplesWritten += numSamples;
}

void NormalisedFileWriter::finish()
{
    // Not every writer supports flushing its header early (AIFF does not); the stream's own flush and status
    // tell whether everything written so far reached the disk.
    writer->flush();
    stream->flush();
    if (stream->getStatus().failed())
        throwWriteFailure();
    writer.reset(); // completes the header and closes the file
    stream = nullptr;

    // The header is rewritten on closing; read it back so that a file which cannot hold what was written
    // is never reported as done.
    std::unique_ptr<juce::AudioFormatReader> check (format.createReaderFor (new juce::FileInputStream (file), true));
    if (check == nullptr || check->lengthInSamples != samplesWritten)
        throw std::runtime_error ("The normalised file " + describe (file) + " is incomplete");
    finished = true;
}

} // namespace kolu
