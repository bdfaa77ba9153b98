#pragma once

namespace testhelpers
{
// What one thread did between startCountingThisThread() and stopCountingThisThread(): heap calls and
// lock operations, the two things a real-time thread must not do because either can make it wait on
// another thread. A contended lock is one that another thread held when this one asked for it, so
// this one had to wait for it; a wait is a wait on a condition variable or semaphore.
//
// It works by defining the C library's allocation and locking functions in the test program itself,
// exported so that they come before the C library's for every library the program loads, plug-in
// binaries included (operator new and the framework's containers end in malloc too); each counts on
// the threads that asked for it, then goes on to the C library's. Atomic spin locks are not seen.
// Linux only.
//
// Threads: the counts belong to the calling thread; other threads run the C library's functions
// uncounted.
struct ThreadActivity
{
    long allocations = 0;
    long releases = 0;
    long locks = 0;
    long contendedLocks = 0;
    long waits = 0;
};

// True when every library the program loads reaches this program's definitions: each is exported and
// comes first in the global look-up order. Without that, a count of 0 would prove nothing.
bool threadActivityIsCounted();

void startCountingThisThread();
ThreadActivity stopCountingThisThread();
} // namespace testhelpers
