/*
 * Loads an LV2 plug-in through lilv and drives it block by block the way a host would. Everything
 * lives in Impl. Construction maps the URIs it needs, builds the options feature, instantiates the
 * plug-in and connects each non-audio port to storage Impl owns. Each process call connects the
 * caller's audio buffers and writes a time position and any queued patch:Set messages into every
 * atom input. It then runs the instance, keeps the patch:Set values found in the atom outputs and
 * moves the transport on. State goes out and comes back as key, type and bytes through the
 * plug-in's state interface.
 */
#include "support/plugin_hosts/Lv2TestHost.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace kolu::test
{

namespace
{
// Room for a few hundred events per block; JUCE's plug-ins ask for no particular size.
constexpr std::size_t sequenceCapacityBytes = 65536;

/** Every URI the plug-in or the host maps gets a number, the same one each time. */
class UridTable
{
public:
    // Gives back the number already given to an equal text, else appends the text. The new number
    // is the vector's size after the append, so the first URI gets 1, the second 2, and 0 is never
    // handed out. The lock lets map and unmap run from several threads at once.
    LV2_URID map (const char* uri)
    {
        std::lock_guard lock (mutex);
        const auto found = ids.find (uri);
        if (found != ids.end())
            return found->second;
        uris.emplace_back (uri);
        const auto id = static_cast<LV2_URID> (uris.size());
        ids.emplace (uris.back(), id);
        return id;
    }

    const char* unmap (LV2_URID id)
    {
        std::lock_guard lock (mutex);
        // Numbers outside 1 to the count mapped, 0 among them, give null.
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }

private:
    std::mutex mutex;
    std::vector<std::string> uris;
    std::unordered_map<std::string, LV2_URID> ids;
};

// C entry points for the map and unmap features; the handle is the UridTable that Impl puts in the
// feature data.
LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridTable*> (handle)->map (uri); }

const char* unmapUri (LV2_URID_Unmap_Handle handle, LV2_URID id)
{
    return static_cast<UridTable*> (handle)->unmap (id);
}

/** Keeps the leak checker of a sanitizer build away from the allocations made meanwhile. */
struct PeerAllocationsIgnored
{
    // With ignore false it does nothing, and outside an AddressSanitizer build it does nothing
    // either. Otherwise the leak checker is off from construction until destruction.
    explicit PeerAllocationsIgnored (bool ignore) : active (ignore)
    {
#if defined(__SANITIZE_ADDRESS__)
        if (active)
            __lsan_disable();
#endif
    }
    ~PeerAllocationsIgnored()
    {
#if defined(__SANITIZE_ADDRESS__)
        if (active)
            __lsan_enable();
#endif
    }
    PeerAllocationsIgnored (const PeerAllocationsIgnored&) = delete;
    PeerAllocationsIgnored& operator= (const PeerAllocationsIgnored&) = delete;
    bool active;
};

// Holds a lilv node in a unique_ptr, so it is freed on every path out, throws included.
struct NodeDeleter
{
    void operator() (LilvNode* node) const noexcept { lilv_node_free (node); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

enum class PortType
{
    audio,
    control,
    atom,
    cv,
    other
};

// One entry per plug-in port, at its port index. The plug-in is connected straight to value,
// atomStorage or silence. The ports vector is sized once, before any connection, so those
// addresses stay valid while the instance lives.
struct Port
{
    uint32_t index = 0;
    PortType type = PortType::other;
    bool isInput = false;
    std::string symbol;
    float value = 0.0f;                // control ports
    // 65536 bytes as 8192 uint64_t elements.
    std::vector<uint64_t> atomStorage; // atom ports, 8-byte aligned
    std::vector<float> silence;        // CV ports
};
} // namespace

// Owns the lilv world, the instance and all memory the plug-in was handed. The features point into
// this object, so it must stay where it is; the unique_ptr in Lv2TestHost keeps it there.
struct Lv2TestHost::Impl
{
    UridTable urids;
    LV2_URID_Map mapFeatureData{ &urids, mapUri };
    LV2_URID_Unmap unmapFeatureData{ &urids, unmapUri };

    // The options below point at these fields rather than at copies, so they must outlive the
    // instance.
    float sampleRateOption = 0.0f;
    int32_t minBlockLength = 1;
    int32_t maxBlockLength = 0;
    // Matches the capacity of each atom port's buffer.
    int32_t sequenceSize = static_cast<int32_t> (sequenceCapacityBytes);
    std::vector<LV2_Options_Option> options;

    LV2_Feature mapFeature{ LV2_URID__map, &mapFeatureData };
    LV2_Feature unmapFeature{ LV2_URID__unmap, &unmapFeatureData };
    // Left null here; buildOptions points it at the finished options list.
    LV2_Feature optionsFeature{ LV2_OPTIONS__options, nullptr };
    LV2_Feature boundedBlockLengthFeature{ LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // The null-terminated list handed to instantiate and to the state interface's save and
    // restore.
    const LV2_Feature* features[5]{ &mapFeature, &unmapFeature, &optionsFeature, &boundedBlockLengthFeature, nullptr };

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    bool active = false;
    double sampleRate = 0.0;

    std::vector<Port> ports;
    std::vector<std::size_t> audioInputs, audioOutputs;

    LV2_Atom_Forge forge{};
    std::optional<Transport> transport;
    // Sent at frame 0 of the next process call and then cleared.
    std::vector<std::pair<LV2_URID, float>> pendingParameters; // patch:Set messages for the next block
    PositionEvents positionEvents = PositionEvents::everyBlock;

    LV2_URID uridAtomChunk = 0, uridAtomSequence = 0, uridTimePosition = 0, uridTimeFrame = 0, uridTimeSpeed = 0,
             uridTimeBar = 0, uridTimeBarBeat = 0, uridTimeBeat = 0, uridTimeBeatUnit = 0, uridTimeBeatsPerBar = 0,
             uridTimeBeatsPerMinute = 0, uridPatchSet = 0, uridPatchProperty = 0, uridPatchValue = 0,
             uridAtomObject = 0, uridAtomFloat = 0, uridAtomUrid = 0;

    // The newest value the plug-in reported per parameter; a fixed table, so that process never allocates.
    std::array<std::pair<LV2_URID, float>, 256> reportedParameters{};
    // The number of used entries in reportedParameters. Once 256 properties are held, new ones are
    // dropped.
    std::size_t numReportedParameters = 0;

    // sampleRate is set in the initialiser because load reads it.
    Impl (const std::string& pluginUri, double rate, int maxBlock, const std::string& bundlePath) : sampleRate (rate)
    {
        try
        {
            load (pluginUri, maxBlock, bundlePath);
        }
        catch (...)
        {
            release(); // a constructor that throws gets no destructor call
            throw;
        }
    }

    void load (const std::string& pluginUri, int maxBlock, const std::string& bundlePath)
    {
        // Checked first, because the CV buffers and the block-length options are sized from this
        // value.
        if (maxBlock < 1)
            throw std::invalid_argument ("Lv2TestHost: the maximum block length must be at least 1");
        // The options feature points at this float copy of the rate.
        sampleRateOption = static_cast<float> (sampleRate);
        maxBlockLength = maxBlock;
        // Must run before buildOptions and before instantiation, since the option keys, the forge
        // and the features all need the URIDs.
        mapAll();
        buildOptions();

        world = lilv_world_new();
        // An empty path loads every installed bundle; a given path loads the specifications and
        // that one bundle only.
        if (bundlePath.empty())
        {
            lilv_world_load_all (world);
        }
        else
        {
            auto path = bundlePath;
            // A bundle's file URI names a directory and must end in a slash, so /tmp/kolu.lv2
            // becomes /tmp/kolu.lv2/.
            if (path.back() != '/')
                path += '/';
            Node bundle (lilv_new_file_uri (world, nullptr, path.c_str()));
            lilv_world_load_specifications (world);
            lilv_world_load_bundle (world, bundle.get());
        }

        Node uri (lilv_new_uri (world, pluginUri.c_str()));
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri.get());
        if (plugin == nullptr)
            throw std::runtime_error ("Lv2TestHost: no plug-in " + pluginUri);

        {
            // What a peer plug-in from the system allocates and never frees is its own leak, not ours;
            // a bundle we built is checked in full.
            const PeerAllocationsIgnored ignored (bundlePath.empty());
            // The features passed here must already hold the options list, so buildOptions has to
            // come first.
            instance = lilv_plugin_instantiate (plugin, sampleRate, features);
        }
        if (instance == nullptr)
            throw std::runtime_error ("Lv2TestHost: " + pluginUri + " could not be instantiated");

        // Port connection needs the instance, so it comes after instantiation.
        connectPorts();
    }

    ~Impl() { release(); }

    // Each handle is cleared after it is freed, so a second call does nothing. The instance is
    // deactivated only if active, and freed before the world it came from.
    void release() noexcept
    {
        if (instance != nullptr)
        {
            if (active)
                lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
            instance = nullptr;
        }
        if (world != nullptr)
            lilv_world_free (world);
        world = nullptr;
    }

    void mapAll()
    {
        uridAtomChunk = urids.map (LV2_ATOM__Chunk);
        uridAtomSequence = urids.map (LV2_ATOM__Sequence);
        uridTimePosition = urids.map (LV2_TIME__Position);
        uridTimeFrame = urids.map (LV2_TIME__frame);
        uridTimeSpeed = urids.map (LV2_TIME__speed);
        uridTimeBar = urids.map (LV2_TIME__bar);
        uridTimeBarBeat = urids.map (LV2_TIME__barBeat);
        uridTimeBeat = urids.map (LV2_TIME__beat);
        uridTimeBeatUnit = urids.map (LV2_TIME__beatUnit);
        uridTimeBeatsPerBar = urids.map (LV2_TIME__beatsPerBar);
        uridTimeBeatsPerMinute = urids.map (LV2_TIME__beatsPerMinute);
        uridPatchSet = urids.map (LV2_PATCH__Set);
        uridPatchProperty = urids.map (LV2_PATCH__property);
        uridPatchValue = urids.map (LV2_PATCH__value);
        uridAtomObject = urids.map (LV2_ATOM__Object);
        uridAtomFloat = urids.map (LV2_ATOM__Float);
        uridAtomUrid = urids.map (LV2_ATOM__URID);
        // The forge maps its own atom types through the same table.
        lv2_atom_forge_init (&forge, &mapFeatureData);
    }

    // Each option points at a field of Impl. The list ends with an all-zero entry. Nominal and
    // maximum share one field, so a maximum of 512 gives minimum 1, maximum 512 and nominal 512.
    void buildOptions()
    {
        const auto option = [this] (const char* key, const char* type, uint32_t size, const void* value)
        { return LV2_Options_Option{ LV2_OPTIONS_INSTANCE, 0, urids.map (key), size, urids.map (type), value }; };
        options = {
            option (LV2_PARAMETERS__sampleRate, LV2_ATOM__Float, sizeof (float), &sampleRateOption),
            option (LV2_BUF_SIZE__minBlockLength, LV2_ATOM__Int, sizeof (int32_t), &minBlockLength),
            option (LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, sizeof (int32_t), &maxBlockLength),
            option (LV2_BUF_SIZE__nominalBlockLength, LV2_ATOM__Int, sizeof (int32_t), &maxBlockLength),
            option (LV2_BUF_SIZE__sequenceSize, LV2_ATOM__Int, sizeof (int32_t), &sequenceSize),
            LV2_Options_Option{ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        // Points into the vector, so options must not be reassigned while the instance lives.
        optionsFeature.data = options.data();
    }

    void connectPorts()
    {
        Node audioClass (lilv_new_uri (world, LV2_CORE__AudioPort));
        Node controlClass (lilv_new_uri (world, LV2_CORE__ControlPort));
        Node atomClass (lilv_new_uri (world, LV2_ATOM__AtomPort));
        Node cvClass (lilv_new_uri (world, LV2_CORE__CVPort));
        Node inputClass (lilv_new_uri (world, LV2_CORE__InputPort));

        const auto count = lilv_plugin_get_num_ports (plugin);
        std::vector<float> defaults (count, 0.0f), minimums (count, 0.0f), maximums (count, 0.0f);
        // lilv fills NaN where the plug-in gives no default, minimum or maximum.
        lilv_plugin_get_port_ranges_float (plugin, minimums.data(), maximums.data(), defaults.data());

        ports.resize (count);
        for (uint32_t i = 0; i < count; ++i)
        {
            const LilvPort* lilvPort = lilv_plugin_get_port_by_index (plugin, i);
            Port& port = ports[i];
            port.index = i;
            // Any port not declared an input is treated as an output.
            port.isInput = lilv_port_is_a (plugin, lilvPort, inputClass.get());
            port.symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, lilvPort));

            if (lilv_port_is_a (plugin, lilvPort, audioClass.get()))
            {
                // Audio ports are not connected here; process connects the caller's buffers on
                // each block.
                port.type = PortType::audio;
                (port.isInput ? audioInputs : audioOutputs).push_back (i);
            }
            else if (lilv_port_is_a (plugin, lilvPort, controlClass.get()))
            {
                port.type = PortType::control;
                // A NaN default falls back to the minimum, and a NaN minimum to 0. For example, no
                // default and a minimum of 0.5 start the port at 0.5.
                port.value = std::isnan (defaults[i]) ? (std::isnan (minimums[i]) ? 0.0f : minimums[i]) : defaults[i];
                lilv_instance_connect_port (instance, i, &port.value);
            }
            else if (lilv_port_is_a (plugin, lilvPort, atomClass.get()))
            {
                port.type = PortType::atom;
                port.atomStorage.assign (sequenceCapacityBytes / sizeof (uint64_t), 0);
                lilv_instance_connect_port (instance, i, port.atomStorage.data());
            }
            else if (lilv_port_is_a (plugin, lilvPort, cvClass.get()))
            {
                port.type = PortType::cv;
                port.silence.assign (static_cast<std::size_t> (maxBlockLength), 0.0f);
                lilv_instance_connect_port (instance, i, port.silence.data());
            }
            else
            {
                // Ports of any other class are connected to null.
                lilv_instance_connect_port (instance, i, nullptr);
            }
        }
    }

    // Derives the musical position from the frame in a fixed 4/4. For example, frame 264600 at
    // 44100 Hz and 120 bpm is 6 s, which gives 12 beats, bar 3 and barBeat 0. Speed is 1 while
    // rolling and 0 when stopped.
    void writePosition (const Transport& t)
    {
        const double beat = static_cast<double> (t.frame) / sampleRate * t.beatsPerMinute / 60.0;
        const double beatsPerBar = 4.0;
        // Every event goes at frame 0 of the block.
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, uridTimePosition);
        lv2_atom_forge_key (&forge, uridTimeFrame);
        lv2_atom_forge_long (&forge, t.frame);
        lv2_atom_forge_key (&forge, uridTimeSpeed);
        lv2_atom_forge_float (&forge, t.rolling ? 1.0f : 0.0f);
        lv2_atom_forge_key (&forge, uridTimeBar);
        lv2_atom_forge_long (&forge, static_cast<int64_t> (beat / beatsPerBar));
        lv2_atom_forge_key (&forge, uridTimeBarBeat);
        lv2_atom_forge_float (&forge, static_cast<float> (std::fmod (beat, beatsPerBar)));
        lv2_atom_forge_key (&forge, uridTimeBeat);
        lv2_atom_forge_double (&forge, beat);
        lv2_atom_forge_key (&forge, uridTimeBeatUnit);
        lv2_atom_forge_int (&forge, 4);
        lv2_atom_forge_key (&forge, uridTimeBeatsPerBar);
        lv2_atom_forge_float (&forge, static_cast<float> (beatsPerBar));
        lv2_atom_forge_key (&forge, uridTimeBeatsPerMinute);
        lv2_atom_forge_float (&forge, static_cast<float> (t.beatsPerMinute));
        lv2_atom_forge_pop (&forge, &object);
    }

    // Writes one patch:Set event at frame 0, carrying the property's URID and a float value.
    void writeParameter (LV2_URID property, float value)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, uridPatchSet);
        lv2_atom_forge_key (&forge, uridPatchProperty);
        lv2_atom_forge_urid (&forge, property);
        lv2_atom_forge_key (&forge, uridPatchValue);
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
    }

    // Each atom input is rewritten every block as a fresh sequence. Each atom output gets a Chunk
    // header whose size is the free space, 65536 - 8 = 65528 bytes, for the plug-in to fill.
    void prepareAtomPorts()
    {
        for (auto& port : ports)
        {
            if (port.type != PortType::atom)
                continue;
            auto* buffer = reinterpret_cast<uint8_t*> (port.atomStorage.data());
            if (port.isInput)
            {
                // One forge serves every input port in turn, so each atom input receives the same
                // events.
                lv2_atom_forge_set_buffer (&forge, buffer, sequenceCapacityBytes);
                LV2_Atom_Forge_Frame sequence;
                lv2_atom_forge_sequence_head (&forge, &sequence, 0);
                if (transport.has_value())
                    writePosition (*transport);
                for (const auto& [property, value] : pendingParameters)
                    writeParameter (property, value);
                lv2_atom_forge_pop (&forge, &sequence);
            }
            else
            {
                auto* atom = reinterpret_cast<LV2_Atom*> (buffer);
                atom->size = static_cast<uint32_t> (sequenceCapacityBytes - sizeof (LV2_Atom));
                atom->type = uridAtomChunk;
            }
        }
    }

    // Updates the entry in place, or appends it while room is left. The array is fixed, so nothing
    // allocates during process.
    void keepReportedParameter (LV2_URID property, float value) noexcept
    {
        for (std::size_t i = 0; i < numReportedParameters; ++i)
            if (reportedParameters[i].first == property)
            {
                reportedParameters[i].second = value;
                return;
            }
        if (numReportedParameters < reportedParameters.size())
            reportedParameters[numReportedParameters++] = { property, value };
    }

    void readReportedParameters() noexcept
    {
        for (const auto& port : ports)
        {
            if (port.type != PortType::atom || port.isInput)
                continue;
            const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (port.atomStorage.data());
            // An output still typed Chunk means the plug-in wrote nothing there this block.
            if (sequence->atom.type != uridAtomSequence)
                continue;
            LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
            {
                if (event->body.type != uridAtomObject)
                    continue;
                const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
                if (object->body.otype != uridPatchSet)
                    continue;
                const LV2_Atom* property = nullptr;
                const LV2_Atom* value = nullptr;
                // The key and value pairs end with 0. Messages lacking a URID property or a float
                // value are skipped.
                lv2_atom_object_get (object, uridPatchProperty, &property, uridPatchValue, &value, 0);
                if (property != nullptr && value != nullptr && property->type == uridAtomUrid &&
                    value->type == uridAtomFloat)
                    keepReportedParameter (reinterpret_cast<const LV2_Atom_URID*> (property)->body,
                                           reinterpret_cast<const LV2_Atom_Float*> (value)->body);
            }
        }
    }

    // With nextBlockOnly, the position goes out once and is then dropped. Otherwise the frame
    // grows by the block length only while rolling, so a stopped transport repeats the same
    // position every block.
    void advanceTransport (int numSamples) noexcept
    {
        if (!transport.has_value())
            return;
        if (positionEvents == PositionEvents::nextBlockOnly)
            transport.reset();
        else if (transport->rolling)
            transport->frame += numSamples;
    }

    // Linear search over the ports, covering inputs and outputs; null when no control port has
    // that symbol.
    Port* findControl (const std::string& symbol)
    {
        for (auto& port : ports)
            if (port.type == PortType::control && port.symbol == symbol)
                return &port;
        return nullptr;
    }
};

