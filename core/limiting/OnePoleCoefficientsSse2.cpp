/*
 * Exposes the header's inline onSse2 pass as the sse2 function pointer; on targets other than
 * x86-64 the pointer is null, since the header defines no SSE2 pass there.
 */
#include "limiting/OnePoleCoefficientsSse2.h"

namespace kolu::OnePoleCoefficients
{
#if defined(__x86_64__)
const Function sse2 = &onSse2;
#else
const Function sse2 = nullptr;
#endif
} // namespace kolu::OnePoleCoefficients
