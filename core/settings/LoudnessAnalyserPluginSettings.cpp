#include "settings/LoudnessAnalyserPluginSettings.h"

#include "presets/PresetJson.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

namespace kolu
{

namespace
{
const juce::String productIdentifier{ "KoluLoudnessSuiteSurround" };
const juce::String presetsKey{ "Presets" }, warningsKey{ "Warnings" }, currentPresetKey{ "CurrentPreset" },
    rmsWindowLengthKey{ "RmsWindowLength" };
const juce::String defaultPresetName{ "EBU R-128 v.3" };
constexpr int defaultRmsWindowLengthMs = 300;
constexpr int rmsWindowStepMs = 100;

std::shared_ptr<std::mutex> mutexFor (const juce::File& file)
{
    // Threads of one process wait here rather than polling the file's lock, and a store's own state is
    // used by one thread at a time. Another copy of this code (another plug-in bundle in the same host)
    // has a registry of its own; the file's lock keeps the copies apart.
    static std::mutex registryMutex;
    static std::map<std::string, std::weak_ptr<std::mutex>> registry;

    const std::lock_guard guard (registryMutex);
    auto& entry = registry[file.getFullPathName().toStdString()];
    auto mutex = entry.lock();
    if (mutex == nullptr)
    {
        mutex = std::make_shared<std::mutex>();
        entry = mutex;
    }
    return mutex;
}

/** Takes the mutex, trying again every millisecond until the wait is over. The library's timed lock waits on a
    clock call the thread sanitizer of our toolchain does not see, so it would take every later unlock for an error
    and miss the order the lock gives; polling a settings file's lock costs nothing that matters. */
bool lockWithin (std::unique_lock<std::mutex>& guard, std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!guard.try_lock())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

juce::File lockFileFor (const juce::File& file)
{
    // Beside the settings file, where it is as private as the settings; earlier builds locked the same file.
    return file.getSiblingFile ("." + file.getFileName() + ".lock");
}

juce::PropertiesFile::Options storageOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = productIdentifier;
    options.folderName = productIdentifier;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // Every change is saved at once under the lock. A delayed save would later write this
    // process's copy of every key over what others saved in between.
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // The store holds its own lock around every read and save; the framework's inter-process lock is
    // a record lock, which two copies of the code in one process would both hold at once.
    options.processLock = nullptr;
    return options;
}

bool hasName (const juce::var& element, const juce::String& name)
{
    const auto* object = element.getDynamicObject();
    if (object == nullptr || element.isArray())
        return false;
    const auto& value = object->getProperty ("Name");
    return value.isString() && value.toString() == name;
}

// The elements of a stored array. Absent, empty, damaged or non-array text holds none.
juce::Array<juce::var> storedEntries (const juce::PropertySet& settings, const juce::String& key,
                                      juce::StringArray* problems = nullptr)
{
    juce::var parsed;
    const auto result = juce::JSON::parse (settings.getValue (key), parsed);
    if (result.failed() && problems != nullptr)
        problems->add ("\"" + key + "\" cannot be read: " + result.getErrorMessage());
    if (result.failed() || !parsed.isArray())
        return {};
    return *parsed.getArray();
}

// Sets the bounds on the first entry of that name, or appends a new entry when there is none.
void putWarningEntry (juce::var& entries, const juce::String& name, const WarningSettings& warnings)
{
    for (auto& element : *entries.getArray())
    {
        if (hasName (element, name))
        {
            PresetJson::writeWarningSettings (*element.getDynamicObject(), name, warnings);
            return;
        }
    }
    entries.append (PresetJson::toVar (name, warnings));
}

juce::String quoted (const juce::String& name) { return "\"" + name + "\""; }

template <typename Cached>
juce::PropertySet asPropertySet (const std::shared_ptr<Cached>& copy)
{
    juce::PropertySet set (false);
    if (copy != nullptr)
        set.getAllProperties() = copy->values;
    return set;
}
} // namespace

/** Holds the file for one operation: no other store or process reads or writes it meanwhile,
    and the store's copy is fresh from disk. */
