/*
 * Converts meter presets and warning settings to and from JSON objects held in the framework's var
 * type. Tables of keys with member pointers drive both directions, so the write order, the read
 * checks and the tolerant fallbacks each come from one list per object. Writing turns ±infinity
 * into ±infinityReplacement and refuses NaN, and reading maps those values back. Reading goes
 * through ObjectReader, which in strict mode requires every key and an in-range enumeration value,
 * and in tolerant mode fills in missing keys. The text entry points always read strictly.
 */
#include "presets/PresetJson.h"

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace kolu
{

namespace PresetJson
{
namespace
{
// These prefixes start every error message thrown while reading and name which kind of JSON
// failed.
constexpr auto presetContext = "Preset JSON";
constexpr auto warningContext = "Warning settings JSON";

// An integer key of a preset, with the member it fills and the last enumeration value used by the
// strict range check.
struct IntegerKey
{
    const char* key;
    int MeterPreset::*field;
    int lastValue; // the enumeration's values run from 0 to this
};

// A float key with the member it fills. The fallback is used by a tolerant read when the key is
// absent: -23 target, -22.5 and -23.5 limits, -1 dBTP true peak.
struct NumberKey
{
    const char* key;
    float MeterPreset::*field;
    float fallback; // the tolerant reader's value for a missing key
};

// Keys in their stored order: the integers come first, then the numbers.
const std::array<IntegerKey, 5> presetIntegerKeys{ {
    { "Category", &MeterPreset::Category, music },
    { "FilterType", &MeterPreset::FilterType, leqM },
    { "FullScaleLoudnessUnit", &MeterPreset::FullScaleLoudnessUnit, dbLeqM },
    { "LoudnessUnit", &MeterPreset::LoudnessUnit, dbLeqM },
    { "IntegratedGatingType", &MeterPreset::IntegratedGatingType, allGatingDisabled },
} };

const std::array<NumberKey, 4> presetNumberKeys{ {
    { "LowerIntegratedLoudnessToleranceLimit", &MeterPreset::LowerIntegratedLoudnessToleranceLimit, -23.5f },
    { "UpperIntegratedLoudnessToleranceLimit", &MeterPreset::UpperIntegratedLoudnessToleranceLimit, -22.5f },
    { "TargetIntegratedLoudness", &MeterPreset::TargetIntegratedLoudness, -23.0f },
    { "MaxTruePeak", &MeterPreset::MaxTruePeak, -1.0f },
} };

struct BoundKey
{
    const char* key;
    float WarningSettings::*field;
};

// Keys in the order they are written, which is alphabetical. Each key fills one of the nine
// WarningSettings bounds.
const std::array<BoundKey, 9> warningKeys{ {
    { "MaxLRA", &WarningSettings::MaxLRA },
    { "MaxMomentaryLoudness", &WarningSettings::MaxMomentaryLoudness },
    { "MaxRMS", &WarningSettings::MaxRMS },
    { "MaxShortTermLoudness", &WarningSettings::MaxShortTermLoudness },
    { "MaxTruePeak", &WarningSettings::MaxTruePeak },
    { "MinLRA", &WarningSettings::MinLRA },
    { "MinMomentaryLoudness", &WarningSettings::MinMomentaryLoudness },
    { "MinRMS", &WarningSettings::MinRMS },
    { "MinShortTermLoudness", &WarningSettings::MinShortTermLoudness },
} };

const juce::Identifier nameKey{ "Name" };

/** Reads the keys of one object with the given strictness; every error names the key. */
class ObjectReader
{
public:
    // Fails the same way in both modes when the value is not an object or has no Name key. This
    // message carries no context prefix.
    ObjectReader (const juce::var& value, Strictness strictnessToUse, const char* contextForErrors)
        : object (value.getDynamicObject()), strictness (strictnessToUse), context (contextForErrors)
    {
        if (object == nullptr || !object->hasProperty (nameKey))
            throw std::runtime_error ("No preset name exists in json data");
    }

    // A non-text Name fails in both modes. An empty Name fails only in strict mode.
    juce::String name() const
    {
        const auto& value = object->getProperty (nameKey);
        if (!value.isString())
            fail ("\"Name\" must be text, not " + shown (value));
        if (strictness == Strictness::strict && value.toString().isEmpty())
            fail ("\"Name\" must not be empty");
        return value.toString();
    }

    bool has (const char* key) const { return object->hasProperty (key); }

    /** Missing: nothing in tolerant mode, an error in strict mode. */
    std::optional<int> integer (const char* key, int lastValue) const
    {
        const auto value = present (key);
        if (!value)
            return std::nullopt;

        // A fractional value such as 2.5 fails in both modes, and so does a value beyond int's
        // range. The range is checked before the cast so that the conversion is defined.
        const auto number = numeric (*value, key);
        if (std::floor (number) != number || number < std::numeric_limits<int>::min() ||
            number > std::numeric_limits<int>::max())
            fail (quoted (key) + " must be a whole number, not " + shown (*value));

        const auto result = static_cast<int> (number);
        // Tolerant mode keeps an out-of-range value such as Category 9 as read, and
        // MeterPreset::Validate refuses it later.
        if (strictness == Strictness::strict && (result < 0 || result > lastValue))
            fail (quoted (key) + " value " + std::to_string (result) + " is outside 0 to " +
                  std::to_string (lastValue));
        return result;
    }

    std::optional<float> number (const char* key) const
    {
        // Returns the narrowed float with ±infinityReplacement mapped back to infinity. A value of
        // the wrong type fails even in tolerant mode.
        const auto value = present (key);
        if (!value)
            return std::nullopt;
        return fromJsonNumber (numeric (*value, key));
    }

private:
    // This is the only place where strictness decides what happens to a missing key.
    std::optional<juce::var> present (const char* key) const
    {
        if (object->hasProperty (key))
            return object->getProperty (key);
        if (strictness == Strictness::strict)
            fail (quoted (key) + " is missing");
        return std::nullopt;
    }

    // Accepts int, 64-bit int and double vars. A string such as "-23" fails.
    double numeric (const juce::var& value, const char* key) const
    {
        // Booleans are numbers to the framework's var; here they are a wrong type.
        if (value.isInt() || value.isInt64() || value.isDouble())
            return static_cast<double> (value);
        fail (quoted (key) + " must be a number, not " + shown (value));
    }

    // Because this is [[noreturn]], numeric() can end after the call without a return statement.
    [[noreturn]] void fail (const std::string& problem) const
    {
        throw std::runtime_error (std::string (context) + ": " + problem);
    }

    static std::string quoted (const char* key) { return std::string ("\"") + key + "\""; }

    // Shows the offending value as compact JSON, cut to 40 characters plus "...". Void and
    // undefined values print as "nothing".
    static std::string shown (const juce::var& value)
    {
        if (value.isVoid() || value.isUndefined())
            return "nothing";
        auto text = juce::JSON::toString (value, true);
        if (text.length() > 40)
            text = text.substring (0, 40) + "...";
        return text.toStdString();
    }

    juce::DynamicObject* object;
    Strictness strictness;
    const char* context;
};

// Fails with the parser's message on invalid JSON, and fails on a top-level value that is not an
// object.
juce::var parseObject (const juce::String& text, const char* context)
{
    juce::var parsed;
    const auto result = juce::JSON::parse (text, parsed);
    if (result.failed())
        throw std::runtime_error (std::string (context) +
                                  " is not valid JSON: " + result.getErrorMessage().toStdString());
    if (parsed.getDynamicObject() == nullptr) // arrays count as objects to the framework's var
        throw std::runtime_error (std::string (context) + " must hold one object");
    return parsed;
}
} // namespace

// JSON has no infinity, so +inf is stored as infinityReplacement and -inf as its negative. NaN is
// rejected, and finite values pass through widened to double.
double toJsonNumber (float value)
{
    if (std::isnan (value))
        throw std::runtime_error ("A preset value is not a number and cannot be stored");
    if (value >= std::numeric_limits<float>::infinity())
        return infinityReplacement;
    if (value <= -std::numeric_limits<float>::infinity())
        return -infinityReplacement;
    return value;
}

// Narrows to float first and then compares, so a stored number that narrows exactly to
// ±infinityReplacement comes back as ±infinity. A default WarningSettings therefore round-trips
// with every bound unset.
float fromJsonNumber (double value)
{
    const auto narrowed = static_cast<float> (value);
    if (narrowed == infinityReplacement)
        return std::numeric_limits<float>::infinity();
    if (narrowed == -infinityReplacement)
        return -std::numeric_limits<float>::infinity();
    return narrowed;
}

// Writes Name, then the five integers as stored (even out of range), then the four levels.
// ShortTermLoudnessLimit, IsFactoryPreset and UseDialogueGating are not written.
void writePreset (juce::DynamicObject& object, const MeterPreset& preset)
{
    std::array<double, presetNumberKeys.size()> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i) // may throw: nothing is set before all are known
        numbers[i] = toJsonNumber (preset.*presetNumberKeys[i].field);

    object.setProperty (nameKey, juce::String::fromUTF8 (preset.Name.c_str()));
    for (const auto& key : presetIntegerKeys)
        object.setProperty (key.key, preset.*key.field);
    for (std::size_t i = 0; i < numbers.size(); ++i)
        object.setProperty (presetNumberKeys[i].key, numbers[i]);
}

// Converts every bound before setting anything, so a NaN bound throws before Name is set.
void writeWarningSettings (juce::DynamicObject& object, const juce::String& name, const WarningSettings& warnings)
{
    std::array<double, warningKeys.size()> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i)
        numbers[i] = toJsonNumber (warnings.*warningKeys[i].field);

    object.setProperty (nameKey, name);
    for (std::size_t i = 0; i < numbers.size(); ++i)
        object.setProperty (warningKeys[i].key, numbers[i]);
}

