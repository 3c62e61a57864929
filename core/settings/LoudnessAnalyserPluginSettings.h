#pragma once

#include "presets/ChannelConfiguration.h"
#include "presets/MeterPreset.h"
#include "settings/SettingsFileLock.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kolu
{

/** The store of the user's presets, the warning settings of any preset, the last preset used and
    the RMS window length, in one settings file that the normaliser and every analyser instance
    share. User presets are merged with the factory presets, which always win over a user preset
    of the same name; names are compared exactly.

    The file is a framework properties file in XML; "Presets" and "Warnings" hold JSON arrays in
    the form of PresetJson.h, "CurrentPreset" and "RmsWindowLength" plain text, and the analyser
    keeps "ConfigurationFor<N>Channels" in it too.

    Several processes and several stores in one process may use the file at once. Every operation
    takes a lock shared between processes, reads the file afresh and, when it changes something,
    saves at once before the lock is released: nobody works on a stale copy, and no write wipes
    out another's. A save that fails throws std::runtime_error; nothing is reported saved that
    was not. A file that cannot be read at all is copied aside (name + ".damaged-<time>") before
    a fresh one replaces it, and so is a file whose "Presets" or "Warnings" text is damaged before
    that text is replaced.

    So every operation may wait for the file (up to the store's wait while another program holds
    it) and reads and parses it: call them from the message thread or a worker, never from the
    audio thread, and not from paint or timer callbacks. Those read getCachedSettings() or the
    getCached* lookups, the store's copy as of its last operation, which never touch the file. When
    the file is held longer than the wait, an operation throws FileHeld and changes nothing.

    The program's stores wait up to defaultWaitMs. A plug-in's store is made with OpenLater and a
    short wait of its own, which every operation without an explicit wait takes: a plug-in's
    windows and a host's threads must never hang on another program. */
class LoudnessAnalyserPluginSettings
{
public:
    /** How long an operation waits for the file by default: another program holds it only for one
        read-modify-write, so waiting longer means it hangs. */
    static constexpr int defaultWaitMs = 30000;

    /** Thrown when the file stays held by another program or another store longer than the wait. */
    class FileHeld : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    /** The store over the user's settings file, getDefaultSettingsFile(). [not the audio thread] */
    LoudnessAnalyserPluginSettings();

    /** The store over the given file; its folder is created on the first save. [not the audio thread] */
    explicit LoudnessAnalyserPluginSettings (const juce::File& settingsFile);

    /** A store whose factory presets are the given table (the analyser plug-in's has no
        dialogue-gated presets): over the user's settings file, or over the given one. [not the audio thread] */
    explicit LoudnessAnalyserPluginSettings (std::map<std::string, MeterPreset> factoryTable);
    LoudnessAnalyserPluginSettings (const juce::File& settingsFile, std::map<std::string, MeterPreset> factoryTable);

    /** Marks the constructor that leaves the file alone, with the wait its operations take. */
    struct OpenLater
    {
        explicit OpenLater (int operationWaitMs) : waitMs (operationWaitMs) {}
        int waitMs;
    };

    /** A store over the user's settings file that neither reads the file nor waits for it yet, for
        constructors on a host's threads, which must not wait for another program. Until its first
        operation succeeds, its cached copy holds the defaults; that operation opens the file under
        the lock and reads it afresh, as every operation does, so nothing from before is ever
        written over it. Every operation given no wait of its own waits at most the given one for
        the file. [not the audio thread] */
    LoudnessAnalyserPluginSettings (std::map<std::string, MeterPreset> factoryTable, OpenLater openLater);

    ~LoudnessAnalyserPluginSettings();

    /** $XDG_CONFIG_HOME (or ~/.config)/KoluLoudnessSuiteSurround/KoluLoudnessSuiteSurround.settings. [not the audio
     * thread] */
    static juce::File getDefaultSettingsFile();

    /** The preset of that name with the warning settings stored under it (unset bounds when there
        are none). Throws std::runtime_error "No preset with name <name> found", or an error naming
        the preset when its stored entry cannot be read. [not the audio thread] */
    MeterWarningPreset GetMeterPreset (juce::String name);

    /** The preset of that name with its warning settings, or nothing when no preset has the name,
        looked up in one operation that waits at most waitMs for the file. FileHeld when it is held
        longer, and the lookup's errors for a stored entry that cannot be read. [not the audio thread] */
    std::optional<MeterWarningPreset> FindMeterPreset (const juce::String& name, int waitMs);

    /** Every preset, each with its warning settings: the factory presets in name order, then the
        user presets in stored order. Entries that cannot be read are left out and described in
        `problems` when given; a user preset named like a factory preset or like an earlier user
        preset is hidden by it. [not the audio thread] */
    std::vector<MeterWarningPreset> GetAllPresets (juce::StringArray* problems = nullptr);

    /** Reads one stored preset object tolerantly (see PresetJson::Strictness). [not the audio thread] */
    MeterPreset getPresetFromJson (juce::var object);

    /** Reads one stored warning object tolerantly. [not the audio thread] */
    WarningSettings getWarningSettingsFromJson (juce::var object);

    /** Sets the preset's keys on the object in their fixed order. [not the audio thread] */
    void setMeterPresetOnDynamicObject (juce::DynamicObject* object, MeterPreset preset);

    /** Sets "Name" and the bounds on the object in their fixed order. [not the audio thread] */
    void setWarningSettingOnDynamicObject (juce::DynamicObject* object, juce::String name, WarningSettings warnings);

    /** True when a factory preset or a stored user preset has that name. [not the audio thread] */
    bool DoesPresetExist (juce::String name);

    /** Stores the name as the last preset used and saves. [not the audio thread] */
    void SaveAsLastPreset (juce::String name);

    /** The last preset used; "EBU R-128 v.3" when none is stored or the stored one can no longer
        be loaded. [not the audio thread] */
    juce::String GetLastPresetName();

    /** The last preset used with its warning settings, read in one operation that waits at most
        waitMs for the file; the store's "held by another program" error when it is held longer,
        and the lookup's errors. [not the audio thread] */
    MeterWarningPreset GetLastPreset (int waitMs);

    /** Replaces or adds the warning settings of an existing preset and saves; std::runtime_error
        "Preset doesn't exists!" for an unknown name. [not the audio thread] */
    void UpdateWarningSetting (juce::String name, WarningSettings warnings);

    /** Adds a user preset with its warning settings and saves both at once; std::runtime_error when
        a factory or user preset already has the name. [not the audio thread] */
    void SaveNewPreset (MeterPreset preset, WarningSettings warnings);

    /** The RMS window in milliseconds: the stored value when it is a positive multiple of 100,
        else 300. [not the audio thread] */
    int GetRMSWindowLength (std::optional<int> waitMs = {});

    /** GetAllPresets as a list: the preset selector's and the settings window's rows. [not the audio thread] */
    std::list<MeterWarningPreset> GetMeterPresets();

    /** Remembers the layout chosen for a channel count under "ConfigurationFor<N>Channels" and
        saves when it changed; one and two channels always store "Mono" and "Stereo". [not the audio thread] */
    void SaveLastChannelConfiguration (int numChannels, ChannelConfigurationType type, std::optional<int> waitMs = {});

    /** The layout last chosen for a channel count, else that count's default (Mono, Stereo, L_R_C,
        L_R_Ls_Rs, 5.0, 5.1, 6.1, 7.1, 7.0.2, 7.1.2). std::runtime_error "<N> channels are not
        supported. No channel layout found." outside 1 to 10, and the layout lookup's error for a
        stored text that names none. [not the audio thread] */
    ChannelConfigurationType GetLastChannelConfiguration (int numChannels, std::optional<int> waitMs = {});

    /** GetLastChannelConfiguration as of the store's last operation, from getCachedSettings(): reads
        nothing and never waits; the count's default while nothing (or no layout name) is stored.
        The same error outside 1 to 10. [any thread but the audio thread] */
    ChannelConfigurationType getCachedLastChannelConfiguration (int numChannels) const;

    /** The layout used for a channel count while none is stored; the same error outside 1 to 10. [not the audio thread]
     */
    static ChannelConfigurationType GetDefaultChannelConfiguration (int numChannels);

    /** A setting as stored, or the default when absent. [not the audio thread] */
    juce::String ReadSetting (const juce::String& key, const juce::String& defaultValue = {},
                              std::optional<int> waitMs = {});

    /** Changes settings under the lock on a fresh copy of the file and saves at once, as every
        operation of the store does; for callers that write keys themselves ("RmsWindowLength",
        an edited user preset in "Presets", the channel layouts). If the change throws or the save
        fails, nothing is saved and the error is passed on. [not the audio thread] */
    void WriteSettings (const std::function<void (juce::PropertySet& settings)>& change,
                        std::optional<int> waitMs = {});

    /** The settings file. [any thread] */
    const juce::File& getFile() const noexcept { return file; }

    /** What the store read or wrote in its last operation, for callers that must not wait for the
        file or parse it. */
    struct CachedSettings
    {
        juce::String lastPresetName;  // as GetLastPresetName() gave it then
        int rmsWindowLengthMs = 300;  // as GetRMSWindowLength() gave it then
        juce::StringPairArray values; // every key as stored, "Presets" and "Warnings" as JSON text
    };

    /** The copy of the settings as of this store's last operation: takes no lock on the file and
        reads nothing, so paint and timer callbacks may call it. It does not see what other stores
        or programs saved since; any operation (or refreshCache) brings it up to date.
        [any thread but the audio thread] */
    std::shared_ptr<const CachedSettings> getCachedSettings() const;

    /** Every preset with its warning settings, as GetAllPresets gives them, from the cached copy:
        reads nothing and never waits. [any thread but the audio thread] */
    std::vector<MeterWarningPreset> getCachedPresets (juce::StringArray* problems = nullptr) const;

    /** The preset of that name with its warning settings, as FindMeterPreset gives it, from the
        cached copy: reads nothing and never waits. Nothing when no preset has the name; the
        lookup's errors for a stored entry that cannot be read. [any thread but the audio thread] */
    std::optional<MeterWarningPreset> findCachedPreset (const juce::String& name) const;

    /** Reads the file afresh into the cached copy. [not the audio thread] */
    void refreshCache();

    /** How long an operation given no wait of its own waits for the file. [any thread] */
    int getOperationWaitMs() const noexcept { return operationWaitMs; }

    const std::map<std::string, MeterPreset> factoryPresets;
    const float infinityReplacement;

private:
    class Session;

    void openLocked();
    void reloadFromDisk();
    void keepCopyOfDamagedFile();
    void saveOrThrow();
    juce::var entriesForWriting (const juce::String& key);
    bool doesPresetExistIn (const juce::PropertySet& stored, const juce::String& name) const;
    MeterWarningPreset lookUpIn (const juce::PropertySet& stored, const juce::String& name) const;
    std::vector<MeterWarningPreset> allPresetsIn (const juce::PropertySet& stored, juce::StringArray* problems) const;
    juce::String lastPresetNameLocked() const;
    int rmsWindowLengthLocked() const;
    void publishCacheLocked();

    juce::File file;
    int operationWaitMs = defaultWaitMs;
    std::shared_ptr<std::mutex> fileMutex; // shared by every store of this file in this copy of the code
    SettingsFileLock fileLock;
    std::unique_ptr<juce::PropertiesFile> settings; // made by the first operation that gets the file
    juce::MemoryBlock contentAlreadyCopiedAside;
    bool damagedFileNotCopied = false;

    mutable std::mutex cacheMutex; // held only to swap or copy the pointer below
    std::shared_ptr<const CachedSettings> cached;

    JUCE_DECLARE_NON_COPYABLE (LoudnessAnalyserPluginSettings)
};

} // namespace kolu
