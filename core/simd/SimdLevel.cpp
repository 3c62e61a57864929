#include "simd/SimdLevel.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace kolu::simd
{
namespace
{
Level detect() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    const bool hasAvx2 = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    if (!hasAvx2)
        return Level::baseline;
    const bool hasAvx512 = __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") &&
                           __builtin_cpu_supports ("avx512dq");
    return hasAvx512 ? Level::avx512 : Level::avx2;
#else
    return Level::baseline;
#endif
}

// The environment may only lower the level: asking for more than the processor has would end in an illegal
// instruction. An unknown name is reported once and ignored.
Level initialLevel() noexcept
{
    const auto supported = supportedLevel();
    const char* requested = std::getenv ("KOLU_SIMD");
    if (requested == nullptr || *requested == '\0')
        return supported;
    const auto named = levelNamed (requested);
    if (!named)
    {
        std::fprintf (stderr, "KOLU_SIMD=%s is not one of baseline, avx2, avx512: ignored\n", requested);
        return supported;
    }
    return std::min (*named, supported);
}

std::atomic<int>& active() noexcept
{
    static std::atomic<int> level{ static_cast<int> (initialLevel()) };
    return level;
}

// The calling thread's ThreadLevelLimit, the highest level while there is none; read only while some thread
// has a limit: the first use of a thread-local variable of a loaded plug-in may allocate, and the audio thread
// asks for the level.
thread_local int threadLimit = static_cast<int> (Level::avx512);
std::atomic<int> threadLimitsAlive{ 0 };
} // namespace

Level supportedLevel() noexcept
{
    static const Level level = detect();
    return level;
}

Level activeLevel() noexcept
{
    const int level = active().load (std::memory_order_relaxed);
    if (threadLimitsAlive.load (std::memory_order_acquire) == 0)
        return static_cast<Level> (level);
    return static_cast<Level> (std::min (level, threadLimit));
}

void limitLevel (Level level) noexcept
{
    auto& current = active();
    int seen = current.load (std::memory_order_relaxed);
    while (static_cast<int> (level) < seen &&
           !current.compare_exchange_weak (seen, static_cast<int> (level), std::memory_order_relaxed))
    {
    }
}

ThreadLevelLimit::ThreadLevelLimit (Level level) noexcept : previous (threadLimit)
{
    threadLimit = std::min (threadLimit, static_cast<int> (level));
    threadLimitsAlive.fetch_add (1, std::memory_order_acq_rel);
}

ThreadLevelLimit::~ThreadLevelLimit()
{
    threadLimit = previous;
    threadLimitsAlive.fetch_sub (1, std::memory_order_acq_rel);
}

const char* nameOf (Level level) noexcept
{
    switch (level)
    {
        case Level::baseline:
            return "baseline";
        case Level::avx2:
            return "avx2";
        case Level::avx512:
            return "avx512";
    }
    return "baseline";
}

std::optional<Level> levelNamed (std::string_view name) noexcept
{
    for (auto level : { Level::baseline, Level::avx2, Level::avx512 })
        if (name == nameOf (level))
            return level;
    return std::nullopt;
}
} // namespace kolu::simd