// The object is reference-counted, and the returned var holds a reference, so the object outlives
// the local Ptr.
juce::var toVar (const MeterPreset& preset)
{
    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    writePreset (*object, preset);
    return object.get();
}

juce::var toVar (const juce::String& name, const WarningSettings& warnings)
{
    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    writeWarningSettings (*object, name, warnings);
    return object.get();
}

juce::String readName (const juce::var& object, Strictness strictness)
{
    // Runs only the constructor's object and Name checks and the name check.
    return ObjectReader (object, strictness, presetContext).name();
}

MeterPreset readPreset (const juce::var& object, Strictness strictness)
{
    const ObjectReader reader (object, strictness, presetContext);

    MeterPreset preset;
    preset.Name = reader.name().toStdString();
    // Defaults for integer keys that are absent in tolerant mode. Keys that are present overwrite
    // them.
    preset.Category = user;
    preset.FilterType = kWeighting;
    preset.IntegratedGatingType = relativeGate10;
    for (const auto& key : presetIntegerKeys)
        if (const auto value = reader.integer (key.key, key.lastValue))
            preset.*key.field = *value;
    // Missing numbers in tolerant mode take the key's fallback, so a missing MaxTruePeak gives -1.
    for (const auto& key : presetNumberKeys)
        preset.*key.field = reader.number (key.key).value_or (key.fallback);

    // A preset with only one of its two units shows the other in the matching unit.
    const auto hasFullScaleUnit = reader.has ("FullScaleLoudnessUnit"), hasUnit = reader.has ("LoudnessUnit");
    // Only tolerant reads reach these branches, because a strict read has already failed on a
    // missing unit. LoudnessUnit 1 alone sets FullScaleLoudnessUnit to 1, and if neither key is
    // present both units are lufs.
    if (!hasFullScaleUnit)
        preset.FullScaleLoudnessUnit = hasUnit ? preset.LoudnessUnit : lufs;
    if (!hasUnit)
        preset.LoudnessUnit = hasFullScaleUnit ? preset.FullScaleLoudnessUnit : lufs;
    return preset;
}