Lv2TestHost::Lv2TestHost (const std::string& pluginUri, double sampleRate, int maxBlockLength,
                          const std::string& bundlePath)
    : impl (std::make_unique<Impl> (pluginUri, sampleRate, maxBlockLength, bundlePath))
{
}

Lv2TestHost::~Lv2TestHost() = default;

int Lv2TestHost::getNumAudioInputs() const noexcept { return static_cast<int> (impl->audioInputs.size()); }
int Lv2TestHost::getNumAudioOutputs() const noexcept { return static_cast<int> (impl->audioOutputs.size()); }
double Lv2TestHost::getSampleRate() const noexcept { return impl->sampleRate; }
int Lv2TestHost::getMaxBlockLength() const noexcept { return impl->maxBlockLength; }

std::string Lv2TestHost::getName() const
{
    Node name (lilv_plugin_get_name (impl->plugin));
    // The name node is freed by Node; the result is an empty string when the plug-in has no name.
    return name != nullptr ? lilv_node_as_string (name.get()) : std::string();
}

// False for an unknown symbol or an output control. The plug-in reads the new value at its next
// run.
bool Lv2TestHost::setControl (const std::string& symbol, float value)
{
    auto* port = impl->findControl (symbol);
    if (port == nullptr || !port->isInput)
        return false;
    port->value = value;
    return true;
}

