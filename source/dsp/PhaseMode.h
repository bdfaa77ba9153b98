#pragma once

namespace SorvantaDSP
{
// The signal path of the equalizer: the minimum-phase bands, or the FIR chains with their short
// ("Natural") or long ("Linear") kernels. The value is the index of the "phaseMode" choice.
enum PhaseMode
{
    Minimum = 0,
    Natural = 1,
    Linear = 2
};
} // namespace SorvantaDSP
