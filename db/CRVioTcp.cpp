#include "db/CRVioTcp.h"

#include "base/Format.h"
#include "platform/SocketErrors.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Outcome of a lookup, shared between the waiting caller and the resolver thread: whichever
// lets go last frees it, so an abandoned lookup can finish on its own.
struct TLookup {
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    std::int64_t Address = -1;
    int WsaCode = 0;
};

void Lookup(const std::string& host, TLookup& out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    int rc = getaddrinfo(host.c_str(), nullptr, &hints, &result);
    int err = errno;
    std::int64_t address = -1;
    int code = 0;
    if (rc == 0 && result) {
        address = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    } else {
        code = WsaErrorFromGai(rc == 0 ? EAI_NONAME : rc, err);
    }
    if (result) freeaddrinfo(result);
    std::lock_guard<std::mutex> guard(out.Lock);
    out.Address = address;
    out.WsaCode = code;
    out.Finished = true;
    out.Done.notify_all();
}

}  // namespace

std::int64_t THostNameResolver::Resolve(const std::string& hostname, int timeoutSeconds) {
    auto state = std::make_shared<TLookup>();
    if (timeoutSeconds < 1) {
        Lookup(hostname, *state);
    } else {
        std::thread([state, hostname] { Lookup(hostname, *state); }).detach();
        std::unique_lock<std::mutex> lock(state->Lock);
        if (!state->Done.wait_for(lock, std::chrono::milliseconds(std::int64_t(timeoutSeconds) * 1000),
                                  [&] { return state->Finished; })) {
            FVio->FLastError = "Connection timed out";
            FIPAddr = -1;
            return FIPAddr;
        }
    }
    std::lock_guard<std::mutex> guard(state->Lock);
    FIPAddr = state->Address;
    if (FIPAddr == -1) FVio->FLastError = SocketErrorText("connect", state->WsaCode);
    return FIPAddr;
}

TCRVioTcp::TCRVioTcp(std::string hostname, int port) : Fhostname(std::move(hostname)), Fport(port) {}

TCRVioTcp::~TCRVioTcp() { Close(); }

void TCRVioTcp::SetTimeout(int seconds) {
    if (seconds == Ftimeout) return;
    Ftimeout = seconds;
    if (FSd != -1) ApplyReceiveTimeout();
}

void TCRVioTcp::ApplyReceiveTimeout() {
    // A time-out of 0 (or less) means no limit, as with the millisecond option it stands for.
    timeval tv{};
    if (Ftimeout > 0) tv.tv_sec = Ftimeout;
    if (setsockopt(FSd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
        throw EOSError(Format("System Error.  Code: %d.\r\n%s", errno, std::strerror(errno)));
}

void TCRVioTcp::Connect() {
    TCRVio::Connect();
    if (Fhostname.empty()) Fhostname = "localhost";
    FLastError.clear();
    FSd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FSd < 0) {
        FSd = -1;
        FLastError = SocketErrorText("connect", WsaErrorFromErrno(errno));
        throw SocketException(2005);
    }
    try {
        in_addr address{};
        if (inet_pton(AF_INET, Fhostname.c_str(), &address) != 1) {
            THostNameResolver resolver(this);
            std::int64_t resolved = resolver.Resolve(Fhostname, Ftimeout);
            if (resolved == -1) throw SocketException(2005);
            address.s_addr = static_cast<in_addr_t>(resolved);
        }
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(static_cast<std::uint16_t>(Fport));
        target.sin_addr = address;
        int rc;
        do {
            rc = ::connect(FSd, reinterpret_cast<sockaddr*>(&target), sizeof target);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            int code = WsaErrorFromErrno(errno);
            if (code != 10035) {
                FLastError = SocketErrorText("connect", code);
                throw SocketException(2003);
            }
        }
        int on = 1;
        setsockopt(FSd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        setsockopt(FSd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        ApplyReceiveTimeout();
    } catch (...) {
        ::close(FSd);
        FSd = -1;
        throw;
    }
}

void TCRVioTcp::Close() {
    if (FSd == -1) return;
    ::shutdown(FSd, SHUT_RDWR);
    ::close(FSd);
    FSd = -1;
    ffcntl_mode = 0;
}

int TCRVioTcp::ReadNoWait(std::uint8_t* buffer, int offset, int count) {
    if (FSd == -1) return 0;
    ssize_t got;
    do {
        got = ::recv(FSd, buffer + offset, static_cast<std::size_t>(count), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        // The receive time-out shows as EAGAIN here; it is the time-out error to the user.
        int code = (errno == EAGAIN || errno == EWOULDBLOCK) ? 10060 : WsaErrorFromErrno(errno);
        FLastError = SocketErrorText("read", code);
        return 0;
    }
    return static_cast<int>(got);
}

int TCRVioTcp::WriteNoWait(const std::uint8_t* buffer, int offset, int count) {
    if (FSd == -1) return 0;
    ssize_t sent;
    do {
        sent = ::send(FSd, buffer + offset, static_cast<std::size_t>(count), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        FLastError = SocketErrorText("write", WsaErrorFromErrno(errno));
        return 0;
    }
    return static_cast<int>(sent);
}

bool TCRVioTcp::WaitForData(int seconds) {
    if (FBufferPos < FBufferLen) return true;
    pollfd p{FSd, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, seconds < 0 ? -1 : seconds * 1000);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        FLastError = SocketErrorText("select", WsaErrorFromErrno(errno));
        throw SocketException(2006);
    }
    return rc > 0;
}
