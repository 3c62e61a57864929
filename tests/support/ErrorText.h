#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace kolu::test
{
/** The text of the std::runtime_error the action throws, or "no error" when it throws none; other exceptions
    pass through. */
inline std::string errorOf (const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "no error";
}
} // namespace kolu::test
