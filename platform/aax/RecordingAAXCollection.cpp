/*
 * Records a plug-in's registration through the collection interfaces. NewDescriptor hands out
 * effect descriptors, which in turn hand out component descriptors and property maps; each records
 * into its own Effect or Component and also appends to the collection's shared log. Only
 * descriptors later passed to AddEffect or AddComponent are copied into the results, and the copy
 * holds what was described up to that call. Each Add and Set call returns the configured answer,
 * and all descriptors are owned by the collection or their parent descriptor.
 */
#include "RecordingAAXCollection.h"

namespace kolu
{

// A linear search returns the first match, so a property added twice reports its first value here.
std::optional<AAX_CPropertyValue> RecordingAAXCollection::Component::property (AAX_EProperty id) const
{
    for (const auto& [key, value] : properties)
        if (key == id)
            return value;
    return std::nullopt;
}

// A property map keeps its own entries for lookup and, when given a list, mirrors each added pair
// into it; this is how component properties reach the Component record, while meter maps pass no
// list and are read back later by pointer.
class RecordingAAXCollection::PropertyMap : public AAX_IPropertyMap
{
public:
    PropertyMap (RecordingAAXCollection& ownerToUse,
                 std::vector<std::pair<AAX_EProperty, AAX_CPropertyValue>>* listToFill)
        : owner (ownerToUse), list (listToFill)
    {
    }

    // Returns the earliest entry for the id; value is written only on a match and is left
    // untouched otherwise.
    bool GetProperty (AAX_EProperty property, AAX_CPropertyValue* value) const override
    {
        for (const auto& [key, stored] : entries)
            if (key == property)
            {
                *value = stored;
                return true;
            }
        return false;
    }

    // The pair is stored whatever answer is, so a failing answer still leaves the property
    // recorded.
    AAX_Result AddProperty (AAX_EProperty property, AAX_CPropertyValue value) override
    {
        owner.log.push_back ("AddProperty " + std::to_string (property) + " " + std::to_string (value));
        entries.emplace_back (property, value);
        if (list != nullptr)
            list->emplace_back (property, value);
        return owner.answer;
    }

    std::vector<std::pair<AAX_EProperty, AAX_CPropertyValue>> entries;

private:
    RecordingAAXCollection& owner;
    std::vector<std::pair<AAX_EProperty, AAX_CPropertyValue>>* list;
};

// Exposes the configured stem-format ratings as a property map keyed by stem format; the entries
// are filled directly rather than through AddProperty, so nothing is logged for them.
class RecordingAAXCollection::FeatureInfo : public AAX_IFeatureInfo
{
public:
    FeatureInfo (RecordingAAXCollection& owner, const std::map<AAX_EStemFormat, AAX_CPropertyValue>& ratings)
        : ratingMap (owner, nullptr)
    {
        for (const auto& [format, rating] : ratings)
            ratingMap.entries.emplace_back (format, rating);
    }

    // Always reports support by property; the per-format values come from AcquireProperties.
    AAX_Result SupportLevel (AAXSupportLevel& level) const override
    {
        level = AAXSupportLevel::byProperty;
        return AAX_SUCCESS;
    }

    const AAX_IPropertyMap* AcquireProperties() const override { return &ratingMap; }

private:
    PropertyMap ratingMap;
};

class RecordingAAXCollection::DescriptionHostImpl : public AAX_IDescriptionHost
{
public:
    explicit DescriptionHostImpl (RecordingAAXCollection& ownerToUse) : owner (ownerToUse) {}

    // The call is logged even when no ratings are configured. The FeatureInfo is built on the
    // first request from the ratings at that moment and reused afterwards, so later changes to
    // stemFormatRatings are not seen; mutable lets this const method cache it.
    const AAX_IFeatureInfo* AcquireStemFormatFeatureProperties() const override
    {
        owner.log.push_back ("AcquireFeatureProperties stem formats");
        if (!owner.stemFormatRatings.has_value())
            return nullptr;
        if (featureInfo == nullptr)
            featureInfo = std::make_unique<FeatureInfo> (owner, *owner.stemFormatRatings);
        return featureInfo.get();
    }

private:
    RecordingAAXCollection& owner;
    mutable std::unique_ptr<FeatureInfo> featureInfo;
};

// Every descriptor call goes through note, which appends it both to the collection log and to the
// component's own calls, keeping the algorithm context in order.
class RecordingAAXCollection::ComponentDescriptor : public AAX_IComponentDescriptor
{
public:
    explicit ComponentDescriptor (RecordingAAXCollection& ownerToUse) : owner (ownerToUse) {}

