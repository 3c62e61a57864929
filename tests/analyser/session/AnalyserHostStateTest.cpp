/*
 * Tests AnalyserHostState's reading and writing of the plug-in's host state block and of its
 * session text. blockOfText assembles the framework's binary XML form by hand: magic, length,
 * UTF-8 text and a trailing zero byte. This lets single fields be damaged. readElement must accept
 * only a KoluState root, in any letter case. writeElement's output must be readable by the
 * framework's own getXmlFromBinary. View attributes must round-trip in a fixed order and keep the
 * current value when damaged or out of range. decodeSession must refuse malformed text with one
 * error message.
 */
#include "session/AnalyserHostState.h"

#include "support/ErrorText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <functional>

namespace analyser_host_state_test
{
using namespace kolu;
using kolu::test::errorOf;

namespace
{
// The message errorOf must report for every rejected session text.
constexpr auto damaged = "File is not in the expected format";

// lengthAdjustment is added to the true UTF-8 byte count to forge a wrong length field. writeInt
// writes little-endian, matching what the writer test reads back.
juce::MemoryBlock blockOfText (const juce::String& xml, int lengthAdjustment = 0)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (xml.getNumBytesAsUTF8()) + lengthAdjustment);
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    out.flush();
    return block;
}

std::unique_ptr<juce::XmlElement> read (const juce::MemoryBlock& block)
{
    return AnalyserHostState::readElement (block.getData(), static_cast<int> (block.getSize()));
}

// Builds depth nested <a> elements inside a root that carries WindowWidth, so an accepted block
// can still be checked for that attribute.
juce::String deeplyNested (int depth)
{
    std::string xml ("<KoluState WindowWidth=\"900\">");
    for (int i = 0; i < depth; ++i)
        xml += "<a>";
    for (int i = 0; i < depth; ++i)
        xml += "</a>";
    return juce::String (xml + "</KoluState>");
}
} // namespace

TEST (AnalyserHostState, OnlyAKoluStateBlockIsRead)
{
    struct Case
    {
        const char* label;
        juce::MemoryBlock block;
        bool accepted;
    };
    const auto sound = blockOfText ("<KoluState WindowWidth=\"900\"/>");
    // Only the first magic byte changes; the rest of the block stays sound.
    auto badMagic = sound;
    static_cast<char*> (badMagic.getData())[0] = 'X';
    // In "length field 0", the 12 ASCII characters of "<KoluState/>" are also 12 bytes, so
    // subtracting them leaves 0. The +1000 case claims more bytes than follow and must still be
    // read.
    const Case cases[] = {
        { "a sound block", sound, true },
        { "root tag in other letter case", blockOfText ("<kolustate WindowWidth=\"900\"/>"), true },
        { "0 bytes", juce::MemoryBlock(), false },
        { "8 bytes: header only", juce::MemoryBlock (sound.getData(), 8), false },
        { "another plug-in's state", blockOfText ("<KoluLimiterState Threshold=\"-1\"/>"), false },
        { "bad magic", badMagic, false },
        { "length field 0", blockOfText ("<KoluState/>", -static_cast<int> (juce::String ("<KoluState/>").length())),
          false },
        { "length field beyond the data is cut to the data", blockOfText ("<KoluState WindowWidth=\"900\"/>", 1000),
          true },
        { "text that is not XML", blockOfText ("KoluState"), false },
        { "a start tag cut short", blockOfText ("<KoluState WindowWidth=\"900\""), false },
        { "an element that never ends", blockOfText ("<KoluState WindowWidth=\"900\"><a/>"), false },
        { "a closing tag in other case", blockOfText ("<KoluState WindowWidth=\"900\"></kolustate>"), true },
        { "deeply nested children are never parsed", blockOfText (deeplyNested (200000)), true },
    };
    for (const auto& c : cases)
    {
        const auto element = read (c.block);
        EXPECT_EQ (element != nullptr, c.accepted) << c.label;
        if (element != nullptr)
        {
            // Every accepted text carries WindowWidth="900". This shows attributes survive a
            // lower-case root, a mismatched closing tag and a cut length.
            EXPECT_EQ (element->getStringAttribute ("WindowWidth"), "900") << c.label;
        }
    }
    // Null data is refused even with a nonzero size.
    EXPECT_EQ (AnalyserHostState::readElement (nullptr, 100), nullptr);
}

