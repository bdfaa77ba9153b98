// The built VST3's editor opened and closed again and again while a host plays audio through the plug-in
// and automates its parameters: no crash, no growth of the process's memory, and none of the causes of
// a late audio callback: no process started by copying the host's address space, and no allocation,
// added lock or wait in the audio thread's callbacks.
#include "host/HostedPlugin.h"
#include "support/PacedAudioThread.h"
#include "support/ProcessStarts.h"
#include "support/ThreadActivity.h"
#include "support/XErrorHandling.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>
#include <fstream>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

long residentBytes()
{
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Whether a desktop's settings daemon owns the display's XSETTINGS selection. Without one, the
// framework's windowing code asks gsettings for the scale factor when the editor's first window
// opens, so a child process is started then.
bool displayHasSettingsManager()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    const Atom selection = XInternAtom(display, "_XSETTINGS_S0", True);
    const bool owned = selection != None && XGetSelectionOwner(display, selection) != None;
    XCloseDisplay(display);
    return owned;
}

enum Phase
{
    warmingUp,
    withoutEditor,
    withEditor,
    phases
};

// What the audio thread did in the blocks of one phase: written by the audio thread only.
struct PhaseActivity
{
    std::atomic<long> blocks{0}, allocations{0}, releases{0}, locks{0}, contendedLocks{0}, waits{0};
    std::atomic<long> mostLocksInABlock{0};

    void add(const testhelpers::ThreadActivity& block)
    {
        allocations += block.allocations;
        releases += block.releases;
        locks += block.locks;
        contendedLocks += block.contendedLocks;
        waits += block.waits;
        mostLocksInABlock = std::max(mostLocksInABlock.load(), block.locks);
        ++blocks;
    }
};

// Plays noise through the plug-in in real time, one block per block period, sweeping two band
// parameters the way host automation does (from the audio thread, before each block), and counts
// what each block's automation and callback do on the audio thread.
class PlayingHost
{
public:
    explicit PlayingHost(juce::AudioPluginInstance& pluginToPlay)
        : plugin(pluginToPlay), gain(hosted::parameterNamed(plugin, "Band 3 Gain")),
          frequency(hosted::parameterNamed(plugin, "Band 3 Freq")),
          audio(rate, blockSize, [this](int block) { play(block); })
    {
    }

    void stop() { audio.stop(); }

    // Runs the message loop until `blocks` more blocks have been played; false if they never were.
    bool pumpWhilePlaying(long blocks) { return audio.pumpWhilePlaying(blocks); }

    // Plays `blocks` more blocks in the current phase, then counts the following ones into `next`.
    bool playThenEnter(long blocks, Phase next)
    {
        const bool playedThem = pumpWhilePlaying(blocks);
        phase = next;
        return playedThem;
    }

    const PhaseActivity& during(Phase p) const { return activity[p]; }
    bool automates() const { return gain != nullptr && frequency != nullptr; }

private:
    // On the audio thread.
    void play(int block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample(c, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f));

        const Phase p = phase.load();
        testhelpers::startCountingThisThread();
        if (automates())
        {
            const auto sweep = testhelpers::band3SweepAt(block);
            gain->setValue(sweep.gain);
            frequency->setValue(sweep.frequency);
        }
        plugin.processBlock(buffer, midi);
        activity[p].add(testhelpers::stopCountingThisThread());
    }

    juce::AudioPluginInstance& plugin;
    juce::AudioProcessorParameter* const gain;
    juce::AudioProcessorParameter* const frequency;
    juce::AudioBuffer<float> buffer{2, blockSize};
    juce::MidiBuffer midi;
    juce::Random random{11};
    std::atomic<Phase> phase{warmingUp};
    PhaseActivity activity[phases];
    testhelpers::PacedAudioThread audio; // last: it plays from the start
};

