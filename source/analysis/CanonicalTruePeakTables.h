#pragma once

namespace kestrano::dsp::detail
{
// Constant tables of the true-peak meter, generated in high precision by
// scripts/generate_true_peak_tables.py (the file beside this one).
//
// kCanonicalTruePeakPoly: for a window of 96 samples x[0..95], newest first, the
// band-limited waveform on the interval between tap 47 (mu = 0) and tap 48
// (mu = 1) is p(mu) = sum_r c_r mu^(31 - r), with c_r = sum_k table[r][k] x[k].
extern const double kCanonicalTruePeakPoly[32][96];

// kReversed: row r holds the weights, oldest sample first, of the r-th Bernstein
// control point of the degree-4 polynomial that matches the same waveform at mu
// = 0, 1/4, 1/2, 3/4 and 1. Row 0 picks tap 47, row 4 tap 48.
extern const double kReversed[5][96];

// Sum of row[i] * x[i] over the 96 taps. Four partial sums keep the products
// independent, so they pipeline (and pair into vector lanes) instead of waiting
// on one accumulator.
inline double dotWithRow(const double* row, const double* x) noexcept
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (int k = 0; k < 96; k += 4)
    {
        s0 += row[k] * x[k];
        s1 += row[k + 1] * x[k + 1];
        s2 += row[k + 2] * x[k + 2];
        s3 += row[k + 3] * x[k + 3];
    }
    return (s0 + s1) + (s2 + s3);
}
} // namespace kestrano::dsp::detail
