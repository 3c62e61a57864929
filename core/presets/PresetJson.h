#pragma once

#include "presets/MeterPreset.h"

#include <juce_core/juce_core.h>

namespace kolu
{

/** The JSON forms of a preset and of warning settings, as kept in the settings file and handed
    between programs. One writer and one reader for each, used by the settings store and by
    everything that reads preset JSON from outside.

    A preset object holds, in this order: "Name", "Category", "FilterType", "FullScaleLoudnessUnit",
    "LoudnessUnit", "IntegratedGatingType" (integers), "LowerIntegratedLoudnessToleranceLimit",
    "UpperIntegratedLoudnessToleranceLimit", "TargetIntegratedLoudness", "MaxTruePeak" (numbers).
    IsFactoryPreset, ShortTermLoudnessLimit and UseDialogueGating are not stored: a preset read back
    is a user preset without a short-term limit or dialogue gating.

    A warning object holds "Name" (the preset the bounds belong to), then "MaxLRA",
    "MaxMomentaryLoudness", "MaxRMS", "MaxShortTermLoudness", "MaxTruePeak", "MinLRA",
    "MinMomentaryLoudness", "MinRMS", "MinShortTermLoudness".

    JSON has no infinity: +inf is written as +1e8 and -inf as -1e8, and exactly +-1e8 (after
    narrowing to float) reads back as +-inf. */
namespace PresetJson
{
constexpr float infinityReplacement = 1.0e8f;

/** How much a reader forgives.
    - strict: for JSON handed in from outside. Every key must be there with the right type,
      every enumeration value inside its enumeration, and the name must not be empty.
    - tolerant: for elements of the settings file, which older versions, other programs or a
      hand edit may have left incomplete. A preset key missing after "Name" takes its default:
      Category USER, FilterType BS1770, IntegratedGatingType RELATIVE GATE 10, target -23.0,
      upper limit -22.5, lower limit -23.5, MaxTruePeak -1.0; a missing unit follows the other
      unit when that one is there, else LUFS / LU. A missing warning bound stays unset.
      Enumeration values out of range are kept as read, so that they are written back unchanged;
      MeterPreset::Validate() refuses them where a meter is built.
    Both refuse, with std::runtime_error naming the key: no "Name" ("No preset name exists in
    json data", also for a value that is no object), a "Name" that is not text, and a value of the
    wrong type (text or true/false where a number belongs, a fraction where an integer belongs). */
enum class Strictness
{
    strict,
    tolerant,
};

/** A float as stored: +-inf become +-1e8. Throws std::runtime_error for NaN, which JSON cannot
    hold and which would make the element unreadable. [any thread] */
double toJsonNumber (float value);

/** A stored number back as float: exactly +-1e8 after narrowing become +-inf. [any thread] */
float fromJsonNumber (double value);

/** Sets the ten preset keys on the object in their fixed order; a key already there keeps its
    place and gets the new value. Nothing is changed when it throws (NaN). [any thread] */
void writePreset (juce::DynamicObject& object, const MeterPreset& preset);

/** Sets "Name" and the nine bounds on the object in their fixed order, like writePreset. [any thread] */
void writeWarningSettings (juce::DynamicObject& object, const juce::String& name, const WarningSettings& warnings);

/** A new object holding the preset's keys. [any thread] */
juce::var toVar (const MeterPreset& preset);

/** A new object holding the warning settings under the name. [any thread] */
juce::var toVar (const juce::String& name, const WarningSettings& warnings);

/** The "Name" of a preset or warning object; std::runtime_error when there is none or it is
    not text. [any thread] */
juce::String readName (const juce::var& object, Strictness strictness);

/** Reads a preset object; see Strictness for what is refused. [any thread] */
MeterPreset readPreset (const juce::var& object, Strictness strictness);

/** Reads a warning object; see Strictness for what is refused. [any thread] */
WarningSettings readWarningSettings (const juce::var& object, Strictness strictness);

/** The preset as JSON text in the framework's multi-line form. [any thread] */
juce::String presetToJson (const MeterPreset& preset);

/** The warning settings as JSON text, with the name of their preset. [any thread] */
juce::String warningSettingsToJson (const juce::String& name, const WarningSettings& warnings);

/** Reads preset JSON text from outside, strictly: damaged text, a missing key, a wrong type or
    an enumeration value out of range throw std::runtime_error saying which. [any thread] */
MeterPreset presetFromJson (const juce::String& text);

/** Warning settings with the name of their preset. */
struct NamedWarningSettings
{
    juce::String name;
    WarningSettings warnings;
};

/** Reads warning JSON text from outside, strictly, like presetFromJson. [any thread] */
NamedWarningSettings warningSettingsFromJson (const juce::String& text);
} // namespace PresetJson

} // namespace kolu