WarningSettings readWarningSettings (const juce::var& object, Strictness strictness)
{
    const ObjectReader reader (object, strictness, warningContext);
    // Called only for its checks: a warning object without a valid text Name fails the same way a
    // preset does.
    reader.name();

    WarningSettings warnings;
    // In tolerant mode, absent bounds stay unset at ±inf.
    for (const auto& key : warningKeys)
        if (const auto value = reader.number (key.key))
            warnings.*key.field = *value;
    return warnings;
}

juce::String presetToJson (const MeterPreset& preset) { return juce::JSON::toString (toVar (preset)); }

juce::String warningSettingsToJson (const juce::String& name, const WarningSettings& warnings)
{
    return juce::JSON::toString (toVar (name, warnings));
}

MeterPreset presetFromJson (const juce::String& text)
{
    // Always strict: every key must be present and each enumeration value in range.
    return readPreset (parseObject (text, presetContext), Strictness::strict);
}

NamedWarningSettings warningSettingsFromJson (const juce::String& text)
{
    const auto object = parseObject (text, warningContext);
    const auto warnings = readWarningSettings (object, Strictness::strict); // checks the name too
    // The strict read has already checked that Name is present and is text, so the default passed
    // to getProperty is not used.
    return { object.getProperty (nameKey, {}).toString(), warnings };
}
} // namespace PresetJson

} // namespace kolu