    AAX_Result AddAudioIn (AAX_CTypeID field) override { return note ("AddAudioIn " + std::to_string (field)); }
    AAX_Result AddAudioOut (AAX_CTypeID field) override { return note ("AddAudioOut " + std::to_string (field)); }
    AAX_Result AddAudioBufferLength (AAX_CTypeID field) override
    {
        return note ("AddAudioBufferLength " + std::to_string (field));
    }
    AAX_Result AddDataInPort (AAX_CTypeID field, std::uint32_t size) override
    {
        return note ("AddDataInPort " + std::to_string (field) + " " + std::to_string (size));
    }
    AAX_Result AddPrivateData (AAX_CTypeID field, std::int32_t size) override
    {
        return note ("AddPrivateData " + std::to_string (field) + " " + std::to_string (size));
    }
    AAX_Result AddSideChainIn (AAX_CTypeID field) override { return note ("AddSideChainIn " + std::to_string (field)); }
    AAX_Result AddMeters (AAX_CTypeID field, const AAX_CTypeID* meterIds, std::uint32_t numMeters) override
    {
        std::string call = "AddMeters " + std::to_string (field);
        // Meter ids are appended only while meterIds is non-null; for example, field 7 with ids 1
        // and 2 records "AddMeters 7 1 2".
        for (std::uint32_t i = 0; i < numMeters && meterIds != nullptr; ++i)
            call += " " + std::to_string (meterIds[i]);
        return note (std::move (call));
    }

    AAX_IPropertyMap* NewPropertyMap() override
    {
        owner.log.push_back ("NewPropertyMap");
        // These maps mirror into component.properties, so properties added after AddComponent do
        // not reach the copy already taken.
        maps.push_back (std::make_unique<PropertyMap> (owner, &component.properties));
        return maps.back().get();
    }

    AAX_Result AddProcessProc_Native (AAX_NativeProcessProc proc, AAX_IPropertyMap*) override
    {
        component.hasProcessProc = proc != nullptr;
        return note ("AddProcessProc_Native");
    }

    Component component;

private:
    AAX_Result note (std::string call)
    {
        owner.log.push_back (call);
        component.calls.push_back (std::move (call));
        return owner.answer;
    }

    RecordingAAXCollection& owner;
    std::vector<std::unique_ptr<PropertyMap>> maps;
};

class RecordingAAXCollection::EffectDescriptor : public AAX_IEffectDescriptor
{
public:
    explicit EffectDescriptor (RecordingAAXCollection& ownerToUse) : owner (ownerToUse) {}

    AAX_Result AddName (const char* name) override
    {
        effect.names.emplace_back (name);
        owner.log.push_back (std::string ("AddName ") + name);
        return owner.answer;
    }
    AAX_Result AddCategory (std::uint32_t category) override
    {
        effect.categories.push_back (category);
        owner.log.push_back ("AddCategory " + std::to_string (category));
        return owner.answer;
    }
    AAX_Result AddProcPtr (AAX_ProcPtr procedure, std::int32_t procedureId) override
    {
        effect.procedures.emplace_back (procedureId, procedure);
        owner.log.push_back ("AddProcPtr " + std::to_string (procedureId));
        return owner.answer;
    }
    AAX_IPropertyMap* NewPropertyMap() override
    {
        owner.log.push_back ("NewPropertyMap");
        maps.push_back (std::make_unique<PropertyMap> (owner, nullptr));
        return maps.back().get();
    }
    // The meter's properties are copied from the matching map at this moment; a null map or one
    // not made by this descriptor leaves them empty, and later additions to the map are not seen.
    AAX_Result AddMeterDescription (AAX_CTypeID meterId, const char* name, AAX_IPropertyMap* properties) override
    {
        owner.log.push_back ("AddMeterDescription " + std::to_string (meterId) + " " + name);
        Meter meter{ meterId, name, {} };
        for (const auto& map : maps)
            if (map.get() == properties)
                meter.properties = map->entries;
        effect.meters.push_back (std::move (meter));
        return owner.answer;
    }
    AAX_IComponentDescriptor* NewComponentDescriptor() override
    {
        owner.log.push_back ("NewComponentDescriptor");
        // The call is logged even when refused, and the caller then receives null.
        if (!owner.handsOutComponentDescriptors)
            return nullptr;
        components.push_back (std::make_unique<ComponentDescriptor> (owner));
        return components.back().get();
    }
    // Copies the current component record only if the descriptor came from this effect descriptor;
    // an unknown pointer is logged but adds nothing, and adding the same descriptor twice adds two
    // copies.
    AAX_Result AddComponent (AAX_IComponentDescriptor* descriptor) override
    {
        owner.log.push_back ("AddComponent");
        for (const auto& component : components)
            if (component.get() == descriptor)
                effect.components.push_back (component->component);
        return owner.answer;
    }

