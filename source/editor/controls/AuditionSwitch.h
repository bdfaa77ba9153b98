#pragma once

#include <cstdint>

// The press-and-hold logic of a band's audition switch. A short tap toggles the band's audition; a
// press held for 250 ms, or moved 3 px vertically, becomes an isolate (the band alone, its frequency
// swept by the drag) that ends on release.
//
// Every press gets a serial number that its hold timer hands back, so a timer left over from an
// earlier press can never turn a later, shorter press into an isolate.
//
// Message thread only; no framework state, so the sequence is tested on its own.
class AuditionSwitch
{
public:
    static constexpr int holdMs = 250;
    static constexpr float moveToIsolatePx = 3.0f;

    enum class Release
    {
        none,      // nothing was pressed
        tap,       // toggle the audition
        endIsolate // hand the isolate back
    };

    // Returns the serial that the hold timer of this press passes to holdElapsed.
    std::uint32_t press(float y);
    // True when this turned the press into an isolate.
    bool holdElapsed(std::uint32_t pressSerial);
    bool move(float y);
    Release release();
    // Ends a press whose release never came (the window missed it), without a tap. True when the
    // press had become an isolate, which the caller then hands back.
    bool abandon();

    bool isPressed() const noexcept { return pressed; }
    bool isIsolating() const noexcept { return isolating; }
    float pressY() const noexcept { return startY; }

private:
    bool pressed = false;
    bool isolating = false;
    float startY = 0.0f;
    std::uint32_t serial = 0;
};
