#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kolu::test
{

/** A small LV2 host on lilv for tests and benchmarks: loads one plug-in by its URI (from a given
    bundle, or from the system's LV2 path), gives it the features that JUCE's plug-ins require
    (URID map and unmap, options with sample rate and bounded block lengths), connects every port
    and runs blocks of audio through it.

    - Audio ports are fed from and written to the caller's buffers (never in place).
    - Control input ports start at their default values; set them by symbol. Control outputs (a
      latency port, a meter reading) are read by symbol after a block.
    - Atom input ports receive an event sequence each block. With a transport set, a
      time:Position object (frame, speed, beats, tempo) is put at the start of the sequence: on
      every block while the transport is rolling or always-sent, else only on the next block.
    - Atom output ports get a fresh buffer each block; the parameter values the plug-in reports on them
      (patch:Set with a float) are kept, the newest per parameter. CV ports are connected to silent buffers.

    Not real-time safe to construct; `process` itself never allocates. One thread at a time. */
class Lv2TestHost
{
public:
    struct Transport
    {
        bool rolling = true;
        long long frame = 0;
        double beatsPerMinute = 120.0;
    };

    enum class PositionEvents
    {
        everyBlock,   // a position on every block, advancing while rolling (what a playing host sends)
        nextBlockOnly // one position on the next block, none afterwards
    };

    /** Loads and instantiates the plug-in. bundlePath (a folder ending in ".lv2") is loaded
        alone when given; else the whole system LV2 path is searched. std::runtime_error when the
        plug-in cannot be found or instantiated. */
    Lv2TestHost (const std::string& pluginUri, double sampleRate, int maxBlockLength,
                 const std::string& bundlePath = {});
    ~Lv2TestHost();

    Lv2TestHost (const Lv2TestHost&) = delete;
    Lv2TestHost& operator= (const Lv2TestHost&) = delete;

    int getNumAudioInputs() const noexcept;
    int getNumAudioOutputs() const noexcept;
    std::string getName() const;
    double getSampleRate() const noexcept;
    int getMaxBlockLength() const noexcept;

    /** Sets a control input port; false when no control input has that symbol. */
    bool setControl (const std::string& symbol, float value);
    /** The value of a control port (input or output) by symbol; empty when there is none. */
    std::optional<float> getControl (const std::string& symbol) const;
    /** The symbols of every control port, inputs and outputs. */
    std::vector<std::string> getControlSymbols() const;

    /** Sets a parameter that the plug-in declares as a writable lv2:Parameter (its URI, e.g.
        "<plug-in URI>:Threshold") to a float, with a patch:Set message in the next block's atom
        input sequence. Messages queued before a block are all sent with it, in order. */
    void setParameter (const std::string& parameterUri, float value);

    /** The value the plug-in last reported for a parameter (its URI, as for setParameter) with a patch:Set on an
        atom output, as a host's generic controls show it; empty while it has reported none. */
    std::optional<float> getReportedParameter (const std::string& parameterUri) const;

    /** Sends positions with the atom input sequence from the next block on (see PositionEvents). */
    void setTransport (Transport transport, PositionEvents events = PositionEvents::everyBlock);
    /** No more positions are sent. */
    void clearTransport() noexcept;

    void activate();
    void deactivate();

    /** Runs one block: numSamples (1 to the maximum block length) samples from inputs (one
        pointer per audio input) into outputs (one per audio output). std::invalid_argument for a
        block longer than the maximum. Activates the plug-in on first use. */
    void process (const float* const* inputs, float* const* outputs, int numSamples);

    /** One property of the plug-in's saved state: its key and type URIs, its bytes and flags. */
    struct StateProperty
    {
        std::string key;
        std::string type;
        std::vector<char> value;
        std::uint32_t flags = 0;
    };

    /** The plug-in's state, saved through its state interface; empty when it has none. */
    std::vector<StateProperty> saveState();

    /** Hands saved properties back through the plug-in's state interface; false when it has none or it
        reports a failure. */
    bool restoreState (const std::vector<StateProperty>& properties);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace kolu::test
