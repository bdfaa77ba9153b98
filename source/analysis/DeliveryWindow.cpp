#include "analysis/DeliveryWindow.h"

#include <algorithm>

namespace kestrano::dsp
{
void DeliveryWindow::clear() noexcept
{
    summary = {};
    publish();
}

void DeliveryWindow::addCounts(const BlockCounts& counts) noexcept
{
    summary.nearFullScaleSamples += counts.nearFullScaleSamples;
    summary.nearFullScaleEvents += counts.nearFullScaleEvents;
    summary.samplesInNearFullScaleEvents += counts.samplesInNearFullScaleEvents;
    summary.truePeakOverEvents += counts.truePeakOverEvents;
    summary.truePeakOverResults += counts.truePeakOverResults;
}

void DeliveryWindow::noteCorrelation(float correlation, double sampleRate) noexcept
{
    if (summary.minCorrelationSet && correlation >= summary.minCorrelation)
        return;
    summary.minCorrelationSet = true;
    summary.minCorrelation = correlation;
    summary.minCorrelationSeconds = (double)summary.samplesSeen / std::max(sampleRate, 1.0);
}
} // namespace kestrano::dsp
