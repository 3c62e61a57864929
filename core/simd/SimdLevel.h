#pragma once

#include <optional>
#include <string_view>

namespace kolu::simd
{
// The instruction-set levels our vector kernels are written for, lowest first. Each level includes the ones
// below it, so a kernel written for a level runs wherever that level or a higher one is active.
//  - baseline: what every processor of the architecture has (SSE2 on x86-64); every kernel has a plain twin here.
//  - avx2:     AVX2 with FMA.
//  - avx512:   AVX2 and FMA plus AVX-512 F, VL and DQ.
enum class Level : int
{
    baseline = 0,
    avx2 = 1,
    avx512 = 2,
};

// The highest level this processor and its operating system offer, detected once. [any thread]
Level supportedLevel() noexcept;

// The level every kernel runs at: the supported level, lowered by the environment variable KOLU_SIMD
// ("baseline", "avx2" or "avx512", read once), by limitLevel and, on the calling thread, by a ThreadLevelLimit.
// Never higher than supportedLevel. [any thread]
Level activeLevel() noexcept;

// True when kernels written for `level` may run now. [any thread]
inline bool isActive (Level level) noexcept { return static_cast<int> (activeLevel()) >= static_cast<int> (level); }

// Lowers the active level for the rest of the process; a request above the active level changes nothing.
// Kernels pick their variant when the object that runs them is built or prepared, so lower the level before
// building meters and limiters. [any thread]
void limitLevel (Level level) noexcept;

// Lowers the active level on the calling thread while it lives, for the objects built meanwhile: a test builds
// one at a lower level beside one at the active level and compares them. Other threads, and this one once the
// limit is gone, keep the level they had. Limits nest; none raises the level. [any thread]
class ThreadLevelLimit
{
public:
    explicit ThreadLevelLimit (Level level) noexcept;
    ~ThreadLevelLimit();
    ThreadLevelLimit (const ThreadLevelLimit&) = delete;
    ThreadLevelLimit& operator= (const ThreadLevelLimit&) = delete;

private:
    int previous;
};

// "baseline", "avx2" or "avx512".
const char* nameOf (Level level) noexcept;

// The level a name stands for, or nothing for an unknown name.
std::optional<Level> levelNamed (std::string_view name) noexcept;
} // namespace kolu::simd
