/*
 * Runs a one-thread TCP server on a loopback port whose replies a test scripts in a handler. The
 * constructor binds the socket and starts Run, which accepts one connection at a time and passes a
 * ScriptedConnection to the handler. The connection records each request head in the server's
 * shared list and sends replies whole, split or byte by byte. FLock guards the request list, the
 * active socket and the busy flag that WaitIdle and the destructor rely on.
 */
#include "ScriptedServer.h"

#include <stdexcept>

#include "platform/Socket.h"

void TestSignal::Set()
{
    std::lock_guard<std::mutex> lock(FLock);
    FSet = true;
    FCond.notify_all();
}

// The predicate makes a Set that came before the Wait count; false means the timeout passed with
// the signal unset.
bool TestSignal::Wait(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(FLock);
    return FCond.wait_for(lock, timeout, [this] { return FSet; });
}

namespace {
TSocketHandle ListenLoopback(int* port)
{
    const TSocketHandle fd = SocketOpen(TSocketFamily::IPv4);
    if (fd == kNoSocket) throw std::runtime_error("socket failed");
#ifndef _WIN32
    // On Windows this option would let another socket take the same port at the same time.
    SocketSetOption(fd, TSocketOption::ReuseAddress, true);
#endif
    // Port 0 lets the system choose a free port, which SocketLocalPort then reports.
    if (SocketBind(fd, TSocketFamily::IPv4, "127.0.0.1", 0) != 0 || SocketListen(fd, 16) != 0) {
        SocketClose(fd);
        throw std::runtime_error("bind/listen on 127.0.0.1 failed");
    }
    *port = SocketLocalPort(fd);
    return fd;
}
}  // namespace

int UnusedLoopbackPort()
{
    int port = 0;
    const TSocketHandle fd = ListenLoopback(&port);
    SocketClose(fd);  // nothing listens there now; a connect is refused
    return port;
}

ScriptedServer::ScriptedServer(Handler handler) : FHandler(std::move(handler))
{
    FListenFd = ListenLoopback(&FPort);
    // The thread starts only after the listening socket and the port are set, since Run reads
    // them.
    FThread = std::thread([this] { Run(); });
}

ScriptedServer::~ScriptedServer()
{
    // Run checks this flag between waits of up to 100 ms, so the join below returns soon after.
    FStopping = true;
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (FActiveFd != kNoSocket) SocketShutdown(FActiveFd, TSocketShutdown::Both);  // unblocks a handler waiting on the client
    }
    SocketShutdown(FListenFd, TSocketShutdown::Both);
    FThread.join();
    // The socket is closed only after the join, so the thread never uses a closed handle.
    SocketClose(FListenFd);
}

std::string ScriptedServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(FPort) + path;
}

std::vector<std::string> ScriptedServer::Requests()
{
    std::lock_guard<std::mutex> lock(FLock);
    return FRequests;
}

void ScriptedServer::WaitIdle(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(FLock);
    // Returns when the server is idle or when the timeout passes; the caller cannot tell which.
    FIdle.wait_for(lock, timeout, [this] { return !FBusy; });
}

void ScriptedServer::Run()
{
    while (!FStopping) {
        if (SocketWaitReadable(FListenFd, 100) <= 0) continue;
        const TSocketHandle fd = SocketAccept(FListenFd);
        if (fd == kNoSocket) continue;
        {
            std::lock_guard<std::mutex> lock(FLock);
            FActiveFd = fd;
            FBusy = true;
        }
        // FAccepted numbers the connections from 0 in the order they are accepted.
        ScriptedConnection connection(*this, fd, FAccepted++);
        try {
            FHandler(connection);
        } catch (...) {
            // A handler failure shows up in the test as a client-side error.
        }
        {
            std::lock_guard<std::mutex> lock(FLock);
            FActiveFd = kNoSocket;
            // A handler that called Reset has already closed the socket and set FFd to kNoSocket.
            if (connection.FFd != kNoSocket) SocketClose(connection.FFd);
            FBusy = false;
            FIdle.notify_all();
        }
    }
}

std::string ScriptedConnection::ReadRequest()
{
    char buf[4096];
    while (true) {
        // E.g. pending "GET / HTTP/1.1\r\n\r\nGET /b" returns the first 18 bytes and keeps "GET
        // /b" for the next call, so a body or a pipelined request is not lost.
        std::size_t end = FPending.find("\r\n\r\n");
        if (end != std::string::npos) {
            std::string head = FPending.substr(0, end + 4);
            FPending.erase(0, end + 4);
            std::lock_guard<std::mutex> lock(FServer.FLock);
            FServer.FRequests.push_back(head);
            return head;
        }
        const long n = SocketReceive(FFd, buf, sizeof buf);
        // End of stream or an error returns an empty head, which is not recorded.
        if (n <= 0) return {};
        FPending.append(buf, static_cast<std::size_t>(n));
    }
}

bool ScriptedConnection::Send(std::string_view bytes)
{
    std::size_t sent = 0;
    // Loops because one send may take only part of the bytes.
    while (sent < bytes.size()) {
        const long n = SocketSend(FFd, bytes.data() + sent, bytes.size() - sent);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool ScriptedConnection::SendSplit(std::string_view bytes, const std::vector<std::size_t>& cuts)
{
    // No-delay keeps the system from merging the pieces into one segment.
    SocketSetOption(FFd, TSocketOption::NoDelay, true);
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        // Cuts must increase and lie inside the data, and others are skipped. E.g. with 10 bytes,
        // cuts 3, 3, 12, 7 send bytes 0-2, 3-6 and 7-9.
        if (cut <= from || cut >= bytes.size()) continue;
        if (!Send(bytes.substr(from, cut - from))) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        from = cut;
    }
    return Send(bytes.substr(from));
}

bool ScriptedConnection::SendByteByByte(std::string_view bytes)
{
    SocketSetOption(FFd, TSocketOption::NoDelay, true);
    for (char c : bytes)
        if (!Send(std::string_view(&c, 1))) return false;
    return true;
}

void ScriptedConnection::Close()
{
    // Half-close: the client sees the end of the stream while reads stay possible; Run closes the
    // socket later.
    SocketShutdown(FFd, TSocketShutdown::Send);
}

void ScriptedConnection::Reset()
{
    SocketSetOption(FFd, TSocketOption::ResetOnClose, true);
    SocketShutdown(FFd, TSocketShutdown::Receive);
    // Closing now sends RST; make it happen at once rather than in the server loop.
    std::lock_guard<std::mutex> lock(FServer.FLock);
    SocketClose(FFd);
    FFd = kNoSocket;
    FServer.FActiveFd = kNoSocket;
}

void ScriptedConnection::WaitForClientClose(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buf[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        if (SocketWaitReadable(FFd, 50) <= 0) continue;
        // Returns once the client closes or the socket fails; any data received meanwhile is
        // discarded.
        if (SocketReceive(FFd, buf, sizeof buf) <= 0) return;
    }
}
