#include "KoluLimiterState.h"

#include "KoluLimiterAudioProcessor.h"
#include "LimitingSession.h"

#include "settings/GraphScalingRange.h"
#include "settings/StoredStateText.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace kolu
{
namespace
{
constexpr juce::uint32 binaryXmlMagic = 0x21324356; // "VC2!"

/** The deepest element nesting of an XML text (its UTF-8 bytes), counted without parsing it; -1
    for text that ends inside a tag, comment or declaration. */
int nestingDepth (std::string_view text)
{
    int depth = 0, deepest = 0;
    std::size_t i = 0;
    while (i < text.size())
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }
        ++i;
        if (i < text.size() && (text[i] == '!' || text[i] == '?'))
        {
            const auto end = text.substr (i, 3) == "!--" ? std::string_view ("-->") : std::string_view (">");
            const auto at = text.find (end, i);
            if (at == std::string_view::npos)
                return -1;
            i = at + end.size();
            continue;
        }
        const bool closing = i < text.size() && text[i] == '/';
        char quote = 0, previous = 0;
        while (i < text.size() && (quote != 0 || text[i] != '>'))
        {
            const char c = text[i];
            if (quote != 0 && c == quote)
                quote = 0;
            else if (quote == 0 && (c == '"' || c == '\''))
                quote = c;
            previous = c;
            ++i;
        }
        if (i >= text.size())
            return -1;
        ++i;
        if (closing)
            --depth;
        else if (previous == '/')
            deepest = std::max (deepest, depth + 1);
        else
            deepest = std::max (deepest, ++depth);
    }
    return deepest;
}

/** A number attribute, or current when it is absent or damaged. */
double numberOr (const juce::XmlElement& xml, const char* name, double current)
{
    if (!xml.hasAttribute (name))
        return current;
    return StoredStateText::readNumber (xml.getStringAttribute (name)).value_or (current);
}

bool within (double value, double low, double high) { return std::isfinite (value) && value >= low && value <= high; }

/** Builds the engine a stored session describes at the processor's current rate and block size. */
std::shared_ptr<HistoryTruePeakBrickWallLimiter> engineFromSession (KoluLimiterAudioProcessor& processor,
                                                                    const juce::String& encoded)
{
    // The byte count in front of the text is checked against the text before anything is allocated for it.
    const auto bytes = StoredStateText::decodeBlock (encoded);
    if (!bytes.has_value())
        throw std::runtime_error ("File is not in the expected format");
    juce::MemoryInputStream in (*bytes, false);
    const auto session =
        LimitingSession::read (in, std::max (1, processor.getTotalNumInputChannels()),
                               KoluLimiterAudioProcessor::lookAheadMs, KoluLimiterAudioProcessor::averagingMs);
    const double rate = processor.currentSampleRate.load();
    auto engine = std::make_shared<HistoryTruePeakBrickWallLimiter> (
        static_cast<float> (rate), processor.currentBlockSize.load(), session.numChannels,
        KoluLimiterAudioProcessor::lookAheadMs, KoluLimiterAudioProcessor::averagingMs,
        KoluLimiterAudioProcessor::displayUpdateRateMs, session.positionAt (rate));
    session.restoreHistoriesInto (*engine);
    return engine;
}

/** The parameter tree of a stored one with the processor's parameters only, in their order: a stored value is
    brought into the parameter's range (an infinity to its end), a value that is not a number ("nan", empty,
    anything else) becomes the parameter's default, and a parameter the stored tree lacks keeps its current value.
    Elements and properties the processor does not know are left behind. */
juce::ValueTree sanitisedTree (KoluLimiterAudioProcessor& processor, const juce::XmlElement& stored)
{
    juce::ValueTree tree (processor.parameters.state.getType());
    for (auto* base : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);
        if (parameter == nullptr)
            continue;
        const auto& range = parameter->getNormalisableRange();
        float value = parameter->convertFrom0to1 (parameter->getValue());
        if (const auto* element = stored.getChildByAttribute ("id", parameter->paramID))
        {
            const auto number = element->hasAttribute ("value")
                                    ? StoredStateText::readNumber (element->getStringAttribute ("value"))
                                    : std::nullopt;
            value = number.has_value()
                        ? range.snapToLegalValue (static_cast<float> (
                              std::clamp (*number, static_cast<double> (range.start), static_cast<double> (range.end))))
                        : parameter->convertFrom0to1 (parameter->getDefaultValue());
        }
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", parameter->paramID, nullptr);
        child.setProperty ("value", value, nullptr);
        tree.appendChild (child, nullptr);
    }
    return tree;
}
} // namespace

