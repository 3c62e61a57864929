#include "areas/WarningAreas.h"
#include "history/SectorisedHistoryVector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace history_threading_test
{

using namespace kolu;

// One thread writes while another reads, as the meter's drain thread and the message thread do. Run under
// ThreadSanitizer: any unsynchronised access fails the run.

namespace
{
constexpr auto noValue = std::numeric_limits<float>::infinity();

// Values the writer stores: the first pass writes -index / 1000, the pass after the jump back writes lower
// values, so every value a reader can meet lies in a known range.
float firstPassValue (unsigned long long index) { return -static_cast<float> (index % 1000) / 10.0f; }
float secondPassValue (unsigned long long index) { return -200.0f - static_cast<float> (index % 7); }
} // namespace

TEST (HistoryThreading, ReaderWalksAHistoryWhileTheWriterGrowsAndRewritesIt)
{
    // Small blocks, so that the writer publishes many pages and blocks while the reader walks them.
    SectorisedHistoryVector history (8, 4, 20, 48000.0f);
    constexpr unsigned long long numValues = 40'000; // about 20 pages of 256 blocks
    constexpr unsigned long long jumpBackTo = 10'000;
    std::atomic<bool> readerStarted{ false };
    std::atomic<bool> writerDone{ false };

    std::thread writer (
        [&]
        {
            while (!readerStarted.load()) // make sure the two really overlap
                std::this_thread::yield();
            for (unsigned long long i = 0; i < numValues; ++i)
                history.writeValue (i, firstPassValue (i));
            for (unsigned long long i = jumpBackTo; i < numValues; ++i) // the host transport jumped back
                history.writeValue (i, secondPassValue (i));
            writerDone.store (true);
        });

    int badValues = 0;
    int badMaxima = 0;
    int passes = 0;
    readerStarted.store (true);
    while (!writerDone.load() || passes < 2)
    {
        const auto lastIndex = history.getLastIndex();
        for (unsigned long long i = 0; i <= lastIndex; i += 3)
        {
            const auto v = history.readValue (i);
            if (v != noValue && !(v <= 0.0f && v >= -206.0f))
                ++badValues;
        }
        const auto maximum = history.GetMaxValue();
        // Index 0 holds the largest value (0) from the first write on and is never rewritten, so every answer,
        // also one worked out while the writer recomputes a rewritten sector, is "nothing yet" or 0.
        if (maximum != noValue && maximum != 0.0f)
            ++badMaxima;
        (void) history.hasContentInSection (0, 1'000'000);
        (void) history.getNumBlockSlots();
        ++passes;
    }
    writer.join();

    EXPECT_EQ (badValues, 0);
    EXPECT_EQ (badMaxima, 0);
    EXPECT_EQ (history.getLastIndex(), numValues - 1);
    EXPECT_EQ (history.GetMaxValue(), 0.0f); // index 0 (and every 1000th before the jump) keeps 0
    EXPECT_EQ (history.readValue (jumpBackTo), secondPassValue (jumpBackTo));
}

TEST (HistoryThreading, ReaderCopiesWarningAreasWhileTheWriterUpdatesThem)
{
    WarningAreas warnings;
    warnings.maxValue = -1.0f;
    warnings.minValue = -10.0f;
    warnings.updateIntervalSamples = 960;
    std::atomic<bool> readerStarted{ false };
    std::atomic<bool> writerDone{ false };

    std::thread writer (
        [&]
        {
            while (!readerStarted.load()) // make sure the two really overlap
                std::this_thread::yield();
            const float values[] = { -0.5f, -0.5f, -5.0f, -12.0f, -12.0f, -5.0f };
            for (unsigned long long step = 0; step < 30'000; ++step)
            {
                const auto position = 960 * (1 + (step < 20'000 ? step : step - 15'000)); // jumps back once
                std::lock_guard<std::mutex> lock (warnings.mutex);
                warnings.UpdateWarnings (values[step % 6], position);
            }
            writerDone.store (true);
        });

    int unsortedCopies = 0;
    std::size_t largestCopy = 0;
    readerStarted.store (true);
    while (!writerDone.load())
    {
        std::vector<MarkedArea> copy;
        {
            std::lock_guard<std::mutex> lock (warnings.mutex);
            copy.assign (warnings.areas.begin(), warnings.areas.end());
        }
        for (std::size_t i = 0; i < copy.size(); ++i)
            if (copy[i].start > copy[i].end || (i > 0 && copy[i].start <= copy[i - 1].end))
                ++unsortedCopies;
        largestCopy = std::max (largestCopy, copy.size());
    }
    writer.join();

    EXPECT_EQ (unsortedCopies, 0);
    std::lock_guard<std::mutex> lock (warnings.mutex);
    EXPECT_FALSE (warnings.areas.empty());
}

} // namespace history_threading_test
