/*
 * Counts, per thread, the heap calls and lock operations that any code in the program makes, by
 * defining the C library's allocator, mutex, read-write lock, condition and semaphore functions
 * here under their own names. Each definition adds to the calling thread's counts only while
 * startCountingThisThread has switched that thread on, then hands the call on to the C library.
 * Allocator calls go straight to its __libc_ entry points; the others go through pointers fetched
 * by name with next. stopCountingThisThread switches counting off and returns the totals.
 */
#include "support/ThreadActivity.h"

#include "support/Interposition.h"

#include <malloc.h>
#include <pthread.h>
#include <semaphore.h>

#include <cerrno>
#include <cstdlib>

// The C library's own entry points of its allocator, which these definitions go on to.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);
extern "C" void* __libc_memalign(size_t, size_t);

namespace
{
// Plain thread-local data of the program itself: reading it allocates nothing and takes no lock, so it
// is safe inside malloc.
thread_local bool counting = false;
// Each thread has its own totals, so the thread under test never mixes in other threads' calls and
// needs no atomics.
thread_local testhelpers::ThreadActivity counts;

using testhelpers::interposition::next;

void countAllocation()
{
    if (counting)
        ++counts.allocations;
}

void countRelease(void* memory)
{
    // free(nullptr) does nothing, so it is not counted as a release.
    if (counting && memory != nullptr)
        ++counts.releases;
}

void countWait()
{
    if (counting)
        ++counts.waits;
}

// Takes `lock` through `tryLock` first on a counted thread, so that a lock another thread holds is
// told apart from a free one; the C library's lock is called only when the try found it held. A try
// that fails for any other reason than "held" (a robust mutex's dead owner) is answered as the lock
// itself would answer it.
template <typename Lock, typename Try, typename Object>
int countedLock(Lock lock, Try tryLock, Object* object)
{
    // An uncounted thread takes the C library's blocking lock directly, with no extra try.
    if (!counting)
        return lock(object);
    ++counts.locks;
    // Example: if another thread holds the mutex, the try returns EBUSY, so locks and
    // contendedLocks each rise by one and the blocking lock then waits. If the mutex is free, the
    // try returns 0 and already holds it, so the blocking lock is never called.
    const int tried = tryLock(object);
    if (tried != EBUSY)
        return tried;
    ++counts.contendedLocks;
    return lock(object);
}

// The C library's blocking and try variants, each fetched once by name. The try variants are not
// defined here, so calling them adds nothing to the counts.
struct LockFunctions
{
    int (*mutexLock)(pthread_mutex_t*) = next<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
    int (*mutexTryLock)(pthread_mutex_t*) = next<int (*)(pthread_mutex_t*)>("pthread_mutex_trylock");
    int (*readLock)(pthread_rwlock_t*) = next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_rdlock");
    int (*readTryLock)(pthread_rwlock_t*) = next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_tryrdlock");
    int (*writeLock)(pthread_rwlock_t*) = next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_wrlock");
    int (*writeTryLock)(pthread_rwlock_t*) = next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_trywrlock");
    int (*conditionWait)(pthread_cond_t*, pthread_mutex_t*) =
        next<int (*)(pthread_cond_t*, pthread_mutex_t*)>("pthread_cond_wait");
    int (*conditionTimedWait)(pthread_cond_t*, pthread_mutex_t*, const timespec*) =
        next<int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*)>("pthread_cond_timedwait");
    int (*conditionClockWait)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*) =
        next<int (*)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*)>(
            "pthread_cond_clockwait");
    int (*semaphoreWait)(sem_t*) = next<int (*)(sem_t*)>("sem_wait");
    int (*semaphoreTimedWait)(sem_t*,
                              const timespec*) = next<int (*)(sem_t*, const timespec*)>("sem_timedwait");
};

// Looked up on first use, which comes before the program starts its second thread.
const LockFunctions& real()
{
    // A function-local static, built on the first lock or wait call, counted or not, and reused by
    // every later one.
    static const LockFunctions functions;
    return functions;
}

using Allocation = void* (*)(size_t, size_t);
} // namespace

