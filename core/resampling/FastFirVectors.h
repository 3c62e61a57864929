#pragma once

// Vectors of four floats as GCC and clang write them, and the moves both fast FIR kernels make of them:
// unaligned loads and stores, and the transpose that turns groups of phases into streams and back.
// Built for any x86-64 processor (SSE2); the helpers are always inlined into the kernels, so the
// vector calling convention GCC warns about (-Wpsabi) is never used.

namespace kolu::fastFirVectors
{
typedef float Vector __attribute__ ((vector_size (16)));
inline constexpr int lanes = 4;

[[gnu::always_inline]] inline Vector load (const float* x) noexcept
{
    Vector value;
    __builtin_memcpy (&value, x, sizeof (Vector));
    return value;
}

[[gnu::always_inline]] inline void store (float* target, Vector value) noexcept
{
    __builtin_memcpy (target, &value, sizeof (Vector));
}

// Rows r0 .. r3 become the columns.
[[gnu::always_inline]] inline void transpose (Vector& r0, Vector& r1, Vector& r2, Vector& r3) noexcept
{
    const Vector t0 = __builtin_shufflevector (r0, r1, 0, 4, 1, 5);
    const Vector t1 = __builtin_shufflevector (r2, r3, 0, 4, 1, 5);
    const Vector t2 = __builtin_shufflevector (r0, r1, 2, 6, 3, 7);
    const Vector t3 = __builtin_shufflevector (r2, r3, 2, 6, 3, 7);
    r0 = __builtin_shufflevector (t0, t1, 0, 1, 4, 5);
    r1 = __builtin_shufflevector (t0, t1, 2, 3, 6, 7);
    r2 = __builtin_shufflevector (t2, t3, 0, 1, 4, 5);
    r3 = __builtin_shufflevector (t2, t3, 2, 3, 6, 7);
}
} // namespace kolu::fastFirVectors
