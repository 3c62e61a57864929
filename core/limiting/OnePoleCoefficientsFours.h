// The coefficients' pass over a batch, four frequencies at a time, written once over the level type L. Included
// once per instruction set, with KOLU_FOURS_TARGET as its target attribute (empty for any processor), so that
// every function that hands a level's wide vectors on is built for that level: clang refuses a call that passes a
// 256-bit vector between functions built for different instruction sets. No include guard, on purpose.

/** Term i of the level's series in every lane (0 past its end). x - 0 is every lane x (0 + x would be +0 for a -0,
    so the compiler would keep the addition). */
template <typename L, typename D = typename L::Doubles>
[[gnu::always_inline]] KOLU_FOURS_TARGET inline D seriesTerm (std::size_t i) noexcept
{
    return (i < std::size (L::series) ? L::series[i] : 0.0) - D{};
}

/** A level's vector of doubles from memory, built for the level like the rest of the pass. */
template <typename D>
[[gnu::always_inline]] KOLU_FOURS_TARGET inline D loadedAt (const double* from) noexcept
{
    D value;
    std::memcpy (&value, from, sizeof (D));
    return value;
}

/** exp (x) of the lanes' frequencies: y, the power of two of k / n from the table entry, and the series in t (the
    terms in pairs side by side, then the pairs in a row). */
template <typename L, typename D = typename L::Doubles>
[[gnu::always_inline]] KOLU_FOURS_TARGET inline D exponentialOf (const Constants<D>& c, const D& frequencies) noexcept
{
    using Bits = typename L::Bits;
    const D y = frequencies * c.toSteps;
    Bits k;
    const D t = L::truncated (y, k);
    // Added modulo 2^64 (unsigned, so that it wraps around).
    using Unsigned = simd::Vector<unsigned long long, simd::lanesOf<D>>;
    const D power = (D) ((Unsigned) L::tableEntry (c, k) + ((Unsigned) k << ShiftedPowers<L::tableBits>::shift));

    const D t2 = t * t;
    const D terms01 = L::multiplyAdd (t, c.a1, c.a0);
    const D terms23 = L::multiplyAdd (t, c.a3, c.a2);
    if constexpr (std::size (L::series) == 4)
        return L::multiplyAdd (t2, terms23, terms01) * power;
    else
    {
        const D terms45 = L::multiplyAdd (t, c.a5, c.a4);
        const D terms = L::multiplyAdd (t2, L::multiplyAdd (t2, c.a6, terms45), terms23);
        return L::multiplyAdd (t2, terms, terms01) * power;
    }
}

/** The coefficients of four frequencies, in one vector of doubles or two. */
template <typename L, typename D = typename L::Doubles>
[[gnu::always_inline]] KOLU_FOURS_TARGET inline void computeFour (const Constants<D>& c, Floats frequencies,
                                                                  float* four, typename L::Lanes lanes, bool whole,
                                                                  typename L::Doubts& doubts) noexcept
{
    if constexpr (simd::lanesOf<D> == 4)
        L::storeAndCheck (four, exponentialOf<L> (c, L::widened (frequencies)), lanes, whole, doubts);
    else
    {
        D low, high;
        L::widened (frequencies, low, high);
        L::storeAndCheck (four, exponentialOf<L> (c, low), exponentialOf<L> (c, high), lanes, whole, doubts);
    }
}

/** A batch: lane i takes the mean period before it, the first lane of the batch firstFrequency instead, through
    the tracker's max (lowest, rate / mean) (lowest when the quotient is NaN); four at a time, the last few (if any)
    through a partial four. */
template <typename L>
[[gnu::always_inline]] KOLU_FOURS_TARGET inline void onFours (float firstFrequency, const float* meanPeriods,
                                                              float* coefficients, int count, float sampleRate,
                                                              float lowestFrequency) noexcept
{
    using D = typename L::Doubles;
    if (count <= 0)
        return;
    const float highest = 13.0f * sampleRate;
    const bool outside = !(sampleRate > 0.0f && highest < std::numeric_limits<float>::infinity() &&
                           lowestFrequency >= 0.0f && lowestFrequency <= highest && firstFrequency >= 0.0f);

    const Floats lowest = lowestFrequency - Floats{};
    const auto frequenciesOf = [sampleRate, &lowest] (const Floats& means) noexcept
    { return larger (sampleRate / means, lowest); };
    const double* powers = shiftedPowers<L::tableBits>.values;
    const Constants<D> c{
        -2.0 * (1 << L::tableBits) * std::numbers::pi * std::numbers::log2e / static_cast<double> (sampleRate) - D{},
        seriesTerm<L> (0),
        seriesTerm<L> (1),
        seriesTerm<L> (2),
        seriesTerm<L> (3),
        seriesTerm<L> (4),
        seriesTerm<L> (5),
        seriesTerm<L> (6),
        loadedAt<D> (powers),
        loadedAt<D> (powers + simd::lanesOf<D>),
    };
    typename L::Doubts doubts{};

    const typename L::Lanes firstLanes = L::lanesBelow (std::min (count, 4));
    Floats frequencies = frequenciesOf (L::meansBefore (meanPeriods, 0, count, firstLanes));
    frequencies[0] = firstFrequency;
    Floats largest = frequencies;
    computeFour<L> (c, frequencies, coefficients, firstLanes, false, doubts);
    int first = 4;
    for (; first + 4 <= count; first += 4)
    {
        frequencies = frequenciesOf (simd::load<Floats> (meanPeriods + first - 1));
        largest = larger (largest, frequencies);
        computeFour<L> (c, frequencies, coefficients + first, firstLanes, true, doubts);
    }
    if (first < count)
    {
        const typename L::Lanes lanes = L::lanesBelow (count - first);
        frequencies = frequenciesOf (L::meansBefore (meanPeriods, first, count, lanes));
        largest = larger (largest, frequencies);
        computeFour<L> (c, frequencies, coefficients + first, lanes, false, doubts);
    }

    if (L::anyDoubt (doubts, largest, highest) || outside) [[unlikely]]
        fromTheLibrary (firstFrequency, meanPeriods, coefficients, count, sampleRate, lowestFrequency);
}
