// Loads a VST3 bundle through the framework's VST3 hosting, as the plug-in tests' host does, and checks the name
// the plug-in shows a host. For the installed-layout test, which loads the installed bundles from outside the build:
//     kolu_load_vst3_bundle <bundle.vst3> <expected name>

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: kolu_load_vst3_bundle <bundle.vst3> <expected name>\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI framework;
    const juce::String bundle (argv[1]);
    const juce::String expectedName (argv[2]);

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
    std::cout << bundle << ": " << instance->getName() << " " << instance->getPluginDescription().version << "\n";
    return 0;
}
