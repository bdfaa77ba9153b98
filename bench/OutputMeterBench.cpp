// What the output meter costs the message thread per frame: the 33 ms tick (the analyzer's published
// peaks read, the peak-hold markers moved) and one full repaint of the output trim column with the
// framework's software renderer, at the column's height in the smallest and the largest window. The
// peaks change every frame, as they do under music, so the lit segments and the markers move.
#include "editor/ValueMagnifier.h"
#include "editor/controls/OutputTrimPanel.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// Args: panel height (298 in the 900 x 560 window, 838 in the 1600 x 1100 one).
void BM_OutputMeterFrame(benchmark::State& state)
{
    SorvantaAudioProcessor processor;
    processor.apvts.getParameter("autoGain")->setValueNotifyingHost(1.0f);
    ValueMagnifier magnifier;
    OutputTrimPanel panel(processor, magnifier);
    panel.setSize(48, (int)state.range(0));
    juce::Image frame(juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true,
                      juce::SoftwareImageType());

    int tick = 0;
    for (auto _ : state)
    {
        // A level that swings between about -30 dB and +2 dB over a few seconds, right a little behind.
        const float phase = 0.05f * (float)tick++;
        processor.analyzer.channelPeak[1][0].store(0.03f + 0.6f * (1.0f + std::sin(phase)));
        processor.analyzer.channelPeak[1][1].store(0.03f + 0.6f * (1.0f + std::sin(phase - 0.4f)));

        panel.timerCallback();
        juce::Graphics g(frame);
        panel.paintEntireComponent(g, true);
        benchmark::DoNotOptimize(frame.getPixelAt(12, 200));
    }
}
} // namespace

BENCHMARK(BM_OutputMeterFrame)->ArgName("height")->Arg(298)->Arg(838)->Unit(benchmark::kMicrosecond);