class LoudnessAnalyserPluginSettings::Session
{
public:
    explicit Session (LoudnessAnalyserPluginSettings& storeToLock, std::optional<int> waitMs = {})
        : store (storeToLock), guard (*storeToLock.fileMutex, std::defer_lock)
    {
        // Another store of this process may itself be waiting for the other program: the wait for
        // it counts as the wait for the file, and the two together take no longer than asked.
        const auto wait = std::chrono::milliseconds (std::max (0, waitMs.value_or (store.operationWaitMs)));
        const auto deadline = std::chrono::steady_clock::now() + wait;
        if (!lockWithin (guard, wait))
            throw held();
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        if (!store.fileLock.enter (static_cast<int> (std::max<std::chrono::milliseconds::rep> (0, left.count()))))
            throw held();
        try
        {
            if (store.settings == nullptr)
                store.openLocked();
            else
            {
                store.reloadFromDisk();
                store.publishCacheLocked();
            }
        }
        catch (...)
        {
            store.fileLock.exit();
            throw;
        }
    }

    ~Session() { store.fileLock.exit(); }

private:
    FileHeld held() const
    {
        return FileHeld ("The settings file " + store.file.getFullPathName().toStdString() +
                         " is held by another program");
    }

    LoudnessAnalyserPluginSettings& store;
    std::unique_lock<std::mutex> guard;

    JUCE_DECLARE_NON_COPYABLE (Session)
};

LoudnessAnalyserPluginSettings::LoudnessAnalyserPluginSettings()
    : LoudnessAnalyserPluginSettings (getDefaultSettingsFile())
{
}

LoudnessAnalyserPluginSettings::LoudnessAnalyserPluginSettings (const juce::File& settingsFile)
    : LoudnessAnalyserPluginSettings (settingsFile, MeterPreset::GetFactoryPresets())
{
}

LoudnessAnalyserPluginSettings::LoudnessAnalyserPluginSettings (std::map<std::string, MeterPreset> factoryTable)
    : LoudnessAnalyserPluginSettings (getDefaultSettingsFile(), std::move (factoryTable))
{
}

LoudnessAnalyserPluginSettings::LoudnessAnalyserPluginSettings (const juce::File& settingsFile,
                                                                std::map<std::string, MeterPreset> factoryTable)
    : factoryPresets (std::move (factoryTable)), infinityReplacement (PresetJson::infinityReplacement),
      file (settingsFile), fileMutex (mutexFor (settingsFile)), fileLock (lockFileFor (settingsFile))
{
    const Session session (*this); // opens the file: a damaged one is copied aside before anything can write over it
}

LoudnessAnalyserPluginSettings::LoudnessAnalyserPluginSettings (std::map<std::string, MeterPreset> factoryTable,
                                                                OpenLater openLater)
    : factoryPresets (std::move (factoryTable)), infinityReplacement (PresetJson::infinityReplacement),
      file (getDefaultSettingsFile()), operationWaitMs (openLater.waitMs), fileMutex (mutexFor (file)),
      fileLock (lockFileFor (file))
{
    auto defaults = std::make_shared<CachedSettings>();
    defaults->lastPresetName = defaultPresetName;
    defaults->rmsWindowLengthMs = defaultRmsWindowLengthMs;
    cached = std::move (defaults);
}

LoudnessAnalyserPluginSettings::~LoudnessAnalyserPluginSettings()
{
    // Every change is saved or given up inside its operation; the framework's save on destruction
    // would write outside the lock.
    if (settings != nullptr)
        settings->setNeedsToBeSaved (false);
}

void LoudnessAnalyserPluginSettings::openLocked()
{
    settings = std::make_unique<juce::PropertiesFile> (file, storageOptions());
    reloadFromDisk();
    publishCacheLocked();
}

juce::File LoudnessAnalyserPluginSettings::getDefaultSettingsFile()
{
    // Relative paths in the variable are to be ignored, like an unset one.
    const auto configured = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto configFolder =
        juce::File::isAbsolutePath (configured)
            ? juce::File (configured)
            : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    return configFolder.getChildFile (productIdentifier).getChildFile (productIdentifier + ".settings");
}

