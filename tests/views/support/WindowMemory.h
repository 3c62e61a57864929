#pragma once

#include "../../support/AllocationGuard.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include <malloc.h>
#include <unistd.h>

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

/** Bytes in use on the C library's heap, by C and C++ code alike: in its arenas and in blocks mapped on their own. */
inline std::int64_t cHeapInUse()
{
    const auto info = ::mallinfo2();
    return (std::int64_t) (info.uordblks + info.hblkhd);
}

/** How much the C heap in use has grown since `atStart` once the message loop has brought it within `enough`, or after
    at most `seconds`, then the least growth seen. A window-sized pixel buffer of the display connection or the
    driver may still be in use for a moment after the window closed; one kept for good never comes back. [message
    thread] */
inline std::int64_t cHeapGrowthOnceSettled (std::int64_t atStart, std::int64_t enough, int seconds)
{
    auto least = cHeapInUse() - atStart;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) seconds * 1000;
    while (least > enough && juce::Time::getMillisecondCounter() < deadline)
    {
        TestWindow::pumpMessages (20);
        least = std::min (least, cHeapInUse() - atStart);
    }
    return least;
}

/** Bytes the C library's arenas have taken from the system, in use or kept free for later. */
inline std::int64_t cHeapsSize() { return (std::int64_t)::mallinfo2().arena; }

/** The process's resident memory in bytes, for the record only: how much of the memory freed into the C library's
    arenas the system has taken back depends on which thread freed what where, so on how busy the machine is. */
inline std::int64_t residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    std::int64_t pages = 0, residentPages = 0;
    statm >> pages >> residentPages;
    return residentPages * (std::int64_t)::sysconf (_SC_PAGESIZE);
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

/** What the C library's heap in use may grow by per window opened and closed, counting all the process holds there:
    the graphics driver's and Xlib's allocations and the pixels of the framework's images too. Some of it is kept
    for good by code that is not ours and cannot be given back from outside it (measured with heaptrack over 10 and
    60 openings of the limiter's window, Mesa 22.3's llvmpipe): 640 bytes per OpenGL attachment for the X visual the
    framework's context looks up for its window and never frees, 72 in the GL dispatcher's map from drawables to
    drivers, which keeps an entry for every window ever swapped, and 48 per window, in software too, in Xlib's record
    of the colour map the framework makes for each window and never frees. That is 760 bytes per opening through
    OpenGL. The heap in use grew by 0.8 KiB per opening from the 100th to the 300th, and by 1.6 KiB per opening
    over the first fifty after the warm-up, as caches of the display connection and the GL dispatcher fill. A
    window's pixels or a GL buffer left behind take hundreds of KiB at once, and a leak of more than 12 KiB per
    opening shows within fifty openings. The fixed slack covers what stays in use without being held: freed blocks that
    threads keep in caches of their own, and Xlib's list of spare event records, which grows with the most events
    ever queued at once. */
constexpr std::int64_t cHeapBytesPerWindowBound = 2048;
constexpr std::int64_t cHeapSlackBytes = 512 * 1024;

/** What the C library's heaps (the memory its arenas have taken from the system, in use or kept free for later) may
    grow by over all openings after the warm-up. Freed memory stays inside them and is used again: Mesa's llvmpipe
    frees some 35 MiB there when a context goes, which the next context takes again. Measured: they grow by about
    5 MiB over the first two openings through OpenGL, then by 0.3 MiB from the 10th opening to the 300th; after the
    warm-up of the tests here, by one step of about 4 MiB (3.8 over fifty openings of the analyser's window, 4.5
    over a hundred rounds of two), then not at all. So they reach a plateau; memory kept per opening, or freed
    where the next opening cannot use it again, keeps them growing past this. */
constexpr std::int64_t cHeapsGrowthBound = 16 * 1024 * 1024;

/** Whether expectFlatAllocationsOver bounds the C heap in use, or only prints it. */
enum class CHeapInUse
{
    bounded,
    printedOnly
};

/** Runs `open` (which opens a window, shows it, waits until it is painted and closes it again; false when it could
    not) a few times to warm up, then `cycles` times, and expects the live C++ allocations after each opening, once
    the message loop has settled, to stay within the bounds above of what they were after the warm-up, the C
    library's heap in use too unless asked not to, and its heaps to grow by no more than their bound. Prints the
    count after each opening. [message thread] */
inline void expectFlatAllocationsOver (int cycles, const std::function<bool()>& open, const std::string& what,
                                       CHeapInUse heapInUse = CHeapInUse::bounded)
{
    // The first windows build what a process keeps once: fonts, the house look's images, the display's GL state.
    for (int warmUp = 0; warmUp < 5; ++warmUp)
        ASSERT_TRUE (open()) << what << ": warm-up opening " << warmUp;
    const auto start = liveAllocationsOnceSettled ({}, 2);
    const auto heapAtStart = cHeapInUse();
    const auto heapsAtStart = cHeapsSize();
    const auto residentAtStart = residentBytes();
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
        if (heapInUse == CHeapInUse::bounded)
        {
            const auto heapBound = cHeapSlackBytes + (cycle + 1) * cHeapBytesPerWindowBound;
            ASSERT_LE (cHeapGrowthOnceSettled (heapAtStart, heapBound, 60), heapBound)
                << what << ": the C heap in use after opening " << cycle;
        }
    }
    std::cout << "\nthe C heap in use, the driver's and Xlib's included: " << (cHeapInUse() - heapAtStart)
              << " bytes more than after the warm-up; the C library's heaps: " << (cHeapsSize() - heapsAtStart) / 1024
              << " KiB more; resident: " << (residentBytes() - residentAtStart) / 1024
              << " KiB more (for the record)\n";
    EXPECT_LE (cHeapsSize() - heapsAtStart, cHeapsGrowthBound) << what << ": the C library's heaps";
}

} // namespace kolu::test
