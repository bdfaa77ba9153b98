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
} // namespace kestrano::dsp::detail
