/*
 * Checks the vDSP-named vector routines against their elementwise definitions: real multiply,
 * scalar multiply, clear, complex multiply-accumulate, and split/interleaved conversion. Each test
 * runs at stride 1 and stride 3. Buffers span n × stride floats, and only every stride-th slot is
 * meant to change.
 */
#include "dsp/VectorOps.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace kestrano::dsp;

namespace
{
// Fixed seeds keep the inputs the same on every run, uniform in [-1, 1).
std::vector<float> randomValues(size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
    std::vector<float> values(count);
    for (auto& value : values)
        value = distribution(generator);
    return values;
}
} // namespace

// Strides 1 take the vectorised loops, larger strides the general ones; both must agree with the definition.
class VectorOpsStrides : public ::testing::TestWithParam<long>
{
};

TEST_P(VectorOpsStrides, RealOperationsFollowTheirDefinitions)
{
    const long stride = GetParam();
    const vDSP_Length n = 37;
    const auto a = randomValues(n * stride, 1), b = randomValues(n * stride, 2);
    // Prefilled with 9, so any write landing between strided slots shows up as a changed value.
    std::vector<float> product(n * stride, 9.0f), scaled(n * stride, 9.0f), cleared(n * stride, 9.0f);
    const float scale = -0.75f;

    vDSP_vmul(a.data(), stride, b.data(), stride, product.data(), stride, n);
    vDSP_vsmul(a.data(), stride, &scale, scaled.data(), stride, n);
    vDSP_vclr(cleared.data(), stride, n);

    // Exact equality holds because each result is a single float multiply or a plain store.
    for (size_t i = 0; i < n * (size_t)stride; ++i)
    {
        const bool touched = i % (size_t)stride == 0;
        EXPECT_EQ(product[i], touched ? a[i] * b[i] : 9.0f) << i;
        EXPECT_EQ(scaled[i], touched ? a[i] * scale : 9.0f) << i;
        EXPECT_EQ(cleared[i], touched ? 0.0f : 9.0f) << i;
    }
}

TEST_P(VectorOpsStrides, ComplexMultiplyAccumulateAndLayoutConversions)
{
    const long stride = GetParam();
    const vDSP_Length n = 29;
    auto ar = randomValues(n * stride, 3), ai = randomValues(n * stride, 4);
    auto br = randomValues(n * stride, 5), bi = randomValues(n * stride, 6);
    auto cr = randomValues(n * stride, 7), ci = randomValues(n * stride, 8);
    const auto cr0 = cr, ci0 = ci;

    DSPSplitComplex a{ar.data(), ai.data()}, b{br.data(), bi.data()}, c{cr.data(), ci.data()};
    // Accumulating into the addend itself is how the convolvers use it.
    vDSP_zvma(&a, stride, &b, stride, &c, stride, &c, stride, n);
    for (size_t k = 0; k < n; ++k)
    {
        const size_t i = k * (size_t)stride;
        // FLOAT_EQ allows a few ULPs, since the products and sums may round in a different order.
        // Each c slot must equal a·b plus its own previous value, here kept in cr0 and ci0.
        EXPECT_FLOAT_EQ(cr[i], ar[i] * br[i] - ai[i] * bi[i] + cr0[i]);
        EXPECT_FLOAT_EQ(ci[i], ar[i] * bi[i] + ai[i] * br[i] + ci0[i]);
    }

    // Interleaved stride counts floats: 2 x stride complex steps.
    std::vector<float> interleaved(2 * n * stride, 0.0f);
    // Worked number: at stride 3, complex element k starts at float 6k, with its real part at 6k
    // and imaginary part at 6k + 1.
    vDSP_ztoc(&a, stride, reinterpret_cast<DSPComplex*>(interleaved.data()), 2 * stride, n);
    for (size_t k = 0; k < n; ++k)
    {
        EXPECT_EQ(interleaved[2 * k * stride], ar[k * stride]);
        EXPECT_EQ(interleaved[2 * k * stride + 1], ai[k * stride]);
    }
    std::vector<float> backReal(n * stride, 0.0f), backImag(n * stride, 0.0f);
    DSPSplitComplex back{backReal.data(), backImag.data()};
    // Converting back with the same strides must restore the split values exactly.
    vDSP_ctoz(reinterpret_cast<const DSPComplex*>(interleaved.data()), 2 * stride, &back, stride, n);
    for (size_t k = 0; k < n; ++k)
    {
        EXPECT_EQ(backReal[k * stride], ar[k * stride]);
        EXPECT_EQ(backImag[k * stride], ai[k * stride]);
    }
}

// Stride 1 takes the vectorised loops and stride 3 the general ones.
INSTANTIATE_TEST_SUITE_P(Strides, VectorOpsStrides, ::testing::Values(1L, 3L));
