#pragma once

#include "../../support/AllocationGuard.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <string>

#include <malloc.h>

namespace kolu::test
{

/** The program's live C++ allocations once the message loop has run until they are within `enough` (blocks and
    bytes), or after at most `seconds`, then the fewest blocks seen. A closed window gives some of its memory back
    only on later messages (its peer, the OpenGL renderer's thread and context), which a busy machine delivers later;
    memory kept for good never comes back, however long the loop runs. [message thread] */
inline LiveAllocations liveAllocationsOnceSettled (LiveAllocations enough, int seconds)
{
    const auto within = [&] (LiveAllocations a) { return a.blocks <= enough.blocks && a.bytes <= enough.bytes; };
    auto now = liveAllocations();
    auto fewest = now;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) seconds * 1000;
    while (!within (now) && juce::Time::getMillisecondCounter() < deadline)
    {
        TestWindow::pumpMessages (20);
        now = liveAllocations();
        if (now.blocks < fewest.blocks)
            fewest = now;
    }
    return within (now) ? now : fewest;
}

/** Bytes in use on the C library's heap, by C and C++ code alike, for the record. */
inline std::int64_t cHeapInUse()
{
    const auto info = ::mallinfo2();
    return (std::int64_t) (info.uordblks + info.hblkhd);
}

/** What a window may leave behind over a whole run of openings, counted in live C++ allocations (ours and the
    framework's; a graphics driver's own C allocations are not counted, nor are the pixels the framework's images
    take from malloc, though the image objects holding them are). Measured: no block, or one that stays the same over
    every opening, the bytes within a few dozen either way as strings land in blocks of a slightly different usable
    size. A window or a part of one left behind holds hundreds of blocks or more, and even one block or a growing
    buffer left per opening adds up to more than this over fifty openings; neither depends on how busy the machine
    is. */
constexpr std::int64_t windowCyclesBlockBound = 16;
constexpr std::int64_t windowCyclesByteBound = 4096;

/** Runs `open` (which opens a window, shows it, waits until it is painted and closes it again; false when it could
    not) a few times to warm up, then `cycles` times, and expects the live C++ allocations after each opening, once
    the message loop has settled, to stay within the bounds above of what they were after the warm-up. Prints
    the count after each opening. [message thread] */
inline void expectFlatAllocationsOver (int cycles, const std::function<bool()>& open, const std::string& what)
{
    // The first windows build what a process keeps once: fonts, the house look's images, the display's GL state.
    for (int warmUp = 0; warmUp < 5; ++warmUp)
        ASSERT_TRUE (open()) << what << ": warm-up opening " << warmUp;
    const auto start = liveAllocationsOnceSettled ({}, 2);
    const auto heapAtStart = cHeapInUse();
    std::cout << what << ": " << start.blocks << " live blocks, " << start.bytes << " bytes after the warm-up\n"
              << "after each opening, blocks (bytes) more than that:";
    auto previous = start;
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        ASSERT_TRUE (open()) << what << ": opening " << cycle;
        // No more than after the opening before, as a rule, which a moment of the message loop shows; what is not
        // back by then has a minute more to come back within the bounds.
        auto now = liveAllocationsOnceSettled (previous, 2);
        if (now.blocks - start.blocks > windowCyclesBlockBound || now.bytes - start.bytes > windowCyclesByteBound)
            now = liveAllocationsOnceSettled (
                { start.blocks + windowCyclesBlockBound, start.bytes + windowCyclesByteBound }, 60);
        previous = { std::max (now.blocks, start.blocks), std::max (now.bytes, start.bytes) };
        std::cout << " " << (now.blocks - start.blocks) << " (" << (now.bytes - start.bytes) << ")" << std::flush;
        ASSERT_LE (now.blocks - start.blocks, windowCyclesBlockBound)
            << what << ": blocks left after opening " << cycle;
        ASSERT_LE (now.bytes - start.bytes, windowCyclesByteBound) << what << ": bytes left after opening " << cycle;
    }
    // For comparison only: the C library's count also holds what Mesa's software driver keeps for later contexts
    // and the framework's per-context leftovers in Xlib, which vary with how busy the machine is.
    std::cout << "\nthe C heap in use, the driver's pools included: " << (cHeapInUse() - heapAtStart)
              << " bytes more than after the warm-up\n";
}

} // namespace kolu::test
