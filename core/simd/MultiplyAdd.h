#pragma once

#include <type_traits>

// The vectors are passed by value between functions that are always inlined into the kernels built for their
// instruction set, so the calling convention the warning is about is never used.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kolu::simd
{
// The core is built without contraction (-ffp-contract=off): a * b + c written out rounds the product and the
// sum each, whatever the processor. A kernel that wants the fused operation asks for it here.

// a * b + c rounded once, for a scalar or lane by lane for a GCC vector of floats or doubles (a may be a
// scalar, taken for every lane). Only in functions built for processors with fused multiply-add, where the
// compiler makes one instruction of it; elsewhere the library would work out every lane slowly. In long loops
// over many accumulators the lanes' results may cost register moves: measure.
template <typename Scalar, typename Value>
[[gnu::always_inline]] inline Value fusedMultiplyAdd (Scalar a, Value b, Value c) noexcept
{
    if constexpr (std::is_floating_point_v<Value>)
    {
        if constexpr (std::is_same_v<Value, float>)
            return __builtin_fmaf (a, b, c);
        else
            return __builtin_fma (a, b, c);
    }
    else
    {
        Value result;
        constexpr int lanes = static_cast<int> (sizeof (Value) / sizeof (b[0]));
        for (int i = 0; i < lanes; ++i)
        {
            if constexpr (sizeof (b[0]) == sizeof (float))
            {
                if constexpr (std::is_floating_point_v<Scalar>)
                    result[i] = __builtin_fmaf (a, b[i], c[i]);
                else
                    result[i] = __builtin_fmaf (a[i], b[i], c[i]);
            }
            else
            {
                if constexpr (std::is_floating_point_v<Scalar>)
                    result[i] = __builtin_fma (a, b[i], c[i]);
                else
                    result[i] = __builtin_fma (a[i], b[i], c[i]);
            }
        }
        return result;
    }
}

// a * b + c, rounded once where Fused, else the product and the sum each rounded: for kernels written once
// and built both for processors with fused multiply-add and for those without.
template <bool Fused, typename Scalar, typename Value>
[[gnu::always_inline]] inline Value multiplyAdd (Scalar a, Value b, Value c) noexcept
{
    if constexpr (Fused)
        return fusedMultiplyAdd (a, b, c);
    else
        return a * b + c;
}
} // namespace kolu::simd

#pragma GCC diagnostic pop
