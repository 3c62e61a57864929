#pragma once

#include "settings/LoudnessAnalyserPluginSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kolu::test
{

/** Holds the user's settings file inside one change of a store, as another program or another instance's store
    would, until let go. */
class Holder
{
public:
    virtual ~Holder() = default;
    /** True while the file is still held. */
    virtual bool holding() = 0;
    /** Lets the file go and waits until the holder has ended. */
    virtual void letGo() = 0;
};

/** A store of this process on another thread; its change is given up, so nothing is written. */
class ThreadHolder : public Holder
{
public:
    explicit ThreadHolder (const juce::File& file)
    {
        std::promise<void> held;
        auto heldNow = held.get_future();
        thread = std::thread (
            [this, file, held = std::move (held)]() mutable
            {
                try
                {
                    LoudnessAnalyserPluginSettings (file).WriteSettings (
                        [&] (juce::PropertySet&)
                        {
                            held.set_value();
                            while (!released.load())
                                std::this_thread::sleep_for (std::chrono::milliseconds (5));
                            throw std::runtime_error ("given up");
                        });
                }
                catch (const std::runtime_error&)
                {
                }
            });
        heldNow.wait();
    }
    ~ThreadHolder() override { letGo(); }
    bool holding() override { return !released.load(); }
    void letGo() override
    {
        released = true;
        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> released{ false };
    std::thread thread;
};

/** The store's test worker in a program of its own; it sets "HeldBy" when it lets go after holdMs. */
class ProgramHolder : public Holder
{
public:
    explicit ProgramHolder (const juce::File& file, int holdMs = 3000)
    {
        const auto marker = file.getSiblingFile ("holding");
        marker.deleteFile();
        EXPECT_TRUE (program.start (juce::StringArray{ KOLU_SETTINGS_STORE_WORKER, "hold", file.getFullPathName(),
                                                       marker.getFullPathName(), juce::String (holdMs) }));
        // Starting can take long under a sanitizer; the program ends by itself if anything goes wrong.
        while (!marker.exists() && program.isRunning())
            juce::Thread::sleep (5);
        EXPECT_TRUE (marker.exists()) << program.readAllProcessOutput();
        marker.deleteFile();
    }
    bool holding() override { return program.isRunning(); }
    void letGo() override // it lets go after its time
    {
        const auto output = program.readAllProcessOutput();
        // The framework reports 0 for a program that has closed its output but not yet ended.
        EXPECT_TRUE (program.waitForProcessToFinish (60000));
        EXPECT_EQ (program.getExitCode(), 0u) << output;
    }
    /** Ends the program before its time; the lock goes with it. */
    void stop()
    {
        program.kill();
        program.waitForProcessToFinish (10000);
    }

private:
    juce::ChildProcess program;
};

struct HolderCase
{
    const char* label;
    std::function<std::unique_ptr<Holder>()> hold;
};

/** The two ways the settings file is held: by another store of this process and by another program. */
inline std::vector<HolderCase> holdersOf (const juce::File& userFile)
{
    return { { "held by another instance's store", [userFile] { return std::make_unique<ThreadHolder> (userFile); } },
             { "held by another program", [userFile] { return std::make_unique<ProgramHolder> (userFile); } } };
}

} // namespace kolu::test
