#pragma once

#include <stdexcept>
#include <string>

namespace kolu
{

/** The channel count a building block is made for: zero or more. std::invalid_argument
    "<what> cannot have a negative number of channels" otherwise. [any thread] */
inline int checkedChannelCount (int numChannels, const char* what)
{
    if (numChannels < 0)
        throw std::invalid_argument (std::string (what) + " cannot have a negative number of channels");
    return numChannels;
}

} // namespace kolu
