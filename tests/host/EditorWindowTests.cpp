#include "host/HostedPlugin.h"
#include "support/XErrorHandling.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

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
    hosted::pumpMessages(800);
    ASSERT_TRUE(editor->isShowing());

    const auto screenshot = grabScreen(editor->getScreenBounds());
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

    // The window shows the editor itself: the dark background in the footer, the lighter graph panel,
    // and under the graph the band cards (panel colour) with the background between them.
    EXPECT_EQ(screenshot.getPixelAt(450, 540).getARGB() & 0xffffff, 0x0a0a0au);
    EXPECT_EQ(screenshot.getPixelAt(15, 200).getARGB() & 0xffffff, 0x101010u);
    EXPECT_EQ(screenshot.getPixelAt(82, 456).getARGB() & 0xffffff, 0x101010u);
    EXPECT_EQ(screenshot.getPixelAt(155, 456).getARGB() & 0xffffff, 0x0a0a0au);
    // The header's bypass button and the controls row's reset button are drawn as panels.
    EXPECT_EQ(screenshot.getPixelAt(840, 30).getARGB() & 0xffffff, 0x101010u);
    EXPECT_EQ(screenshot.getPixelAt(792, 374).getARGB() & 0xffffff, 0x101010u);
    // Right of the graph the trim column: its control block, and under it the output meter lit by the
    // tone from the bottom segment up.
    EXPECT_EQ(screenshot.getPixelAt(846, 104).getARGB() & 0xffffff, 0x101010u);
    const auto bottomSegment = screenshot.getPixelAt(852, 358);
    EXPECT_GT((int)bottomSegment.getBlue(), (int)bottomSegment.getRed() + 0x30);

    // The global row is filled in: the tilt panel's face, and the phase-mode switch lit on "MIN".
    EXPECT_EQ(screenshot.getPixelAt(12 + 100, 370 + 5).getARGB() & 0xffffff, 0x101010u);
    const auto minimumSegment = screenshot.getPixelAt(12 + 147 + 8, 370 + 18);
    EXPECT_GT((int)minimumSegment.getBlue(), (int)minimumSegment.getRed() + 0x20);

    editor->removeFromDesktop();
    editor.reset();
    plugin->releaseResources();
}
