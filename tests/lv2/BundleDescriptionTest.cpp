// What hosts read of the built bundles before they load anything: the LV2 Turtle through lilv, as a host's
// plug-in list and parameter menus see it, and the limiter's parameters in the framework's VST3 hosting. Then what
// a host shows of the limiter's settings once it runs the plug-in without having asked for them.

#include "support/Signals.h"
#include "support/plugin_hosts/Lv2TestHost.h"
#include "support/plugin_hosts/Vst3TestHost.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kolu::test::bundle_description_test
{
namespace
{
constexpr const char* lv2 = "http://lv2plug.in/ns/lv2core#";
constexpr const char* gplOrLater = "https://spdx.org/licenses/GPL-3.0-or-later";

struct NodeDeleter
{
    void operator() (LilvNode* node) const { lilv_node_free (node); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

/** One bundle loaded alone into a lilv world. */
class LoadedBundle
{
public:
    LoadedBundle (const std::string& bundlePath, const std::string& pluginUri) : world (lilv_world_new())
    {
        bundle.reset (lilv_new_file_uri (world, nullptr, (bundlePath + "/").c_str()));
        // The plug-in classes come from the bundles of LV2's own vocabularies, which a host loads with the rest of the
        // system's LV2 path; the user's own folders are left out.
        const Node systemPath (lilv_new_string (world, "/usr/lib/lv2"));
        lilv_world_set_option (world, LILV_OPTION_LV2_PATH, systemPath.get());
        lilv_world_load_all (world);
        lilv_world_load_bundle (world, bundle.get());
        uri = uriNode (pluginUri);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri.get());
        // The plug-in's own description (dsp.ttl) is read when first asked for.
        lilv_world_load_resource (world, uri.get());
    }
    ~LoadedBundle()
    {
        bundle.reset();
        uri.reset();
        lilv_world_free (world);
    }
    LoadedBundle (const LoadedBundle&) = delete;
    LoadedBundle& operator= (const LoadedBundle&) = delete;

    Node uriNode (const std::string& text) const { return Node (lilv_new_uri (world, text.c_str())); }

    /** The one object of subject and predicate, as text; empty when there is none. */
    std::optional<std::string> get (const LilvNode* subject, const std::string& predicate) const
    {
        const Node value (lilv_world_get (world, subject, uriNode (predicate).get(), nullptr));
        if (value == nullptr)
            return std::nullopt;
        return std::string (lilv_node_as_string (value.get()));
    }

    std::set<std::string> objects (const LilvNode* subject, const std::string& predicate) const
    {
        std::set<std::string> result;
        LilvNodes* found = lilv_world_find_nodes (world, subject, uriNode (predicate).get(), nullptr);
        LILV_FOREACH (nodes, i, found)
        result.insert (lilv_node_as_string (lilv_nodes_get (found, i)));
        lilv_nodes_free (found);
        return result;
    }

    /** The label a host shows for an enumerated parameter's default: the scale point nearest to it, as the
        framework's LV2 hosting picks it (the midpoints between sorted scale points divide the range). */
    std::optional<std::string> defaultLabel (const LilvNode* parameter) const
    {
        struct Point
        {
            float value;
            std::string label;
        };
        std::vector<Point> points;
        LilvNodes* found =
            lilv_world_find_nodes (world, parameter, uriNode (std::string (lv2) + "scalePoint").get(), nullptr);
        LILV_FOREACH (nodes, i, found)
        {
            const auto* point = lilv_nodes_get (found, i);
            const Node value (lilv_world_get (world, point, uriNode (LILV_NS_RDF "value").get(), nullptr));
            const Node label (lilv_world_get (world, point, uriNode (LILV_NS_RDFS "label").get(), nullptr));
            if (value != nullptr && label != nullptr)
                points.push_back ({ lilv_node_as_float (value.get()), lilv_node_as_string (label.get()) });
        }
        lilv_nodes_free (found);
        const Node defaultValue (
            lilv_world_get (world, parameter, uriNode (std::string (lv2) + "default").get(), nullptr));
        if (points.empty() || defaultValue == nullptr)
            return std::nullopt;
        std::sort (points.begin(), points.end(), [] (const Point& a, const Point& b) { return a.value < b.value; });
        const float value = lilv_node_as_float (defaultValue.get());
        std::size_t index = 0;
        while (index + 1 < points.size() && (points[index].value + points[index + 1].value) * 0.5f < value)
            ++index;
        return points[index].label;
    }

    LilvWorld* world;
    Node bundle, uri;
    const LilvPlugin* plugin = nullptr;
};

std::string text (const LilvNode* node) { return node != nullptr ? lilv_node_as_string (node) : ""; }

/** The limiter's settings, by identifier and by the name a VST3 host lists; the meters are readings, not settings. */
struct LimiterSetting
{
    const char* id;
    const char* name;
};
const LimiterSetting limiterSettings[] = {
    { "Threshold", "Threshold" },
    { "PreGain", "Pre Gain" },
    { "AutoRelease", "Auto Release" },
    { "ReleaseTime", "Release Time" },
    { "AutoReleaseReactivity", "Auto Release Reactivity" },
    { "ReleaseCurve", "Release Curve" },
};

std::string limiterParameterUri (const char* id)
{
    auto uri = std::string (KOLU_LIMITER_LV2_URI);
    uri.append (":").append (id);
    return uri;
}

/** Seconds of a full-scale tone in blocks, then a pause in which the plug-in's timers run, then one more block: what
    a host shows afterwards is what the plug-in reported meanwhile. */
template <typename RunBlock>
void limitAToneThenPause (RunBlock&& runBlock, double rate, int block)
{
    const auto tone = test::makeSine (rate, 997.0, 1.0, (std::size_t) (rate * 2.0));
    for (std::size_t start = 0; start + (std::size_t) block <= tone.size(); start += (std::size_t) block)
        runBlock (tone.data() + start);
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    runBlock (tone.data());
}

struct BundleCase
{
    const char* label;
    const char* path;
    const char* uri;
    const char* pluginClass;
};

const BundleCase bundles[] = {
    { "analyser", KOLU_ANALYSER_LV2_BUNDLE, KOLU_ANALYSER_LV2_URI, "AnalyserPlugin" },
    { "limiter", KOLU_LIMITER_LV2_BUNDLE, KOLU_LIMITER_LV2_URI, "LimiterPlugin" },
};

TEST (Lv2BundleDescription, ClassLicenceContactReleaseVersionAndNoBlankPreset)
{
    for (const auto& c : bundles)
    {
        SCOPED_TRACE (c.label);
        LoadedBundle loaded (c.path, c.uri);
        ASSERT_NE (loaded.plugin, nullptr);
        const auto* uri = loaded.uri.get();
        EXPECT_EQ (text (lilv_plugin_class_get_uri (lilv_plugin_get_class (loaded.plugin))),
                   std::string (lv2) + c.pluginClass);
        EXPECT_EQ (loaded.get (uri, "http://usefulinc.com/ns/doap#license"), gplOrLater);
        EXPECT_TRUE (loaded.objects (uri, LILV_NS_RDF "type").count ("http://usefulinc.com/ns/doap#Project"));

        const Node name (lilv_plugin_get_author_name (loaded.plugin));
        const Node email (lilv_plugin_get_author_email (loaded.plugin));
        const Node homepage (lilv_plugin_get_author_homepage (loaded.plugin));
        EXPECT_EQ (text (name.get()), "Dravin Audio");
        EXPECT_EQ (text (email.get()), "mailto:info@dravin.audio");
        EXPECT_EQ (text (homepage.get()), "https://dravin.audio");

        const auto description = loaded.get (uri, "http://usefulinc.com/ns/doap#description");
        const auto productName = loaded.get (uri, "http://usefulinc.com/ns/doap#name");
        ASSERT_TRUE (description.has_value());
        EXPECT_NE (description, productName) << "a description says more than the name";

        // LV2 counts a version as a release only with an even minor version above zero and an even micro version.
        const auto minor = std::stoi (loaded.get (uri, std::string (lv2) + "minorVersion").value_or ("-1"));
        const auto micro = std::stoi (loaded.get (uri, std::string (lv2) + "microVersion").value_or ("-1"));
        EXPECT_GT (minor, 0);
        EXPECT_EQ (minor % 2, 0) << minor;
        EXPECT_EQ (micro % 2, 0) << micro;

        const Node presetClass = loaded.uriNode ("http://lv2plug.in/ns/ext/presets#Preset");
        LilvNodes* presets = lilv_plugin_get_related (loaded.plugin, presetClass.get());
        LILV_FOREACH (nodes, i, presets)
        {
            const auto* preset = lilv_nodes_get (presets, i);
            lilv_world_load_resource (loaded.world, preset);
            EXPECT_NE (loaded.get (preset, LILV_NS_RDFS "label").value_or (""), "") << text (preset);
        }
        lilv_nodes_free (presets);
    }
}

TEST (Lv2BundleDescription, LimiterParametersUnitsDefaultsAndReadOnlyMeters)
{
    LoadedBundle loaded (KOLU_LIMITER_LV2_BUNDLE, KOLU_LIMITER_LV2_URI);
    ASSERT_NE (loaded.plugin, nullptr);
    const std::string units = "http://lv2plug.in/ns/extensions/units#";
    const auto writable = loaded.objects (loaded.uri.get(), "http://lv2plug.in/ns/ext/patch#writable");
    const auto readable = loaded.objects (loaded.uri.get(), "http://lv2plug.in/ns/ext/patch#readable");

    struct Case
    {
        const char* id;
        const char* unit;         // nullptr: none
        const char* defaultLabel; // nullptr: not enumerated
        bool writable;
    };
    const Case cases[] = {
        { "Threshold", "db", nullptr, true },
        { "PreGain", "db", nullptr, true },
        { "AutoRelease", nullptr, "Auto", true },
        { "ReleaseTime", "ms", nullptr, true },
        { "AutoReleaseReactivity", "coef", nullptr, true },
        { "ReleaseCurve", nullptr, "Transparent", true },
        { "TruePeak", "db", nullptr, false },
        { "GainReduction", "db", nullptr, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // Appended rather than chained with operator+, which GCC 12 misreads under -Warray-bounds.
        auto uri = std::string (KOLU_LIMITER_LV2_URI);
        uri.append (":").append (c.id);
        const auto parameter = loaded.uriNode (uri);
        EXPECT_EQ (loaded.get (parameter.get(), units + "unit"),
                   c.unit != nullptr ? std::optional<std::string> (units + c.unit) : std::nullopt);
        EXPECT_EQ (loaded.defaultLabel (parameter.get()),
                   c.defaultLabel != nullptr ? std::optional<std::string> (c.defaultLabel) : std::nullopt);
        EXPECT_EQ (writable.count (uri) == 1, c.writable);
        EXPECT_EQ (readable.count (uri), 1u) << "every parameter stays readable";
    }
    EXPECT_EQ (readable.size(), std::size (cases));
}

// A host that never asked shows what the plug-in reported on its own: every setting's declared default from the first
// block on, and still after seconds of limiting with the automatic release at work.
TEST (Lv2BundleDescription, TheLimiterReportsEverySettingAtItsDeclaredDefault)
{
    LoadedBundle loaded (KOLU_LIMITER_LV2_BUNDLE, KOLU_LIMITER_LV2_URI);
    ASSERT_NE (loaded.plugin, nullptr);
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    test::Lv2TestHost host (KOLU_LIMITER_LV2_URI, rate, block, KOLU_LIMITER_LV2_BUNDLE);
    std::vector<float> left (block), right (block);
    const auto runBlock = [&] (const float* input)
    {
        const float* in[] = { input, input };
        float* out[] = { left.data(), right.data() };
        host.process (in, out, block);
    };

    const auto expectDefaults = [&] (const char* when)
    {
        for (const auto& setting : limiterSettings)
        {
            SCOPED_TRACE (setting.id);
            const auto uri = limiterParameterUri (setting.id);
            const auto parameter = loaded.uriNode (uri);
            const auto declaredDefault = loaded.get (parameter.get(), std::string (lv2) + "default");
            const auto minimum = loaded.get (parameter.get(), std::string (lv2) + "minimum");
            ASSERT_TRUE (declaredDefault.has_value() && minimum.has_value());
            const auto reported = host.getReportedParameter (uri);
            ASSERT_TRUE (reported.has_value()) << when << ": the host was never told the value";
            EXPECT_NEAR (*reported, std::stof (*declaredDefault), 1.0e-4f) << when;
            EXPECT_GE (*reported, std::stof (*minimum)) << when;
        }
    };
    const std::vector<float> silence (block, 0.0f);
    runBlock (silence.data());
    expectDefaults ("after the first block");
    limitAToneThenPause (runBlock, rate, block);
    expectDefaults ("after two seconds of limiting");
}

TEST (Vst3Description, TheLimiterSettingsReadAtTheirDefaultsAndStaySo)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    auto plugin = loadVst3Bundle (KOLU_LIMITER_VST3_BUNDLE, rate, block);
    ASSERT_NE (plugin, nullptr);
    const auto expectDefaults = [&] (const char* when)
    {
        for (const auto& setting : limiterSettings)
        {
            SCOPED_TRACE (setting.name);
            auto* parameter = parameterNamed (*plugin, setting.name);
            ASSERT_NE (parameter, nullptr);
            EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << when;
        }
    };
    expectDefaults ("as loaded");

    PlayingTransport transport;
    plugin->setPlayHead (&transport);
    plugin->prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    limitAToneThenPause (
        [&] (const float* input)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, input, block);
            plugin->processBlock (buffer, midi);
            transport.time += block;
        },
        rate, block);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    expectDefaults ("after two seconds of limiting");
    plugin->releaseResources();
    plugin->setPlayHead (nullptr);
}

TEST (Vst3Description, LimiterDefaultsAndMetersHostsCannotAutomate)
{
    auto plugin = loadVst3Bundle (KOLU_LIMITER_VST3_BUNDLE, 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    struct Case
    {
        const char* name;
        const char* defaultText; // nullptr: not checked
        bool automatable;
    };
    const Case cases[] = {
        { "Threshold", nullptr, true },  { "Auto Release", "Auto", true },     { "Release Curve", "Transparent", true },
        { "True Peak", nullptr, false }, { "Gain Reduction", nullptr, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* parameter = parameterNamed (*plugin, c.name);
        ASSERT_NE (parameter, nullptr);
        if (c.defaultText != nullptr)
        {
            EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 100), c.defaultText);
        }
        EXPECT_EQ (parameter->isAutomatable(), c.automatable);
    }
}
} // namespace
} // namespace kolu::test::bundle_description_test
