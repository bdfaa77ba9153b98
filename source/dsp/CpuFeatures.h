#pragma once

// The one place that knows which vector instructions this build and this processor offer.
//
// SORVANTA_SSE2: the build's baseline instruction set has SSE2 (always true on x86-64), so two-lane
// double and four-lane float intrinsics can be used unconditionally.
// SORVANTA_X86_DISPATCH: the compiler can build functions for instructions beyond the baseline
// (__attribute__((target("avx2,fma")))); such a function may only run when the processor has them,
// which the functions below tell.
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define SORVANTA_SSE2 1
#else
#define SORVANTA_SSE2 0
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SORVANTA_X86_DISPATCH 1
#else
#define SORVANTA_X86_DISPATCH 0
#endif

namespace SorvantaDSP::CpuFeatures
{
// What the processor running this code supports, detected once. Any thread; safe to call from static
// initialisers of other files.
bool hasFma() noexcept;
bool hasAvx2AndFma() noexcept;
} // namespace SorvantaDSP::CpuFeatures
