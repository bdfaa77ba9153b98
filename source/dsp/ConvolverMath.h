#pragma once

namespace SorvantaDSP::ConvolverMath
{
// sum of a[i] x b[i] for i < count.
float dotProduct(const float* a, const float* b, int count) noexcept;

// (outReal + i outImag)[n] = sum over t < numTerms of (aReal[t] + i aImag[t])[n] x (bReal[t] + i bImag[t])[n]
// for n < count: the products of several spectra summed bin by bin in one pass.
void sumComplexProducts(const float* const* aReal, const float* const* aImag, const float* const* bReal,
                        const float* const* bImag, int numTerms, float* outReal, float* outImag,
                        int count) noexcept;
} // namespace SorvantaDSP::ConvolverMath
