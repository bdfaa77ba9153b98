/*
 * Holds getaddrinfo calls for one host name on a shared condition variable until they are
 * released, then fails them with EAI_AGAIN; other names go on to the next getaddrinfo in look-up
 * order. The constructor arms the single Stall with the name. Each held call counts itself in held
 * while it waits, and the wait methods watch that count. The destructor releases, waits for held
 * to reach zero, then clears the name.
 */
#include "support/StalledHostLookup.h"

#include <dlfcn.h>
#include <netdb.h>

#include <cassert>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace
{
struct Stall
{
    std::mutex mutex;
    std::condition_variable changed;
    std::string hostName; // empty while no StalledHostLookup lives
    bool released = true;
    int held = 0;
};

// Never destroyed: a look-up left to finish by itself may still be inside getaddrinfo at exit.
Stall& stall()
{
    static auto* const instance = new Stall;
    return *instance;
}

using LookupFunction = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
} // namespace

// Comes before the C library's getaddrinfo for the whole program; names other than the stalled one go
// on to it.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    auto& s = stall();
    {
        std::unique_lock lock(s.mutex);
        // Checking node first keeps a null name from being compared as a string. An empty hostName
        // means none is armed, so nothing is held.
        if (node != nullptr && !s.hostName.empty() && s.hostName == node)
        {
            ++s.held;
            // Wakes waitUntilALookupIsHeld; the notify after the decrement wakes
            // waitUntilNoLookupIsHeld.
            s.changed.notify_all();
            s.changed.wait(lock, [&s] { return s.released; });
            --s.held;
            s.changed.notify_all();
            return EAI_AGAIN;
        }
    }
    // Fetched once, on the first call that is not held.
    static const auto next = reinterpret_cast<LookupFunction>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return next(node, service, hints, result);
}

namespace testhelpers
{
StalledHostLookup::StalledHostLookup(std::string hostName)
{
    auto& s = stall();
    const std::lock_guard lock(s.mutex);
    // Only one may live at a time, and no call from the previous one may still be held.
    assert(s.hostName.empty() && s.held == 0);
    s.hostName = std::move(hostName);
    s.released = false;
}

StalledHostLookup::~StalledHostLookup()
{
    release();
    waitUntilNoLookupIsHeld(10000);
    auto& s = stall();
    const std::lock_guard lock(s.mutex);
    s.hostName.clear();
}

bool StalledHostLookup::waitUntilALookupIsHeld(int timeoutMs)
{
    auto& s = stall();
    std::unique_lock lock(s.mutex);
    return s.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&s] { return s.held > 0; });
}

bool StalledHostLookup::waitUntilNoLookupIsHeld(int timeoutMs)
{
    auto& s = stall();
    std::unique_lock lock(s.mutex);
    return s.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&s] { return s.held == 0; });
}

int StalledHostLookup::heldLookups() const
{
    auto& s = stall();
    const std::lock_guard lock(s.mutex);
    return s.held;
}

void StalledHostLookup::release()
{
    auto& s = stall();
    const std::lock_guard lock(s.mutex);
    s.released = true;
    s.changed.notify_all();
}
} // namespace testhelpers
