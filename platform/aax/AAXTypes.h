#pragma once

#include <cstdint>

namespace kolu
{

/** The few host-interface types the AudioSuite code is written against: a result code of the
    host's calls and its success value. Every call of our host processor answers success; its
    errors stay inside the plug-in. */
using AAX_Result = std::int32_t;
constexpr AAX_Result AAX_SUCCESS = 0;

/** Property ids under which a registration tells the host whether the offline pass needs, or may
    use, an analysis pass first (the answers of the processor's last two AudioSuite hooks). */
constexpr std::int32_t AAX_eProperty_RequiresAnalysis = 102;
constexpr std::int32_t AAX_eProperty_OptionalAnalysis = 103;

/** The host's one block size for an AudioSuite instance. */
constexpr int audioSuiteBlockSize = 65536;

} // namespace kolu
