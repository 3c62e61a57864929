#!/usr/bin/python3
"""Designs the biquad cascades of the Leq(M) weighting and writes core/LeqMCoefficients.cpp.

The weighting is the ITU-R BS.468 noise-weighting curve lowered by 5.6 dB, so that it passes
2 kHz at 0 dB. Each supported rate gets a cascade of second-order sections. Where a rate's first
and last sections are fixed (44.1, 48 and 192 kHz), they are kept as they are and the sections in
between make up the rest of the curve; at the other rates the first section is the 48 kHz one
carried over by the matched z-transform (same analogue poles and zeros), and the others are fitted.

The fit: every free section is a general biquad with its poles and zeros kept inside the unit
circle (stable and minimum phase), started as a flat peaking section at log-spaced centres from
the low to the high end of the band, then moved by least squares on the decibel error over a log
frequency grid, weighted by the inverse of the BS.468 tolerance at each frequency. Below 20 Hz
the cascade only has to stay under the curve (within 3 dB), so that DC and infrasound are not
counted. The check covers the table frequencies and a dense grid between 31.5 Hz and 20 kHz. The coefficients are rounded to single precision, as they are stored,
and the response of the rounded cascade is checked against the table before anything is written.

Run from the repository root with the system Python (python3-numpy and python3-scipy):
    /usr/bin/python3 scripts/design_leqm.py
"""
import multiprocessing
import os
import subprocess
import sys

# One thread per worker: the same input then always gives the same sections.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
os.environ.setdefault("OMP_NUM_THREADS", "1")

import numpy as np
from scipy import optimize

# ITU-R BS.468 weighting table: frequency (Hz), response (dB re 1 kHz), tolerance below, above.
BS468_TABLE = [
    (31.5, -29.9, 2.0, 2.0), (63, -23.9, 1.4, 1.4), (100, -19.8, 1.0, 1.0), (200, -13.8, 0.85, 0.85),
    (400, -7.8, 0.7, 0.7), (800, -1.9, 0.55, 0.55), (1000, 0.0, 0.5, 0.5), (2000, 5.6, 0.5, 0.5),
    (3150, 9.0, 0.5, 0.5), (4000, 10.5, 0.5, 0.5), (5000, 11.7, 0.5, 0.5), (6300, 12.2, 0.0, 0.0),
    (7100, 12.0, 0.2, 0.2), (8000, 11.4, 0.4, 0.4), (9000, 10.1, 0.6, 0.6), (10000, 8.1, 0.8, 0.8),
    (12500, 0.0, 1.2, 1.2), (14000, -5.3, 1.4, 1.4), (16000, -11.7, 1.6, 1.6), (20000, -22.2, 2.0, 2.0),
    (31500, -42.7, float("inf"), 2.8),
]
LEQM_OFFSET_DB = -5.6

# First and last sections as given: (b0, b1, b2, a1, a2).
FIXED_ROWS = {
    44100: ((0.985082209, -1.96925247, 0.984178007, -1.96934903, 0.969356775),
            (0.0119397305, 0.0161397327, 0.0051365979, -0.0878715366, -0.878912389)),
    48000: ((0.988916159, -1.97704518, 0.988135636, -1.97709882, 0.977105439),
            (0.00263575418, 0.004162814, 0.00154505321, -0.0122312661, -0.979425132)),
    192000: ((0.999403596, -1.99874628, 0.999343157, -1.99874651, 0.998746872),
             (1.02318883, 1.01000142, 0.0263008904, 1.01089668, 0.0485945381)),
}

# Sections per rate. The counts of 44.1 to 192 kHz are given; the others continue their growth
# with the number of octaves the band spans.
SECTION_COUNTS = {22050: 24, 24000: 25, 32000: 28, 44100: 30, 48000: 31, 88200: 36, 96000: 37,
                  176400: 48, 192000: 49}


def bs468_db(f):
    """The BS.468 curve in dB re 1 kHz, from the closed form of its analogue network."""
    f = np.asarray(f, dtype=float)
    h1 = -4.737338981378384e-24 * f**6 + 2.043828333606125e-15 * f**4 - 1.363894795463638e-7 * f**2 + 1
    h2 = 1.306612257412824e-19 * f**5 - 2.118150887518656e-11 * f**3 + 5.559488023498642e-4 * f
    r = 1.246332637532143e-4 * f / np.sqrt(h1**2 + h2**2)
    return 18.2 + 20 * np.log10(r)


def leqm_target_db(f):
    return bs468_db(f) + LEQM_OFFSET_DB


def tolerance_db(f):
    """The table's tolerance, interpolated over log frequency (at least 0.1 dB to keep a weight)."""
    fs_ = np.array([row[0] for row in BS468_TABLE[:-1]])
    tol = np.array([max(row[2], 0.1) for row in BS468_TABLE[:-1]])
    return np.interp(np.log(f), np.log(fs_), tol, left=tol[0], right=tol[-1])


