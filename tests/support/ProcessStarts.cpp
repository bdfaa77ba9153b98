/*
 * Counts the process starts a test provokes by defining fork, _Fork, daemon, forkpty, clone,
 * posix_spawn and posix_spawnp in the program itself; each counts, then calls the C library's
 * definition found through next. Starts that copy the address space and starts that share it are
 * counted apart, and the return addresses of the first sixteen copying starts are kept. The counts
 * only grow, so a test compares two processStartsSoFar snapshots, after processStartsAreCounted
 * confirms these definitions are reached.
 */
#include "support/ProcessStarts.h"

#include "support/Interposition.h"

#include <dlfcn.h>
#include <pty.h>
#include <sched.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdarg>

namespace
{
// Fork-like starts, where the child gets a copy of the parent's memory.
std::atomic<int> copyingStarts{0};
// Spawns, and clones that share memory without being threads.
std::atomic<int> sharingStarts{0};

// The return addresses of the first copying starts; resolved to file names only when asked for, so a
// start itself does nothing but count.
std::array<std::atomic<void*>, 16> copyingCallers{};

void countCopyingStart(void* caller)
{
    // fetch_add gives each concurrent start its own slot; the 17th and later starts are counted,
    // but their callers are not kept.
    const int index = copyingStarts.fetch_add(1);
    if (index < (int)copyingCallers.size())
        copyingCallers[(size_t)index].store(caller);
}

using testhelpers::interposition::next;

using Spawn = int (*)(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                      char* const[], char* const[]);

// posix_spawn and posix_spawnp: counted, then the C library's.
int countedSpawn(Spawn real, pid_t* pid, const char* program, const posix_spawn_file_actions_t* actions,
                 const posix_spawnattr_t* attributes, char* const argv[], char* const envp[])
{
    // Counted before the call, so a spawn that fails still counts.
    sharingStarts.fetch_add(1);
    // posix_spawn reports failure as its return value, not through errno, so ENOSYS is returned
    // rather than set.
    return real != nullptr ? real(pid, program, actions, attributes, argv, envp) : ENOSYS;
}

template <typename Function, typename... Args>
auto callNext(Function function, Args... args) -> decltype(function(args...))
{
    // For functions that report failure as -1 with errno set, when the C library's definition was
    // not found.
    if (function == nullptr)
    {
        errno = ENOSYS;
        return -1;
    }
    return function(args...);
}
} // namespace

extern "C"
{
    pid_t fork() noexcept
    {
        static const auto real = next<pid_t (*)()>("fork");
        // The address fork returns to, inside whichever library called it; copyingStartCallers
        // turns it into that library's file name.
        countCopyingStart(__builtin_return_address(0));
        return callNext(real);
    }

    pid_t _Fork() noexcept
    {
        static const auto real = next<pid_t (*)()>("_Fork");
        countCopyingStart(__builtin_return_address(0));
        return callNext(real);
    }

    int daemon(int noChangeOfDirectory, int noClose) noexcept
    {
        static const auto real = next<int (*)(int, int)>("daemon");
        countCopyingStart(__builtin_return_address(0));
        return callNext(real, noChangeOfDirectory, noClose);
    }

    int forkpty(int* master, char* name, const termios* settings, const winsize* size) noexcept
    {
        static const auto real = next<int (*)(int*, char*, const termios*, const winsize*)>("forkpty");
        countCopyingStart(__builtin_return_address(0));
        return callNext(real, master, name, settings, size);
    }

    // A clone without CLONE_VM is a fork with a chosen entry point; with it, a thread or a vfork-like start.
    int clone(int (*entry)(void*), void* stack, int flags, void* argument, ...) noexcept
    {
        static const auto real = next<int (*)(int (*)(void*), void*, int, void*, ...)>("clone");
        va_list more;
        va_start(more, argument);
        auto* parentTid = va_arg(more, pid_t*);
        auto* tls = va_arg(more, void*);
        auto* childTid = va_arg(more, pid_t*);
        va_end(more);
        // A clone with both CLONE_VM and CLONE_THREAD, an ordinary thread, is counted in neither.
        if ((flags & CLONE_VM) == 0)
            countCopyingStart(__builtin_return_address(0));
        else if ((flags & CLONE_THREAD) == 0)
            sharingStarts.fetch_add(1);
        return callNext(real, entry, stack, flags, argument, parentTid, tls, childTid);
    }

    int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                    const posix_spawnattr_t* attributes, char* const argv[], char* const envp[])
    {
        static const auto real = next<Spawn>("posix_spawn");
        return countedSpawn(real, pid, path, actions, attributes, argv, envp);
    }

    int posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                     const posix_spawnattr_t* attributes, char* const argv[], char* const envp[])
    {
        static const auto real = next<Spawn>("posix_spawnp");
        return countedSpawn(real, pid, file, actions, attributes, argv, envp);
    }
}

namespace testhelpers
{
ProcessStartCount processStartsSoFar()
{
    return {copyingStarts.load(), sharingStarts.load()};
}

bool processStartsAreCounted()
{
    // Pairs each name with this file's own definition; false if any global look-up finds a
    // different definition first.
    return interposition::comeFirst({
        {"fork", reinterpret_cast<void*>(&fork)},
        {"_Fork", reinterpret_cast<void*>(&_Fork)},
        {"daemon", reinterpret_cast<void*>(&daemon)},
        {"forkpty", reinterpret_cast<void*>(&forkpty)},
        {"clone", reinterpret_cast<void*>(&clone)},
        {"posix_spawn", reinterpret_cast<void*>(&posix_spawn)},
        {"posix_spawnp", reinterpret_cast<void*>(&posix_spawnp)},
    });
}

std::vector<std::string> copyingStartCallers()
{
    std::vector<std::string> callers;
    // Starts past the sixteen slots have no recorded address: after 20 copying starts, 16 names
    // come back.
    const int known = std::min(copyingStarts.load(), (int)copyingCallers.size());
    for (int i = 0; i < known; ++i)
    {
        Dl_info info{};
        void* caller = copyingCallers[(size_t)i].load();
        // A slot can still be null if a start has raised the count but not yet stored its caller;
        // that case and a failed dladdr both read as "(unknown)".
        const bool named = caller != nullptr && dladdr(caller, &info) != 0 && info.dli_fname != nullptr;
        callers.push_back(named ? info.dli_fname : "(unknown)");
    }
    return callers;
}
} // namespace testhelpers
