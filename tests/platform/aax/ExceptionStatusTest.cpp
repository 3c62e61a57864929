#include "aax/ExceptionStatus.h"

#include <gtest/gtest.h>

#include <functional>

#include <stdexcept>
#include <string>

namespace kolu::test::exception_status_test
{
namespace
{
class EmptyMessage : public std::exception
{
public:
    const char* what() const noexcept override { return ""; }
};

std::exception_ptr caught (const std::function<void()>& thrower)
{
    try
    {
        thrower();
    }
    catch (...)
    {
        return std::current_exception();
    }
    return nullptr;
}

TEST (ExceptionStatus, RecordsWhatEachKindOfErrorSays)
{
    static const std::runtime_error pointed ("thrown by pointer");
    struct Case
    {
        std::exception_ptr error;
        const char* expected;
        const char* label;
    };
    const Case cases[]{
        { caught ([] { throw std::runtime_error ("standard"); }), "standard", "std::exception" },
        { caught ([] { throw &pointed; }), "thrown by pointer", "pointer to std::exception" },
        { caught ([] { throw 42; }), "Unkown issue", "not a standard exception" },
        { caught ([] { throw EmptyMessage(); }), "", "empty what()" },
    };
    for (const auto& c : cases)
    {
        ExceptionStatus status;
        EXPECT_FALSE (status.exceptionOccurred.load()) << c.label;
        EXPECT_EQ (status.getExceptionMessage(), "noException") << c.label;
        status.report (c.error);
        EXPECT_TRUE (status.exceptionOccurred.load()) << c.label;
        EXPECT_EQ (status.getExceptionMessage(), juce::String (c.expected)) << c.label;
    }
}

TEST (ExceptionStatus, LongTextsAreCutAndRecordsCopyEachOther)
{
    ExceptionStatus status;
    const std::string longText (1000, 'x');
    status.report (longText.c_str());
    EXPECT_EQ (status.getExceptionMessage().length(), (int) ExceptionStatus::maxTextBytes);

    ExceptionStatus copy;
    copy.reportFrom (ExceptionStatus{});
    EXPECT_FALSE (copy.exceptionOccurred.load()) << "a record without an error copies nothing";
    status.report ("later error");
    copy.reportFrom (status);
    EXPECT_TRUE (copy.exceptionOccurred.load());
    EXPECT_EQ (copy.getExceptionMessage(), "later error");
}
} // namespace
} // namespace kolu::test::exception_status_test