// Output controls are included, and they hold whatever the last run wrote.
std::optional<float> Lv2TestHost::getControl (const std::string& symbol) const
{
    if (auto* port = impl->findControl (symbol))
        return port->value;
    return std::nullopt;
}

std::vector<std::string> Lv2TestHost::getControlSymbols() const
{
    std::vector<std::string> symbols;
    for (const auto& port : impl->ports)
        if (port.type == PortType::control)
            symbols.push_back (port.symbol);
    return symbols;
}

void Lv2TestHost::setTransport (Transport transport, PositionEvents events)
{
    impl->transport = transport;
    impl->positionEvents = events;
}

void Lv2TestHost::clearTransport() noexcept { impl->transport.reset(); }

// Maps the URI now, which may allocate, and queues the message for the next process call. Messages
// go out in call order, and repeats are all sent.
void Lv2TestHost::setParameter (const std::string& parameterUri, float value)
{
    impl->pendingParameters.emplace_back (impl->urids.map (parameterUri.c_str()), value);
}

// Mapping an unknown URI adds it to the table. The result is nullopt until the plug-in reports a
// value for it.
std::optional<float> Lv2TestHost::getReportedParameter (const std::string& parameterUri) const
{
    const auto property = impl->urids.map (parameterUri.c_str());
    for (std::size_t i = 0; i < impl->numReportedParameters; ++i)
        if (impl->reportedParameters[i].first == property)
            return impl->reportedParameters[i].second;
    return std::nullopt;
}

