#pragma once
// A scripted TCP server on 127.0.0.1 for tests of network clients: it accepts connections one
// at a time on its own thread and runs the test's handler for each, which reads requests and
// sends exact bytes (whole, split, or cut short), closes or resets. For what a real server will
// not do. Handlers must not call gtest assertions (they run off the test thread): they record
// what they see and the test checks it afterwards.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Socket.h"

// A one-shot flag to make a handler wait for something the client side has done (a work event,
// say), so that bytes arrive in the pieces a test needs.
class TestSignal {
public:
    void Set();
    // False when not set within the time-out (the handler then goes on regardless).
    bool Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    std::mutex FLock;
    std::condition_variable FCond;
    bool FSet = false;
};

class ScriptedServer;

class ScriptedConnection {
public:
    // Reads one request head (up to and including the empty line); "" when the client closed
    // first. The head is also recorded in the server's request log.
    std::string ReadRequest();
    // Sends all bytes; false when the client is gone.
    bool Send(std::string_view bytes);
    // Sends bytes in pieces cut at the given offsets, pausing briefly between pieces (with
    // no-delay on) so that they tend to arrive separately. The client must read the same
    // whatever the arrival pattern.
    bool SendSplit(std::string_view bytes, const std::vector<std::size_t>& cuts);
    // Sends one byte at a time.
    bool SendByteByByte(std::string_view bytes);
    // Orderly close (FIN) after everything sent.
    void Close();
    // Abortive close: RST instead of FIN.
    void Reset();
    // Reads and drops everything until the client closes (or the time-out).
    void WaitForClientClose(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    int Index() const { return FIndex; }  // 0 for the first accepted connection

private:
    friend class ScriptedServer;
    ScriptedConnection(ScriptedServer& server, TSocketHandle fd, int index) : FServer(server), FFd(fd), FIndex(index) {}
    ScriptedServer& FServer;
    TSocketHandle FFd;
    int FIndex;
    std::string FPending;  // bytes read past the last request head
};

class ScriptedServer {
public:
    using Handler = std::function<void(ScriptedConnection&)>;

    explicit ScriptedServer(Handler handler);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    int Port() const { return FPort; }
    // "http://127.0.0.1:PORT" + path
    std::string Url(const std::string& path = "/") const;
    int AcceptedCount() const { return FAccepted.load(); }
    std::vector<std::string> Requests();
    // Waits until the handler of every accepted connection has returned.
    void WaitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    friend class ScriptedConnection;
    void Run();

    Handler FHandler;
    TSocketHandle FListenFd = kNoSocket;
    int FPort = 0;
    std::atomic<int> FAccepted{0};
    std::atomic<bool> FStopping{false};
    std::mutex FLock;
    std::condition_variable FIdle;
    bool FBusy = false;
    TSocketHandle FActiveFd = kNoSocket;
    std::vector<std::string> FRequests;
    std::thread FThread;
};

// A stand-in for a server that is not there: a loopback port that nothing listens on.
int UnusedLoopbackPort();