void LoudnessAnalyserPluginSettings::reloadFromDisk()
{
    damagedFileNotCopied = false;
    settings->getAllProperties().clear();
    settings->setNeedsToBeSaved (false);

    if (!file.existsAsFile())
        return; // nothing stored yet, or a path that cannot be written: the next save says so

    if (settings->reload())
        return;

    settings->getAllProperties().clear(); // whatever was read before the damage
    keepCopyOfDamagedFile();
    if (!damagedFileNotCopied)
        settings->save(); // a fresh file; if this fails, the next change reports it
    settings->setNeedsToBeSaved (false);
}

void LoudnessAnalyserPluginSettings::keepCopyOfDamagedFile()
{
    juce::MemoryBlock content;
    if (!file.loadFileAsData (content))
    {
        damagedFileNotCopied = true;
        return;
    }
    if (content == contentAlreadyCopiedAside)
        return; // an earlier copy holds exactly this (an empty file needs none)

    const auto baseName = file.getFileName() + ".damaged-" + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    auto copy = file.getSiblingFile (baseName);
    for (int n = 2; copy.exists(); ++n)
        copy = file.getSiblingFile (baseName + "-" + juce::String (n));

    if (copy.replaceWithData (content.getData(), content.getSize()))
        contentAlreadyCopiedAside = content;
    else
        damagedFileNotCopied = true;
}

void LoudnessAnalyserPluginSettings::saveOrThrow()
{
    const auto path = file.getFullPathName().toStdString();
    if (damagedFileNotCopied)
    {
        settings->setNeedsToBeSaved (false);
        throw std::runtime_error ("The settings file " + path +
                                  " is damaged and no copy of it could be kept, so it is not overwritten");
    }
    if (!settings->save())
    {
        settings->setNeedsToBeSaved (false); // the next operation reads the file afresh
        throw std::runtime_error ("The settings could not be saved to " + path);
    }
    publishCacheLocked();
}

void LoudnessAnalyserPluginSettings::publishCacheLocked()
{
    auto copy = std::make_shared<CachedSettings>();
    copy->lastPresetName = lastPresetNameLocked();
    copy->rmsWindowLengthMs = rmsWindowLengthLocked();
    copy->values = settings->getAllProperties();

    const std::lock_guard lock (cacheMutex);
    cached = std::move (copy);
}

std::shared_ptr<const LoudnessAnalyserPluginSettings::CachedSettings>
LoudnessAnalyserPluginSettings::getCachedSettings() const
{
    const std::lock_guard lock (cacheMutex);
    return cached;
}

void LoudnessAnalyserPluginSettings::refreshCache() { const Session session (*this); }

juce::var LoudnessAnalyserPluginSettings::entriesForWriting (const juce::String& key)
{
    const auto text = settings->getValue (key);
    juce::var parsed;
    if (juce::JSON::parse (text, parsed).failed())
    {
        // The text is replaced by a fresh array; the user's entries survive in the copy.
        keepCopyOfDamagedFile();
        return juce::Array<juce::var>();
    }
    if (parsed.isArray())
        return parsed;

    juce::Array<juce::var> entries;
    if (!parsed.isVoid())
        entries.add (parsed); // one object where an array belongs is kept as its first element
    return entries;
}

bool LoudnessAnalyserPluginSettings::doesPresetExistIn (const juce::PropertySet& stored, const juce::String& name) const
{
    if (factoryPresets.count (name.toStdString()) > 0)
        return true;
    for (const auto& element : storedEntries (stored, presetsKey))
        if (hasName (element, name))
            return true;
    return false;
}

