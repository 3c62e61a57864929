#pragma once

#include <limits>
#include <map>
#include <string>

namespace kolu
{

/** The group a preset belongs to. The values are stored in user presets; do not reorder. */
enum PresetCategory
{
    broadcasting = 0,
    video = 1,
    gaming = 2,
    online = 3,
    user = 4,
    music = 5,
};

/** The gating rule of integrated loudness. The values are stored; do not reorder. */
enum GatingType
{
    relativeGate8 = 0,
    relativeGate10 = 1,
    relativeGateDisabled = 2,
    allGatingDisabled = 3,
};

/** The unit readings are shown in, for both the full-scale and the relative unit. Stored values. */
enum LoudnessUnitType
{
    lufs = 0,
    lkfs = 1,
    dbLeqM = 2,
};

/** The weighting filter of the loudness measurement. Stored values. */
enum WeightingFilterType
{
    kWeighting = 0,
    leqM = 1,
};

/** One delivery requirement a programme is measured against. Copied by value everywhere.
    The enumeration fields are plain ints because stored user presets may carry values outside
    the enumerations: they are kept as read and refused by Validate() where a meter is built. */
struct MeterPreset
{
    std::string Name;
    bool IsFactoryPreset = false;
    int Category = user;
    int IntegratedGatingType = relativeGate10;
    float TargetIntegratedLoudness = 0.0f;
    float UpperIntegratedLoudnessToleranceLimit = 0.0f; // an absolute level, not an offset from the target
    float LowerIntegratedLoudnessToleranceLimit = 0.0f; // an absolute level
    float MaxTruePeak = 0.0f;
    float ShortTermLoudnessLimit = std::numeric_limits<float>::infinity(); // +inf: no limit
    int FullScaleLoudnessUnit = lufs;
    int LoudnessUnit = lufs;
    int FilterType = kWeighting;
    bool UseDialogueGating = false;

    /** The 24 built-in presets keyed by name, each call a new map. [any thread] */
    static std::map<std::string, MeterPreset> GetFactoryPresets();

    /** The built-in presets of a build with or without dialogue gating; without it the two
        dialogue-gated rows are left out. [any thread] */
    static std::map<std::string, MeterPreset> GetFactoryPresets (bool dialogueGatingAvailable);

    /** Throws std::runtime_error "Invalid <field> parameter" when an enumeration field holds a
        value outside its enumeration; a meter must not be built from such a preset. [any thread] */
    void Validate() const;

    friend bool operator== (const MeterPreset&, const MeterPreset&) = default;
};

/** The user's alert bounds. An unset minimum is -inf, an unset maximum +inf; a default-constructed
    object is the empty warning settings with every bound unset. */
struct WarningSettings
{
    float MinLRA = -std::numeric_limits<float>::infinity();
    float MaxLRA = std::numeric_limits<float>::infinity();
    float MinRMS = -std::numeric_limits<float>::infinity();
    float MaxRMS = std::numeric_limits<float>::infinity();
    float MinMomentaryLoudness = -std::numeric_limits<float>::infinity();
    float MaxMomentaryLoudness = std::numeric_limits<float>::infinity();
    float MinShortTermLoudness = -std::numeric_limits<float>::infinity();
    float MaxShortTermLoudness = std::numeric_limits<float>::infinity();
    float MaxTruePeak = std::numeric_limits<float>::infinity();

    friend bool operator== (const WarningSettings&, const WarningSettings&) = default;
};

static_assert (sizeof (WarningSettings) == 9 * sizeof (float), "nine bounds without gaps");

/** A preset with the warning settings stored under its name. */
struct MeterWarningPreset
{
    MeterPreset preset;
    WarningSettings warnings;

    friend bool operator== (const MeterWarningPreset&, const MeterWarningPreset&) = default;
};

} // namespace kolu
