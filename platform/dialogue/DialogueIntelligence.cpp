#include "DialogueIntelligence.h"

#include "SpeechDetector.h"
#include "VoiceActivityEngine.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>

using kolu::dialogue::SpeechDetector;
using kolu::dialogue::VoiceActivityEngine;

static_assert (std::is_trivially_destructible_v<SpeechDetector>,
               "a state block is freed by the caller without running a destructor");
static_assert (alignof (SpeechDetector) <= alignof (std::max_align_t),
               "a state block comes from the C allocator, which aligns for max_align_t only");

namespace
{
/*  The engines, by the address of the state block that uses them. A block handed to di_init again
    (the caller re-initialises on every position change) keeps its engine instead of leaking it, and
    a block's bytes never have to be trusted to tell whether it already has one: fresh memory from
    the C allocator may hold anything. */
class EngineRegistry
{
public:
    VoiceActivityEngine* engineFor (const void* state)
    {
        const std::scoped_lock lock (mutex);
        auto& engine = engines[state];
        if (engine == nullptr)
            engine = std::make_unique<VoiceActivityEngine>();
        return engine.get();
    }

    // True when the block had an engine, that is, when di_init built a detector in it.
    bool release (const void* state)
    {
        std::unique_ptr<VoiceActivityEngine> released;
        const std::scoped_lock lock (mutex);
        if (const auto found = engines.find (state); found != engines.end())
        {
            released = std::move (found->second);
            engines.erase (found);
            return true;
        }
        return false;
    }

private:
    std::mutex mutex;
    std::map<const void*, std::unique_ptr<VoiceActivityEngine>> engines;
};

// Never destroyed: a meter that outlives static destruction may still release its states.
EngineRegistry& registry()
{
    static auto* instance = new EngineRegistry();
    return *instance;
}
} // namespace

std::size_t di_state_size (int sampleRate, int blockLength)
{
    return SpeechDetector::supports (sampleRate, blockLength) ? sizeof (SpeechDetector) : 0;
}

int di_init (void* state, int sampleRate, int blockLength)
{
    if (state == nullptr)
        return DI_NULL_STATE;
    if (!kolu::dialogue::RateConverter::supports (sampleRate))
        return DI_UNSUPPORTED_SAMPLE_RATE;
    if (!SpeechDetector::supports (sampleRate, blockLength))
        return DI_BAD_BLOCK_LENGTH;

    // Built unprepared first, so that a failure below leaves a block di_process refuses.
    auto* detector = new (state) SpeechDetector();
    try
    {
        auto* engine = registry().engineFor (state);
        if (!engine->reset())
            return DI_ENGINE_FAILURE;

        detector->prepare (sampleRate, blockLength, *engine);
        return DI_OK;
    }
    catch (...)
    {
        return DI_ENGINE_FAILURE;
    }
}

int di_process (void* state, const float* samples, int n)
{
    if (state == nullptr)
        return DI_NULL_STATE;

    auto* detector = std::launder (static_cast<SpeechDetector*> (state));
    if (!detector->isPrepared())
        return DI_NOT_INITIALISED;
    return detector->process (samples, n);
}

void di_release (void* state)
{
    if (state == nullptr)
        return;

    if (registry().release (state))
        std::launder (static_cast<SpeechDetector*> (state))->forget();
}
