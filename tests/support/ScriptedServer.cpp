#include "ScriptedServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

void TestSignal::Set()
{
    std::lock_guard<std::mutex> lock(FLock);
    FSet = true;
    FCond.notify_all();
}

bool TestSignal::Wait(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(FLock);
    return FCond.wait_for(lock, timeout, [this] { return FSet; });
}

namespace {
int ListenLoopback(int* port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        throw std::runtime_error("bind/listen on 127.0.0.1 failed");
    }
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}
}  // namespace

int UnusedLoopbackPort()
{
    int port = 0;
    int fd = ListenLoopback(&port);
    ::close(fd);  // nothing listens there now; a connect is refused
    return port;
}

ScriptedServer::ScriptedServer(Handler handler) : FHandler(std::move(handler))
{
    FListenFd = ListenLoopback(&FPort);
    FThread = std::thread([this] { Run(); });
}

ScriptedServer::~ScriptedServer()
{
    FStopping = true;
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (FActiveFd >= 0) ::shutdown(FActiveFd, SHUT_RDWR);  // unblocks a handler waiting on the client
    }
    ::shutdown(FListenFd, SHUT_RDWR);
    FThread.join();
    ::close(FListenFd);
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
    FIdle.wait_for(lock, timeout, [this] { return !FBusy; });
}

void ScriptedServer::Run()
{
    while (!FStopping) {
        pollfd p{FListenFd, POLLIN, 0};
        int rc = ::poll(&p, 1, 100);
        if (rc <= 0) continue;
        int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        {
            std::lock_guard<std::mutex> lock(FLock);
            FActiveFd = fd;
            FBusy = true;
        }
        ScriptedConnection connection(*this, fd, FAccepted++);
        try {
            FHandler(connection);
        } catch (...) {
            // A handler failure shows up in the test as a client-side error.
        }
        {
            std::lock_guard<std::mutex> lock(FLock);
            FActiveFd = -1;
            if (connection.FFd >= 0) ::close(connection.FFd);
            FBusy = false;
            FIdle.notify_all();
        }
    }
}

std::string ScriptedConnection::ReadRequest()
{
    char buf[4096];
    while (true) {
        std::size_t end = FPending.find("\r\n\r\n");
        if (end != std::string::npos) {
            std::string head = FPending.substr(0, end + 4);
            FPending.erase(0, end + 4);
            std::lock_guard<std::mutex> lock(FServer.FLock);
            FServer.FRequests.push_back(head);
            return head;
        }
        ssize_t n = ::recv(FFd, buf, sizeof buf, 0);
        if (n <= 0) return {};
        FPending.append(buf, static_cast<std::size_t>(n));
    }
}

bool ScriptedConnection::Send(std::string_view bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(FFd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool ScriptedConnection::SendSplit(std::string_view bytes, const std::vector<std::size_t>& cuts)
{
    int one = 1;
    setsockopt(FFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        if (cut <= from || cut >= bytes.size()) continue;
        if (!Send(bytes.substr(from, cut - from))) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        from = cut;
    }
    return Send(bytes.substr(from));
}

bool ScriptedConnection::SendByteByByte(std::string_view bytes)
{
    int one = 1;
    setsockopt(FFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    for (char c : bytes)
        if (!Send(std::string_view(&c, 1))) return false;
    return true;
}

void ScriptedConnection::Close()
{
    ::shutdown(FFd, SHUT_WR);
}

void ScriptedConnection::Reset()
{
    linger l{1, 0};
    setsockopt(FFd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::shutdown(FFd, SHUT_RD);
    // close() in the server loop now sends RST; make it happen at once.
    std::lock_guard<std::mutex> lock(FServer.FLock);
    ::close(FFd);
    FFd = -1;
    FServer.FActiveFd = -1;
}

void ScriptedConnection::WaitForClientClose(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buf[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{FFd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        if (::recv(FFd, buf, sizeof buf, 0) <= 0) return;
    }
}