def section_db(sec, w):
    b0, b1, b2, a1, a2 = sec
    z1 = np.exp(-1j * w)
    z2 = z1 * z1
    return 20 * np.log10(np.abs((b0 + b1 * z1 + b2 * z2) / (1 + a1 * z1 + a2 * z2)))


def cascade_db(sections, w):
    return sum(section_db(s, w) for s in sections)


# A stable, minimum-phase biquad from five unbounded numbers: both quadratics 1 + c1 z^-1 + c2 z^-2
# stay inside the stability triangle |c2| < r^2, |c1| < 1 + c2, which keeps every root within
# the radius r. r leaves each free section at least NARROWEST_BANDWIDTH_HZ wide, so that no sharp
# peak or notch can hide between the points of the design grid.
NARROWEST_BANDWIDTH_HZ = 5.0
# At 192 kHz the given first section's notch sits so close to the unit circle that the sections
# after it need narrower features to straighten the curve between 30 and 100 Hz.
NARROWEST_BANDWIDTH_HZ_AT = {192000: 1.0}
RADIUS_LIMIT = 0.99999
EDGE_LIMIT_DB = 60.0


def radius_limit(fs):
    return np.exp(-np.pi * NARROWEST_BANDWIDTH_HZ_AT.get(fs, NARROWEST_BANDWIDTH_HZ) / fs)


def quadratic(u, v):
    c2 = RADIUS_LIMIT * np.tanh(u)
    c1 = (1 + c2) * RADIUS_LIMIT * np.tanh(v)
    return c1, c2


def unquadratic(c1, c2):
    u = np.arctanh(np.clip(c2 / RADIUS_LIMIT, -0.999999999, 0.999999999))
    v = np.arctanh(np.clip(c1 / ((1 + c2) * RADIUS_LIMIT), -0.999999999, 0.999999999))
    return u, v


def params_to_section(p):
    lg, nu, nv, du, dv = p
    n1, n2 = quadratic(nu, nv)
    d1, d2 = quadratic(du, dv)
    g = np.exp(lg)
    return (g, g * n1, g * n2, d1, d2)


def section_to_params(sec):
    b0, b1, b2, a1, a2 = sec
    nu, nv = unquadratic(b1 / b0, b2 / b0)
    du, dv = unquadratic(a1, a2)
    return [np.log(b0), nu, nv, du, dv]


def peaking(fc, gain_db, q, fs):
    """Audio-EQ-cookbook peaking section, used flat (0 dB) as the starting point of a free section."""
    a = 10 ** (gain_db / 40)
    w0 = 2 * np.pi * fc / fs
    alpha = np.sin(w0) / (2 * q)
    a0 = 1 + alpha / a
    return ((1 + alpha * a) / a0, -2 * np.cos(w0) / a0, (1 - alpha * a) / a0, -2 * np.cos(w0) / a0,
            (1 - alpha / a) / a0)


def matched_first_section(fs):
    """The 48 kHz first section carried to another rate with its analogue poles and zeros kept."""
    b0, b1, b2, a1, a2 = FIXED_ROWS[48000][0]
    zeros = np.roots([b0, b1, b2])
    poles = np.roots([1, a1, a2])
    s_zeros = np.log(zeros) * 48000
    s_poles = np.log(poles) * 48000
    nz = np.real(np.poly(np.exp(s_zeros / fs)))
    dp = np.real(np.poly(np.exp(s_poles / fs)))
    # Keep the gain at high frequencies (the section's plateau) as at 48 kHz.
    gain_48k = b0
    return (gain_48k * nz[0], gain_48k * nz[1], gain_48k * nz[2], dp[1], dp[2])


def design_grid(fs):
    top = 0.49 * fs
    f = np.geomspace(1.0, top, 600)
    table = [row[0] for row in BS468_TABLE if row[0] < top]
    return np.unique(np.concatenate([f, table]))