std::unique_ptr<juce::XmlElement> KoluLimiterState::parse (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9)
        return nullptr;
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic)
        return nullptr;
    const auto length = static_cast<juce::int64> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (length <= 0 || length > sizeInBytes - 8)
        return nullptr;
    auto text = std::string_view (bytes + 8, static_cast<std::size_t> (length));
    text = text.substr (0, text.find ('\0'));
    // The framework's UTF-8 reader trusts a lead byte and reads the bytes it announces, past the
    // end of the text for a damaged last character: only valid UTF-8 goes on.
    if (!juce::CharPointer_UTF8::isValidString (text.data(), static_cast<int> (text.size())))
        return nullptr;
    const int depth = nestingDepth (text);
    if (depth < 1 || depth > maxNesting)
        return nullptr;
    return juce::parseXML (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
}

void KoluLimiterState::write (KoluLimiterAudioProcessor& processor, juce::MemoryBlock& destination)
{
    juce::XmlElement root (rootTag);

    // Written even without an engine: a project saved before playback keeps its settings.
    juce::String session;
    if (const auto engine = processor.getLimiter())
    {
        try
        {
            juce::MemoryOutputStream out;
            LimitingSession::write (*engine, std::max (1, processor.getTotalNumInputChannels()), out);
            session = out.getMemoryBlock().toBase64Encoding();
        }
        catch (...)
        {
            session = {};
        }
    }
    root.setAttribute ("CachedLimitingSession", session);
    root.setAttribute ("ThresholdInDb", static_cast<double> (processor.thresholdDb.load()));
    root.setAttribute ("IsSynchronisedToHost", processor.IsSynchronisedToHost.load() ? 1 : 0);
    root.setAttribute ("HorizontalScaling", static_cast<double> (processor.horizontalScaling.load()));
    root.setAttribute ("VerticalScaling", static_cast<double> (processor.verticalScaling.load()));
    root.setAttribute ("IsViewExpanded", processor.isViewExpanded.load() ? 1 : 0);
    root.setAttribute ("WindowHight", processor.windowHeight.load());
    root.setAttribute ("WindowWidth", processor.windowWidth.load());
    if (auto tree = processor.parameters.copyState().createXml())
        root.addChildElement (tree.release());
    juce::AudioProcessor::copyXmlToBinary (root, destination);
}

void KoluLimiterState::restore (KoluLimiterAudioProcessor& processor, const void* data, int sizeInBytes)
{
    const auto xml = parse (data, sizeInBytes);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase (rootTag))
        return;

    // The session's engine is built first but published last, once the parameters below are restored: it then
    // limits with the restored threshold from its first sample. A damaged session restores no history but
    // changes nothing else.
    std::shared_ptr<HistoryTruePeakBrickWallLimiter> restoredEngine;
    const auto encoded = xml->getStringAttribute ("CachedLimitingSession");
    if (encoded.isNotEmpty())
    {
        try
        {
            restoredEngine = engineFromSession (processor, encoded);
        }
        catch (...)
        {
        }
    }

    // Flags as every stored flag is read: a damaged one keeps the current value.
    processor.IsSynchronisedToHost =
        StoredStateText::readFlagAttribute (*xml, "IsSynchronisedToHost", processor.IsSynchronisedToHost.load());
    processor.isViewExpanded =
        StoredStateText::readFlagAttribute (*xml, "IsViewExpanded", processor.isViewExpanded.load());
    if (const double h = numberOr (*xml, "HorizontalScaling", (double) processor.horizontalScaling.load());
        GraphScalingRange::isSaneHorizontalScaling (static_cast<float> (h)))
        processor.horizontalScaling = static_cast<float> (h);
    if (const double v = numberOr (*xml, "VerticalScaling", (double) processor.verticalScaling.load());
        within (v, 1e-6, 1e9))
        processor.verticalScaling = static_cast<float> (v);
    const double width = numberOr (*xml, "WindowWidth", processor.windowWidth.load());
    const double height = numberOr (*xml, "WindowHight", processor.windowHeight.load());
    if (within (width, 190, 10240) && within (height, 135, 10240))
    {
        processor.windowWidth = static_cast<int> (width);
        processor.windowHeight = static_cast<int> (height);
    }

    // The parameter tree holds the threshold the control shows; the attribute only stands in for
    // states written without a tree.
    if (auto* tree = xml->getChildByName (processor.parameters.state.getType()))
    {
        processor.parameters.replaceState (sanitisedTree (processor, *tree));
    }
    else if (xml->hasAttribute ("ThresholdInDb"))
    {
        const double threshold = numberOr (*xml, "ThresholdInDb", std::nan (""));
        if (within (threshold, -60.0, 0.0))
            if (auto* parameter = processor.parameters.getParameter ("Threshold"))
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (threshold)));
    }

    if (restoredEngine != nullptr)
        processor.adoptEngine (std::move (restoredEngine));
}

} // namespace kolu