TEST (AnalyserHostState, WrittenBlockIsTheFrameworksBinaryXmlForm)
{
    juce::XmlElement element (AnalyserHostState::tagName);
    element.setAttribute ("CurrentPreset", "EBU R-128 v.3");
    // The block starts with 16 bytes of other content that writeElement must replace rather than
    // extend.
    juce::MemoryBlock block ("previous content", 16);
    AnalyserHostState::writeElement (element, block);

    const auto* bytes = static_cast<const char*> (block.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    // Length is the size minus 8 header bytes and the trailing zero. The 42-character text below
    // gives a 51-byte block.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    const juce::String text (juce::CharPointer_UTF8 (bytes + 8));
    EXPECT_EQ (text, "<KoluState CurrentPreset=\"EBU R-128 v.3\"/>");

    // The framework reads it as its own.
    const auto parsed = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    ASSERT_NE (parsed, nullptr);
    // false keeps attribute order significant, so the framework's reading must match the written
    // order too.
    EXPECT_TRUE (parsed->isEquivalentTo (&element, false));
}

TEST (AnalyserHostState, ViewAttributesRoundTripInOrder)
{
    AnalyserViewState view;
    view.IsSynchronisedToHost = false;
    view.HorizontalScaling = 12.25f;
    view.VerticalScaling = 150.5f;
    view.IsLimiting = true;
    view.IsRelativeScale = true;
    view.ShowMaxValues = true;
    view.IsViewExpanded = false;
    view.WindowHight = 700;
    view.WindowWidth = 1200;
    view.IsButton1Solo = false;
    view.IsButton4Solo = true;

    juce::XmlElement element (AnalyserHostState::tagName);
    AnalyserHostState::writeViewAttributes (element, view);
    const juce::StringArray order = { "IsSynchronisedToHost", "HorizontalScaling", "VerticalScaling", "IsLimiting",
                                      "IsRelativeScale",      "ShowMaxValues",     "IsViewExpanded",  "WindowHight",
                                      "WindowWidth",          "IsButton1Solo",     "IsButton2Solo",   "IsButton3Solo",
                                      "IsButton4Solo" };
    // All 13 attributes are written, including buttons 2 and 3, which were left at their defaults.
    ASSERT_EQ (element.getNumAttributes(), order.size());
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (element.getAttributeName (i), order[i]);

    // Reading into a default state must rebuild every field that was set above.
    EXPECT_EQ (AnalyserHostState::readViewAttributes (element, AnalyserViewState()), view);
    EXPECT_EQ (AnalyserHostState::readViewAttributes (juce::XmlElement ("KoluState"), view), view)
        << "absent attributes keep every current value";
}

TEST (AnalyserHostState, ViewAttributeTextsAndRanges)
{
    struct Case
    {
        const char* attribute;
        const char* text;
        std::function<bool (const AnalyserViewState&)> holds;
    };
    const AnalyserViewState current; // expanded, limiting off, 800 x 600, scalings 50 and 75.3
    const Case cases[] = {
        { "IsViewExpanded", "yes", [] (auto& v) { return v.IsViewExpanded; } },
        { "IsViewExpanded", "2", [] (auto& v) { return !v.IsViewExpanded; } },
        { "IsViewExpanded", " T", [] (auto& v) { return v.IsViewExpanded; } },
        { "IsLimiting", "2", [] (auto& v) { return v.IsLimiting; } },
        { "IsLimiting", "TRUE", [] (auto& v) { return v.IsLimiting; } },
        { "IsLimiting", " Yes ", [] (auto& v) { return v.IsLimiting; } },
        { "IsLimiting", "no", [] (auto& v) { return !v.IsLimiting; } },
        { "IsSynchronisedToHost", "0", [] (auto& v) { return !v.IsSynchronisedToHost; } },
        { "IsSynchronisedToHost", "false", [] (auto& v) { return !v.IsSynchronisedToHost; } },
        // Damaged flags keep the current value, as an absent one does; "4.9e-324" would otherwise read as 4.
        { "IsSynchronisedToHost", "nan", [] (auto& v) { return v.IsSynchronisedToHost; } },
        { "IsSynchronisedToHost", "", [] (auto& v) { return v.IsSynchronisedToHost; } },
        { "IsSynchronisedToHost", "inf", [] (auto& v) { return v.IsSynchronisedToHost; } },
        { "IsSynchronisedToHost", "1e308", [] (auto& v) { return v.IsSynchronisedToHost; } },
        { "IsLimiting", "4.9e-324", [] (auto& v) { return !v.IsLimiting; } },
        { "IsLimiting", "1e308", [] (auto& v) { return !v.IsLimiting; } },
        { "IsLimiting", "99999999999999999999", [] (auto& v) { return !v.IsLimiting; } },
        { "IsButton1Solo", "0.0", [] (auto& v) { return v.IsButton1Solo; } },
        { "IsButton4Solo", "-1", [] (auto& v) { return v.IsButton4Solo; } },
        { "WindowWidth", "260", [] (auto& v) { return v.WindowWidth == 260; } },
        { "WindowWidth", "259", [] (auto& v) { return v.WindowWidth == 800; } },
        { "WindowWidth", "10241", [] (auto& v) { return v.WindowWidth == 800; } },
        { "WindowWidth", "4294967996", [] (auto& v) { return v.WindowWidth == 800; } },
        { "WindowHight", "165", [] (auto& v) { return v.WindowHight == 165; } },
        { "WindowHight", "164", [] (auto& v) { return v.WindowHight == 600; } },
        { "WindowHight", "-600", [] (auto& v) { return v.WindowHight == 600; } },
        { "VerticalScaling", "20", [] (auto& v) { return v.VerticalScaling == 20.0f; } },
        { "VerticalScaling", "19.9", [] (auto& v) { return v.VerticalScaling == 75.3f; } },
        { "VerticalScaling", "300.1", [] (auto& v) { return v.VerticalScaling == 75.3f; } },
        { "VerticalScaling", "nan", [] (auto& v) { return v.VerticalScaling == 75.3f; } },
        // The views' range, the same in both plug-ins: 1 to 10^7 ms per pixel.
        { "HorizontalScaling", "1", [] (auto& v) { return v.HorizontalScaling == 1.0f; } },
        { "HorizontalScaling", "1e7", [] (auto& v) { return v.HorizontalScaling == 1.0e7f; } },
        { "HorizontalScaling", "0.5", [] (auto& v) { return v.HorizontalScaling == 50.0f; } },
        { "HorizontalScaling", "2e7", [] (auto& v) { return v.HorizontalScaling == 50.0f; } },
        { "HorizontalScaling", "3.4e38", [] (auto& v) { return v.HorizontalScaling == 50.0f; } },
        { "HorizontalScaling", "0", [] (auto& v) { return v.HorizontalScaling == 50.0f; } },
        { "HorizontalScaling", "-3", [] (auto& v) { return v.HorizontalScaling == 50.0f; } },
        { "HorizontalScaling", "1e300", [] (auto& v) { return v.HorizontalScaling == 50.0f; } },
        { "HorizontalScaling", "inf", [] (auto& v) { return v.HorizontalScaling == 50.0f; } },
    };
    // Each case starts from the same current state and sets one attribute, so a refused text shows
    // as the current value.
    for (const auto& c : cases)
    {
        juce::XmlElement element ("KoluState");
        element.setAttribute (c.attribute, c.text);
        EXPECT_TRUE (c.holds (AnalyserHostState::readViewAttributes (element, current)))
            << c.attribute << "=\"" << c.text << "\"";
    }
}

TEST (AnalyserHostState, SessionTextIsCheckedBeforeAnythingIsAllocated)
{
    juce::MemoryBlock bytes;
    // Each append takes one byte of i, giving 1000 bytes that cover every byte value several
    // times.
    for (int i = 0; i < 1000; ++i)
        bytes.append (&i, 1);
    // juce's toBase64Encoding writes the byte count, a dot, then the characters, the form
    // decodeSession reads.
    const auto encoded = bytes.toBase64Encoding();

    const auto decoded = AnalyserHostState::decodeSession (encoded);
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ (*decoded, bytes);
    // Empty text gives no value rather than an error.
    EXPECT_FALSE (AnalyserHostState::decodeSession ("").has_value());

    struct Case
    {
        const char* label;
        juce::String text;
    };
    // Each base64 character holds 6 bits, so "AAAA" holds 24 bits, 3 bytes, and a count of 4 is
    // one too many. Eleven digits are refused even when their value, 3, is small.
    const Case cases[] = {
        { "negative count", "-5." },
        { "a count the characters cannot hold", "2000000000." },
        { "one byte more than the characters hold", "4.AAAA" },
        { "no dot", "5" },
        { "no count", ".AAAA" },
        { "sign before the count", "+3.AAAA" },
        { "count with spaces", " 3.AAAA" },
        { "eleven digits", "00000000003.AAAA" },
        { "a character outside the alphabet", "3.AA*A" },
        { "a second dot is in the alphabet, a space is not", "3.AA A" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (errorOf ([&] { AnalyserHostState::decodeSession (c.text); }), damaged) << c.label;
}
} // namespace analyser_host_state_test