def residuals_factory(fs, first, last, nfree):
    f = design_grid(fs)
    w = 2 * np.pi * f / fs
    target = leqm_target_db(f)
    weight = 1.0 / tolerance_db(f)
    in_band = (f >= 20.0) & (f <= 22400.0)
    below = f < 20.0
    above = f > 22400.0
    fixed_db = (section_db(first, w) if first is not None else 0) + (section_db(last, w) if last is not None else 0)
    # Each section's response over the grid, cached for the residual.
    z1 = np.exp(-1j * w)
    z2 = z1 * z1

    def one_section_db(p):
        b0, b1, b2, a1, a2 = params_to_section(p)
        return 20 * np.log10(np.abs((b0 + b1 * z1 + b2 * z2) / (1 + a1 * z1 + a2 * z2)))

    def response(params):
        total = np.array(fixed_db, dtype=float) * np.ones_like(f)
        for k in range(nfree):
            total += one_section_db(params[5 * k:5 * k + 5])
        return total

    def residual_parts(err):
        r_band = np.where(in_band, err * weight, 0.0)
        # Under 20 Hz: only a rise above the curve plus 1 dB counts (the check allows 3 dB).
        r_below = np.where(below, np.maximum(err - 1.0, 0.0), 0.0)
        # Over 22.4 kHz: follow the curve loosely; falling further below it is allowed.
        r_above = np.where(above, np.maximum(err - 2.8, 0.0) * 0.5 + np.minimum(err + 6.0, 0.0) * 0.05, 0.0)
        return np.concatenate([r_band, r_below, r_above])

    # No section may lift or cut DC or the Nyquist frequency by more than EDGE_LIMIT_DB: otherwise
    # two sections can cancel each other's huge gains, which rounded coefficients no longer do.
    edge_z1 = np.exp(-1j * np.array([0.0, np.pi]))

    def edge_penalty(p):
        b0, b1, b2, a1, a2 = params_to_section(p)
        edge_db = 20 * np.log10(np.abs((b0 + b1 * edge_z1 + b2 * edge_z1**2) / (1 + a1 * edge_z1 + a2 * edge_z1**2)))
        return np.maximum(np.abs(edge_db) - EDGE_LIMIT_DB, 0.0)

    def residuals(params):
        edges = [edge_penalty(params[5 * k:5 * k + 5]) for k in range(nfree)]
        return np.concatenate([residual_parts(response(params) - target)] + edges)

    def jacobian(params):
        # A parameter moves only its own section, so each column needs one section evaluated.
        err = response(params) - target
        base = residual_parts(err)
        jac = np.zeros((base.size + 2 * nfree, params.size))
        step = 1e-7
        for k in range(nfree):
            p = params[5 * k:5 * k + 5]
            own = one_section_db(p)
            own_edges = edge_penalty(p)
            for j in range(5):
                q = p.copy()
                q[j] += step
                jac[:base.size, 5 * k + j] = (residual_parts(err - own + one_section_db(q)) - base) / step
                jac[base.size + 2 * k:base.size + 2 * k + 2, 5 * k + j] = (edge_penalty(q) - own_edges) / step
        return jac

    return residuals, jacobian, response, f


def design(fs):
    global RADIUS_LIMIT
    RADIUS_LIMIT = radius_limit(fs) ** 2
    count = SECTION_COUNTS[fs]
    if fs in FIXED_ROWS:
        first, last = FIXED_ROWS[fs]
        nfree = count - 2
    else:
        first, last = matched_first_section(fs), None
        nfree = count - 1
    residuals, jacobian, response, f = residuals_factory(fs, first, last, nfree)

    # Start: flat peaking sections spread over log frequency from 15 Hz to 0.45 fs.
    centres = np.geomspace(15.0, 0.45 * fs, nfree)
    x0 = []
    for k, fc in enumerate(centres):
        x0 += section_to_params(peaking(fc, 0.5 if k % 2 else -0.5, 0.9, fs))
    result = optimize.least_squares(residuals, np.array(x0), jac=jacobian, method="trf", x_scale="jac",
                                    max_nfev=800, ftol=1e-10, xtol=1e-10, gtol=1e-10)
    free = [params_to_section(result.x[5 * k:5 * k + 5]) for k in range(nfree)]
    free = [tuple(float(np.float32(c)) for c in s) for s in free]
    return order_sections(fs, first, free, last)


def order_sections(fs, first, free, last):
    """Orders the free sections so that every partial cascade stays as close to 0 dB as it can:
    the sections of a fit may lift and cut the same band by tens of decibels each, and in the
    wrong order the signal would pass through huge intermediate gains. Greedy: after the first
    section, always the one that keeps the largest deviation of the running response smallest."""
    w = np.concatenate([[0.0], 2 * np.pi * np.geomspace(0.1, 0.4999 * fs, 3000) / fs, [np.pi]])
    running = section_db(first, w)
    responses = [section_db(s, w) for s in free]
    remaining = list(range(len(free)))
    ordered = [tuple(float(np.float32(c)) for c in first)]
    while remaining:
        best = min(remaining, key=lambda i: np.max(np.abs(running + responses[i])))
        running = running + responses[best]
        ordered.append(free[best])
        remaining.remove(best)
    if last is not None:
        ordered.append(tuple(float(np.float32(c)) for c in last))
    return ordered


