#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace testhelpers
{
// An HTTP server on 127.0.0.1 for the update check's tests; nothing else is ever contacted. Its thread
// accepts one connection at a time, reads the request and hands the connection to the test's
// responder. It tells whether a client hung up while its responder was still holding the connection
// or sending, which is how a test sees that a download gave up by itself (a limit, a cancel) rather
// than being let go by the server. Every wait is bounded and the server stops when destroyed.
class LoopbackHttpServer : private juce::Thread
{
    static bool hasHungUp(juce::StreamingSocket& socket)
    {
        // Readable with nothing to read means the peer closed its end.
        const int ready = socket.waitUntilReady(true, 0);
        if (ready <= 0)
            return ready < 0;
        char byte;
        return socket.read(&byte, 1, false) <= 0;
    }

public:
    struct Connection
    {
        juce::StreamingSocket& socket;
        juce::String path;
        std::function<bool()> serverStopping;
        bool clientLeft = false; // the client hung up before the responder was done

        // The server is being destroyed or the client has gone.
        bool shouldStop()
        {
            clientLeft = clientLeft || hasHungUp(socket);
            return clientLeft || serverStopping();
        }

        bool send(const juce::String& text) { return send(text.toRawUTF8(), (int)text.getNumBytesAsUTF8()); }
        bool send(const void* data, int size)
        {
            if (socket.write(data, size) == size)
                return true;
            clientLeft = true;
            return false;
        }

        // Waits until the server stops or the client hangs up, at most maxMs: far longer than any time
        // limit of the download, so a client that goes first gave up by itself.
        void holdOpen(int maxMs = 60000)
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)maxMs;
            while (!shouldStop() && juce::Time::getMillisecondCounter() < end)
                juce::Thread::sleep(10);
        }
    };
    using Responder = std::function<void(Connection&)>;

    explicit LoopbackHttpServer(Responder responderToUse)
        : juce::Thread("LoopbackHttpServer"), responder(std::move(responderToUse))
    {
        if (listener.createListener(0, "127.0.0.1"))
            startThread();
    }

    ~LoopbackHttpServer() override
    {
        signalThreadShouldExit();
        stopThread(10000);
        listener.close();
    }

    bool isListening() const { return isThreadRunning(); }

    juce::String addressOf(const juce::String& path) const
    {
        return "http://127.0.0.1:" + juce::String(listener.getBoundPort()) + path;
    }

    int requestCount() const
    {
        const juce::ScopedLock lock(requestsLock);
        return requestedPaths.size();
    }

    juce::StringArray paths() const
    {
        const juce::ScopedLock lock(requestsLock);
        return requestedPaths;
    }

    // True once a request has arrived, within timeoutMs.
    bool waitForRequest(int timeoutMs) { return requestCount() > 0 || requestArrived.wait(timeoutMs); }

    // True once a client has hung up on a responder that was still holding its connection or sending,
    // within timeoutMs.
    bool waitForAClientToLeave(int timeoutMs) { return clientsLeft.load() > 0 || clientLeft.wait(timeoutMs); }

    // Replies with a status line, a length and the body.
    static Responder reply(int status, juce::String body, juce::String extraHeaders = {})
    {
        return [=](Connection& connection)
        {
            connection.send("HTTP/1.1 " + juce::String(status) +
                            " Status\r\nContent-Length: " + juce::String(body.getNumBytesAsUTF8()) +
                            "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body);
        };
    }

    // Sends the headers of a `length`-byte body, then one byte every `intervalMs`.
    static Responder trickle(int length, int intervalMs)
    {
        return [=](Connection& connection)
        {
            if (!connection.send("HTTP/1.1 200 OK\r\nContent-Length: " + juce::String(length) + "\r\n\r\n"))
                return;
            for (int i = 0; i < length && !connection.shouldStop(); ++i)
            {
                if (!connection.send("x", 1))
                    return;
                juce::Thread::sleep(intervalMs);
            }
        };
    }

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            if (listener.waitUntilReady(true, 20) != 1)
                continue;
            std::unique_ptr<juce::StreamingSocket> client(listener.waitForNextConnection());
            if (client == nullptr)
                continue;

            const auto path = readRequestPath(*client);
            {
                const juce::ScopedLock lock(requestsLock);
                requestedPaths.add(path);
            }
            requestArrived.signal();

            Connection connection{*client, path,
                                  [this]
                                  {
                                      return threadShouldExit();
                                  }};
            responder(connection);
            if (connection.clientLeft)
            {
                ++clientsLeft;
                clientLeft.signal();
            }
        }
    }

    // The path of the request line, after reading the whole request head (at most 30 s, 8 KB).
    juce::String readRequestPath(juce::StreamingSocket& socket)
    {
        juce::MemoryBlock head;
        const auto end = juce::Time::getMillisecondCounter() + 30000;
        char buffer[512];
        while (!threadShouldExit() && juce::Time::getMillisecondCounter() < end && head.getSize() < 8192 &&
               !head.toString().contains("\r\n\r\n"))
        {
            if (socket.waitUntilReady(true, 20) != 1)
                continue;
            const int got = socket.read(buffer, (int)sizeof(buffer), false);
            if (got <= 0)
                break;
            head.append(buffer, (size_t)got);
        }
        return head.toString()
            .upToFirstOccurrenceOf("\r\n", false, false)
            .fromFirstOccurrenceOf(" ", false, false)
            .upToFirstOccurrenceOf(" ", false, false);
    }

    Responder responder;
    juce::StreamingSocket listener;
    juce::CriticalSection requestsLock;
    juce::StringArray requestedPaths;
    juce::WaitableEvent requestArrived{true};
    std::atomic<int> clientsLeft{0};
    juce::WaitableEvent clientLeft{true};
};
} // namespace testhelpers