extern "C"
{
    // The plain allocator calls go to the __libc_ entry points directly, so they need no pointer
    // looked up on their first call.
    void* malloc(size_t size) noexcept
    {
        countAllocation();
        return __libc_malloc(size);
    }

    void* calloc(size_t count, size_t size) noexcept
    {
        countAllocation();
        return __libc_calloc(count, size);
    }

    void* realloc(void* memory, size_t size) noexcept
    {
        countAllocation();
        return __libc_realloc(memory, size);
    }

    void* reallocarray(void* memory, size_t count, size_t size) noexcept
    {
        size_t bytes = 0;
        // A product that overflows size_t fails with ENOMEM and a null result, for example count
        // 2^62 with size 8. Otherwise the call goes through this file's realloc, so it is counted
        // exactly once.
        if (__builtin_mul_overflow(count, size, &bytes))
        {
            errno = ENOMEM;
            return nullptr;
        }
        return realloc(memory, bytes);
    }

    void free(void* memory) noexcept
    {
        countRelease(memory);
        __libc_free(memory);
    }

    void* memalign(size_t alignment, size_t size) noexcept
    {
        countAllocation();
        return __libc_memalign(alignment, size);
    }

    void* aligned_alloc(size_t alignment, size_t size) noexcept
    {
        // Resolved on the first call and kept; posix_memalign, valloc and pvalloc below do the
        // same.
        static const auto next_ = next<Allocation>("aligned_alloc");
        countAllocation();
        return next_(alignment, size);
    }

    int posix_memalign(void** memory, size_t alignment, size_t size) noexcept
    {
        static const auto next_ = next<int (*)(void**, size_t, size_t)>("posix_memalign");
        countAllocation();
        return next_(memory, alignment, size);
    }

    void* valloc(size_t size) noexcept
    {
        static const auto next_ = next<void* (*)(size_t)>("valloc");
        countAllocation();
        return next_(size);
    }

    void* pvalloc(size_t size) noexcept
    {
        static const auto next_ = next<void* (*)(size_t)>("pvalloc");
        countAllocation();
        return next_(size);
    }

    int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept
    {
        return countedLock(real().mutexLock, real().mutexTryLock, mutex);
    }

    int pthread_rwlock_rdlock(pthread_rwlock_t* lock) noexcept
    {
        return countedLock(real().readLock, real().readTryLock, lock);
    }

    int pthread_rwlock_wrlock(pthread_rwlock_t* lock) noexcept
    {
        return countedLock(real().writeLock, real().writeTryLock, lock);
    }

    int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        // A wait is counted as soon as it is asked for, whether it is later woken, times out or
        // fails.
        countWait();
        return real().conditionWait(condition, mutex);
    }

    int pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* until)
    {
        countWait();
        return real().conditionTimedWait(condition, mutex, until);
    }

    int pthread_cond_clockwait(pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock,
                               const timespec* until)
    {
        countWait();
        return real().conditionClockWait(condition, mutex, clock, until);
    }

    int sem_wait(sem_t* semaphore)
    {
        countWait();
        return real().semaphoreWait(semaphore);
    }

    int sem_timedwait(sem_t* semaphore, const timespec* until)
    {
        countWait();
        return real().semaphoreTimedWait(semaphore, until);
    }
}

namespace testhelpers
{
bool threadActivityIsCounted()
{
    // Passes each name with this program's definition to interposition::comeFirst and returns its
    // answer. The try variants are not listed because only the blocking ones are defined here.
    return interposition::comeFirst({
        {"malloc", reinterpret_cast<void*>(&malloc)},
        {"calloc", reinterpret_cast<void*>(&calloc)},
        {"realloc", reinterpret_cast<void*>(&realloc)},
        {"reallocarray", reinterpret_cast<void*>(&reallocarray)},
        {"free", reinterpret_cast<void*>(&free)},
        {"memalign", reinterpret_cast<void*>(&memalign)},
        {"aligned_alloc", reinterpret_cast<void*>(&aligned_alloc)},
        {"posix_memalign", reinterpret_cast<void*>(&posix_memalign)},
        {"valloc", reinterpret_cast<void*>(&valloc)},
        {"pvalloc", reinterpret_cast<void*>(&pvalloc)},
        {"pthread_mutex_lock", reinterpret_cast<void*>(&pthread_mutex_lock)},
        {"pthread_rwlock_rdlock", reinterpret_cast<void*>(&pthread_rwlock_rdlock)},
        {"pthread_rwlock_wrlock", reinterpret_cast<void*>(&pthread_rwlock_wrlock)},
        {"pthread_cond_wait", reinterpret_cast<void*>(&pthread_cond_wait)},
        {"pthread_cond_timedwait", reinterpret_cast<void*>(&pthread_cond_timedwait)},
        {"pthread_cond_clockwait", reinterpret_cast<void*>(&pthread_cond_clockwait)},
        {"sem_wait", reinterpret_cast<void*>(&sem_wait)},
        {"sem_timedwait", reinterpret_cast<void*>(&sem_timedwait)},
    });
}

void startCountingThisThread()
{
    // The totals are cleared before counting is switched on, so a restart on the same thread
    // begins from zero.
    counts = {};
    counting = true;
}

ThreadActivity stopCountingThisThread()
{
    // Counting is switched off first, so nothing the caller does with the returned copy is
    // counted.
    counting = false;
    return counts;
}
} // namespace testhelpers
