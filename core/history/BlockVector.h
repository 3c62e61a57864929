#pragma once

#include <array>
#include <atomic>
#include <stdexcept>

namespace kolu
{

/** A paged store of fixed-size blocks, allocated on first write, that never moves a stored value.

    One thread writes, any number of threads read without a lock. The page table has a fixed size, so
    it never moves under a reader; a page or block is completely built and filled before it is published
    with a release store, and readers pick it up with an acquire load. Values themselves are relaxed
    atomics: a reader sees either the old or the new value of a slot, never a torn one.

    Index i lives in block b = i / blockSize, at offset i mod blockSize; block b lives in page b / 256, slot
    b mod 256. Page numbers 0 to 1024 are accepted (1025 pages); an index beyond them is refused before
    anything is allocated or changed. */
template <typename T>
class BlockVector
{
public:
    static constexpr unsigned long long blocksPerPage = 256;
    static constexpr unsigned long long maxPages = 1024; // the largest accepted page number

    /** An empty vector with one empty page; blockSize below 1 is refused. [any thread] */
    BlockVector (int blockSizeToUse, T defaultValueToUse)
        : blockSize (checkedBlockSize (blockSizeToUse)), defaultValue (defaultValueToUse)
    {
        pages[0].store (new Page(), std::memory_order_release);
        pageCount.store (1, std::memory_order_release);
    }

    virtual ~BlockVector()
    {
        for (auto& pageSlot : pages)
        {
            auto* page = pageSlot.load (std::memory_order_relaxed);
            if (page == nullptr)
                continue;
            for (auto& blockSlot : page->slots)
                delete[] blockSlot.load (std::memory_order_relaxed);
            delete page;
        }
    }

    BlockVector (const BlockVector&) = delete;
    BlockVector& operator= (const BlockVector&) = delete;

    /** Stores one value, allocating its page and block when needed; std::runtime_error "maximum memory
        capacity reached", with nothing changed, when the index lies beyond the last page. [writer thread] */
    virtual void writeValue (unsigned long long index, T value)
    {
        auto* block = prepareBlock (index);
        block[index % blockSizeUnsigned()].store (value, std::memory_order_relaxed);
        if (index > lastIndex.load (std::memory_order_relaxed))
            lastIndex.store (index, std::memory_order_release);
    }

    /** The stored value, or defaultValue where the block does not exist (also beyond the last page). [any thread] */
    T readValue (unsigned long long index) const noexcept
    {
        const auto* block = findBlock (index / blockSizeUnsigned());
        return block == nullptr ? defaultValue : block[index % blockSizeUnsigned()].load (std::memory_order_relaxed);
    }

    /** The highest index written so far; 0 before the first write. [any thread] */
    unsigned long long getLastIndex() const noexcept { return lastIndex.load (std::memory_order_acquire); }

    /** The number of block slots a walk over the pages visits: every page before the last counts 256, the
        last one as many slots as were ever touched in it. [any thread] */
    unsigned long long getNumBlockSlots() const noexcept
    {
        const auto numPages = static_cast<unsigned long long> (pageCount.load (std::memory_order_acquire));
        const auto* lastPage = pages[numPages - 1].load (std::memory_order_acquire);
        const auto lastPageSlots =
            static_cast<unsigned long long> (lastPage->slotCount.load (std::memory_order_acquire));
        return (numPages - 1) * blocksPerPage + lastPageSlots;
    }

    /** The values of a stored block, read-only, for readers that scan many neighbouring values with one
        lookup; nullptr when the block is not stored. [any thread] */
    const std::atomic<T>* findStoredBlock (unsigned long long blockNumber) const noexcept
    {
        return findBlock (blockNumber);
    }

    /** True when the block with this number has been allocated. [any thread] */
    bool hasBlock (unsigned long long blockNumber) const noexcept { return findBlock (blockNumber) != nullptr; }

    /** One past the largest index this vector accepts. [any thread] */
    unsigned long long getIndexLimit() const noexcept { return (maxPages + 1) * blocksPerPage * blockSizeUnsigned(); }

    /** Throws the capacity error when the index cannot be stored; changes nothing. [any thread] */
    void checkIndex (unsigned long long index) const
    {
        if (index >= getIndexLimit())
            throw std::runtime_error ("maximum memory capacity reached");
    }

    /** Allocates the page and block that hold this index, so that a later writeValue of it cannot throw or
        allocate. Used by writers that must update several stores together or not at all, and by one other
        thread that allocates ahead of the writer. [writer thread, or one thread allocating ahead] */
    void prepareIndex (unsigned long long index) { prepareBlock (index); }

    const int blockSize;
    const T defaultValue;

private:
    struct Page
    {
        std::array<std::atomic<std::atomic<T>*>, blocksPerPage> slots{};
        std::atomic<int> slotCount{ 0 }; // one more than the highest slot ever touched
    };

    static int checkedBlockSize (int size)
    {
        if (size < 1)
            throw std::invalid_argument ("blockSize must be at least 1");
        return size;
    }

    unsigned long long blockSizeUnsigned() const noexcept { return static_cast<unsigned long long> (blockSize); }

    const std::atomic<T>* findBlock (unsigned long long blockNumber) const noexcept
    {
        const auto pageNumber = blockNumber / blocksPerPage;
        if (pageNumber > maxPages)
            return nullptr;
        const auto* page = pages[pageNumber].load (std::memory_order_acquire);
        if (page == nullptr)
            return nullptr;
        return page->slots[blockNumber % blocksPerPage].load (std::memory_order_acquire);
    }

    // Every check comes first, so that a refused or failed allocation leaves the vector as it was.
    // Besides the writer, one other thread may allocate ahead (prepareIndex) at the same time:
    // pages and blocks are published by compare-and-swap, and the loser of a race frees its copy.
    std::atomic<T>* prepareBlock (unsigned long long index)
    {
        checkIndex (index);
        const auto blockNumber = index / blockSizeUnsigned();
        const auto pageNumber = blockNumber / blocksPerPage;
        const auto slotNumber = blockNumber % blocksPerPage;

        auto* page = pages[pageNumber].load (std::memory_order_acquire);
        if (page == nullptr)
        {
            auto* fresh = new Page();
            if (pages[pageNumber].compare_exchange_strong (page, fresh, std::memory_order_acq_rel))
                page = fresh;
            else
                delete fresh;
        }

        auto* block = page->slots[slotNumber].load (std::memory_order_acquire);
        if (block == nullptr)
        {
            auto* fresh = new std::atomic<T>[blockSizeUnsigned()];
            for (unsigned long long i = 0; i < blockSizeUnsigned(); ++i)
                fresh[i].store (defaultValue, std::memory_order_relaxed);
            if (page->slots[slotNumber].compare_exchange_strong (block, fresh, std::memory_order_acq_rel))
                block = fresh;
            else
                delete[] fresh;
        }

        // The counts only grow after the page and block they cover are published.
        raiseTo (page->slotCount, static_cast<int> (slotNumber + 1));
        raiseTo (pageCount, static_cast<int> (pageNumber + 1));
        return block;
    }

    static void raiseTo (std::atomic<int>& count, int needed) noexcept
    {
        auto current = count.load (std::memory_order_relaxed);
        while (current < needed && !count.compare_exchange_weak (current, needed, std::memory_order_release))
        {
        }
    }

    std::array<std::atomic<Page*>, maxPages + 1> pages{};
    std::atomic<int> pageCount{ 0 };
    std::atomic<unsigned long long> lastIndex{ 0 };
};

} // namespace kolu
