#pragma once

#include "limiting/OnePoleCoefficients.h"
#include "limiting/OnePoleCoefficientsAvx512.h"

#if defined(__x86_64__)
#include <algorithm>
#include <bit>
#include <cstdint>
#include <emmintrin.h>

// The SSE2 variant in a header, like the wider ones, so that the period tracker's loop built for the x86-64
// baseline takes it in whole and keeps its constants out of the runs.

namespace kolu::OnePoleCoefficients
{
namespace sse2Detail
{
/** 2^(j / 256) for j = 0 to 255, each correctly rounded, with j subtracted from the bits 44 and up: k shifted
    left by 44 and added to entry k mod 256 gives 2^(k / 256) rounded, with k / 256 rounded down in its
    exponent field (added modulo 2^64, so a negative k works too). Every 32nd entry is one of the AVX-512
    variant's eight. */
inline constexpr double shiftedEntry (double power, int j) noexcept
{
    return std::bit_cast<double> (std::bit_cast<std::uint64_t> (power) - (static_cast<std::uint64_t> (j) << 44));
}
alignas (64) inline constexpr double shiftedPowers[256] = {
    shiftedEntry (0x1.0000000000000p+0, 0),   shiftedEntry (0x1.00b1afa5abcbfp+0, 1),
    shiftedEntry (0x1.0163da9fb3335p+0, 2),   shiftedEntry (0x1.02168143b0281p+0, 3),
    shiftedEntry (0x1.02c9a3e778061p+0, 4),   shiftedEntry (0x1.037d42e11bbccp+0, 5),
    shiftedEntry (0x1.04315e86e7f85p+0, 6),   shiftedEntry (0x1.04e5f72f654b1p+0, 7),
    shiftedEntry (0x1.059b0d3158574p+0, 8),   shiftedEntry (0x1.0650a0e3c1f89p+0, 9),
    shiftedEntry (0x1.0706b29ddf6dep+0, 10),  shiftedEntry (0x1.07bd42b72a836p+0, 11),
    shiftedEntry (0x1.0874518759bc8p+0, 12),  shiftedEntry (0x1.092bdf66607e0p+0, 13),
    shiftedEntry (0x1.09e3ecac6f383p+0, 14),  shiftedEntry (0x1.0a9c79b1f3919p+0, 15),
    shiftedEntry (0x1.0b5586cf9890fp+0, 16),  shiftedEntry (0x1.0c0f145e46c85p+0, 17),
    shiftedEntry (0x1.0cc922b7247f7p+0, 18),  shiftedEntry (0x1.0d83b23395decp+0, 19),
    shiftedEntry (0x1.0e3ec32d3d1a2p+0, 20),  shiftedEntry (0x1.0efa55fdfa9c5p+0, 21),
    shiftedEntry (0x1.0fb66affed31bp+0, 22),  shiftedEntry (0x1.1073028d7233ep+0, 23),
    shiftedEntry (0x1.11301d0125b51p+0, 24),  shiftedEntry (0x1.11edbab5e2ab6p+0, 25),
    shiftedEntry (0x1.12abdc06c31ccp+0, 26),  shiftedEntry (0x1.136a814f204abp+0, 27),
    shiftedEntry (0x1.1429aaea92de0p+0, 28),  shiftedEntry (0x1.14e95934f312ep+0, 29),
    shiftedEntry (0x1.15a98c8a58e51p+0, 30),  shiftedEntry (0x1.166a45471c3c2p+0, 31),
    shiftedEntry (0x1.172b83c7d517bp+0, 32),  shiftedEntry (0x1.17ed48695bbc0p+0, 33),
    shiftedEntry (0x1.18af9388c8deap+0, 34),  shiftedEntry (0x1.1972658375d2fp+0, 35),
    shiftedEntry (0x1.1a35beb6fcb75p+0, 36),  shiftedEntry (0x1.1af99f8138a1cp+0, 37),
    shiftedEntry (0x1.1bbe084045cd4p+0, 38),  shiftedEntry (0x1.1c82f95281c6bp+0, 39),
    shiftedEntry (0x1.1d4873168b9aap+0, 40),  shiftedEntry (0x1.1e0e75eb44027p+0, 41),
    shiftedEntry (0x1.1ed5022fcd91dp+0, 42),  shiftedEntry (0x1.1f9c18438ce4dp+0, 43),
    shiftedEntry (0x1.2063b88628cd6p+0, 44),  shiftedEntry (0x1.212be3578a819p+0, 45),
    shiftedEntry (0x1.21f49917ddc96p+0, 46),  shiftedEntry (0x1.22bdda27912d1p+0, 47),
    shiftedEntry (0x1.2387a6e756238p+0, 48),  shiftedEntry (0x1.2451ffb82140ap+0, 49),
    shiftedEntry (0x1.251ce4fb2a63fp+0, 50),  shiftedEntry (0x1.25e85711ece75p+0, 51),
    shiftedEntry (0x1.26b4565e27cddp+0, 52),  shiftedEntry (0x1.2780e341ddf29p+0, 53),
    shiftedEntry (0x1.284dfe1f56381p+0, 54),  shiftedEntry (0x1.291ba7591bb70p+0, 55),
    shiftedEntry (0x1.29e9df51fdee1p+0, 56),  shiftedEntry (0x1.2ab8a66d10f13p+0, 57),
    shiftedEntry (0x1.2b87fd0dad990p+0, 58),  shiftedEntry (0x1.2c57e39771b2fp+0, 59),
    shiftedEntry (0x1.2d285a6e4030bp+0, 60),  shiftedEntry (0x1.2df961f641589p+0, 61),
    shiftedEntry (0x1.2ecafa93e2f56p+0, 62),  shiftedEntry (0x1.2f9d24abd886bp+0, 63),
    shiftedEntry (0x1.306fe0a31b715p+0, 64),  shiftedEntry (0x1.31432edeeb2fdp+0, 65),
    shiftedEntry (0x1.32170fc4cd831p+0, 66),  shiftedEntry (0x1.32eb83ba8ea32p+0, 67),
    shiftedEntry (0x1.33c08b26416ffp+0, 68),  shiftedEntry (0x1.3496266e3fa2dp+0, 69),
    shiftedEntry (0x1.356c55f929ff1p+0, 70),  shiftedEntry (0x1.36431a2de883bp+0, 71),
    shiftedEntry (0x1.371a7373aa9cbp+0, 72),  shiftedEntry (0x1.37f26231e754ap+0, 73),
    shiftedEntry (0x1.38cae6d05d866p+0, 74),  shiftedEntry (0x1.39a401b7140efp+0, 75),
    shiftedEntry (0x1.3a7db34e59ff7p+0, 76),  shiftedEntry (0x1.3b57fbfec6cf4p+0, 77),
    shiftedEntry (0x1.3c32dc313a8e5p+0, 78),  shiftedEntry (0x1.3d0e544ede173p+0, 79),
    shiftedEntry (0x1.3dea64c123422p+0, 80),  shiftedEntry (0x1.3ec70df1c5175p+0, 81),
    shiftedEntry (0x1.3fa4504ac801cp+0, 82),  shiftedEntry (0x1.40822c367a024p+0, 83),
    shiftedEntry (0x1.4160a21f72e2ap+0, 84),  shiftedEntry (0x1.423fb2709468ap+0, 85),
    shiftedEntry (0x1.431f5d950a897p+0, 86),  shiftedEntry (0x1.43ffa3f84b9d4p+0, 87),
    shiftedEntry (0x1.44e086061892dp+0, 88),  shiftedEntry (0x1.45c2042a7d232p+0, 89),
    shiftedEntry (0x1.46a41ed1d0057p+0, 90),  shiftedEntry (0x1.4786d668b3237p+0, 91),
    shiftedEntry (0x1.486a2b5c13cd0p+0, 92),  shiftedEntry (0x1.494e1e192aed2p+0, 93),
    shiftedEntry (0x1.4a32af0d7d3dep+0, 94),  shiftedEntry (0x1.4b17dea6db7d7p+0, 95),
    shiftedEntry (0x1.4bfdad5362a27p+0, 96),  shiftedEntry (0x1.4ce41b817c114p+0, 97),
    shiftedEntry (0x1.4dcb299fddd0dp+0, 98),  shiftedEntry (0x1.4eb2d81d8abffp+0, 99),
    shiftedEntry (0x1.4f9b2769d2ca7p+0, 100), shiftedEntry (0x1.508417f4531eep+0, 101),
    shiftedEntry (0x1.516daa2cf6642p+0, 102), shiftedEntry (0x1.5257de83f4eefp+0, 103),
    shiftedEntry (0x1.5342b569d4f82p+0, 104), shiftedEntry (0x1.542e2f4f6ad27p+0, 105),
    shiftedEntry (0x1.551a4ca5d920fp+0, 106), shiftedEntry (0x1.56070dde910d2p+0, 107),
    shiftedEntry (0x1.56f4736b527dap+0, 108), shiftedEntry (0x1.57e27dbe2c4cfp+0, 109),
    shiftedEntry (0x1.58d12d497c7fdp+0, 110), shiftedEntry (0x1.59c0827ff07ccp+0, 111),
    shiftedEntry (0x1.5ab07dd485429p+0, 112), shiftedEntry (0x1.5ba11fba87a03p+0, 113),
    shiftedEntry (0x1.5c9268a5946b7p+0, 114), shiftedEntry (0x1.5d84590998b93p+0, 115),
    shiftedEntry (0x1.5e76f15ad2148p+0, 116), shiftedEntry (0x1.5f6a320dceb71p+0, 117),
    shiftedEntry (0x1.605e1b976dc09p+0, 118), shiftedEntry (0x1.6152ae6cdf6f4p+0, 119),
    shiftedEntry (0x1.6247eb03a5585p+0, 120), shiftedEntry (0x1.633dd1d1929fdp+0, 121),
    shiftedEntry (0x1.6434634ccc320p+0, 122), shiftedEntry (0x1.652b9febc8fb7p+0, 123),
    shiftedEntry (0x1.6623882552225p+0, 124), shiftedEntry (0x1.671c1c70833f6p+0, 125),
    shiftedEntry (0x1.68155d44ca973p+0, 126), shiftedEntry (0x1.690f4b19e9538p+0, 127),
    shiftedEntry (0x1.6a09e667f3bcdp+0, 128), shiftedEntry (0x1.6b052fa75173ep+0, 129),
    shiftedEntry (0x1.6c012750bdabfp+0, 130), shiftedEntry (0x1.6cfdcddd47645p+0, 131),
    shiftedEntry (0x1.6dfb23c651a2fp+0, 132), shiftedEntry (0x1.6ef9298593ae5p+0, 133),
    shiftedEntry (0x1.6ff7df9519484p+0, 134), shiftedEntry (0x1.70f7466f42e87p+0, 135),
    shiftedEntry (0x1.71f75e8ec5f74p+0, 136), shiftedEntry (0x1.72f8286ead08ap+0, 137),
    shiftedEntry (0x1.73f9a48a58174p+0, 138), shiftedEntry (0x1.74fbd35d7cbfdp+0, 139),
    shiftedEntry (0x1.75feb564267c9p+0, 140), shiftedEntry (0x1.77024b1ab6e09p+0, 141),
    shiftedEntry (0x1.780694fde5d3fp+0, 142), shiftedEntry (0x1.790b938ac1cf6p+0, 143),
    shiftedEntry (0x1.7a11473eb0187p+0, 144), shiftedEntry (0x1.7b17b0976cfdbp+0, 145),
    shiftedEntry (0x1.7c1ed0130c132p+0, 146), shiftedEntry (0x1.7d26a62ff86f0p+0, 147),
    shiftedEntry (0x1.7e2f336cf4e62p+0, 148), shiftedEntry (0x1.7f3878491c491p+0, 149),
    shiftedEntry (0x1.80427543e1a12p+0, 150), shiftedEntry (0x1.814d2add106d9p+0, 151),
    shiftedEntry (0x1.82589994cce13p+0, 152), shiftedEntry (0x1.8364c1eb941f7p+0, 153),
    shiftedEntry (0x1.8471a4623c7adp+0, 154), shiftedEntry (0x1.857f4179f5b21p+0, 155),
    shiftedEntry (0x1.868d99b4492edp+0, 156), shiftedEntry (0x1.879cad931a436p+0, 157),
    shiftedEntry (0x1.88ac7d98a6699p+0, 158), shiftedEntry (0x1.89bd0a478580fp+0, 159),
    shiftedEntry (0x1.8ace5422aa0dbp+0, 160), shiftedEntry (0x1.8be05bad61778p+0, 161),
    shiftedEntry (0x1.8cf3216b5448cp+0, 162), shiftedEntry (0x1.8e06a5e0866d9p+0, 163),
    shiftedEntry (0x1.8f1ae99157736p+0, 164), shiftedEntry (0x1.902fed0282c8ap+0, 165),
    shiftedEntry (0x1.9145b0b91ffc6p+0, 166), shiftedEntry (0x1.925c353aa2fe2p+0, 167),
    shiftedEntry (0x1.93737b0cdc5e5p+0, 168), shiftedEntry (0x1.948b82b5f98e5p+0, 169),
    shiftedEntry (0x1.95a44cbc8520fp+0, 170), shiftedEntry (0x1.96bdd9a7670b3p+0, 171),
    shiftedEntry (0x1.97d829fde4e50p+0, 172), shiftedEntry (0x1.98f33e47a22a2p+0, 173),
    shiftedEntry (0x1.9a0f170ca07bap+0, 174), shiftedEntry (0x1.9b2bb4d53fe0dp+0, 175),
    shiftedEntry (0x1.9c49182a3f090p+0, 176), shiftedEntry (0x1.9d674194bb8d5p+0, 177),
    shiftedEntry (0x1.9e86319e32323p+0, 178), shiftedEntry (0x1.9fa5e8d07f29ep+0, 179),
    shiftedEntry (0x1.a0c667b5de565p+0, 180), shiftedEntry (0x1.a1e7aed8eb8bbp+0, 181),
    shiftedEntry (0x1.a309bec4a2d33p+0, 182), shiftedEntry (0x1.a42c980460ad8p+0, 183),
    shiftedEntry (0x1.a5503b23e255dp+0, 184), shiftedEntry (0x1.a674a8af46052p+0, 185),
    shiftedEntry (0x1.a799e1330b358p+0, 186), shiftedEntry (0x1.a8bfe53c12e59p+0, 187),
    shiftedEntry (0x1.a9e6b5579fdbfp+0, 188), shiftedEntry (0x1.ab0e521356ebap+0, 189),
    shiftedEntry (0x1.ac36bbfd3f37ap+0, 190), shiftedEntry (0x1.ad5ff3a3c2774p+0, 191),
    shiftedEntry (0x1.ae89f995ad3adp+0, 192), shiftedEntry (0x1.afb4ce622f2ffp+0, 193),
    shiftedEntry (0x1.b0e07298db666p+0, 194), shiftedEntry (0x1.b20ce6c9a8952p+0, 195),
    shiftedEntry (0x1.b33a2b84f15fbp+0, 196), shiftedEntry (0x1.b468415b749b1p+0, 197),
    shiftedEntry (0x1.b59728de5593ap+0, 198), shiftedEntry (0x1.b6c6e29f1c52ap+0, 199),
    shiftedEntry (0x1.b7f76f2fb5e47p+0, 200), shiftedEntry (0x1.b928cf22749e4p+0, 201),
    shiftedEntry (0x1.ba5b030a1064ap+0, 202), shiftedEntry (0x1.bb8e0b79a6f1fp+0, 203),
    shiftedEntry (0x1.bcc1e904bc1d2p+0, 204), shiftedEntry (0x1.bdf69c3f3a207p+0, 205),
    shiftedEntry (0x1.bf2c25bd71e09p+0, 206), shiftedEntry (0x1.c06286141b33dp+0, 207),
    shiftedEntry (0x1.c199bdd85529cp+0, 208), shiftedEntry (0x1.c2d1cd9fa652cp+0, 209),
    shiftedEntry (0x1.c40ab5fffd07ap+0, 210), shiftedEntry (0x1.c544778fafb22p+0, 211),
    shiftedEntry (0x1.c67f12e57d14bp+0, 212), shiftedEntry (0x1.c7ba88988c933p+0, 213),
    shiftedEntry (0x1.c8f6d9406e7b5p+0, 214), shiftedEntry (0x1.ca3405751c4dbp+0, 215),
    shiftedEntry (0x1.cb720dcef9069p+0, 216), shiftedEntry (0x1.ccb0f2e6d1675p+0, 217),
    shiftedEntry (0x1.cdf0b555dc3fap+0, 218), shiftedEntry (0x1.cf3155b5bab74p+0, 219),
    shiftedEntry (0x1.d072d4a07897cp+0, 220), shiftedEntry (0x1.d1b532b08c968p+0, 221),
    shiftedEntry (0x1.d2f87080d89f2p+0, 222), shiftedEntry (0x1.d43c8eacaa1d6p+0, 223),
    shiftedEntry (0x1.d5818dcfba487p+0, 224), shiftedEntry (0x1.d6c76e862e6d3p+0, 225),
    shiftedEntry (0x1.d80e316c98398p+0, 226), shiftedEntry (0x1.d955d71ff6075p+0, 227),
    shiftedEntry (0x1.da9e603db3285p+0, 228), shiftedEntry (0x1.dbe7cd63a8315p+0, 229),
    shiftedEntry (0x1.dd321f301b460p+0, 230), shiftedEntry (0x1.de7d5641c0658p+0, 231),
    shiftedEntry (0x1.dfc97337b9b5fp+0, 232), shiftedEntry (0x1.e11676b197d17p+0, 233),
    shiftedEntry (0x1.e264614f5a129p+0, 234), shiftedEntry (0x1.e3b333b16ee12p+0, 235),
    shiftedEntry (0x1.e502ee78b3ff6p+0, 236), shiftedEntry (0x1.e653924676d76p+0, 237),
    shiftedEntry (0x1.e7a51fbc74c83p+0, 238), shiftedEntry (0x1.e8f7977cdb740p+0, 239),
    shiftedEntry (0x1.ea4afa2a490dap+0, 240), shiftedEntry (0x1.eb9f4867cca6ep+0, 241),
    shiftedEntry (0x1.ecf482d8e67f1p+0, 242), shiftedEntry (0x1.ee4aaa2188510p+0, 243),
    shiftedEntry (0x1.efa1bee615a27p+0, 244), shiftedEntry (0x1.f0f9c1cb6412ap+0, 245),
    shiftedEntry (0x1.f252b376bba97p+0, 246), shiftedEntry (0x1.f3ac948dd7274p+0, 247),
    shiftedEntry (0x1.f50765b6e4540p+0, 248), shiftedEntry (0x1.f6632798844f8p+0, 249),
    shiftedEntry (0x1.f7bfdad9cbe14p+0, 250), shiftedEntry (0x1.f91d802243c89p+0, 251),
    shiftedEntry (0x1.fa7c1819e90d8p+0, 252), shiftedEntry (0x1.fbdba3692d514p+0, 253),
    shiftedEntry (0x1.fd3c22b8f71f1p+0, 254), shiftedEntry (0x1.fe9d96b2a23d9p+0, 255)
};

/** exp (t ln 2 / 256) for t in [-1, 0]: its Taylor series to degree 4 (the first term 1), within 5.5 units of
    the last place of a double of the exponential: with 32 times as many table entries as the AVX-512
    variant's, two products and two sums fewer per pair than its series of degree 6. */
inline constexpr double powerSeries[4] = { 0x1.62e42fefa39efp-9, 0x1.ebfbdff82c58fp-19, 0x1.c6b08d704a0c0p-29,
                                           0x1.3b2ab6fba4e77p-39 };

/** What every pair of a batch works with. */
struct PairConstants
{
    __m128d toSteps, one, a1, a2, a3, a4;
    // The rounding check's shift and mask in every 32-bit lane.
    __m128i nearShift, nearBits;
};

/** The exponent y, the table entry's index k and the remainder t of two frequencies (the low two lanes of
    single): the truncation from a truncating conversion to 32-bit whole numbers and back (exact, so the
    remainder is too, whatever rounding the processor is set to). k lies in the low two lanes. */
[[gnu::always_inline]] inline void reducePair (const PairConstants& c, __m128 single, __m128i& k, __m128d& t) noexcept
{
    const __m128d y = _mm_mul_pd (_mm_cvtps_pd (single), c.toSteps);
    k = _mm_cvttpd_epi32 (y);
    t = _mm_sub_pd (y, _mm_cvtepi32_pd (k));
}

/** The coefficients of two lanes by the AVX-512 variant's method with SSE2 alone, from their remainders,
    their k (low two lanes) and their table entries, with 256 entries and the shorter series above: every
    product rounded (a few units in the last place more than with fused multiply-adds, far inside the
    rounding check's margin). Returns the values in double precision. */
[[gnu::always_inline]] inline __m128d valuesOfPair (const PairConstants& c, __m128d t, __m128i k,
                                                    __m128d entry) noexcept
{
    // Only bits 44 and up of each 64-bit lane count, which k's low half alone fills.
    const __m128i kShifted = _mm_slli_epi64 (_mm_shuffle_epi32 (k, _MM_SHUFFLE (1, 1, 0, 0)), 44);
    const __m128d power = _mm_castsi128_pd (_mm_add_epi64 (_mm_castpd_si128 (entry), kShifted));

    const __m128d t2 = _mm_mul_pd (t, t);
    const __m128d terms01 = _mm_add_pd (_mm_mul_pd (t, c.a1), c.one);
    const __m128d terms23 = _mm_add_pd (_mm_mul_pd (t, c.a3), c.a2);
    const __m128d inner = _mm_add_pd (_mm_mul_pd (t2, c.a4), terms23);
    const __m128d series = _mm_add_pd (_mm_mul_pd (t2, inner), terms01);
    return _mm_mul_pd (series, power);
}

/** Four frequencies through two pairs, the table entries read one by one; the lanes past valid are neither
    stored nor checked. Adds the lanes the rounding check doubts to doubtful. */
[[gnu::always_inline]] inline void computeFour (const PairConstants& c, __m128 single, float* four, int valid,
                                                __m128i& doubtful) noexcept
{
    __m128i kLow, kHigh;
    __m128d tLow, tHigh;
    reducePair (c, single, kLow, tLow);
    reducePair (c, _mm_movehl_ps (single, single), kHigh, tHigh);
    const double* powers = sse2Detail::shiftedPowers;
    const auto entryOf = [powers] (__m128i k) noexcept
    {
        const int k0 = _mm_cvtsi128_si32 (k), k1 = _mm_cvtsi128_si32 (_mm_srli_si128 (k, 4));
        return _mm_set_pd (powers[k1 & 255], powers[k0 & 255]);
    };
    const __m128d entryLow = entryOf (kLow), entryHigh = entryOf (kHigh);
    const __m128d low = valuesOfPair (c, tLow, kLow, entryLow);
    const __m128d high = valuesOfPair (c, tHigh, kHigh, entryHigh);
    const __m128 rounded = _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high));

