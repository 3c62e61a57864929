/*
 * Turns the analyser's host state to and from one block: readElement checks the header, length and
 * outer element before it returns anything, and writeElement writes the same layout, filling in
 * the length only once the text is written. readViewAttributes starts from the caller's current
 * view and replaces a field only when its stored text parses and lies in range, so a damaged or
 * partial state changes only what it states plainly. decodeSession leaves the session text to
 * StoredStateText, with a size cap.
 */
#include "session/AnalyserHostState.h"

#include "settings/GraphScalingRange.h"
#include "settings/StoredStateText.h"

#include <cmath>

namespace kolu
{

namespace
{
// Read back as the block's first little-endian int32; any other value makes readElement refuse the
// block.
constexpr std::uint32_t binaryXmlMagic = 0x21324356; // "VC2!"

void readBool (const juce::XmlElement& element, const char* name, bool& value)
{
    // A damaged flag ("4.9e-324", "nan", "") keeps the value, as an absent one does.
    value = StoredStateText::readFlagAttribute (element, name, value);
}

// getLargeIntValue reads 64 bits, so a huge text such as "99999999999" is compared before it is
// narrowed and cannot wrap into the range; "100" for WindowWidth is below 260 and keeps the
// current 800.
void readInt (const juce::XmlElement& element, const char* name, int& value, int minimum, int maximum)
{
    if (!element.hasAttribute (name))
        return;
    const auto read = element.getStringAttribute (name).getLargeIntValue();
    if (read >= minimum && read <= maximum)
        value = static_cast<int> (read);
}

// The check sees the number as a float, the same value that is returned; a missing or unreadable
// attribute returns the value passed in.
float readFloat (const juce::XmlElement& element, const char* name, float value, bool (*acceptable) (float))
{
    if (!element.hasAttribute (name))
        return value;
    const auto read = StoredStateText::readNumber (element.getStringAttribute (name));
    return read.has_value() && acceptable (static_cast<float> (*read)) ? static_cast<float> (*read) : value;
}
} // namespace

std::unique_ptr<juce::XmlElement> AnalyserHostState::readElement (const void* data, int sizeInBytes)
{
    // Nine bytes is the smallest block writeElement makes: the magic, the length and the
    // terminating zero.
    if (data == nullptr || sizeInBytes < 9 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return {};
    // A stored length above the int range converts to a negative int and is refused just below.
    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4));
    if (length <= 0)
        return {};

    // The length is capped by the bytes present. For a 100-byte block from writeElement the length
    // is 91, so bytes 8 to 98 are read and the zero at byte 99 is left out.
    const auto text =
        juce::String::fromUTF8 (static_cast<const char*> (data) + 8, std::min (sizeInBytes - 8, length)).trimEnd();
    juce::XmlDocument document (text);
    auto element = document.getDocumentElement (true);
    if (element == nullptr || !element->getTagName().equalsIgnoreCase (tagName))
        return {};

    // Reading only the outer element accepts a start tag that was cut short; a whole state ends its element:
    // either the start tag closes itself at the very end (attribute values hold no '>'), or a closing tag ends it.
    const bool selfClosed = text.endsWith ("/>") && text.indexOfChar ('>') == text.length() - 1;
    const bool closed = text.endsWithIgnoreCase ("</" + element->getTagName() + ">");
    if (!selfClosed && !closed)
        return {};
    return element;
}

void AnalyserHostState::writeElement (const juce::XmlElement& element, juce::MemoryBlock& destData)
{
    // Emptied first so that the magic lands at offset 0 and no older content stays behind the new
    // text.
    destData.reset();
    {
        juce::MemoryOutputStream out (destData, false);
        out.writeInt (static_cast<int> (binaryXmlMagic));
        // A length of zero for now: the size of the text is known only once it has been written.
        out.writeInt (0);
        element.writeTo (out, juce::XmlElement::TextFormat().singleLine().withoutHeader());
        // This zero byte is counted in the block's size but not in the stored length, which is why
        // readElement needs at least 9 bytes.
        out.writeByte (0);
    }
    // The length field: the XML text with its terminating zero, minus one.
    const auto length = juce::ByteOrder::swapIfBigEndian (static_cast<std::uint32_t> (destData.getSize() - 9));
    // Overwrites bytes 4 to 7 in little-endian order, the order readElement reads them in,
    // whatever the byte order of the machine.
    destData.copyFrom (&length, 4, sizeof (length));
}

void AnalyserHostState::writeViewAttributes (juce::XmlElement& element, const AnalyserViewState& view)
{
    // Flags are written as 1 or 0, whole numbers that readBool reads back as they were.
    element.setAttribute ("IsSynchronisedToHost", view.IsSynchronisedToHost ? 1 : 0);
    element.setAttribute ("HorizontalScaling", static_cast<double> (view.HorizontalScaling));
    element.setAttribute ("VerticalScaling", static_cast<double> (view.VerticalScaling));
    element.setAttribute ("IsLimiting", view.IsLimiting ? 1 : 0);
    element.setAttribute ("IsRelativeScale", view.IsRelativeScale ? 1 : 0);
    element.setAttribute ("ShowMaxValues", view.ShowMaxValues ? 1 : 0);
    element.setAttribute ("IsViewExpanded", view.IsViewExpanded ? 1 : 0);
    element.setAttribute ("WindowHight", view.WindowHight);
    element.setAttribute ("WindowWidth", view.WindowWidth);
    element.setAttribute ("IsButton1Solo", view.IsButton1Solo ? 1 : 0);
    element.setAttribute ("IsButton2Solo", view.IsButton2Solo ? 1 : 0);
    element.setAttribute ("IsButton3Solo", view.IsButton3Solo ? 1 : 0);
    element.setAttribute ("IsButton4Solo", view.IsButton4Solo ? 1 : 0);
}

AnalyserViewState AnalyserHostState::readViewAttributes (const juce::XmlElement& element, AnalyserViewState view)
{
    readBool (element, "IsSynchronisedToHost", view.IsSynchronisedToHost);
    view.HorizontalScaling = readFloat (element, "HorizontalScaling", view.HorizontalScaling,
                                        [] (float v) { return GraphScalingRange::isSaneHorizontalScaling (v); });
    view.VerticalScaling =
        readFloat (element, "VerticalScaling", view.VerticalScaling,
                   [] (float v) {
                       return v >= AnalyserViewState::minVerticalScaling && v <= AnalyserViewState::maxVerticalScaling;
                   });
    readBool (element, "IsLimiting", view.IsLimiting);
    readBool (element, "IsRelativeScale", view.IsRelativeScale);
    readBool (element, "ShowMaxValues", view.ShowMaxValues);
    view.IsViewExpanded = element.getBoolAttribute ("IsViewExpanded", view.IsViewExpanded);
    readInt (element, "WindowHight", view.WindowHight, AnalyserViewState::minWindowHight,
             AnalyserViewState::maxWindowHight);
    readInt (element, "WindowWidth", view.WindowWidth, AnalyserViewState::minWindowWidth,
             AnalyserViewState::maxWindowWidth);
    readBool (element, "IsButton1Solo", view.IsButton1Solo);
    readBool (element, "IsButton2Solo", view.IsButton2Solo);
    readBool (element, "IsButton3Solo", view.IsButton3Solo);
    readBool (element, "IsButton4Solo", view.IsButton4Solo);
    return view;
}

std::optional<juce::MemoryBlock> AnalyserHostState::decodeSession (const juce::String& text)
{
    return StoredStateText::decodeBlock (text, maxSessionBytes);
}

} // namespace kolu
