#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kolu
{

/** One library or typeface the programs link or embed: its credit line and its licence text. */
struct ThirdPartyCredit
{
    juce::String name;     // short name, used on its button ("JUCE Legal")
    juce::String credit;   // who made it and under which licence, on two lines
    const char* legalData; // its Debian copyright file, gzip-compressed, embedded at build time
    int legalDataSize;
};

/** Everything the normaliser links or embeds that asks to be credited, in the order shown. [any thread] */
const std::vector<ThirdPartyCredit>& thirdPartyCredits();

/** The credit's licence text, decompressed; empty when the embedded data is damaged. [any thread] */
juce::String legalTextOf (const ThirdPartyCredit& credit);

} // namespace kolu