// Does nothing when already active, so process can call it on every block.
void Lv2TestHost::activate()
{
    if (!impl->active)
    {
        lilv_instance_activate (impl->instance);
        impl->active = true;
    }
}

void Lv2TestHost::deactivate()
{
    if (impl->active)
    {
        lilv_instance_deactivate (impl->instance);
        impl->active = false;
    }
}

// The inputs and outputs must hold at least as many pointers as there are audio inputs and
// outputs, each pointing to numSamples floats. A length outside 1 to the maximum throws before
// anything runs.
void Lv2TestHost::process (const float* const* inputs, float* const* outputs, int numSamples)
{
    if (numSamples < 1 || numSamples > impl->maxBlockLength)
        throw std::invalid_argument ("Lv2TestHost: block length outside 1 to the maximum block length");
    activate();

    for (std::size_t i = 0; i < impl->audioInputs.size(); ++i)
        lilv_instance_connect_port (impl->instance, impl->audioInputs[i], const_cast<float*> (inputs[i]));
    for (std::size_t i = 0; i < impl->audioOutputs.size(); ++i)
        lilv_instance_connect_port (impl->instance, impl->audioOutputs[i], outputs[i]);

    impl->prepareAtomPorts();
    lilv_instance_run (impl->instance, static_cast<uint32_t> (numSamples));
    impl->readReportedParameters();
    // Cleared after the run, so each queued message is sent exactly once.
    impl->pendingParameters.clear();
    impl->advanceTransport (numSamples);
}

