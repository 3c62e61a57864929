#pragma once

#include <array>
#include <cstddef>

// 2^(j / 1024) worked out by the compiler in double-double arithmetic (a value is hi + lo, lo within half a
// unit in the last place of hi, about 100 bits together), so that a table of them needs no literals: hi is the
// power rounded to the nearest double. Checked once against the correctly rounded values for every j below 1024.

namespace kolu::ExactPowersOfTwo
{
struct DoubleDouble
{
    double hi, lo;
};

constexpr DoubleDouble normalised (double a, double b) noexcept
{
    const double sum = a + b;
    return { sum, b - (sum - a) };
}

// a b exactly, by splitting each factor into halves of 26 bits (no fused multiply-add at compile time).
constexpr DoubleDouble exactProduct (double a, double b) noexcept
{
    constexpr double splitter = 134217729.0; // 2^27 + 1
    const double ta = splitter * a, aHigh = ta - (ta - a), aLow = a - aHigh;
    const double tb = splitter * b, bHigh = tb - (tb - b), bLow = b - bHigh;
    const double product = a * b;
    return { product, ((aHigh * bHigh - product) + aHigh * bLow + aLow * bHigh) + aLow * bLow };
}

constexpr DoubleDouble operator* (DoubleDouble x, DoubleDouble y) noexcept
{
    const DoubleDouble p = exactProduct (x.hi, y.hi);
    return normalised (p.hi, p.lo + (x.hi * y.lo + x.lo * y.hi));
}

// exp (j ln 2 / 1024) by its Taylor series, for j below 1024.
constexpr DoubleDouble bySeries (int j) noexcept
{
    constexpr DoubleDouble ln2{ 0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56 };
    const DoubleDouble x = ln2 * exactProduct (static_cast<double> (j), 1.0 / 1024.0);
    DoubleDouble sum{ 1.0, 0.0 }, term{ 1.0, 0.0 };
    for (int n = 1; n < 30; ++n)
    {
        term = term * x;
        const double quotient = term.hi / n;
        const DoubleDouble back = exactProduct (quotient, static_cast<double> (n));
        term = normalised (quotient, ((term.hi - back.hi) - back.lo + term.lo) / n);
        const DoubleDouble partial = normalised (sum.hi, term.hi);
        sum = normalised (partial.hi, partial.lo + sum.lo + term.lo);
    }
    return sum;
}

// 2^(j / 1024) for j = 0 to 1023, as 2^(32 a / 1024) 2^(b / 1024) with j = 32 a + b: 64 series rather than 1024
// keep the compile-time evaluation within clang's step limit.
constexpr std::array<double, 1024> powersOf1024thsOfTwo() noexcept
{
    DoubleDouble coarse[32], fine[32];
    for (int i = 0; i < 32; ++i)
    {
        coarse[i] = bySeries (32 * i);
        fine[i] = bySeries (i);
    }
    std::array<double, 1024> table{};
    for (std::size_t j = 0; j < 1024; ++j)
        table[j] = (coarse[j / 32] * fine[j % 32]).hi;
    return table;
}
} // namespace kolu::ExactPowersOfTwo
