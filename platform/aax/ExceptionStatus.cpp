/*
 * Keeps an error flag and text under a version counter used as a sequence lock. A writer makes the
 * counter odd, writes the characters, then makes it even. Readers copy until they see the same
 * even value before and after the copy.
 */
#include "ExceptionStatus.h"

#include <stdexcept>

namespace kolu
{

void ExceptionStatus::store (const char* message) noexcept
{
    auto current = version.load (std::memory_order_relaxed);
    // Only one writer at a time; a report meeting another one is dropped instead of waited for.
    if ((current & 1u) != 0 || !version.compare_exchange_strong (current, current + 1, std::memory_order_acquire))
        return;
    std::size_t i = 0;
    // Stops at the terminator, at a null message or after 255 bytes, so text[i] below is at most
    // text[255], the array's last slot.
    for (; message != nullptr && message[i] != '\0' && i < maxTextBytes; ++i)
        text[i].store (message[i], std::memory_order_relaxed);
    text[i].store ('\0', std::memory_order_relaxed);
    version.store (current + 2, std::memory_order_release);
}

void ExceptionStatus::report (const char* message) noexcept
{
    store (message);
    // Set after the text and with release, so a reader that acquires the flag as set also sees the
    // text that came with it, unless that store was dropped.
    exceptionOccurred.store (true, std::memory_order_release);
}

void ExceptionStatus::report (std::exception_ptr error) noexcept
{
    try
    {
        if (error != nullptr)
            std::rethrow_exception (error);
        report ("Unkown issue");
    }
    catch (const std::exception* e)
    {
        report (e != nullptr ? e->what() : "");
    }
    catch (const std::exception& e)
    {
        report (e.what());
    }
    catch (...)
    {
        report ("Unkown issue");
    }
}

void ExceptionStatus::copyText (char* destination) const noexcept
{
    for (;;)
    {
        const auto before = version.load (std::memory_order_acquire);
        if ((before & 1u) == 0)
        {
            for (std::size_t i = 0; i <= maxTextBytes; ++i)
                destination[i] = text[i].load (std::memory_order_relaxed);
            std::atomic_thread_fence (std::memory_order_acquire);
            // Retries while a write is in progress or when the counter moved during the copy, so
            // the copy is never a mix of two reports.
            if (version.load (std::memory_order_relaxed) == before)
                return;
        }
    }
}

void ExceptionStatus::reportFrom (const ExceptionStatus& other) noexcept
{
    if (!other.exceptionOccurred.load (std::memory_order_acquire))
        return;
    char copy[maxTextBytes + 1];
    other.copyText (copy);
    copy[maxTextBytes] = '\0';
    report (copy);
}

juce::String ExceptionStatus::getExceptionMessage() const
{
    char copy[maxTextBytes + 1];
    copyText (copy);
    copy[maxTextBytes] = '\0';
    return juce::String::fromUTF8 (copy);
}

} // namespace kolu