namespace
{
// Passed as the state handle to both callbacks: the feature tables used to turn URIDs into text
// and back, and the list being filled or read.
struct StateExchange
{
    LV2_URID_Map* map = nullptr;
    LV2_URID_Unmap* unmap = nullptr;
    std::vector<Lv2TestHost::StateProperty>* properties = nullptr;
};

// Stores the key and the type as URI text, so a saved state does not depend on this host's
// numbering. The value bytes are copied.
LV2_State_Status storeProperty (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                                uint32_t flags)
{
    auto& exchange = *static_cast<StateExchange*> (handle);
    const auto* bytes = static_cast<const char*> (value);
    exchange.properties->push_back ({ exchange.unmap->unmap (exchange.unmap->handle, key),
                                      exchange.unmap->unmap (exchange.unmap->handle, type),
                                      std::vector<char> (bytes, bytes + size), flags });
    return LV2_STATE_SUCCESS;
}

// Finds a property by mapping each stored key back to a number. The pointer it returns points into
// the list, which lives until restore returns.
const void* retrieveProperty (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    auto& exchange = *static_cast<StateExchange*> (handle);
    for (const auto& property : *exchange.properties)
        if (exchange.map->map (exchange.map->handle, property.key.c_str()) == key)
        {
            *size = property.value.size();
            *type = exchange.map->map (exchange.map->handle, property.type.c_str());
            *flags = property.flags;
            return property.value.data();
        }
    return nullptr;
}
} // namespace

