#pragma once

// The handful of vector operations the FIR engine needs, under Accelerate's names and argument order.
// On Apple they are Accelerate's own; elsewhere they are plain loops written so the compiler can
// vectorise the contiguous (stride 1) case.

#if defined(__APPLE__)
#include <Accelerate/Accelerate.h>
#endif

namespace kestrano::dsp
{
#if defined(__APPLE__)
using ::DSPComplex;
using ::DSPSplitComplex;
using ::vDSP_Length;
using ::vDSP_Stride;

using ::vDSP_ctoz;
using ::vDSP_vclr;
using ::vDSP_vmul;
using ::vDSP_vsmul;
using ::vDSP_ztoc;
using ::vDSP_zvma;
#else
using vDSP_Length = unsigned long;
using vDSP_Stride = long;

// One interleaved complex value.
struct DSPComplex
{
    float real;
    float imag;
};

// Complex values kept as two separate arrays of real and imaginary parts.
struct DSPSplitComplex
{
    float* realp;
    float* imagp;
};

// C[n] = A[n] x B[n]
void vDSP_vmul(const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC,
               vDSP_Length N) noexcept;

// C[n] = 0
void vDSP_vclr(float* C, vDSP_Stride IC, vDSP_Length N) noexcept;

// C[n] = A[n] x *B
void vDSP_vsmul(const float* A, vDSP_Stride IA, const float* B, float* C, vDSP_Stride IC,
                vDSP_Length N) noexcept;

// Interleaved to split complex. IC counts floats (2 for a contiguous complex array), IZ counts values.
void vDSP_ctoz(const DSPComplex* C, vDSP_Stride IC, const DSPSplitComplex* Z, vDSP_Stride IZ,
               vDSP_Length N) noexcept;

// Split to interleaved complex, strides as for vDSP_ctoz.
void vDSP_ztoc(const DSPSplitComplex* Z, vDSP_Stride IZ, DSPComplex* C, vDSP_Stride IC,
               vDSP_Length N) noexcept;

// D[n] = A[n] x B[n] + C[n], complex; D may be the same arrays as C.
void vDSP_zvma(const DSPSplitComplex* A, vDSP_Stride IA, const DSPSplitComplex* B, vDSP_Stride IB,
               const DSPSplitComplex* C, vDSP_Stride IC, const DSPSplitComplex* D, vDSP_Stride ID,
               vDSP_Length N) noexcept;
#endif
} // namespace kestrano::dsp
