#pragma once

#include "dsp/CpuFeatures.h"

#include <limits>

// Tests on the four float lanes of an SSE register, shared by the code that guards signals against
// NaN and infinite samples. Stateless; any thread.
#if SORVANTA_SSE2
namespace SorvantaDSP
{
// Each lane's magnitude: the sign bit cleared.
inline __m128 absoluteLanes(__m128 x) noexcept
{
    return _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
}

// All bits set in each lane that holds a finite float, none in the others: |x| <= the largest float
// fails for infinities and NaN alike.
inline __m128 finiteLanes(__m128 x) noexcept
{
    return _mm_cmple_ps(absoluteLanes(x), _mm_set1_ps(std::numeric_limits<float>::max()));
}
} // namespace SorvantaDSP
#endif
