#pragma once

#include <string>
#include <vector>

namespace testhelpers
{
// Counts the child processes this test program starts, from its first instruction, by how they are
// started. A copying start (fork and everything built on it) gives the child a copy-on-write copy of
// the whole address space: every page the parent writes afterwards, the audio thread's included,
// takes a fault, and every core takes a TLB shootdown. A sharing start (posix_spawn, which the C
// library runs with CLONE_VM | CLONE_VFORK) borrows the parent's memory until the child calls exec.
//
// It works by defining the C library's process-starting functions in the test program itself,
// exported so that they come before the C library's for every library the program loads, plug-in
// binaries included; each counts, then goes on to the C library's. So no tracer, ptrace permission or
// preloading is needed. Linux only. Starts made by the C library internally (system(), popen()) do not
// pass through here; they share the address space.
//
// Threads: the counts are process-wide atomics; every function may be called from any thread.
struct ProcessStartCount
{
    int copying = 0;
    int sharing = 0;
};

ProcessStartCount processStartsSoFar();

// True when every library the program loads reaches this program's definitions: each is exported and
// comes first in the global look-up order. Without that, a count of 0 would prove nothing.
bool processStartsAreCounted();

// The program or library whose code made each copying start so far, for failure messages.
std::vector<std::string> copyingStartCallers();
} // namespace testhelpers
