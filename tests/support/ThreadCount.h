#pragma once

#include <filesystem>
#include <thread>

namespace testhelpers
{
// The threads this process has right now, as the system lists them. A race checker starts a helper
// thread of its own when the program starts its first thread, so one is started (and joined) first.
inline int countProcessThreads()
{
    std::thread([] {}).join();
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}
} // namespace testhelpers
