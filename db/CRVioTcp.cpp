/*
 * Implements the TCP transport. Connect opens an IPv4 socket and takes a dotted address as it is
 * or resolves the name through THostNameResolver. It then connects and sets no-delay, keep-alive
 * and the receive time-out. A failed Connect closes the socket before rethrowing, leaving FSd at
 * kNoSocket. ReadNoWait and WriteNoWait make one socket call each and turn a failure into 0 plus
 * FLastError text. The resolver shares a TLookup with a detached thread through a shared_ptr, so a
 * caller that times out can return while the thread still writes its result.
 */
#include "db/CRVioTcp.h"

#include "base/Format.h"
#include "platform/Socket.h"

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
    // -1 means no address. A 32-bit address held in 64 bits can never equal -1.
    std::int64_t Address = -1;
    int WsaCode = 0;
};

void Lookup(const std::string& host, TLookup& out) {
    std::string text;
    int code = SocketLookup(host, TSocketFamily::IPv4, text);
    std::int64_t address = -1;
    std::uint32_t parsed = 0;
    if (code == 0 && SocketParseIPv4(text, parsed)) address = parsed;
    else if (code == 0) code = 11001;
    // The result is written under the lock with Finished set in the same section, so the waiter's
    // predicate only sees a complete result.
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
        // The thread holds its own copies of state and hostname, so both stay valid after Resolve
        // returns on a time-out.
        std::thread([state, hostname] { Lookup(hostname, *state); }).detach();
        std::unique_lock<std::mutex> lock(state->Lock);
        // A time-out of 30 waits up to 30000 ms, and the predicate covers spurious wake-ups. On
        // expiry the lookup's later result is dropped.
        if (!state->Done.wait_for(lock, std::chrono::milliseconds(std::int64_t(timeoutSeconds) * 1000),
                                  [&] { return state->Finished; })) {
            FVio->FLastError = "Connection timed out";
            FIPAddr = -1;
            return FIPAddr;
        }
    }
    // The lock taken in the threaded branch ended with that block, so it is taken again here to
    // read the result.
    std::lock_guard<std::mutex> guard(state->Lock);
    FIPAddr = state->Address;
    if (FIPAddr == -1) FVio->FLastError = SocketErrorText("connect", state->WsaCode);
    return FIPAddr;
}

TCRVioTcp::TCRVioTcp(std::string hostname, int port) : Fhostname(std::move(hostname)), Fport(port) {}

TCRVioTcp::~TCRVioTcp() { Close(); }

void TCRVioTcp::SetTimeout(int seconds) {
    // An unchanged value skips the socket call.
    if (seconds == Ftimeout) return;
    Ftimeout = seconds;
    // With no socket open the value is only stored, and Connect applies it.
    if (FSd != -1) ApplyReceiveTimeout();
}

void TCRVioTcp::ApplyReceiveTimeout() {
    // A time-out of 0 (or less) means no limit, as with the millisecond option it stands for.
    const int code = SocketSetReceiveTimeout(FSd, Ftimeout > 0 ? Ftimeout * 1000 : 0);
    if (code != 0) throw EOSError(Format("System Error.  Code: %d.\r\n%s", code, SocketErrorText("setsockopt", code).c_str()));
}

void TCRVioTcp::Connect() {
    TCRVio::Connect();
    // An empty host name connects to localhost.
    if (Fhostname.empty()) Fhostname = "localhost";
    FLastError.clear();
    FSd = SocketOpen(TSocketFamily::IPv4);
    if (FSd == kNoSocket) {
        FLastError = SocketErrorText("connect", SocketLastError());
        throw SocketException(2005);
    }
    try {
        std::uint32_t address = 0;
        if (!SocketParseIPv4(Fhostname, address)) {
            THostNameResolver resolver(this);
            std::int64_t resolved = resolver.Resolve(Fhostname, Ftimeout);
            if (resolved == -1) throw SocketException(2005);
            address = static_cast<std::uint32_t>(resolved);
        }
        const int code = SocketConnect(FSd, TSocketFamily::IPv4, SocketIPv4Text(address), static_cast<std::uint16_t>(Fport));
        // The connect call's result 10035 is accepted like 0.
        if (code != 0 && code != 10035) {
            FLastError = SocketErrorText("connect", code);
            throw SocketException(2003);
        }
        SocketSetOption(FSd, TSocketOption::NoDelay, true);
        SocketSetOption(FSd, TSocketOption::KeepAlive, true);
        ApplyReceiveTimeout();
    } catch (...) {
        SocketClose(FSd);
        FSd = kNoSocket;
        throw;
    }
}

void TCRVioTcp::Close() {
    if (FSd == kNoSocket) return;
    SocketShutdown(FSd, TSocketShutdown::Both);
    SocketClose(FSd);
    FSd = kNoSocket;
    ffcntl_mode = 0;
}

int TCRVioTcp::ReadNoWait(std::uint8_t* buffer, int offset, int count) {
    if (FSd == kNoSocket) return 0;
    const long got = SocketReceive(FSd, buffer + offset, static_cast<std::size_t>(count));
    if (got < 0) {
        // A receive time-out arrives as 10060, the time-out error the user sees.
        FLastError = SocketErrorText("read", SocketLastError());
        return 0;
    }
    return static_cast<int>(got);
}

int TCRVioTcp::WriteNoWait(const std::uint8_t* buffer, int offset, int count) {
    if (FSd == kNoSocket) return 0;
    const long sent = SocketSend(FSd, buffer + offset, static_cast<std::size_t>(count));
    if (sent < 0) {
        FLastError = SocketErrorText("write", SocketLastError());
        return 0;
    }
    return static_cast<int>(sent);
}

bool TCRVioTcp::WaitForData(int seconds) {
    // Bytes still waiting in the read-ahead count as readable without a socket call.
    if (FBufferPos < FBufferLen) return true;
    // Seconds become milliseconds; a negative value passes -1, which waits without limit.
    const int rc = SocketWaitReadable(FSd, seconds < 0 ? -1 : seconds * 1000);
    if (rc < 0) {
        FLastError = SocketErrorText("select", SocketLastError());
        throw SocketException(2006);
    }
    return rc > 0;
}
