#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace kolu
{

/** The error record a plug-in processor keeps for its editor: whether an error was reported (never
    cleared) and the text of the last one.

    Any thread may report, the audio thread included: the text is copied into a fixed buffer, so a
    report never allocates. A report that meets another one being written is dropped rather than
    waited for; the first error is the one that matters. */
class ExceptionStatus
{
public:
    static constexpr std::size_t maxMessageBytes = 511;

    /** Records an error with the given text (empty for null). [any thread] */
    void report (const char* message) noexcept
    {
        if (busy.test_and_set (std::memory_order_acquire))
            return;
        const auto length = message == nullptr ? 0 : std::min (std::strlen (message), maxMessageBytes);
        if (length > 0)
            std::memcpy (text.data(), message, length);
        text[length] = '\0';
        occurred.store (true, std::memory_order_relaxed);
        busy.clear (std::memory_order_release);
    }

    /** True once any error was reported. [any thread] */
    bool exceptionOccurred() const noexcept { return occurred.load (std::memory_order_acquire); }

    /** The last error's text, "noException" before the first. [message thread] */
    juce::String exceptionMessage() const
    {
        while (busy.test_and_set (std::memory_order_acquire))
            juce::Thread::yield();
        const auto message = juce::String::fromUTF8 (text.data());
        busy.clear (std::memory_order_release);
        return message;
    }

private:
    std::array<char, maxMessageBytes + 1> text{ "noException" };
    std::atomic<bool> occurred{ false };
    mutable std::atomic_flag busy = ATOMIC_FLAG_INIT;
};

} // namespace kolu
