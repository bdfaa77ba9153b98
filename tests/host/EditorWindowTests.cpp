#include "host/HostedPlugin.h"
#include "support/AudioTestHelpers.h"
#include "support/XErrorHandling.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>

namespace
{
// Reads back what the X server shows on screen, so the picture is the real window, not a repaint.
juce::Image grabScreen(juce::Rectangle<int> area)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return {};

    juce::Image result;
    if (XImage* grabbed =
            XGetImage(display, DefaultRootWindow(display), area.getX(), area.getY(),
                      (unsigned)area.getWidth(), (unsigned)area.getHeight(), AllPlanes, ZPixmap))
    {
        result = juce::Image(juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        const auto channel = [](unsigned long pixel, unsigned long mask)
        {
            int shift = 0;
            while (mask != 0 && (mask & 1) == 0)
            {
                mask >>= 1;
                ++shift;
            }
            return (juce::uint8)(((pixel >> shift) & mask) * 255 / (mask != 0 ? mask : 1));
        };
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel(grabbed, x, y);
                result.setPixelAt(x, y,
                                  juce::Colour(channel(pixel, grabbed->red_mask),
                                               channel(pixel, grabbed->green_mask),
                                               channel(pixel, grabbed->blue_mask)));
            }
        XDestroyImage(grabbed);
    }
    XCloseDisplay(display);
    return result;
}

juce::File artefactFolder()
{
    if (const char* folder = std::getenv("SORVANTA_ARTIFACT_DIR"))
        return juce::File(folder);
    return juce::File(SORVANTA_BUILD_DIR).getChildFile("artifacts");
}

void feedTone(juce::AudioPluginInstance& plugin, int blocks)
{
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    juce::Random random(7);
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample(c, i,
                                 0.25f * std::sin(0.0523f * (float)(b * 512 + i)) +
                                     0.05f * (random.nextFloat() * 2.0f - 1.0f));
        plugin.processBlock(buffer, midi);
    }
}
} // namespace

TEST(EditorWindow, OpensTheRealEditorOnScreenAndSavesAScreenshot)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0)
        GTEST_SKIP() << "needs an X display; scripts/test.sh starts Xvfb when none is set";

    testhelpers::ignoreHarmlessXErrors();

    auto plugin = hosted::load(hosted::Format::vst3);
    ASSERT_NE(plugin, nullptr);
    plugin->setRateAndBufferSizeDetails(48000.0, 512);
    plugin->prepareToPlay(48000.0, 512);
    // A shaped curve, so the picture shows nodes off the 0 dB line and lit band cards.
    hosted::setPlain(*plugin, "Band 2 Gain", (4.0f + 18.0f) / 36.0f);
    hosted::setPlain(*plugin, "Band 4 Gain", (-3.0f + 18.0f) / 36.0f);
    hosted::setPlain(*plugin, "Band 5 Gain", (2.5f + 18.0f) / 36.0f);
    feedTone(*plugin, 200);

    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getWidth(), 900);
    EXPECT_EQ(editor->getHeight(), 560);

    editor->setTopLeftPosition(20, 20);
    editor->addToDesktop(0);
    testhelpers::ignoreHarmlessXErrors();
    editor->setVisible(true);
    ASSERT_TRUE(testhelpers::pumpMessagesUntil([&] { return editor->isShowing(); }));

    // The window shows the editor itself: the dark background in the footer, the lighter graph panel,
    // and under the graph the band cards (panel colour) with the background between them; the header's
    // bypass button and the controls row's reset button drawn as panels; right of the graph the trim
    // column's control block, and under it the output meter lit by the tone from the bottom segment
    // up; the global row filled in: the tilt panel's face, and the phase-mode switch lit on "MIN".
    const auto is = [](juce::uint32 rgb)
    {
        return [rgb](juce::Colour c)
        {
            return (c.getARGB() & 0xffffff) == rgb;
        };
    };
    const auto bluerThanRedBy = [](int margin)
    {
        return [margin](juce::Colour c)
        {
            return (int)c.getBlue() > (int)c.getRed() + margin;
        };
    };
    const struct
    {
        const char* what;
        int x, y;
        std::function<bool(juce::Colour)> holds;
    } checks[] = {
        {"footer background", 450, 540, is(0x0a0a0a)},
        {"graph panel", 15, 200, is(0x101010)},
        {"band card", 82, 456, is(0x101010)},
        {"background between the cards", 155, 456, is(0x0a0a0a)},
        {"bypass button", 840, 30, is(0x101010)},
        {"reset button", 792, 374, is(0x101010)},
        {"trim control block", 846, 104, is(0x101010)},
        {"output meter's bottom segment", 852, 358, bluerThanRedBy(0x30)},
        {"tilt panel", 12 + 100, 370 + 5, is(0x101010)},
        {"phase switch on MIN", 12 + 147 + 8, 370 + 18, bluerThanRedBy(0x20)},
    };
    juce::Image screenshot;
    const auto showsTheEditor = [&]
    {
        return screenshot.isValid() &&
               std::all_of(std::begin(checks), std::end(checks),
                           [&](const auto& check)
                           { return check.holds(screenshot.getPixelAt(check.x, check.y)); });
    };
    // Grabbed until the window shows all of it, the tone still playing: the editor paints and its meter
    // rises on its own timers, which a loaded machine delays.
    testhelpers::repeatUntil(
        [&]
        {
            feedTone(*plugin, 4);
            hosted::pumpMessages(50);
            screenshot = grabScreen(editor->getScreenBounds());
        },
        showsTheEditor);
    ASSERT_TRUE(screenshot.isValid());
    ASSERT_EQ(screenshot.getWidth(), 900);

    const auto folder = artefactFolder();
    ASSERT_TRUE(folder.createDirectory());
    const auto file = folder.getChildFile("editor.png");
    file.deleteFile();
    {
        juce::FileOutputStream stream(file);
        ASSERT_TRUE(stream.openedOk());
        juce::PNGImageFormat png;
        ASSERT_TRUE(png.writeImageToStream(screenshot, stream));
    }
    EXPECT_GT(file.getSize(), 1000);

    for (const auto& check : checks)
    {
        const auto pixel = screenshot.getPixelAt(check.x, check.y);
        EXPECT_TRUE(check.holds(pixel))
            << check.what << " at (" << check.x << ", " << check.y << "): " << pixel.toDisplayString(false);
    }

    editor->removeFromDesktop();
    editor.reset();
    plugin->releaseResources();
}
