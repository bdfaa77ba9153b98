#pragma once

namespace kestrano::dsp
{
// The most recent 8192 samples of a stereo stream, both channels sharing one
// write position.
class StereoSampleRing
{
public:
    static constexpr int kLength = 8192;

    void clear() noexcept;
    // `right` may equal `left` for a mono stream.
    void push(const float* left, const float* right, int numSamples) noexcept;

    // Writer thread only. 0 is the newest sample, kLength - 1 the oldest held.
    float getLeft(int age) const noexcept { return left[indexOf(age)]; }
    float getRight(int age) const noexcept { return right[indexOf(age)]; }

private:
    int indexOf(int age) const noexcept { return (writeIndex - 1 - age + 2 * kLength) % kLength; }

    float left[kLength]{};
    float right[kLength]{};
    int writeIndex = 0;
};
} // namespace kestrano::dsp