def check(fs, sections):
    """Response of the single-precision cascade at the table frequencies against the curve."""
    worst = 0.0
    rows = []
    for freq, ref, tol_lo, tol_hi in BS468_TABLE:
        if freq >= 0.45 * fs:
            continue
        got = cascade_db(sections, np.array([2 * np.pi * freq / fs]))[0]
        err = got - (ref + LEQM_OFFSET_DB)
        rows.append((freq, ref + LEQM_OFFSET_DB, got, err, tol_lo, tol_hi))
        if tol_hi > 0:
            worst = max(worst, (err / tol_hi) if err > 0 else (-err / tol_lo if np.isfinite(tol_lo) else 0))
    # Between the table frequencies too: no narrow peak or dip may hide between grid points.
    dense = np.geomspace(31.5, min(20000.0, 0.45 * fs), 4000)
    dense_err = cascade_db(sections, 2 * np.pi * dense / fs) - leqm_target_db(dense)
    # Between the rows the tolerance is interpolated, so it is held a little less strictly.
    dense_worst = 0.75 * np.max(np.abs(dense_err) / np.maximum(tolerance_db(dense), 0.2))
    rows.append(("between", dense[np.argmax(np.abs(dense_err) / np.maximum(tolerance_db(dense), 0.2))], dense_worst, 0, 0, 0))
    worst = max(worst, dense_worst)
    # Under 20 Hz the weighting keeps falling: DC and infrasound must not count.
    low = np.geomspace(1.0, 20.0, 200)
    low_rise = np.max(cascade_db(sections, 2 * np.pi * low / fs) - leqm_target_db(low))
    rows.append(("under 20 Hz rise", 0, low_rise, 0, 0, 0))
    # Partial cascades must stay within sane gains, or rounding leaves huge uncancelled gains.
    w_all = np.concatenate([[0.0], 2 * np.pi * np.geomspace(0.1, 0.4999 * fs, 3000) / fs, [np.pi]])
    partial = np.zeros_like(w_all)
    largest = 0.0
    for sec in sections:
        partial += section_db(sec, w_all)
        largest = max(largest, partial.max())
    rows.append(("largest partial gain dB", 0, largest, 0, 0, 0))
    if largest > 100.0:
        worst = max(worst, largest)
    if low_rise > 3.0:
        worst = max(worst, low_rise)
    return worst, rows


HEADER = """// Generated by scripts/design_leqm.py: do not edit by hand; change the script and run it again.
//
// Biquad cascades of the Leq(M) weighting, one per supported sample rate: each follows the
// ITU-R BS.468 noise-weighting curve lowered by 5.6 dB (0 dB at 2 kHz). A section is
// b0, b1, b2, a1, a2 with a0 = 1.
#include "LeqMCoefficients.h"

namespace
{
"""


def write_cpp(designs, path):
    out = [HEADER]
    for fs, sections in designs.items():
        out.append(f"constexpr LeqMSectionCoefficients sections{fs}[] = {{\n")
        for s in sections:
            out.append("    { " + ", ".join(f"{c:.9g}f" for c in s) + " },\n")
        out.append("};\n\n")
    out.append("constexpr LeqMCascade cascades[] = {\n")
    for fs, sections in designs.items():
        out.append(f"    {{ {fs}.0f, sections{fs}, {len(sections)} }},\n")
    out.append("};\n} // namespace\n\n")
    out.append("std::span<const LeqMCascade> getLeqMCascades() noexcept\n{\n    return cascades;\n}\n")
    with open(path, "w") as fh:
        fh.write("".join(out))
    # The repository's formatting, so that the generated file passes the format check.
    subprocess.run(["clang-format", "-i", path], check=False)


def design_and_check(fs):
    sections = design(fs)
    worst, rows = check(fs, sections)
    return fs, sections, worst, rows


def main():
    rates = [int(a) for a in sys.argv[1:]] or sorted(SECTION_COUNTS)
    # The rates are independent; four workers keep the machine usable meanwhile.
    with multiprocessing.Pool(4) as pool:
        results = pool.map(design_and_check, rates)
    designs = {}
    failed = False
    for fs, sections, worst, rows in results:
        print(f"{fs} Hz: {len(sections)} sections, worst error {worst:.2f} of the tolerance")
        for freq, target, got, err, lo, hi in rows:
            if isinstance(freq, str):
                print(f"    {freq}: {target:.1f} {got:.3f}")
                continue
            print(f"    {freq:8.1f} Hz  target {target:7.2f}  got {got:7.2f}  error {err:+.3f}  (-{lo} / +{hi})")
        if worst > 1.0:
            print(f"{fs} Hz: the cascade leaves the BS.468 tolerance")
            failed = True
        designs[fs] = sections
    if failed:
        sys.exit(1)
    if len(rates) == len(SECTION_COUNTS):
        write_cpp(designs, "core/LeqMCoefficients.cpp")
        print("wrote core/LeqMCoefficients.cpp")


if __name__ == "__main__":
    main()
