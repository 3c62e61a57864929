#pragma once

#include <cstring>
#include <type_traits>
#include <utility>

// Small vectors of floats and doubles as GCC and clang write them (their vector extensions), and the few moves
// the kernels make of them. A kernel written once over Vector<Scalar, Lanes> is built per instruction-set level
// with the width that level runs fast; Lanes = 1 is the plain scalar, so the plain twin is the same code. The
// helpers are always inlined into the kernels built for their instruction set, so the vector calling convention
// GCC warns about (-Wpsabi) is never used.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kolu::simd
{
template <typename Scalar, int Lanes>
struct VectorOf
{
    typedef Scalar type __attribute__ ((vector_size (Lanes * sizeof (Scalar))));
};

template <typename Scalar>
struct VectorOf<Scalar, 1>
{
    using type = Scalar;
};

template <typename Scalar, int Lanes>
using Vector = typename VectorOf<Scalar, Lanes>::type;

using Float4 = Vector<float, 4>;
using Float8 = Vector<float, 8>;
using Double2 = Vector<double, 2>;
using Double4 = Vector<double, 4>;

// The number of lanes of a vector (1 for a scalar).
template <typename V>
inline constexpr int lanesOf = []
{
    if constexpr (std::is_arithmetic_v<V>)
        return 1;
    else
        return static_cast<int> (sizeof (V) / sizeof (V{}[0]));
}();

template <typename V>
[[gnu::always_inline]] inline V load (const void* from) noexcept
{
    V value;
    std::memcpy (&value, from, sizeof (V));
    return value;
}

template <typename V>
[[gnu::always_inline]] inline void store (void* to, V value) noexcept
{
    std::memcpy (to, &value, sizeof (V));
}

// Loads a vector and keeps it in a register: without the empty statement GCC folds the load into every
// operation that uses it, loading the same samples once per use. Not for clang, which takes no 32-byte register
// operand in a function not built for AVX.
template <typename V>
[[gnu::always_inline]] inline V loadIntoRegister (const void* from) noexcept
{
    V value = load<V> (from);
#if defined(__x86_64__) && !defined(__clang__)
    __asm__("" : "+v"(value));
#endif
    return value;
}

// Every lane's magnitude of floats: the sign bit cleared, as fabs does (a NaN stays a NaN).
template <typename V>
[[gnu::always_inline]] inline V magnitude (V v) noexcept
{
    if constexpr (std::is_arithmetic_v<V>)
        return __builtin_fabsf (v);
    else
    {
        using Bits = decltype (v < v);
        Bits bits;
        std::memcpy (&bits, &v, sizeof (v));
        bits &= 0x7fffffff;
        std::memcpy (&v, &bits, sizeof (v));
        return v;
    }
}

// Rows r0 .. r3 of four floats become the columns, by two rounds of two-vector shuffles that every
// processor's vector unit has.
[[gnu::always_inline]] inline void transpose (Float4& r0, Float4& r1, Float4& r2, Float4& r3) noexcept
{
    const Float4 t0 = __builtin_shufflevector (r0, r1, 0, 4, 1, 5);
    const Float4 t1 = __builtin_shufflevector (r2, r3, 0, 4, 1, 5);
    const Float4 t2 = __builtin_shufflevector (r0, r1, 2, 6, 3, 7);
    const Float4 t3 = __builtin_shufflevector (r2, r3, 2, 6, 3, 7);
    r0 = __builtin_shufflevector (t0, t1, 0, 1, 4, 5);
    r1 = __builtin_shufflevector (t0, t1, 2, 3, 6, 7);
    r2 = __builtin_shufflevector (t2, t3, 0, 1, 4, 5);
    r3 = __builtin_shufflevector (t2, t3, 2, 3, 6, 7);
}

// Resampling: gathering one vector from several, for the resamplers' (de)interleaving of branches.

namespace chain
{
template <typename Source, int step, typename V, int... i>
[[gnu::always_inline]] inline V takeStep (V gathered, V next, std::integer_sequence<int, i...>) noexcept
{
    constexpr int lanes = static_cast<int> (sizeof...(i));
    return __builtin_shufflevector (gathered, next,
                                    (Source::vector (i) == step             ? lanes + Source::lane (i)
                                     : step == 1 && Source::vector (i) == 0 ? Source::lane (i)
                                                                            : i)...);
}

template <typename Source, typename V, int count, int... step>
[[gnu::always_inline]] inline V gather (const V (&from)[count], std::integer_sequence<int, step...>) noexcept
{
    V gathered = from[0];
    ((gathered = takeStep<Source, step + 1> (gathered, from[step + 1], std::make_integer_sequence<int, lanesOf<V>>())),
     ...);
    return gathered;
}
} // namespace chain

// The vector whose lane i is lane Source::lane (i) of from[Source::vector (i)], by a chain of count - 1
// two-vector shuffles: step j keeps the lanes found so far and takes those that lie in from[j]. The
// shuffles are constants, so the vectors stay in registers.
template <typename Source, typename V, int count>
[[gnu::always_inline]] inline V gatherChained (const V (&from)[count]) noexcept
{
    return chain::gather<Source> (from, std::make_integer_sequence<int, count - 1>());
}
} // namespace kolu::simd

#pragma GCC diagnostic pop
