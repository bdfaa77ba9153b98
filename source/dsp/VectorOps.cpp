/*
 * Portable versions of six Accelerate vector routines, built only off Apple, where the header maps
 * the same names to Accelerate's own. Each routine has a tight loop for unit strides, which the
 * compiler can vectorise, and a general loop for any other strides. Strides are signed and counts
 * unsigned, so indices are formed as long products.
 */
#include "dsp/VectorOps.h"

#if !defined(__APPLE__)

namespace kestrano::dsp
{
void vDSP_vmul(const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC,
               vDSP_Length N) noexcept
{
    if (IA == 1 && IB == 1 && IC == 1)
    {
        for (vDSP_Length n = 0; n < N; ++n)
            C[n] = A[n] * B[n];
        return;
    }
    // Casting n to long keeps n * IA signed, so a negative stride gives a negative offset instead
    // of wrapping around an unsigned value.
    for (vDSP_Length n = 0; n < N; ++n)
        C[(long)n * IC] = A[(long)n * IA] * B[(long)n * IB];
}

void vDSP_vclr(float* C, vDSP_Stride IC, vDSP_Length N) noexcept
{
    if (IC == 1)
    {
        for (vDSP_Length n = 0; n < N; ++n)
            C[n] = 0.0f;
        return;
    }
    for (vDSP_Length n = 0; n < N; ++n)
        C[(long)n * IC] = 0.0f;
}

void vDSP_vsmul(const float* A, vDSP_Stride IA, const float* B, float* C, vDSP_Stride IC,
                vDSP_Length N) noexcept
{
    // The scalar is read once through B before the loop, not once per element.
    const float scale = *B;
    if (IA == 1 && IC == 1)
    {
        for (vDSP_Length n = 0; n < N; ++n)
            C[n] = A[n] * scale;
        return;
    }
    for (vDSP_Length n = 0; n < N; ++n)
        C[(long)n * IC] = A[(long)n * IA] * scale;
}

void vDSP_ctoz(const DSPComplex* C, vDSP_Stride IC, const DSPSplitComplex* Z, vDSP_Stride IZ,
               vDSP_Length N) noexcept
{
    // IC counts floats, so a complex step is IC / 2 values.
    const auto* source = reinterpret_cast<const float*>(C);
    float* real = Z->realp;
    float* imag = Z->imagp;
    if (IC == 2 && IZ == 1)
    {
        for (vDSP_Length n = 0; n < N; ++n)
        {
            real[n] = source[2 * n];
            imag[n] = source[2 * n + 1];
        }
        return;
    }
    // For example, with IC = 4 (every other complex value) and IZ = 1, n = 2 reads source[8] and
    // source[9] into real[2] and imag[2].
    for (vDSP_Length n = 0; n < N; ++n)
    {
        real[(long)n * IZ] = source[(long)n * IC];
        imag[(long)n * IZ] = source[(long)n * IC + 1];
    }
}

void vDSP_ztoc(const DSPSplitComplex* Z, vDSP_Stride IZ, DSPComplex* C, vDSP_Stride IC,
               vDSP_Length N) noexcept
{
    auto* destination = reinterpret_cast<float*>(C);
    const float* real = Z->realp;
    const float* imag = Z->imagp;
    if (IC == 2 && IZ == 1)
    {
        for (vDSP_Length n = 0; n < N; ++n)
        {
            destination[2 * n] = real[n];
            destination[2 * n + 1] = imag[n];
        }
        return;
    }
    for (vDSP_Length n = 0; n < N; ++n)
    {
        destination[(long)n * IC] = real[(long)n * IZ];
        destination[(long)n * IC + 1] = imag[(long)n * IZ];
    }
}

void vDSP_zvma(const DSPSplitComplex* A, vDSP_Stride IA, const DSPSplitComplex* B, vDSP_Stride IB,
               const DSPSplitComplex* C, vDSP_Stride IC, const DSPSplitComplex* D, vDSP_Stride ID,
               vDSP_Length N) noexcept
{
    const float* ar = A->realp;
    const float* ai = A->imagp;
    const float* br = B->realp;
    const float* bi = B->imagp;
    const float* cr = C->realp;
    const float* ci = C->imagp;
    float* dr = D->realp;
    float* di = D->imagp;
    if (IA == 1 && IB == 1 && IC == 1 && ID == 1)
    {
        // Written as plain real arithmetic: std::complex multiplication would add NaN recovery calls.
        for (vDSP_Length n = 0; n < N; ++n)
        {
            // Both parts are computed into locals before either store, so every input at index n
            // is read before D at index n is written, which lets D share arrays with C.
            const float re = ar[n] * br[n] - ai[n] * bi[n] + cr[n];
            const float im = ar[n] * bi[n] + ai[n] * br[n] + ci[n];
            dr[n] = re;
            di[n] = im;
        }
        return;
    }
    for (vDSP_Length n = 0; n < N; ++n)
    {
        // Each operand has its own stride, so four separate offsets are needed per element.
        const long a = (long)n * IA, b = (long)n * IB, c = (long)n * IC, d = (long)n * ID;
        const float re = ar[a] * br[b] - ai[a] * bi[b] + cr[c];
        const float im = ar[a] * bi[b] + ai[a] * br[b] + ci[c];
        dr[d] = re;
        di[d] = im;
    }
}
} // namespace kestrano::dsp

#endif
