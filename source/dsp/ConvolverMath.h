#pragma once

namespace SorvantaDSP::ConvolverMath
{
// sum of a[i] x b[i] for i < count.
float dotProduct(const float* a, const float* b, int count) noexcept;

// (accReal + i accImag)[n] += (aReal + i aImag)[n] x (bReal + i bImag)[n] for n < count.
void multiplyAccumulateComplex(const float* aReal, const float* aImag, const float* bReal, const float* bImag,
                               float* accReal, float* accImag, int count) noexcept;
} // namespace SorvantaDSP::ConvolverMath
