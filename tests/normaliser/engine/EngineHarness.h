#pragma once

// Drives a LoudnessMeterWorker headless through the message loop, with its own settings file and output folder.
#include "LoudnessMeterWorker.h"
#include "PrivateTemporaryFolder.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>

namespace kolu::test
{
/** A folder of its own for one test, inside the test's private home; deleted with the object. */
class TestFolder
{
public:
    TestFolder()
        : folder (juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                      .getNonexistentChildFile ("engine-test", "", false))
    {
        folder.createDirectory();
    }
    ~TestFolder() { folder.deleteRecursively(); }
    const juce::File& get() const { return folder; }
    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};

/** Runs the message loop until the predicate holds or the time is up; true when it held. */
inline bool runMessageLoopUntil (const std::function<bool()>& done, int timeoutMs = 600000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

/** Lets the message loop run for a while, delivering whatever is queued. */
inline void runMessageLoopFor (int milliseconds)
{
    runMessageLoopUntil ([] { return false; }, milliseconds);
}

/** The owner side of the engine, as the program's main component will hold it: settings, both meters, the
    private output folder and one worker per file, with every status text it receives recorded. */
class EngineHarness : public juce::ActionListener
{
public:
    explicit EngineHarness (const juce::File& workFolder)
        : settings (workFolder.getChildFile ("Kolu.settings")), outputFolder (workFolder)
    {
    }

    ~EngineHarness() override { worker.reset(); }

    void usePreset (const juce::String& name) { settings.SaveAsLastPreset (name); }

    /** A new worker for the file, as the program makes one for every file chosen. */
    void load (const juce::File& file)
    {
        worker.reset();
        worker = std::make_unique<LoudnessMeterWorker> (settings, analysisMeter, outputMeter, outputFolder.getFolder());
        worker->addActionListener (this);
        worker->setUpdateListener ([this] (float progress) { progressSeen.push_back (progress); });
        // The engine's lines go to standard output, as the program shows them, where the tests read them.
        worker->setEngineLineListener ([] (const juce::String& line) { std::cout << line << std::endl; });
        worker->setFile (file);
    }

    /** Waits for the text that ends the running pass: ANALYSED, NORMALISED or a failure; empty on time-out. */
    juce::String waitForEndOfPass (int timeoutMs = 600000)
    {
        const auto first = messages.size();
        juce::String end;
        runMessageLoopUntil (
            [&]
            {
                for (int i = first; i < messages.size(); ++i)
                    if (messages[i] == LoudnessMeterWorker::ANALYSED ||
                        messages[i] == LoudnessMeterWorker::NORMALISED ||
                        LoudnessMeterWorker::isFailureStatus (messages[i]))
                    {
                        end = messages[i];
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return end;
    }

    juce::String analyse()
    {
        worker->analyse();
        return waitForEndOfPass();
    }

    juce::String normalise()
    {
        worker->normalise();
        return waitForEndOfPass();
    }

    void actionListenerCallback (const juce::String& message) override { messages.add (message); }

    LoudnessAnalyserPluginSettings settings;
    std::unique_ptr<LoudnessMeter> analysisMeter;
    std::unique_ptr<LoudnessMeter> outputMeter;
    PrivateTemporaryFolder outputFolder;
    std::unique_ptr<LoudnessMeterWorker> worker;
    juce::StringArray messages;
    std::vector<float> progressSeen;
};
} // namespace kolu::test
