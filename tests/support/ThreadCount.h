#pragma once

#include <filesystem>

namespace testhelpers
{
// The threads this process has right now, as the system lists them.
inline int countProcessThreads()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}
} // namespace testhelpers
