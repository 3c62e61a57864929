#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kolu
{

class KoluLimiterAudioProcessor;

/** The limiter's host state: the root element `KoluLimiterState` with the limiting session, the
    threshold, the synchronisation switch and the view state as attributes and the parameter tree as
    its child, in the framework's binary XML form ("VC2!", length, text, zero byte). */
struct KoluLimiterState
{
    static constexpr const char* rootTag = "KoluLimiterState";
    /** Deepest element nesting a state may have: ours has three levels. The framework's parser
        recurses per level, so deeper text is refused before it is parsed. */
    static constexpr int maxNesting = 16;

    /** Writes the whole state; always the attributes and the tree, the session when there is an
        engine. [host thread] */
    static void write (KoluLimiterAudioProcessor& processor, juce::MemoryBlock& destination);

    /** Restores a state. A state that is not ours or does not parse changes nothing; a damaged
        session restores no history but the attributes and the tree; a value out of its range keeps
        the current one. [host thread] */
    static void restore (KoluLimiterAudioProcessor& processor, const void* data, int sizeInBytes);

    /** The XML of a binary state, or null when it is short, foreign, nested too deeply or does not
        parse. [any thread] */
    static std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes);
};

} // namespace kolu
