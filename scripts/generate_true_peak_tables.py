#!/usr/bin/env python3
"""Writes source/analysis/CanonicalTruePeakTables.cpp: the two constant tables of the true-peak meter.

The meter reconstructs the band-limited waveform between two samples from a window of 96 samples. The
weight of tap k (newest first; the interval lies between tap 47, mu = 0, and tap 48, mu = 1) is

    h_k(mu) = s_k(mu) / sum_j s_j(mu),   s_k(mu) = sinc(k - 47 - mu) * w_k,

with w_k a Kaiser window (beta 13) over the 96 taps, centred between taps 47 and 48.

- kCanonicalTruePeakPoly[r][k]: the coefficient of mu^(31 - r) of the degree-31 polynomial that
  interpolates h_k at the 32 Chebyshev points of [0, 1].
- kReversed[r][i]: the r-th Bernstein control point, on [0, 1], of the degree-4 polynomial that
  interpolates h_k at mu = 0, 1/4, 1/2, 3/4 and 1, for tap k = 95 - i (oldest first).

Turning the interpolant into powers of mu is badly conditioned (the Vandermonde matrix of the Chebyshev
points amplifies errors by about 1e20), so everything is computed with 160 significant digits and only
the final coefficients are rounded to double. The script checks the fit and the screen's margin and
stops with an error when either misses its bound. Python's standard library only:

    python3 scripts/generate_true_peak_tables.py
"""

import decimal
import os
import sys
from decimal import Decimal as D
from fractions import Fraction
from math import comb

decimal.getcontext().prec = 160

TAPS = 96
INTERVAL_TAP = 47
DEGREE = 31
KAISER_BETA = 13
SCREEN_POINTS = 5  # degree-4 interpolant
# Margin of the screen: a bound on sum_k |h_k(mu) - b_k(mu)| over [0, 1] for the degree-4 interpolants
# b_k. The generator checks that the actual maximum stays below it.
SCREEN_MARGIN = 0.00955429439606529
FIT_BOUND = 1e-13


def compute_pi():
    """pi to the current precision (the series recipe from the decimal module's documentation)."""
    decimal.getcontext().prec += 4
    three = D(3)
    lasts, t, s, n, na, d, da = 0, three, 3, 1, 0, 0, 24
    while s != lasts:
        lasts = s
        n, na = n + na, na + 8
        d, da = d + da, da + 32
        t = (t * n) / d
        s += t
    decimal.getcontext().prec -= 4
    return +s


PI = compute_pi()


def sin(x):
    """Taylor series; |x| <= 2 pi here."""
    term, total, n = x, x, 1
    while True:
        term = -term * x * x / ((2 * n) * (2 * n + 1))
        if abs(term) < D(10) ** -175:
            return total
        total += term
        n += 1


def cos(x):
    return sin(PI / 2 - x)


def bessel_i0(x):
    term, total, m = D(1), D(1), 1
    half = x / 2
    while True:
        term = term * half * half / (m * m)
        if term < D(10) ** -175 * total:
            return total
        total += term
        m += 1


KAISER = [
    bessel_i0(KAISER_BETA * (1 - ((D(k) - D("47.5")) / D("47.5")) ** 2).sqrt()) / bessel_i0(D(KAISER_BETA))
    for k in range(TAPS)
]


def weights(mu):
    """h_k(mu) for k = 0..95, mu a Decimal in [0, 1]."""
    sin_pi_mu = sin(PI * mu)
    s = []
    for k in range(TAPS):
        n = k - INTERVAL_TAP
        t = D(n) - mu
        if t == 0:
            sinc = D(1)
        else:
            # sin(pi (n - mu)) = -(-1)^n sin(pi mu)
            sign = -1 if n % 2 == 0 else 1
            sinc = sign * sin_pi_mu / (PI * t)
        s.append(sinc * KAISER[k])
    total = sum(s)
    return [v / total for v in s]


def invert(matrix):
    """Gauss-Jordan inverse; works for Decimal and Fraction entries alike."""
    size = len(matrix)
    one, zero = type(matrix[0][0])(1), type(matrix[0][0])(0)
    a = [list(row) + [one if i == j else zero for j in range(size)] for i, row in enumerate(matrix)]
    for col in range(size):
        pivot = max(range(col, size), key=lambda r: abs(a[r][col]))
        a[col], a[pivot] = a[pivot], a[col]
        p = a[col][col]
        a[col] = [v / p for v in a[col]]
        for r in range(size):
            if r != col and a[r][col] != 0:
                f = a[r][col]
                a[r] = [v - f * w for v, w in zip(a[r], a[col])]
    return [row[size:] for row in a]


def horner(coefficients_high_first, x):
    acc = 0
    for c in coefficients_high_first:
        acc = acc * x + c
    return acc


