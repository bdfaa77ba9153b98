#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kestrano::dsp
{
// A copy of a small plain record that one writer thread publishes and readers
// on other threads copy without locks. The record is stored as atomic words
// under a sequence counter (odd while written), so a reader either gets one
// whole publication or knows it did not, after `ReadAttempts` tries.
template <typename Record, int ReadAttempts = 4> class SeqLockedSnapshot
{
    static_assert(std::is_trivially_copyable_v<Record>, "records are copied word by word");
    static constexpr size_t kWords = (sizeof(Record) + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t);

public:
    static constexpr int kReadAttempts = ReadAttempts;

    SeqLockedSnapshot() { publish(Record{}); }

    // Writer thread only.
    void publish(const Record& record) noexcept
    {
        std::array<std::uint64_t, kWords> source{};
        std::memcpy(source.data(), static_cast<const void*>(&record), sizeof(Record));

        const std::uint32_t sequence = publishSequence.load(std::memory_order_relaxed);
        publishSequence.store(sequence + 1, std::memory_order_relaxed);
        // Release stores: a reader that sees any new word also sees the odd count
        // before it.
        for (size_t i = 0; i < kWords; ++i)
            words[i].store(source[i], std::memory_order_release);
        publishSequence.store(sequence + 2, std::memory_order_release);
    }

    // Any thread. True when `destination` received one whole publication.
    bool read(Record& destination) const noexcept
    {
        for (int attempt = 0; attempt < kReadAttempts; ++attempt)
        {
            const std::uint32_t before = publishSequence.load(std::memory_order_acquire);
            if ((before & 1u) != 0)
                continue;

            std::array<std::uint64_t, kWords> copy{};
            // Acquire loads keep the second counter load from being satisfied before
            // them.
            for (size_t i = 0; i < kWords; ++i)
                copy[i] = words[i].load(std::memory_order_acquire);
            if (publishSequence.load(std::memory_order_relaxed) == before)
            {
                std::memcpy(static_cast<void*>(&destination), copy.data(), sizeof(Record));
                return true;
            }
        }
        return false;
    }

private:
    std::array<std::atomic<std::uint64_t>, kWords> words{};
    std::atomic<std::uint32_t> publishSequence{0};
};
} // namespace kestrano::dsp
