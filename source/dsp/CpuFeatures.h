#pragma once

// The one place that knows which vector instructions this build and this processor offer.
//
// SORVANTA_SSE2: the build's baseline instruction set has SSE2 (always true on x86-64), so two-lane
// double and four-lane float intrinsics can be used unconditionally.
// SORVANTA_X86_DISPATCH: the compiler can build functions for instructions beyond the baseline
// (__attribute__((target("avx2,fma"))), or SORVANTA_TARGET_BEGIN / SORVANTA_TARGET_END around every
// function of a file); such a function may only run when the processor has them, which the functions
// below tell.
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define SORVANTA_SSE2 1
#else
#define SORVANTA_SSE2 0
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SORVANTA_X86_DISPATCH 1
// Builds every function defined between the two for the named instruction sets. Template functions
// take the target of where they are defined, so a template meant for several targets is defined
// (included) once after each SORVANTA_TARGET_BEGIN.
#define SORVANTA_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define SORVANTA_TARGET_BEGIN(sets)                                                                          \
    SORVANTA_PRAGMA(clang attribute push(__attribute__((target(sets))), apply_to = function))
#define SORVANTA_TARGET_END _Pragma("clang attribute pop")
#else
#define SORVANTA_TARGET_BEGIN(sets) _Pragma("GCC push_options") SORVANTA_PRAGMA(GCC target(sets))
#define SORVANTA_TARGET_END _Pragma("GCC pop_options")
#endif
#else
#define SORVANTA_X86_DISPATCH 0
#endif

// For a loop whose caller's per-sample work (a lambda capturing locals by reference) must be merged
// into it: compiled on its own, the loop would reach those locals through memory on every sample.
#if defined(__GNUC__) || defined(__clang__)
#define SORVANTA_ALWAYS_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define SORVANTA_ALWAYS_INLINE __forceinline
#else
#define SORVANTA_ALWAYS_INLINE inline
#endif

namespace SorvantaDSP::CpuFeatures
{
// What the processor running this code supports, detected once. Any thread; safe to call from static
// initialisers of other files.
bool hasFma() noexcept;
bool hasAvx2AndFma() noexcept;
// The 512-bit foundation instructions, with AVX2 and FMA, and the system saving their registers.
bool hasAvx512() noexcept;
} // namespace SorvantaDSP::CpuFeatures
