#include "dsp/TiltEngine.h"

namespace SorvantaDSP
{
void TiltEngine::prepare() {}
void TiltEngine::reset() {}
} // namespace SorvantaDSP
