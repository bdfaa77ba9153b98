#include "dsp/CpuFeatures.h"

namespace SorvantaDSP::CpuFeatures
{
namespace
{
struct Detected
{
    bool fma = false;
    bool avx2 = false;
    bool avx512 = false;
};

Detected detect() noexcept
{
    Detected detected;
#if SORVANTA_X86_DISPATCH
    // Static initialisers of other files may ask before the runtime's own start-up detection ran.
    __builtin_cpu_init();
    detected.fma = __builtin_cpu_supports("fma") != 0;
    detected.avx2 = __builtin_cpu_supports("avx2") != 0;
    // The runtime reports it only where the system also saves the 512-bit registers.
    detected.avx512 = __builtin_cpu_supports("avx512f") != 0;
#endif
    return detected;
}

const Detected& detected() noexcept
{
    static const Detected features = detect();
    return features;
}
} // namespace

bool hasFma() noexcept
{
    return detected().fma;
}

bool hasAvx2AndFma() noexcept
{
    return detected().avx2 && detected().fma;
}

bool hasAvx512() noexcept
{
    return detected().avx512 && hasAvx2AndFma();
}
} // namespace SorvantaDSP::CpuFeatures
