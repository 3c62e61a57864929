/*
 * Builds one reference state from a processor that metered a sine, then derives damaged variants
 * from it: truncations, altered session counts, a deeply nested document, random bit flips, bad
 * flag text, changed layouts and impossible history counts. Each variant is restored into a
 * prepared Target, which notes the meter and channel layout before the restore and watches
 * allocations during it. The last two tests also run noise through afterwards and measure the
 * delay by cross-correlation, so the audio path must still match the reported latency after a
 * restore that was taken or refused.
 */
#include "processor/PluginProcessor.h"

#include "ProcessorTestHelpers.h"
#include "session/MeteringSessionReader.h"
#include "support/Alignment.h"
#include "support/AllocationGuard.h"
#include "support/Signals.h"

#include "../session/SessionTestSupport.h"

#include <gtest/gtest.h>

#include <random>

// Damaged host states, cut short or mutated from a seeded generator, restored into a prepared processor: each
// one is either taken whole or changes nothing, nothing reaches the host, and no single allocation exceeds a
// cap whatever the data claims.
namespace kolu::test::host_state_fuzz_test
{
namespace
{
// 8 << 20 is 8 MiB.
constexpr std::size_t allocationCap = 8 << 20; // the meter's own buffers stay well below this

// Two inputs, metering on and not synchronised to the host, prepared at 48 kHz in 512-sample
// blocks; each processor here that saves or restores a state starts from this setup.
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
    // A function-local static, so the 2 s of metering (96000 samples at 48 kHz) runs once and
    // every test shares the same bytes.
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

// Wraps a prepared processor that stays alive across restores, so a state taken in one case
// becomes the starting point of the next.
struct Target
{
    Target() { prepareStereo (processor); }

    /** Restores the block; false when anything but a whole restore or no change at all happened. */
    bool restoreIsWholeOrNothing (const juce::MemoryBlock& block, std::size_t& largestAllocation)
    {
        // Only the pointer is kept: a restore that takes a session is expected to install a
        // different meter object.
        const auto* meterBefore = processor.getMeter().get();
        const auto layoutBefore = processor.getCurrentChannelConfiguration();
        AllocationGuard guard;
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        largestAllocation = guard.largestAllocation();
        // A caught exception counts as failure even if the state afterwards looks untouched.
        if (processor.exceptionStatus.exceptionOccurred.load())
            return false;
        const bool replaced = processor.getMeter().get() != meterBefore;
        // A new meter means the state was taken whole; with the old meter the layout must also be
        // unchanged, so a partial restore that touched only the layout fails.
        return replaced || processor.getCurrentChannelConfiguration() == layoutBefore;
    }

