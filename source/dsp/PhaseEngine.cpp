#include "dsp/PhaseEngine.h"

namespace SorvantaDSP
{
void PhaseEngine::prepare(double, int) {}
void PhaseEngine::reset() {}
} // namespace SorvantaDSP
