#pragma once

#include <juce_core/juce_core.h>

namespace kolu
{

/** The body of a RIFF "LIST" chunk of type INFO holding the Vorbis comments (TITLE, ARTIST, ALBUM, DATE, GENRE,
    COMMENT or else DESCRIPTION, COPYRIGHT, TRACKNUMBER) that INFO has entries for, as UTF-8; empty when there are
    none. [any thread] */
juce::MemoryBlock makeRiffInfoList (const juce::StringPairArray& comments);

/** The inverse for a LIST chunk's body: the comments its INFO entries hold; empty for another list type. Values
    are read as UTF-8. [any thread] */
juce::StringPairArray readRiffInfoList (const juce::MemoryBlock& list);

} // namespace kolu