def fit_polynomial_rows():
    """rows[r][k]: coefficient of mu^(DEGREE - r) of tap k's interpolant."""
    count = DEGREE + 1
    nodes = [(1 + cos((2 * i + 1) * PI / (2 * count))) / 2 for i in range(count)]
    inverse = invert([[power(node, j) for j in range(count)] for node in nodes])
    values = [weights(node) for node in nodes]  # values[i][k]
    power_coefficients = [
        [sum(inverse[j][i] * values[i][k] for i in range(count)) for k in range(TAPS)] for j in range(count)
    ]
    return [power_coefficients[DEGREE - r] for r in range(count)]


def fit_screen_rows():
    """rows[r][k]: Bernstein control point r of tap k's degree-4 interpolant (newest-first k)."""
    degree = SCREEN_POINTS - 1
    nodes = [Fraction(i, degree) for i in range(SCREEN_POINTS)]
    basis = [[bernstein(degree, j, u) for j in range(SCREEN_POINTS)] for u in nodes]
    inverse = invert(basis)
    values = [weights(D(u.numerator) / D(u.denominator)) for u in nodes]
    return [
        [sum(D(inverse[r][i].numerator) / D(inverse[r][i].denominator) * values[i][k] for i in range(SCREEN_POINTS))
         for k in range(TAPS)]
        for r in range(SCREEN_POINTS)
    ]


def power(x, n):
    # Decimal refuses 0 ** 0.
    return type(x)(1) if n == 0 else x**n


def bernstein(degree, j, u):
    return comb(degree, j) * power(u, j) * power(1 - u, degree - j)


def check_fit(rows_as_double, grid):
    """Largest |p_k(mu) - h_k(mu)| with the coefficients as rounded to double, evaluated exactly."""
    worst = D(0)
    for mu in grid:
        exact = weights(mu)
        for k in range(TAPS):
            p = horner([D(rows_as_double[r][k]) for r in range(DEGREE + 1)], mu)
            worst = max(worst, abs(p - exact[k]))
    return worst


def check_screen_margin(screen_rows, grid):
    """Largest sum_k |h_k(mu) - b_k(mu)| over the grid."""
    degree = SCREEN_POINTS - 1
    worst = D(0)
    for mu in grid:
        exact = weights(mu)
        basis = [bernstein(degree, j, mu) for j in range(SCREEN_POINTS)]
        total = sum(abs(exact[k] - sum(screen_rows[r][k] * basis[r] for r in range(SCREEN_POINTS)))
                    for k in range(TAPS))
        worst = max(worst, total)
    return worst


def format_table(name, rows, comment_for_row):
    lines = [f"alignas(64) const double {name}[{len(rows)}][{TAPS}] = {{"]
    for r, row in enumerate(rows):
        lines.append(f"    {{ // {comment_for_row(r)}")
        for start in range(0, TAPS, 4):
            lines.append("        " + " ".join(f"{repr(v)}," for v in row[start:start + 4]))
        lines.append("    },")
    lines.append("};")
    return "\n".join(lines)


def main():
    poly = [[float(v) for v in row] for row in fit_polynomial_rows()]
    screen_newest_first = fit_screen_rows()
    screen = [[float(row[TAPS - 1 - i]) for i in range(TAPS)] for row in screen_newest_first]

    fit_grid = [D(i) / 200 for i in range(201)]
    fit_error = check_fit(poly, fit_grid)
    margin_grid = [D(i) / 1000 for i in range(1001)]
    margin = check_screen_margin(screen_newest_first, margin_grid)
    print(f"largest fit error {float(fit_error):.3e} (bound {FIT_BOUND:g})")
    print(f"largest screen approximation sum {float(margin):.6f} (margin {SCREEN_MARGIN})")
    print(f"largest |mu^31 coefficient| {max(abs(v) for v in poly[0]):.3e}")
    if fit_error >= D(FIT_BOUND) or margin >= D(SCREEN_MARGIN):
        sys.exit("generate_true_peak_tables: a table misses its bound")

    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = os.path.join(top, "source", "analysis", "CanonicalTruePeakTables.cpp")
    text = "\n".join([
        "// Generated by scripts/generate_true_peak_tables.py; edit the script, not this file.",
        "",
        '#include "analysis/CanonicalTruePeakTables.h"',
        "",
        "namespace kestrano::dsp::detail",
        "{",
        "// clang-format off",
        format_table("kCanonicalTruePeakPoly", poly, lambda r: f"mu^{DEGREE - r}"),
        "",
        format_table("kReversed", screen, lambda r: f"control point {r}, oldest tap first"),
        "// clang-format on",
        "} // namespace kestrano::dsp::detail",
        "",
    ])
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
    print(f"wrote {os.path.relpath(path, top)}")


if __name__ == "__main__":
    main()