std::vector<Lv2TestHost::StateProperty> Lv2TestHost::saveState()
{
    std::vector<StateProperty> properties;
    // The state interface is fetched through lilv on each save and restore.
    const auto* state = static_cast<const LV2_State_Interface*> (
        lilv_instance_get_extension_data (impl->instance, LV2_STATE__interface));
    // A plug-in without a state interface or a save function gives an empty list.
    if (state == nullptr || state->save == nullptr)
        return properties;
    StateExchange exchange{ &impl->mapFeatureData, &impl->unmapFeatureData, &properties };
    state->save (lilv_instance_get_handle (impl->instance), storeProperty, &exchange,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, impl->features);
    return properties;
}

bool Lv2TestHost::restoreState (const std::vector<StateProperty>& properties)
{
    const auto* state = static_cast<const LV2_State_Interface*> (
        lilv_instance_get_extension_data (impl->instance, LV2_STATE__interface));
    if (state == nullptr || state->restore == nullptr)
        return false;
    // StateExchange takes a non-const list, hence the copy; the pointers that retrieveProperty
    // hands out point into it.
    auto copy = properties;
    StateExchange exchange{ &impl->mapFeatureData, &impl->unmapFeatureData, &copy };
    // True only when the plug-in reports success.
    return state->restore (lilv_instance_get_handle (impl->instance), retrieveProperty, &exchange,
                           LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, impl->features) == LV2_STATE_SUCCESS;
}

} // namespace kolu::test
