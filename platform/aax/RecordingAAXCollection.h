#pragma once

#include "AAXRegistrationInterfaces.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kolu
{

/** A stand-in for the host's collection during a plug-in scan: it answers every registration call, keeps what the
    registration described (names, category, procedures, components with their algorithm context and properties,
    the effect identifier, the manufacturer and the package) and a log of every call in order.

    Set before the scan: whether it hands out effect and component descriptors, whether it has a description host
    and stem-format ratings, and what result every call answers (to play a host whose calls fail). */
class RecordingAAXCollection : public AAX_ICollection
{
public:
    struct Component
    {
        std::vector<std::string> calls; // the algorithm context, in the order it was described
        std::vector<std::pair<AAX_EProperty, AAX_CPropertyValue>> properties;
        bool hasProcessProc = false;

        /** The value of a property, or nothing. */
        std::optional<AAX_CPropertyValue> property (AAX_EProperty id) const;
    };

    struct Meter
    {
        AAX_CTypeID id = 0;
        std::string name;
        std::vector<std::pair<AAX_EProperty, AAX_CPropertyValue>> properties;
    };

    struct Effect
    {
        std::vector<std::string> names;
        std::vector<std::uint32_t> categories;
        std::vector<Meter> meters;
        std::vector<std::pair<std::int32_t, AAX_ProcPtr>> procedures;
        std::vector<Component> components;
    };

    RecordingAAXCollection();
    ~RecordingAAXCollection() override;

    // How the stand-in host behaves.
    bool handsOutEffectDescriptor = true;
    bool handsOutComponentDescriptors = true;
    bool hasDescriptionHost = true;
    std::optional<std::map<AAX_EStemFormat, AAX_CPropertyValue>> stemFormatRatings; // none: no feature information
    AAX_Result answer = AAX_SUCCESS;

    // What the registration described.
    std::vector<std::string> log;
    std::vector<std::pair<std::string, Effect>> effects; // by effect identifier, in the order added
    std::string manufacturerName;
    std::vector<std::string> packageNames;
    std::optional<std::uint32_t> packageVersion;

    AAX_IDescriptionHost* DescriptionHost() override;
    AAX_IEffectDescriptor* NewDescriptor() override;
    AAX_Result AddEffect (const char* effectIdentifier, AAX_IEffectDescriptor* descriptor) override;
    AAX_Result SetManufacturerName (const char* name) override;
    AAX_Result AddPackageName (const char* name) override;
    AAX_Result SetPackageVersion (std::uint32_t version) override;

    /** What was registered as text, one line per item: the effects with their names, categories, meters,
        procedures (by id) and components (one line each: algorithm context, then properties), then the
        manufacturer and the package. Two registrations that describe the same thing give the same text. */
    std::string snapshot() const;

private:
    class PropertyMap;
    class FeatureInfo;
    class DescriptionHostImpl;
    class ComponentDescriptor;
    class EffectDescriptor;

    std::unique_ptr<DescriptionHostImpl> descriptionHost;
    std::vector<std::unique_ptr<EffectDescriptor>> descriptors;
};

} // namespace kolu