MeterWarningPreset LoudnessAnalyserPluginSettings::lookUpIn (const juce::PropertySet& stored,
                                                             const juce::String& name) const
{
    MeterWarningPreset result;
    bool found = false;

    if (const auto factory = factoryPresets.find (name.toStdString()); factory != factoryPresets.end())
    {
        result.preset = factory->second;
        found = true;
    }
    else
    {
        for (const auto& element : storedEntries (stored, presetsKey))
        {
            if (!hasName (element, name))
                continue;
            try
            {
                result.preset = PresetJson::readPreset (element, PresetJson::Strictness::tolerant);
            }
            catch (const std::runtime_error& e)
            {
                throw std::runtime_error ("The stored preset " + quoted (name).toStdString() +
                                          " cannot be read: " + e.what());
            }
            found = true;
            break;
        }
    }

    if (!found)
        throw std::runtime_error ("No preset with name " + name.toStdString() + " found");

    for (const auto& element : storedEntries (stored, warningsKey))
    {
        if (!hasName (element, name))
            continue;
        try
        {
            result.warnings = PresetJson::readWarningSettings (element, PresetJson::Strictness::tolerant);
        }
        catch (const std::runtime_error& e)
        {
            throw std::runtime_error ("The warning settings stored for " + quoted (name).toStdString() +
                                      " cannot be read: " + e.what());
        }
        break;
    }
    return result;
}

MeterWarningPreset LoudnessAnalyserPluginSettings::GetMeterPreset (juce::String name)
{
    const Session session (*this);
    return lookUpIn (*settings, name);
}

std::optional<MeterWarningPreset> LoudnessAnalyserPluginSettings::FindMeterPreset (const juce::String& name, int waitMs)
{
    const Session session (*this, waitMs);
    if (!doesPresetExistIn (*settings, name))
        return std::nullopt;
    return lookUpIn (*settings, name);
}

std::optional<MeterWarningPreset> LoudnessAnalyserPluginSettings::findCachedPreset (const juce::String& name) const
{
    const auto stored = asPropertySet (getCachedSettings());
    if (!doesPresetExistIn (stored, name))
        return std::nullopt;
    return lookUpIn (stored, name);
}

std::vector<MeterWarningPreset> LoudnessAnalyserPluginSettings::GetAllPresets (juce::StringArray* problems)
{
    const Session session (*this);
    return allPresetsIn (*settings, problems);
}

std::vector<MeterWarningPreset> LoudnessAnalyserPluginSettings::getCachedPresets (juce::StringArray* problems) const
{
    return allPresetsIn (asPropertySet (getCachedSettings()), problems);
}

std::vector<MeterWarningPreset> LoudnessAnalyserPluginSettings::allPresetsIn (const juce::PropertySet& stored,
                                                                              juce::StringArray* problems) const
{
    const auto note = [problems] (const juce::String& problem)
    {
        if (problems != nullptr)
            problems->add (problem);
    };

    // The first warning element of each name counts, as in a lookup.
    std::map<juce::String, juce::var> warningElements;
    const auto warnings = storedEntries (stored, warningsKey, problems);
    for (int i = 0; i < warnings.size(); ++i)
    {
        try
        {
            warningElements.emplace (PresetJson::readName (warnings[i], PresetJson::Strictness::tolerant), warnings[i]);
        }
        catch (const std::runtime_error& e)
        {
            note ("Warnings element " + juce::String (i + 1) + " is left out: " + e.what());
        }
    }
    const auto withWarnings = [&] (const MeterPreset& preset)
    {
        MeterWarningPreset entry{ preset, {} };
        const auto element = warningElements.find (juce::String::fromUTF8 (preset.Name.c_str()));
        if (element != warningElements.end())
        {
            try
            {
                entry.warnings = PresetJson::readWarningSettings (element->second, PresetJson::Strictness::tolerant);
            }
            catch (const std::runtime_error& e)
            {
                note ("The warning settings of " + quoted (element->first) + " are left out: " + e.what());
            }
        }
        return entry;
    };

    std::vector<MeterWarningPreset> all;
    for (const auto& [name, preset] : factoryPresets)
        all.push_back (withWarnings (preset));

    std::set<std::string> userNames;
    const auto presets = storedEntries (stored, presetsKey, problems);
    for (int i = 0; i < presets.size(); ++i)
    {
        MeterPreset preset;
        try
        {
            preset = PresetJson::readPreset (presets[i], PresetJson::Strictness::tolerant);
        }
        catch (const std::runtime_error& e)
        {
            note ("Presets element " + juce::String (i + 1) + " is left out: " + e.what());
            continue;
        }
        if (factoryPresets.count (preset.Name) > 0 || !userNames.insert (preset.Name).second)
            continue; // hidden by the factory preset or the earlier user preset of that name
        all.push_back (withWarnings (preset));
    }
    return all;
}

