#include "processor/PluginProcessor.h"

#include "ProcessorTestHelpers.h"
#include "support/AllocationGuard.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

// Damaged host states, cut short or mutated from a seeded generator, restored into a prepared processor: each
// one is either taken whole or changes nothing, nothing reaches the host, and no single allocation exceeds a
// cap whatever the data claims.
namespace kolu::test
{
namespace
{
constexpr std::size_t allocationCap = 8 << 20; // the meter's own buffers stay well below this
constexpr auto timeBudget = std::chrono::seconds (30);

void prepareStereo (KoluLoudnessSuiteAudioProcessor& processor)
{
    setInputCount (processor, 2);
    processor.IsSynchronisedToHost = false;
    processor.meteringActive = true;
    processor.prepareToPlay (48000.0, 512);
}

/** The state of a processor that metered 2 s of a sine. */
const juce::MemoryBlock& soundState()
{
    static const auto state = []
    {
        KoluLoudnessSuiteAudioProcessor processor;
        prepareStereo (processor);
        const auto sine = makeSine (48000.0, 997.0, 0.5, 96000);
        runBlocks (processor, { sine, sine }, 512);
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }();
    return state;
}

struct Target
{
    Target() { prepareStereo (processor); }

    /** Restores the block; false when anything but a whole restore or no change at all happened. */
    bool restoreIsWholeOrNothing (const juce::MemoryBlock& block, std::size_t& largestAllocation)
    {
        const auto* meterBefore = processor.getMeter().get();
        const auto layoutBefore = processor.getCurrentChannelConfiguration();
        AllocationGuard guard;
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        largestAllocation = guard.largestAllocation();
        if (processor.exceptionStatus.exceptionOccurred.load())
            return false;
        const bool replaced = processor.getMeter().get() != meterBefore;
        return replaced || processor.getCurrentChannelConfiguration() == layoutBefore;
    }

    KoluLoudnessSuiteAudioProcessor processor;
};

juce::MemoryBlock withSessionText (const juce::String& text)
{
    auto element = juce::AudioProcessor::getXmlFromBinary (soundState().getData(), (int) soundState().getSize());
    element->setAttribute ("CachedMeteringSession", text);
    juce::MemoryBlock block;
    AnalyserHostState::writeElement (*element, block);
    return block;
}
} // namespace

TEST (HostStateFuzz, EveryTruncationIsIgnored)
{
    const auto& sound = soundState();
    Target target;
    const auto start = std::chrono::steady_clock::now();
    // Every length up to the start of the session text, then a stride through it (each cut there fails alike).
    for (std::size_t length = 0; length < sound.getSize(); length += length < 200 ? 1 : 97)
    {
        std::size_t largest = 0;
        const auto* meterBefore = target.processor.getMeter().get();
        ASSERT_TRUE (target.restoreIsWholeOrNothing (juce::MemoryBlock (sound.getData(), length), largest)) << length;
        ASSERT_EQ (target.processor.getMeter().get(), meterBefore) << "a cut state never loads: " << length;
        ASSERT_LE (largest, allocationCap) << length;
        if (std::chrono::steady_clock::now() - start > timeBudget)
            break;
    }
}

TEST (HostStateFuzz, SessionTextsAndMutationsLoadWholeOrChangeNothing)
{
    const auto& sound = soundState();
    const auto element = juce::AudioProcessor::getXmlFromBinary (sound.getData(), (int) sound.getSize());
    const auto text = element->getStringAttribute ("CachedMeteringSession");
    const auto dot = text.indexOfChar ('.');
    juce::MemoryBlock session;
    session.fromBase64Encoding (text);

    std::vector<std::pair<std::string, juce::MemoryBlock>> cases;
    for (const auto* prefix : { "-5", "2000000000", "99999999999", "0", "", "+12", "4294967296" })
        cases.emplace_back (std::string ("count ") + prefix, withSessionText (prefix + text.substring (dot)));
    cases.emplace_back ("deep XML",
                        []
                        {
                            std::string xml ("<KoluState WindowWidth=\"900\">");
                            for (int i = 0; i < 100000; ++i)
                                xml += "<a>";
                            juce::MemoryBlock block;
                            juce::XmlElement shallow ("x");
                            AnalyserHostState::writeElement (shallow, block);
                            juce::MemoryOutputStream out;
                            out.writeInt (0x21324356);
                            out.writeInt ((int) xml.size() + 1);
                            out.write (xml.data(), xml.size());
                            out.writeByte (0);
                            return out.getMemoryBlock();
                        }());

    std::mt19937 random (20261213u);
    for (int i = 0; i < 300; ++i)
    {
        // Mutations of the session itself, carried in a well-formed state, and of the state's raw bytes.
        auto mutated = session;
        auto* bytes = static_cast<unsigned char*> (mutated.getData());
        bytes[random() % mutated.getSize()] ^= static_cast<unsigned char> (1u << (random() % 8));
        cases.emplace_back ("session bit flip " + std::to_string (i), withSessionText (mutated.toBase64Encoding()));

        auto raw = sound;
        static_cast<unsigned char*> (raw.getData())[random() % raw.getSize()] ^=
            static_cast<unsigned char> (1u << (random() % 8));
        cases.emplace_back ("state bit flip " + std::to_string (i), raw);
    }

    Target target;
    const auto start = std::chrono::steady_clock::now();
    for (const auto& [label, block] : cases)
    {
        std::size_t largest = 0;
        ASSERT_TRUE (target.restoreIsWholeOrNothing (block, largest)) << label;
        ASSERT_LE (largest, allocationCap) << label;
        if (std::chrono::steady_clock::now() - start > timeBudget)
            break;
    }
}
} // namespace kolu::test
