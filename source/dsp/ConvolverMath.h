#pragma once

// The sums behind the zero-latency convolver. The functions keep no state apart from the choice of
// vector width (useWideVectors), so any thread may call them.
namespace SorvantaDSP::ConvolverMath
{
// sum of a[i] x b[i] for i < count.
float dotProduct(const float* a, const float* b, int count) noexcept;

// (outReal + i outImag)[n] = sum over t < numTerms of (aReal[t] + i aImag[t])[n] x (bReal[t] + i bImag[t])[n]
// for n < count: the products of several spectra summed bin by bin in one pass.
void sumComplexProducts(const float* const* aReal, const float* const* aImag, const float* const* bReal,
                        const float* const* bImag, int numTerms, float* outReal, float* outImag,
                        int count) noexcept;

// The same for two sets of b spectra against one set of a spectra, each a spectrum read once for both:
// out0 takes the sums with b0, out1 those with b1, each bit for bit what sumComplexProducts gives.
void sumComplexProductsPair(const float* const* aReal, const float* const* aImag, const float* const* b0Real,
                            const float* const* b0Imag, const float* const* b1Real,
                            const float* const* b1Imag, int numTerms, float* out0Real, float* out0Imag,
                            float* out1Real, float* out1Imag, int count) noexcept;

// Chooses between the 8-wide fused multiply-add versions (where the processor has them) and the
// portable ones; returns whether the wide versions are now in use. For tests: call it while nothing
// else runs these functions.
bool useWideVectors(bool wanted) noexcept;
} // namespace SorvantaDSP::ConvolverMath
