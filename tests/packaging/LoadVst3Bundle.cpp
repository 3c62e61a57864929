// Loads a VST3 bundle through the framework's VST3 hosting, as the plug-in tests' host does, and checks the name
// the plug-in shows a host and the class ID hosts store in their sessions (the framework's uniqueId, derived from
// it). For the installed-layout test, which loads the installed bundles from outside the build:
//     kolu_load_vst3_bundle <bundle.vst3> <expected name> <expected uniqueId, 8 hex digits>

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: kolu_load_vst3_bundle <bundle.vst3> <expected name> <expected uniqueId>\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI framework;
    const juce::String bundle (argv[1]);
    const juce::String expectedName (argv[2]);
    const juce::String expectedId (argv[3]);

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, bundle);
    if (descriptions.isEmpty())
    {
        std::cerr << bundle << ": the framework's VST3 hosting finds no plug-in in it\n";
        return 1;
    }
    juce::String error;
    const auto instance = format.createInstanceFromDescription (*descriptions[0], 48000.0, 512, error);
    if (instance == nullptr)
    {
        std::cerr << bundle << ": cannot instantiate the plug-in: " << error << "\n";
        return 1;
    }
    if (instance->getName() != expectedName)
    {
        std::cerr << bundle << ": the plug-in calls itself \"" << instance->getName() << "\", not \"" << expectedName
                  << "\"\n";
        return 1;
    }
    const auto id = juce::String::toHexString (descriptions[0]->uniqueId).paddedLeft ('0', 8);
    std::cout << bundle << ": " << instance->getName() << " " << instance->getPluginDescription().version
              << ", uniqueId " << id << "\n";
    if (id != expectedId.toLowerCase())
    {
        std::cerr << bundle << ": the class ID changed (uniqueId " << id << ", not " << expectedId
                  << "): hosts would not find the plug-in of their saved sessions\n";
        return 1;
    }
    return 0;
}
