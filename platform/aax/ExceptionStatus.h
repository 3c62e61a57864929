#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <exception>

namespace kolu
{

/** The error record a plug-in processor keeps for its editor: a flag that is never cleared once
    set and the text of the last error reported.

    Any thread reports, the audio thread included: a report copies at most 255 bytes of text into
    fixed storage and never allocates, locks or waits. A report that meets another one being
    written is dropped rather than waited for (the flag is still set). Readers get the text as it
    was last completely written. */
class ExceptionStatus
{
public:
    static constexpr std::size_t maxTextBytes = 255;

    ExceptionStatus() noexcept { store ("noException"); }

    /** Records an error with its text; a null text is recorded as empty. [any thread] */
    void report (const char* text) noexcept;

    /** Records what the exception says: its what() for a standard exception, "Unkown issue" for
        anything else. Call from a catch block with std::current_exception(). [any thread] */
    void report (std::exception_ptr error) noexcept;

    /** Records the exception being handled, as report (std::current_exception()) does. Call it from a catch
        block: every entry point of a processor ends its catch-all so. [any thread] */
    void reportCurrent() noexcept { report (std::current_exception()); }

    /** Records an error a caller caught (the editors' hand-over), with its what() text. [any thread] */
    void report (const std::exception& error) noexcept { report (error.what()); }

    /** Copies another record's error (flag and text), when it has one. [any thread] */
    void reportFrom (const ExceptionStatus& other) noexcept;

    /** "noException" until the first report, then the last text. [any thread but the audio thread] */
    juce::String getExceptionMessage() const;

    std::atomic<bool> exceptionOccurred{ false };

private:
    void store (const char* text) noexcept;
    void copyText (char* destination) const noexcept;

    std::array<std::atomic<char>, maxTextBytes + 1> text{};
    std::atomic<unsigned> version{ 0 }; // odd while a report is being written
};

} // namespace kolu