    // The 29 dropped bits lie within 1024 of 2^28 when bits 11 to 28 of them, shifted, are all clear: the
    // shift and the mask lie in the low half of each 64-bit lane, where no carry from the upper half arrives,
    // so the low halves (lanes 0 and 2 of each) are gathered first and shifted and masked four at a time.
    const __m128i lowHalves =
        _mm_castps_si128 (_mm_shuffle_ps (_mm_castpd_ps (low), _mm_castpd_ps (high), _MM_SHUFFLE (2, 0, 2, 0)));
    const __m128i near = _mm_and_si128 (_mm_add_epi32 (lowHalves, c.nearShift), c.nearBits);
    const __m128i lanes = _mm_cmpeq_epi32 (near, _mm_setzero_si128());
    if (valid == 4)
    {
        _mm_storeu_ps (four, rounded);
        doubtful = _mm_or_si128 (doubtful, lanes);
        return;
    }
    alignas (16) float values[4];
    _mm_store_ps (values, rounded);
    std::copy (values, values + valid, four);
    const __m128i validLanes = _mm_cmpgt_epi32 (_mm_set1_epi32 (valid), _mm_setr_epi32 (0, 1, 2, 3));
    doubtful = _mm_or_si128 (doubtful, _mm_and_si128 (lanes, validLanes));
}

