#pragma once

#include <csignal>
#include <sys/resource.h>

namespace testhelpers
{
// Writes beyond a few bytes fail with EFBIG while this lives, as on a full or quota-limited disk.
struct ScopedFileSizeLimit
{
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;

    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~ScopedFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
};
} // namespace testhelpers