void openAndClose(juce::AudioPluginInstance& plugin, PlayingHost& host)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin.createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    // Below the area the screenshot test grabs, which may run at the same time on the same display.
    editor->setTopLeftPosition(20, 600);
    editor->addToDesktop(0);
    testhelpers::ignoreHarmlessXErrors();
    editor->setVisible(true);
    // A dozen blocks of audio with the editor shown: its timers repaint it several times meanwhile.
    ASSERT_TRUE(host.pumpWhilePlaying(12));
    ASSERT_TRUE(editor->isShowing());
    editor->removeFromDesktop();
    editor.reset();
    ASSERT_TRUE(host.pumpWhilePlaying(2));
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& name : names)
        text += "\n  " + name;
    return text;
}
} // namespace

TEST(EditorLifecycle, OpensAndClosesFiftyTimesWhileAudioAndAutomationRun)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0)
        GTEST_SKIP() << "needs an X display; scripts/test.sh starts Xvfb when none is set";
    testhelpers::ignoreHarmlessXErrors();
    ASSERT_TRUE(testhelpers::processStartsAreCounted());
    ASSERT_TRUE(testhelpers::threadActivityIsCounted());
    const bool asksGsettings =
        juce::File("/usr/bin/gsettings").existsAsFile() && !displayHasSettingsManager();

    auto plugin = hosted::load(hosted::Format::vst3, rate, blockSize);
    ASSERT_NE(plugin, nullptr);
    plugin->setRateAndBufferSizeDetails(rate, blockSize);
    plugin->prepareToPlay(rate, blockSize);

    PlayingHost host(*plugin);
    ASSERT_TRUE(host.automates());
    // A host's first callbacks on a new audio thread set up that thread's own storage, in the plug-in
    // framework and the C library, which allocates once; hosts start streams with such callbacks too.
    ASSERT_TRUE(host.playThenEnter(16, withoutEditor));
    ASSERT_TRUE(host.playThenEnter(100, withEditor));

    // The first openings fill the process-wide caches (typefaces, glyphs, the windowing system's own);
    // after them every opening must give back what it took.
    constexpr int warmUp = 10, total = 50;
    long settled = 0;
    for (int i = 0; i < total; ++i)
    {
        openAndClose(*plugin, host);
        if (i + 1 == warmUp)
            settled = residentBytes();
    }
    const long grown = residentBytes() - settled;
    host.stop();
    plugin->releaseResources();

    const auto starts = testhelpers::processStartsSoFar();
    const auto& before = host.during(withoutEditor);
    const auto& during = host.during(withEditor);
    std::cout << "[ editor x" << total << " ] resident growth after warm-up " << grown / 1024
              << " KiB; processes started " << starts.copying << " by copying, " << starts.sharing
              << " sharing memory; per audio block without / with the editor: at most "
              << before.mostLocksInABlock << " / " << during.mostLocksInABlock << " locks, "
              << before.contendedLocks << " / " << during.contendedLocks << " contended in " << before.blocks
              << " / " << during.blocks << " blocks" << std::endl;

    EXPECT_LT(grown, 4L * 1024 * 1024);
    EXPECT_EQ(starts.copying, 0) << "processes started by copying the host's address space, from"
                                 << joined(testhelpers::copyingStartCallers());
    if (asksGsettings)
        EXPECT_GT(starts.sharing, 0) << "the windowing code's gsettings ran in no counted process";

    for (const auto* phase : {&before, &during})
    {
        EXPECT_EQ(phase->allocations, 0);
        EXPECT_EQ(phase->releases, 0);
        EXPECT_EQ(phase->waits, 0);
    }
    // The framework takes a few locks in every callback (the processor's callback lock, a parameter's
    // listener lock for each automated value); the editor must add none.
    EXPECT_LE(during.mostLocksInABlock, before.mostLocksInABlock);
    // Those listener locks are also taken by the message thread when the host passes the automated
    // values on to the edit controller and when the editor's controls attach to the parameters; on a
    // loaded machine the two threads meet there once in a while, which the plug-in cannot prevent. A
    // lock of the plug-in's own that the editor shares would be met again and again over fifty
    // openings and hundreds of frames.
    EXPECT_LE(during.contendedLocks, 2);
    EXPECT_GE(during.blocks, total * 14);
}
