#pragma once

#include "settings/LoudnessAnalyserPluginSettings.h"

#include <gtest/gtest.h>

namespace kolu
{

/** A program's exit code once it has ended: the framework's getExitCode reports 0 for a program that has closed
    its output but not yet ended, which would hide its failure. 255 when it does not end within a minute. */
inline juce::uint32 exitCodeAtEnd (juce::ChildProcess& program)
{
    return program.waitForProcessToFinish (60000) ? program.getExitCode() : 255u;
}

/** A private folder per test holding the settings file; removed afterwards. */
class SettingsStoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The home folder is private to this test process (see the test main): tests running in
        // parallel never share a folder.
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                     .getNonexistentChildFile ("settings-test", {}, false);
        ASSERT_TRUE (folder.createDirectory().wasOk());
        settingsFile = folder.getChildFile ("KoluLoudnessSuiteSurround.settings");
    }

    void TearDown() override { folder.deleteRecursively(); }

    /** A value as it lies in the file, read without the store; "<absent>" when it is not there. */
    juce::String storedValue (const juce::String& key) const
    {
        if (auto xml = juce::parseXMLIfTagMatches (settingsFile, "PROPERTIES"))
            for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
                if (value->getStringAttribute ("name") == key)
                    return value->getStringAttribute ("val");
        return "<absent>";
    }

    /** Puts raw text under a key, as a hand edit or another program would. */
    void storeRaw (const juce::String& key, const juce::String& text)
    {
        LoudnessAnalyserPluginSettings (settingsFile)
            .WriteSettings ([&] (juce::PropertySet& s) { s.setValue (key, text); });
    }

    juce::Array<juce::File> damagedCopies() const
    {
        return folder.findChildFiles (juce::File::findFiles, false, settingsFile.getFileName() + ".damaged-*");
    }

    static MeterPreset userPreset (const std::string& name)
    {
        MeterPreset preset;
        preset.Name = name;
        preset.Category = online;
        preset.IntegratedGatingType = relativeGate8;
        preset.TargetIntegratedLoudness = -16.0f;
        preset.UpperIntegratedLoudnessToleranceLimit = -15.0f;
        preset.LowerIntegratedLoudnessToleranceLimit = -17.0f;
        preset.MaxTruePeak = -1.5f;
        preset.FullScaleLoudnessUnit = lkfs;
        preset.LoudnessUnit = lkfs;
        preset.FilterType = leqM;
        return preset;
    }

    juce::File folder, settingsFile;
};

} // namespace kolu
