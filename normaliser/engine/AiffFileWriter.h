#pragma once

#include "PackedSampleWriter.h"
#include "SourceFileFacts.h"

#include <array>
#include <vector>

namespace kolu
{

/** The header of an AIFF or AIFF-C file apart from its sizes. */
struct AiffFileShape
{
    double sampleRate = 44100.0;
    int numChannels = 2;
    SampleEncoding encoding{ 16, false, true, false };
    /** AIFF-C, with this compression type ("NONE", "twos", "sowt", "fl32", "FL32") and name as stored. */
    bool isAifc = false;
    std::array<char, 4> compressionType{ 'N', 'O', 'N', 'E' };
    juce::MemoryBlock compressionName;
    /** Chunks written between the common chunk and the sound data, as they are. */
    std::vector<StoredChunk> chunks;
};

/** The complete header up to the first sample, for `frames` frames. [any thread] */
juce::MemoryBlock makeAiffHeader (const AiffFileShape& shape, juce::uint64 frames);

/** Whether an AIFF file of this shape can hold `frames` frames: its sizes are 32 bits wide. [any thread] */
bool aiffCanHold (const AiffFileShape& shape, juce::uint64 frames);

/** Writes an AIFF or AIFF-C file of the given shape: the header first, for `expectedFrames` frames, and again
    with the true sizes when the writer is destroyed. [pass thread] */
class AiffFileWriter : public PackedSampleWriter
{
public:
    AiffFileWriter (juce::OutputStream* stream, AiffFileShape shape, juce::uint64 expectedFrames);
    ~AiffFileWriter() override;

private:
    AiffFileShape shape;
    juce::int64 headerStart;
};

/** The source's AIFF form to write back when it is an AIFF file: plain or AIFF-C, its sample encoding and
    chunks; otherwise plain AIFF (AIFF-C "fl32" for floats) with the source's RIFF INFO title, artist, copyright
    and comment as AIFF text chunks. [any thread] */
AiffFileShape chooseAiffShape (const juce::AudioFormatReader& source, const SourceFileFacts& facts);

} // namespace kolu
