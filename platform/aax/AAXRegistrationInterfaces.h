#pragma once

#include "AAXTypes.h"

#include <cstdint>

namespace kolu
{

/** The host-side interfaces a plug-in registration describes itself through, with only the calls and values our
    registrations use. The host (or a test's recording collection) implements them and owns every object it hands
    out; the registration never deletes one. */

using AAX_CTypeID = std::uint32_t;
using AAX_CPropertyValue = std::int32_t;
using AAX_EProperty = std::int32_t;
using AAX_EStemFormat = std::int32_t;

/** A stem format's value: its index in the host's format table times 65536, plus its channel count. */
constexpr AAX_EStemFormat makeStemFormat (int index, int numChannels) noexcept
{
    return static_cast<AAX_EStemFormat> (index * 65536 + numChannels);
}
constexpr int stemFormatIndex (AAX_EStemFormat format) noexcept { return format / 65536; }
constexpr int stemFormatChannels (AAX_EStemFormat format) noexcept { return format % 65536; }

/** The result a registration gives when the host hands out no effect descriptor, and for every failure of its own. */
constexpr AAX_Result AAX_ERROR_NO_EFFECT_DESCRIPTOR = -20004;

/** Four-character codes, the first character in the most significant byte. */
constexpr AAX_CTypeID fourCharCode (const char (&code)[5]) noexcept
{
    return (static_cast<AAX_CTypeID> (static_cast<unsigned char> (code[0])) << 24) |
           (static_cast<AAX_CTypeID> (static_cast<unsigned char> (code[1])) << 16) |
           (static_cast<AAX_CTypeID> (static_cast<unsigned char> (code[2])) << 8) |
           static_cast<AAX_CTypeID> (static_cast<unsigned char> (code[3]));
}

/** Property ids of a component's property map. */
namespace AAXProperty
{
constexpr AAX_EProperty manufacturerCode = 11;
constexpr AAX_EProperty productCode = 12;
constexpr AAX_EProperty pluginIdNative = 13;
constexpr AAX_EProperty pluginIdAudioSuite = 14;
constexpr AAX_EProperty inputStemFormat = 51;
constexpr AAX_EProperty outputStemFormat = 52;
constexpr AAX_EProperty canBypass = 60;
constexpr AAX_EProperty requiresAnalysis = AAX_eProperty_RequiresAnalysis;
constexpr AAX_EProperty optionalAnalysis = AAX_eProperty_OptionalAnalysis;
constexpr AAX_EProperty monoSideChain = 116;
constexpr AAX_EProperty property304 = 304;      // always 0 in our registrations
constexpr AAX_EProperty property351 = 351;      // always 1 in our registrations
constexpr AAX_EProperty meterType = 200;        // of a meter description: what the meter shows
constexpr AAX_EProperty meterOrientation = 201; // of a meter description: 1, the host's usual direction
} // namespace AAXProperty

/** The first meter's identifier; each further meter takes the next value. */
constexpr AAX_CTypeID AAX_FIRST_METER_ID = fourCharCode ("Metr");

/** The largest meter type a host knows: every other kind of meter is shown as this one. */
constexpr AAX_CPropertyValue AAX_LAST_METER_TYPE = 5;

/** Procedure ids of the creation procedures an effect descriptor is handed. */
namespace AAXProcedure
{
constexpr std::int32_t createEffectParameters = 0;
constexpr std::int32_t createEffectGui = 1;
constexpr std::int32_t createHostProcessor = 3;
} // namespace AAXProcedure

/** Fields of a component's algorithm context. Only the side-chain input's number is fixed by the host; the others
    are ours, in the order they are added. */
namespace AAXAlgorithmField
{
constexpr AAX_CTypeID audioIn = 0;
constexpr AAX_CTypeID audioOut = 1;
constexpr AAX_CTypeID bufferLength = 2;
constexpr AAX_CTypeID bypass = 3;
constexpr AAX_CTypeID pluginInstance = 4;
constexpr AAX_CTypeID meterTaps = 5;
constexpr AAX_CTypeID sideChainIn = 7;
} // namespace AAXAlgorithmField

/** How a host rates a format in its stem-format feature information. "Supported" is the host's 2; the value that
    says "rated per format, by property" is ours. */
enum class AAXSupportLevel : std::int32_t
{
    unsupported = 0,
    supported = 2,
    byProperty = 100,
};

/** A creation procedure handed to the host; the host calls it with the signature its id implies. */
using AAX_ProcPtr = void (*)();

/** The native process procedure of a component. */
using AAX_NativeProcessProc = void (*) (void* const instancesBegin[], const void* instancesEnd);

class AAX_IPropertyMap
{
public:
    virtual ~AAX_IPropertyMap() = default;
    /** True with the value when the map holds the property. */
    virtual bool GetProperty (AAX_EProperty property, AAX_CPropertyValue* value) const = 0;
    virtual AAX_Result AddProperty (AAX_EProperty property, AAX_CPropertyValue value) = 0;
};

class AAX_IFeatureInfo
{
public:
    virtual ~AAX_IFeatureInfo() = default;
    virtual AAX_Result SupportLevel (AAXSupportLevel& level) const = 0;
    /** The per-format ratings (property id = stem format, value = rating), or null. */
    virtual const AAX_IPropertyMap* AcquireProperties() const = 0;
};

class AAX_IDescriptionHost
{
public:
    virtual ~AAX_IDescriptionHost() = default;
    /** The host's stem-format feature information, or null when it has none. */
    virtual const AAX_IFeatureInfo* AcquireStemFormatFeatureProperties() const = 0;
};

class AAX_IComponentDescriptor
{
public:
    virtual ~AAX_IComponentDescriptor() = default;
    virtual AAX_Result AddAudioIn (AAX_CTypeID field) = 0;
    virtual AAX_Result AddAudioOut (AAX_CTypeID field) = 0;
    virtual AAX_Result AddAudioBufferLength (AAX_CTypeID field) = 0;
    virtual AAX_Result AddDataInPort (AAX_CTypeID field, std::uint32_t packetSize) = 0;
    virtual AAX_Result AddPrivateData (AAX_CTypeID field, std::int32_t dataSize) = 0;
    virtual AAX_Result AddSideChainIn (AAX_CTypeID field) = 0;
    /** The meter-tap field: one tap per meter identifier, in order. */
    virtual AAX_Result AddMeters (AAX_CTypeID field, const AAX_CTypeID* meterIds, std::uint32_t numMeters) = 0;
    virtual AAX_IPropertyMap* NewPropertyMap() = 0;
    virtual AAX_Result AddProcessProc_Native (AAX_NativeProcessProc proc, AAX_IPropertyMap* properties) = 0;
};

class AAX_IEffectDescriptor
{
public:
    virtual ~AAX_IEffectDescriptor() = default;
    virtual AAX_Result AddName (const char* name) = 0;
    virtual AAX_Result AddCategory (std::uint32_t category) = 0;
    virtual AAX_Result AddProcPtr (AAX_ProcPtr procedure, std::int32_t procedureId) = 0;
    /** A property map for a meter description, or null. */
    virtual AAX_IPropertyMap* NewPropertyMap() = 0;
    virtual AAX_Result AddMeterDescription (AAX_CTypeID meterId, const char* name, AAX_IPropertyMap* properties) = 0;
    virtual AAX_IComponentDescriptor* NewComponentDescriptor() = 0;
    virtual AAX_Result AddComponent (AAX_IComponentDescriptor* component) = 0;
};

class AAX_ICollection
{
public:
    virtual ~AAX_ICollection() = default;
    /** The host's description services, or null. */
    virtual AAX_IDescriptionHost* DescriptionHost() = 0;
    /** A new effect descriptor, or null when the host has none to give. */
    virtual AAX_IEffectDescriptor* NewDescriptor() = 0;
    virtual AAX_Result AddEffect (const char* effectIdentifier, AAX_IEffectDescriptor* descriptor) = 0;
    virtual AAX_Result SetManufacturerName (const char* name) = 0;
    virtual AAX_Result AddPackageName (const char* name) = 0;
    virtual AAX_Result SetPackageVersion (std::uint32_t version) = 0;
};

} // namespace kolu