    Effect effect;

private:
    RecordingAAXCollection& owner;
    std::vector<std::unique_ptr<ComponentDescriptor>> components;
    std::vector<std::unique_ptr<PropertyMap>> maps;
};

// The description host exists for the collection's whole lifetime; hasDescriptionHost only decides
// whether it is handed out.
RecordingAAXCollection::RecordingAAXCollection() : descriptionHost (std::make_unique<DescriptionHostImpl> (*this)) {}
RecordingAAXCollection::~RecordingAAXCollection() = default;

AAX_IDescriptionHost* RecordingAAXCollection::DescriptionHost()
{
    log.push_back ("DescriptionHost");
    return hasDescriptionHost ? descriptionHost.get() : nullptr;
}

AAX_IEffectDescriptor* RecordingAAXCollection::NewDescriptor()
{
    log.push_back ("NewDescriptor");
    if (!handsOutEffectDescriptor)
        return nullptr;
    descriptors.push_back (std::make_unique<EffectDescriptor> (*this));
    return descriptors.back().get();
}

// Copies the descriptor's effect as it is now under the given identifier; a foreign descriptor
// adds nothing but still gets answer, and repeated adds create repeated entries.
AAX_Result RecordingAAXCollection::AddEffect (const char* effectIdentifier, AAX_IEffectDescriptor* descriptor)
{
    log.push_back (std::string ("AddEffect ") + effectIdentifier);
    for (const auto& stored : descriptors)
        if (stored.get() == descriptor)
            effects.emplace_back (effectIdentifier, stored->effect);
    return answer;
}

AAX_Result RecordingAAXCollection::SetManufacturerName (const char* name)
{
    log.push_back (std::string ("SetManufacturerName ") + name);
    manufacturerName = name;
    return answer;
}

AAX_Result RecordingAAXCollection::AddPackageName (const char* name)
{
    log.push_back (std::string ("AddPackageName ") + name);
    packageNames.emplace_back (name);
    return answer;
}

AAX_Result RecordingAAXCollection::SetPackageVersion (std::uint32_t version)
{
    log.push_back ("SetPackageVersion " + std::to_string (version));
    packageVersion = version;
    return answer;
}

namespace
{
// Each pair becomes " id=value" with its own leading space; for example, pairs (3,1) and (5,0)
// give " 3=1 5=0".
std::string propertiesText (const std::vector<std::pair<AAX_EProperty, AAX_CPropertyValue>>& properties)
{
    std::string text;
    for (const auto& [id, value] : properties)
        text += " " + std::to_string (id) + "=" + std::to_string (value);
    return text;
}
} // namespace

// Items are grouped by kind within each effect rather than kept in call order. The manufacturer
// line is always present, even when the name is empty, the version line appears only once set, and
// a null procedure is marked " null".
std::string RecordingAAXCollection::snapshot() const
{
    std::string text;
    for (const auto& [identifier, effect] : effects)
    {
        text += "effect " + identifier + "\n";
        for (const auto& name : effect.names)
            text += "name " + name + "\n";
        for (auto category : effect.categories)
            text += "category " + std::to_string (category) + "\n";
        for (const auto& meter : effect.meters)
            text += "meter " + std::to_string (meter.id) + " " + meter.name + propertiesText (meter.properties) + "\n";
        for (const auto& procedure : effect.procedures)
            text +=
                "procedure " + std::to_string (procedure.first) + (procedure.second != nullptr ? "" : " null") + "\n";
        for (const auto& component : effect.components)
        {
            text += "component";
            for (const auto& call : component.calls)
                text += " [" + call + "]";
            text += propertiesText (component.properties) + "\n";
        }
    }
    text += "manufacturer " + manufacturerName + "\n";
    for (const auto& name : packageNames)
        text += "package " + name + "\n";
    if (packageVersion.has_value())
        text += "version " + std::to_string (*packageVersion) + "\n";
    return text;
}

} // namespace kolu
