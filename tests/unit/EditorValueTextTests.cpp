/*
 * Checks the text ValueText::frequency gives for a value in hertz. The unit is chosen after the
 * value is rounded to the parameter's 0.01 step, so the switch to kilohertz comes at 999.995.
 * Hertz text shows whole numbers and kilohertz text shows two decimals.
 */
#include "editor/controls/ValueText.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(EditorValueText, FrequenciesChooseTheirUnitAtTheParametersStep)
{
    struct Case
    {
        float hz;
        const char* text;
    };
    const Case cases[] = {
        {20.0f, "20 Hz"},
        {249.6f, "250 Hz"},
        {999.4f, "999 Hz"},
        {999.6f, "1000 Hz"},                         // 999.60 at the step: still below 1000
        {999.994f, "1000 Hz"},                       // 999.99 at the step
        {999.996f, "1.00 kHz"},                      // 1000.00 at the step
        {std::nextafter(1000.0f, 0.0f), "1.00 kHz"}, // the stored default pivot, a hair under 1000
        {1000.0f, "1.00 kHz"},
        {1004.9f, "1.00 kHz"},
        {1005.1f, "1.01 kHz"},
        {1500.0f, "1.50 kHz"},
        {9994.9f, "9.99 kHz"},
        {9999.99f, "10.00 kHz"},
        {std::nextafter(10000.0f, 0.0f), "10.00 kHz"},
        {12346.0f, "12.35 kHz"},
        {std::nextafter(20000.0f, 0.0f), "20.00 kHz"},
        {20000.0f, "20.00 kHz"},
    };
    // Each failure prints the input to six decimals, because several inputs differ only past what
    // the text shows.
    for (const auto& c : cases)
        EXPECT_EQ(ValueText::frequency(c.hz), c.text) << juce::String(c.hz, 6);
}
