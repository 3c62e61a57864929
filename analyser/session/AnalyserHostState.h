#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace kolu
{

/** The analyser's view settings as the host keeps them, with the values of a new instance. */
struct AnalyserViewState
{
    bool IsSynchronisedToHost = true;
    float HorizontalScaling = 50.0f;
    float VerticalScaling = 75.3f;
    bool IsLimiting = false;
    bool IsRelativeScale = false;
    bool ShowMaxValues = false;
    bool IsViewExpanded = true;
    int WindowHight = 600; // spelled so: stored states rely on the attribute's name
    int WindowWidth = 800;
    bool IsButton1Solo = true;
    bool IsButton2Solo = true;
    bool IsButton3Solo = true;
    bool IsButton4Solo = false;

    friend bool operator== (const AnalyserViewState&, const AnalyserViewState&) = default;

    // The ranges a restored value must lie in; outside them the current value stays.
    static constexpr int minWindowWidth = 260, maxWindowWidth = 10240;
    static constexpr int minWindowHight = 165, maxWindowHight = 10240;
    static constexpr float minVerticalScaling = 20.0f, maxVerticalScaling = 300.0f;
};

/** The host state block of the analyser: one `KoluState` element in the framework's binary XML form (magic
    "VC2!", int32 size - 9, the XML text on one line, a zero byte), holding the metering session as text, the
    current preset, the channel layout and the view settings. */
namespace AnalyserHostState
{
constexpr const char* tagName = "KoluState";

/** The KoluState element of a block, or null for a block that is too short, lacks the magic or a positive
    length, does not parse, or whose root tag is not KoluState ignoring case. Only the outer element is read:
    KoluState has no children, and a deeply nested hostile document must not recurse the parser. [any thread] */
std::unique_ptr<juce::XmlElement> readElement (const void* data, int sizeInBytes);

/** The element in the binary XML form, replacing destData's content. [any thread] */
void writeElement (const juce::XmlElement& element, juce::MemoryBlock& destData);

/** Sets the thirteen view attributes in their stored order. [any thread] */
void writeViewAttributes (juce::XmlElement& element, const AnalyserViewState& view);

/** The view settings of the element, starting from current: absent attributes keep their value, and so do
    window sizes and scalings outside their ranges or not finite (HorizontalScaling within GraphScalingRange).
    Flags read with StoredStateText::readFlag: true for a non-zero whole number or "true"/"yes" in any case, and a
    damaged text keeps the value; IsViewExpanded true when its first non-blank character is 1, t, T, y or Y.
    [any thread] */
AnalyserViewState readViewAttributes (const juce::XmlElement& element, AnalyserViewState current);

/** The session bytes of a CachedMeteringSession text, checked before decoding (StoredStateText::decodeBlock, at
    most maxSessionBytes). [any thread] */
std::optional<juce::MemoryBlock> decodeSession (const juce::String& text);

constexpr std::size_t maxSessionBytes = std::size_t{ 1 } << 30;
} // namespace AnalyserHostState

} // namespace kolu