MeterPreset LoudnessAnalyserPluginSettings::getPresetFromJson (juce::var object)
{
    return PresetJson::readPreset (object, PresetJson::Strictness::tolerant);
}

WarningSettings LoudnessAnalyserPluginSettings::getWarningSettingsFromJson (juce::var object)
{
    return PresetJson::readWarningSettings (object, PresetJson::Strictness::tolerant);
}

void LoudnessAnalyserPluginSettings::setMeterPresetOnDynamicObject (juce::DynamicObject* object, MeterPreset preset)
{
    if (object == nullptr)
        throw std::runtime_error ("No object to write the preset on");
    PresetJson::writePreset (*object, preset);
}

void LoudnessAnalyserPluginSettings::setWarningSettingOnDynamicObject (juce::DynamicObject* object, juce::String name,
                                                                       WarningSettings warnings)
{
    if (object == nullptr)
        throw std::runtime_error ("No object to write the warning settings on");
    PresetJson::writeWarningSettings (*object, name, warnings);
}

bool LoudnessAnalyserPluginSettings::DoesPresetExist (juce::String name)
{
    const Session session (*this);
    return doesPresetExistIn (*settings, name);
}

void LoudnessAnalyserPluginSettings::SaveAsLastPreset (juce::String name)
{
    const Session session (*this);
    settings->setValue (currentPresetKey, name);
    saveOrThrow();
}

juce::String LoudnessAnalyserPluginSettings::GetLastPresetName()
{
    const Session session (*this);
    return lastPresetNameLocked();
}

juce::String LoudnessAnalyserPluginSettings::lastPresetNameLocked() const
{
    const auto name = settings->getValue (currentPresetKey, defaultPresetName);
    try
    {
        lookUpIn (*settings, name);
        return name;
    }
    catch (const std::runtime_error&)
    {
        return defaultPresetName; // the preset was removed or damaged behind our back
    }
}

MeterWarningPreset LoudnessAnalyserPluginSettings::GetLastPreset (int waitMs)
{
    const Session session (*this, waitMs);
    return lookUpIn (*settings, lastPresetNameLocked());
}

void LoudnessAnalyserPluginSettings::UpdateWarningSetting (juce::String name, WarningSettings warnings)
{
    const Session session (*this);
    if (!doesPresetExistIn (*settings, name))
        throw std::runtime_error ("Preset doesn't exists!");

    auto entries = entriesForWriting (warningsKey);
    putWarningEntry (entries, name, warnings);
    settings->setValue (warningsKey, juce::JSON::toString (entries));
    saveOrThrow();
}

void LoudnessAnalyserPluginSettings::SaveNewPreset (MeterPreset preset, WarningSettings warnings)
{
    const Session session (*this);
    const auto name = juce::String::fromUTF8 (preset.Name.c_str());
    if (factoryPresets.count (preset.Name) > 0)
        throw std::runtime_error ("A factory preset with the same name already exists!");

    auto presets = entriesForWriting (presetsKey);
    for (const auto& element : *presets.getArray())
        if (hasName (element, name))
            throw std::runtime_error ("A user preset with the same name already exists!");

    // Both objects are made before anything changes: a value that cannot be stored changes nothing.
    const auto presetObject = PresetJson::toVar (preset);
    auto warningEntries = entriesForWriting (warningsKey);
    putWarningEntry (warningEntries, name, warnings); // an orphan entry of this name is reused
    presets.append (presetObject);

    // The preset and its warning settings are saved together, or neither is.
    settings->setValue (presetsKey, juce::JSON::toString (presets));
    settings->setValue (warningsKey, juce::JSON::toString (warningEntries));
    saveOrThrow();
}

int LoudnessAnalyserPluginSettings::GetRMSWindowLength (std::optional<int> waitMs)
{
    const Session session (*this, waitMs);
    return rmsWindowLengthLocked();
}

