#pragma once

#include "support/AudioTestHelpers.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace testhelpers
{
// The threads of this process that carry `name`, as the system lists them. Counting by name leaves
// out the threads a race checker, the framework or the system start on their own schedule.
inline int countProcessThreadsNamed(const std::string& name)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::string threadName;
        std::getline(std::ifstream(entry.path() / "comm"), threadName);
        if (!threadName.empty() && threadName == name)
            ++count;
    }
    return count;
}

// The count of threads named `name` once it reaches `expected`, or after the patient limit whatever it
// is then: a new thread names itself a moment after it starts, and an ending one goes a moment after it
// was told to, moments that a loaded machine stretches to seconds.
inline int awaitProcessThreadsNamed(const std::string& name, int expected)
{
    int count = 0;
    repeatUntil([] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); },
                [&] { return (count = countProcessThreadsNamed(name)) == expected; });
    return count;
}
} // namespace testhelpers