/** The frequencies of four lanes from four mean periods (rate / mean, at least the lowest frequency). */
[[gnu::always_inline]] inline __m128 frequenciesOf (__m128 means, __m128 rate, __m128 lowest) noexcept
{
    return _mm_max_ps (_mm_div_ps (rate, means), lowest);
}
} // namespace sse2Detail

/** The sse2 variant itself, called by name where the variant was chosen; for any x86-64 processor. The
    AVX-512 variant's method and rounding check (see onAvx512) with 256 table entries, the series above and
    every product rounded (see valuesOfPair): its exponent carries the same error, the series and the
    evaluation a few units more than that variant's (the largest seen over every float frequency from 20 Hz
    to half the rate at 44.1 to 768 kHz: 9.9 units of the exact exponential), far inside the check's margin,
    so it gives the library's coefficients, bit for bit. [any thread] */
[[gnu::always_inline]] inline void onSse2 (float firstFrequency, const float* meanPeriods, float* coefficients,
                                           int count, float sampleRate, float lowestFrequency) noexcept
{
    if (count <= 0)
        return;
    const float highestFrequency = highestFrequencyOf (sampleRate);
    const bool outside = outsideTheRange (firstFrequency, sampleRate, lowestFrequency);

    const __m128 rate = _mm_set1_ps (sampleRate), lowest = _mm_set1_ps (lowestFrequency);
    // y = 256 x / ln 2: 32 times the AVX-512 variant's y, exactly (a power of two), so with its error.
    using sse2Detail::powerSeries;
    const sse2Detail::PairConstants c{
        _mm_set1_pd (32.0 * toEighthsOfLn2 (sampleRate)),
        _mm_set1_pd (1.0),
        _mm_set1_pd (powerSeries[0]),
        _mm_set1_pd (powerSeries[1]),
        _mm_set1_pd (powerSeries[2]),
        _mm_set1_pd (powerSeries[3]),
        _mm_set1_epi32 (static_cast<int> (nearHalfwayShift)),
        _mm_set1_epi32 (static_cast<int> (nearHalfwayBits)),
    };
    __m128i doubtful = _mm_setzero_si128();

    // Lane i takes the mean period before it, the first lane of the batch firstFrequency instead; lanes past
    // the batch take a mean period of one sample, whose frequency is in range.
    const auto meanAt = [meanPeriods, count] (int index) noexcept
    { return index >= 0 && index < count - 1 ? meanPeriods[index] : 1.0f; };
    __m128 single = sse2Detail::frequenciesOf (_mm_setr_ps (1.0f, meanAt (0), meanAt (1), meanAt (2)), rate, lowest);
    single = _mm_move_ss (single, _mm_set_ss (firstFrequency));
    __m128 largest = single;
    sse2Detail::computeFour (c, single, coefficients, std::min (count, 4), doubtful);
    int first = 4;
    for (; first + 4 <= count; first += 4)
    {
        single = sse2Detail::frequenciesOf (_mm_loadu_ps (meanPeriods + first - 1), rate, lowest);
        largest = _mm_max_ps (largest, single);
        sse2Detail::computeFour (c, single, coefficients + first, 4, doubtful);
    }
    if (first < count)
    {
        single = sse2Detail::frequenciesOf (
            _mm_setr_ps (meanAt (first - 1), meanAt (first), meanAt (first + 1), meanAt (first + 2)), rate, lowest);
        largest = _mm_max_ps (largest, single);
        sse2Detail::computeFour (c, single, coefficients + first, count - first, doubtful);
    }

    const bool tooHigh = _mm_movemask_ps (_mm_cmpnle_ps (largest, _mm_set1_ps (highestFrequency))) != 0;
    if (_mm_movemask_epi8 (doubtful) != 0 || tooHigh || outside) [[unlikely]]
        fromTheLibrary (firstFrequency, meanPeriods, coefficients, count, sampleRate, lowestFrequency);
}
} // namespace kolu::OnePoleCoefficients
#endif
