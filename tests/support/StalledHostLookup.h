#pragma once

#include <string>

namespace testhelpers
{
// While one lives, every look-up of its host name in this test program is held, as on a network whose
// name server never answers, until release() lets it fail; other names are looked up as usual. It works
// by defining getaddrinfo in the test program itself, which comes before the C library for every
// library the program loads (the network library's resolver thread included), so no name server and
// no preloading are needed. Linux only.
//
// Threads: held look-ups wait on the threads that made them; every member may be called from any
// thread. One at a time. The destructor releases and waits (bounded) until every held look-up has
// returned, so none is still running the test's code when the next test begins.
class StalledHostLookup
{
public:
    explicit StalledHostLookup(std::string hostName);
    ~StalledHostLookup();

    // True once a look-up is held, within timeoutMs.
    bool waitUntilALookupIsHeld(int timeoutMs);
    // True once no look-up is held any more, within timeoutMs.
    bool waitUntilNoLookupIsHeld(int timeoutMs);
    int heldLookups() const;

    // Lets every held look-up (and any later one) fail as a name server that gave up.
    void release();

    StalledHostLookup(const StalledHostLookup&) = delete;
    StalledHostLookup& operator=(const StalledHostLookup&) = delete;
};
} // namespace testhelpers