    KoluLoudnessSuiteAudioProcessor processor;
};

// Decodes the reference state, swaps in the given session text and encodes it again, so only the
// session is damaged while the surrounding state stays well formed.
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
    // Every length up to the start of the session text, then a stride through it (each cut there fails alike).
    for (std::size_t length = 0; length < sound.getSize(); length += length < 200 ? 1 : 97)
    {
        std::size_t largest = 0;
        const auto* meterBefore = target.processor.getMeter().get();
        ASSERT_TRUE (target.restoreIsWholeOrNothing (juce::MemoryBlock (sound.getData(), length), largest)) << length;
        // Stricter than the helper: a cut state may not be taken at all, so the meter must stay
        // the same object.
        ASSERT_EQ (target.processor.getMeter().get(), meterBefore) << "a cut state never loads: " << length;
        ASSERT_LE (largest, allocationCap) << length;
    }
}

TEST (HostStateFuzz, SessionTextsAndMutationsLoadWholeOrChangeNothing)
{
    const auto& sound = soundState();
    const auto element = juce::AudioProcessor::getXmlFromBinary (sound.getData(), (int) sound.getSize());
    const auto text = element->getStringAttribute ("CachedMeteringSession");
    // The text before the first dot is replaced by each prefix and the rest is kept as saved; the
    // prefixes include a negative value, an empty one, an explicit plus, and values past 32 bits
    // (4294967296 is 2^32).
    const auto dot = text.indexOfChar ('.');
    juce::MemoryBlock session;
    session.fromBase64Encoding (text);

    std::vector<std::pair<std::string, juce::MemoryBlock>> cases;
    for (const auto* prefix : { "-5", "2000000000", "99999999999", "0", "", "+12", "4294967296" })
        cases.emplace_back (std::string ("count ") + prefix, withSessionText (prefix + text.substring (dot)));
    cases.emplace_back ("deep XML",
                        []
                        {
                            // 100000 nested elements that are never closed, framed by hand as an
                            // int marker, then a length that counts the terminating zero, then the
                            // text and that zero byte.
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

    // A fixed seed makes every mutation, and so any failure, reproducible; 300 rounds add 600
    // cases.
    std::mt19937 random (20261213u);
    for (int i = 0; i < 300; ++i)
    {
        // Mutations of the session itself, carried in a well-formed state, and of the state's raw bytes.
        auto mutated = session;
        auto* bytes = static_cast<unsigned char*> (mutated.getData());
        // Flips one random bit of one random byte.
        bytes[random() % mutated.getSize()] ^= static_cast<unsigned char> (1u << (random() % 8));
        cases.emplace_back ("session bit flip " + std::to_string (i), withSessionText (mutated.toBase64Encoding()));

        // Here the damage lands anywhere in the encoded state: header, length, XML text or
        // session.
        auto raw = sound;
        static_cast<unsigned char*> (raw.getData())[random() % raw.getSize()] ^=
            static_cast<unsigned char> (1u << (random() % 8));
        cases.emplace_back ("state bit flip " + std::to_string (i), raw);
    }

    // One Target serves every case, so the cases run in order against whatever the earlier ones
    // left.
    Target target;
    for (const auto& [label, block] : cases)
    {
        std::size_t largest = 0;
        ASSERT_TRUE (target.restoreIsWholeOrNothing (block, largest)) << label;
        ASSERT_LE (largest, allocationCap) << label;
    }
}
TEST (HostStateFuzz, DamagedFlagsKeepTheirValueAndEverySessionLayoutStaysAligned)
{
    const auto& sound = soundState();
    const char* const flags[] = { "IsSynchronisedToHost", "IsLimiting",    "IsRelativeScale", "ShowMaxValues",
                                  "IsButton1Solo",        "IsButton2Solo", "IsButton3Solo",   "IsButton4Solo" };
    const char* const damagedTexts[] = {
        "nan", "-nan", "inf", "-inf", "", "1e308", "4.9e-324", "0.5", "99999999999999999999", "abc", "1x"
    };
    Target target;
    for (std::size_t f = 0; f < std::size (flags); ++f)
        for (const char* text : damagedTexts)
            for (const bool current : { false, true })
            {
                // Without the session, whose limiter flag would come first: only the attribute counts.
                auto element = juce::AudioProcessor::getXmlFromBinary (sound.getData(), (int) sound.getSize());
                element->removeAttribute ("CachedMeteringSession");
                // Put back to stereo so each restore is compared against the same layout.
                target.processor.SetCurrentChannelConfiguration (Stereo);
                const char* flag = flags[f];
                element->setAttribute (flag, text);
                juce::MemoryBlock block;
                AnalyserHostState::writeElement (*element, block);
                // Listed in the same order as the flag names, so index f pairs each attribute with
                // its field.
                std::atomic<bool>* fields[] = {
                    &target.processor.IsSynchronisedToHost, &target.processor.IsLimiting,
                    &target.processor.IsRelativeScale,      &target.processor.ShowMaxValues,
                    &target.processor.IsButton1Solo,        &target.processor.IsButton2Solo,
                    &target.processor.IsButton3Solo,        &target.processor.IsButton4Solo
                };
                auto& field = *fields[f];
                // Both starting values are tried, so damaged text may neither set nor clear the
                // flag.
                field = current;
                std::size_t largest = 0;
                ASSERT_TRUE (target.restoreIsWholeOrNothing (block, largest)) << flag << "=\"" << text << '"';
                EXPECT_EQ (field.load(), current) << flag << "=\"" << text << '"';
            }

    // A session of every layout, saved by a stereo instance (the count the stream checks): one that fits the
    // inputs is adopted, one that needs more channels is refused whole; either way both channels leave as late
    // as the latency.
    auto element = juce::AudioProcessor::getXmlFromBinary (sound.getData(), (int) sound.getSize());
    const auto decoded = AnalyserHostState::decodeSession (element->getStringAttribute ("CachedMeteringSession"));
    ASSERT_TRUE (decoded.has_value());
    juce::MemoryInputStream in (*decoded, false);
    // Read with a count of 2, the channel count of the stereo instance that saved it.
    const auto session = readMeteringSession (in, 2);
    const auto noise = makeWhiteNoise (24000, 0.1, 9);
    for (int type = Mono; type <= L_R_C_Lss_Rss_LsR_RsR_LFE_tsL_tsR; ++type)
    {
        SCOPED_TRACE ("layout " + std::to_string (type));
        auto withLayout = session;
        // Only the layout differs from the saved session.
        withLayout.channelConfigurationType = static_cast<ChannelConfigurationType> (type);
        element->setAttribute ("CachedMeteringSession", streamOfRecord (withLayout).toBase64Encoding());
        // Keeps the restore from switching limiting on.
        element->setAttribute ("IsLimiting", 0);
        juce::MemoryBlock block;
        AnalyserHostState::writeElement (*element, block);

        // A new Target for each layout, so no earlier adoption changes the starting layout.
        Target fresh;
        std::size_t largest = 0;
        ASSERT_TRUE (fresh.restoreIsWholeOrNothing (block, largest));
        const auto meter = fresh.processor.getMeter();
        // Relies on the enum order: each type up to Stereo fits two inputs and is adopted; any
        // larger one leaves the meter at Stereo.
        EXPECT_EQ (meter->channelConfiguration.type, type <= Stereo ? type : Stereo);
        EXPECT_EQ (fresh.processor.getCurrentChannelConfiguration().value_or (Stereo), meter->channelConfiguration.type)
            << "the layout the state keeps is the meter's";
        const auto output = runBlocks (fresh.processor, { noise, noise }, 512);
        const int latency = fresh.processor.getLatencySamples();
        ASSERT_GT (latency, 0);
        for (std::size_t c = 0; c < 2; ++c)
            EXPECT_EQ (delayByCrossCorrelation (noise, output[c], 2 * latency), latency) << "channel " << c;
    }
}

TEST (HostStateFuzz, DamagedHistoryCountsAreRefusedWholeAndTheOutputKeepsToTheReportedLatency)
{
    // The state of an instance that was prepared but never metered: every history of its session is empty (count
    // 1, no block). A damaged count there claims values the session does not hold.
    KoluLoudnessSuiteAudioProcessor unmetered;
    prepareStereo (unmetered);
    unmetered.meteringActive = false;
    juce::MemoryBlock unmeteredState;
    unmetered.getStateInformation (unmeteredState);
    auto element = juce::AudioProcessor::getXmlFromBinary (unmeteredState.getData(), (int) unmeteredState.getSize());
    const auto decoded = AnalyserHostState::decodeSession (element->getStringAttribute ("CachedMeteringSession"));
    ASSERT_TRUE (decoded.has_value());
    juce::MemoryInputStream in (*decoded, false);
    const auto session = readMeteringSession (in, 2);
    // Zero slots in the gain-reduction history, so any positive value count claims data that is
    // not present.
    ASSERT_EQ (session.gainReductionHistory.slotCount, 0);

    struct Case
    {
        const char* label;
        std::int64_t gainReductionCount;
    };
    // 2^31 is one past the largest 32-bit signed value; blockSize + 1 is more than one block can
    // hold with no block present.
    const Case cases[] = {
        { "2^31", std::int64_t{ 1 } << 31 },
        { "negative", -1 },
        { "more values than one block holds, none present", session.gainReductionHistory.blockSize + 1 },
    };
    const auto noise = makeWhiteNoise (24000, 0.1, 9);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto damaged = session;
        // Only the value count is damaged; the rest of the session is kept as saved.
        damaged.gainReductionHistory.valueCount = c.gainReductionCount;
        element->setAttribute ("CachedMeteringSession", streamOfRecord (damaged).toBase64Encoding());
        juce::MemoryBlock block;
        AnalyserHostState::writeElement (*element, block);

        // An instance that metered for a while: what it measured must survive the refusal.
        Target target;
        // 24000 samples of noise, so the target holds a measurement of its own before the damaged
        // state arrives.
        runBlocks (target.processor, { noise, noise }, 512);
        const auto meterBefore = target.processor.getMeter();
        target.processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        EXPECT_FALSE (target.processor.exceptionStatus.exceptionOccurred.load());
        // Compared by pointer: a refused session must keep the very meter that did the measuring.
        EXPECT_EQ (target.processor.getMeter().get(), meterBefore.get()) << "the session is refused whole";

        // The same noise again after the refusal, to check the output still arrives as late as the
        // reported latency.
        const auto output = runBlocks (target.processor, { noise, noise }, 512);
        const int latency = target.processor.getLatencySamples();
        ASSERT_GT (latency, 0);
        for (std::size_t channel = 0; channel < 2; ++channel)
            EXPECT_EQ (delayByCrossCorrelation (noise, output[channel], 2 * latency), latency) << "channel " << channel;
    }
}
} // namespace kolu::test::host_state_fuzz_test