int LoudnessAnalyserPluginSettings::rmsWindowLengthLocked() const
{
    const auto text = settings->getValue (rmsWindowLengthKey).trim();
    // Only plain decimal digits count; nine of them cannot overflow an int.
    if (text.isEmpty() || text.length() > 9 || !text.containsOnly ("0123456789"))
        return defaultRmsWindowLengthMs;
    const auto milliseconds = text.getIntValue();
    return milliseconds > 0 && milliseconds % rmsWindowStepMs == 0 ? milliseconds : defaultRmsWindowLengthMs;
}

juce::String LoudnessAnalyserPluginSettings::ReadSetting (const juce::String& key, const juce::String& defaultValue,
                                                          std::optional<int> waitMs)
{
    const Session session (*this, waitMs);
    return settings->getValue (key, defaultValue);
}

void LoudnessAnalyserPluginSettings::WriteSettings (const std::function<void (juce::PropertySet&)>& change,
                                                    std::optional<int> waitMs)
{
    const Session session (*this, waitMs);
    try
    {
        change (*settings);
    }
    catch (...)
    {
        settings->setNeedsToBeSaved (false); // the next operation reads the file afresh
        throw;
    }
    saveOrThrow();
}

std::list<MeterWarningPreset> LoudnessAnalyserPluginSettings::GetMeterPresets()
{
    const auto all = GetAllPresets();
    return { all.begin(), all.end() };
}

namespace
{
juce::String lastLayoutKey (int numChannels) { return "ConfigurationFor" + juce::String (numChannels) + "Channels"; }

ChannelConfigurationType defaultLayoutFor (int numChannels)
{
    static constexpr ChannelConfigurationType defaults[]{
        Mono,
        Stereo,
        L_R_C,
        L_R_Ls_Rs,
        L_R_C_Ls_Rs,
        L_R_C_Ls_Rs_LFE,
        L_R_C_Ls_Rs_Cs_LFE,
        L_R_C_Lss_Rss_LsR_RsR_LFE,
        L_R_C_Lss_Rss_LsR_RsR_tsL_tsR,
        L_R_C_Lss_Rss_LsR_RsR_LFE_tsL_tsR,
    };
    if (numChannels < 1 || numChannels > 10)
        throw std::runtime_error (std::to_string (numChannels) +
                                  " channels are not supported. No channel layout found.");
    return defaults[numChannels - 1];
}
} // namespace

void LoudnessAnalyserPluginSettings::SaveLastChannelConfiguration (int numChannels, ChannelConfigurationType type,
                                                                   std::optional<int> waitMs)
{
    const juce::String value = numChannels == 1 ? juce::String ("Mono")
                               : numChannels == 2
                                   ? juce::String ("Stereo")
                                   : juce::String (ChannelConfiguration::GetStringFromChannelConfigurationType (type));
    const auto key = lastLayoutKey (numChannels);
    // One hold of the file for the look and the change: two would wait twice as long for a held file.
    const Session session (*this, waitMs);
    if (settings->getValue (key) == value)
        return;
    settings->setValue (key, value);
    saveOrThrow();
}

ChannelConfigurationType LoudnessAnalyserPluginSettings::GetDefaultChannelConfiguration (int numChannels)
{
    return defaultLayoutFor (numChannels);
}

ChannelConfigurationType LoudnessAnalyserPluginSettings::GetLastChannelConfiguration (int numChannels,
                                                                                      std::optional<int> waitMs)
{
    const auto fallback = defaultLayoutFor (numChannels);
    const auto stored = ReadSetting (lastLayoutKey (numChannels),
                                     ChannelConfiguration::GetStringFromChannelConfigurationType (fallback), waitMs);
    return ChannelConfiguration::GetChannelConfigurationTypeFromTypeString (stored.toStdString());
}

ChannelConfigurationType LoudnessAnalyserPluginSettings::getCachedLastChannelConfiguration (int numChannels) const
{
    const auto fallback = defaultLayoutFor (numChannels);
    const auto key = lastLayoutKey (numChannels);
    const auto copy = getCachedSettings();
    if (copy == nullptr || !copy->values.containsKey (key))
        return fallback;
    try
    {
        return ChannelConfiguration::GetChannelConfigurationTypeFromTypeString (copy->values[key].toStdString());
    }
    catch (const std::exception&)
    {
        return fallback;
    }
}

} // namespace kolu
