#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace testhelpers
{
// An HTTP server on 127.0.0.1 for the update check's tests; nothing else is ever contacted. Its thread
// accepts one connection at a time, reads the request and hands the connection to the test's
// responder. Every wait is bounded and the server stops when destroyed.
class LoopbackHttpServer : private juce::Thread
{
public:
    struct Connection
    {
        juce::StreamingSocket& socket;
        juce::String path;
        std::function<bool()> shouldStop; // the server is being destroyed or the client has gone

        bool send(const juce::String& text) { return send(text.toRawUTF8(), (int)text.getNumBytesAsUTF8()); }
        bool send(const void* data, int size) { return socket.write(data, size) == size; }

        // Waits until the server stops or the client hangs up, at most maxMs.
        void holdOpen(int maxMs = 20000)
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

            auto& socket = *client;
            Connection connection{socket, path,
                                  [this, &socket]
                                  {
                                      return threadShouldExit() || hasHungUp(socket);
                                  }};
            responder(connection);
        }
    }

    // The path of the request line, after reading the whole request head (at most 2 s, 8 KB).
    juce::String readRequestPath(juce::StreamingSocket& socket)
    {
        juce::MemoryBlock head;
        const auto end = juce::Time::getMillisecondCounter() + 2000;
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

    static bool hasHungUp(juce::StreamingSocket& socket)
    {
        // Readable with nothing to read means the peer closed its end.
        const int ready = socket.waitUntilReady(true, 0);
        if (ready <= 0)
            return ready < 0;
        char byte;
        return socket.read(&byte, 1, false) <= 0;
    }

    Responder responder;
    juce::StreamingSocket listener;
    juce::CriticalSection requestsLock;
    juce::StringArray requestedPaths;
    juce::WaitableEvent requestArrived{true};
};
} // namespace testhelpers
