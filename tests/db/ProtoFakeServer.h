#pragma once
// Test doubles for the MySQL protocol layer:
//  - TMemoryVio: a transport over bytes in memory, delivering at most N bytes per socket call,
//    that records what is written (framing, continuation and split-point tests);
//  - TFakeMySqlServer: a scripted server on 127.0.0.1 for what a real server will not send
//    (odd greetings, old-password answers, out-of-order packets, a close mid-reply ...).
// Server scripts run on the server's thread: they record what they see, the test checks it
// after Wait().
#include <gtest/gtest.h>

#include "db/CRVio.h"
#include "db/MySqlNet.h"

#include "platform/Socket.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class TMemoryVio : public TCRVio {
public:
    explicit TMemoryVio(std::string input = {}, std::size_t chunk = 1u << 30) : In(std::move(input)), Chunk(chunk) {
        FIdlePauseMs = 0;
    }
    int GetTimeout() const override { return 0; }
    void SetTimeout(int) override {}
    void Close() override { Closed = true; }
    int ReadNoWait(std::uint8_t* buffer, int offset, int count) override {
        std::size_t n = std::min({static_cast<std::size_t>(count), Chunk, In.size() - InPos});
        std::memcpy(buffer + offset, In.data() + InPos, n);
        InPos += n;
        ++ReadCalls;
        return static_cast<int>(n);
    }
    int WriteNoWait(const std::uint8_t* buffer, int offset, int count) override {
        Out.append(reinterpret_cast<const char*>(buffer) + offset, static_cast<std::size_t>(count));
        return count;
    }
    bool WaitForData(int) override { return InPos < In.size(); }

    std::string In;
    std::size_t InPos = 0;
    std::size_t Chunk;
    std::string Out;
    int ReadCalls = 0;
    bool Closed = false;
};

// Wire helpers.
inline std::string Le(std::uint64_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}
inline std::string Packet(std::uint8_t seq, const std::string& payload) {
    return Le(payload.size(), 3) + static_cast<char>(seq) + payload;
}
inline std::string LenEnc(const std::string& s) {
    std::string out;
    if (s.size() <= 250) out += static_cast<char>(s.size());
    else if (s.size() <= 0xFFFF) out += "\xFC" + Le(s.size(), 2);
    else out += "\xFD" + Le(s.size(), 3);
    return out + s;
}

struct TGreetingSpec {
    int Protocol = 10;
    std::string Version = "5.0.95-fake";
    std::uint32_t ThreadId = 77;
    std::string Scramble = "abcdefghijklmnopqrst";  // 20 bytes
    std::uint16_t Capabilities = 0xA20C;  // LONG_FLAG, CONNECT_WITH_DB, PROTOCOL_41, TRANSACTIONS, SECURE_CONNECTION
    bool SecondPart = true;               // bytes 8..19 of the scramble and the terminator
};

// Greeting payload: protocol, version, id, scramble[0..8), filler, caps, charset, status,
// 13 reserved, scramble[8..20), 0.
inline std::string Greeting(const TGreetingSpec& g = {}) {
    std::string p;
    p += static_cast<char>(g.Protocol);
    p += g.Version + '\0';
    p += Le(g.ThreadId, 4);
    p += g.Scramble.substr(0, 8);
    p += '\0';
    p += Le(g.Capabilities, 2);
    p += static_cast<char>(8);
    p += Le(2, 2);
    p += std::string(13, '\0');
    if (g.SecondPart) p += g.Scramble.substr(8, 12) + '\0';
    return p;
}

inline std::string OkPayload(std::uint64_t affected = 0, std::uint16_t status = 2, const std::string& info = {}) {
    return std::string(1, '\0') + static_cast<char>(affected) + '\0' + Le(status, 2) + Le(0, 2) + info;
}
inline std::string ErrPayload(int code, const std::string& text) {
    return "\xFF" + Le(static_cast<std::uint16_t>(code), 2) + text;
}
inline std::string EofPayload(std::uint16_t status = 2) { return "\xFE" + Le(0, 2) + Le(status, 2); }
inline std::string ColumnPayload(const std::string& name, std::uint8_t type = 253, std::uint32_t length = 30) {
    return LenEnc("def") + LenEnc("db") + LenEnc("t") + LenEnc("t") + LenEnc(name) + LenEnc(name) + "\x0C" +
           Le(8, 2) + Le(length, 4) + static_cast<char>(type) + Le(0, 2) + '\0' + Le(0, 2);
}

class TFakeConnection {
public:
    explicit TFakeConnection(TSocketHandle fd) : FFd(fd) {}

    bool SendRaw(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const long n = SocketSend(FFd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    bool Send(std::uint8_t seq, const std::string& payload) { return SendRaw(Packet(seq, payload)); }

    // One packet (header and payload); false when the client closed first.
    bool Read(std::string& payload, std::uint8_t* seq = nullptr) {
        std::string header;
        if (!ReadExact(header, 4)) return false;
        std::size_t length = std::uint8_t(header[0]) | (std::uint8_t(header[1]) << 8) | (std::uint8_t(header[2]) << 16);
        if (seq) *seq = static_cast<std::uint8_t>(header[3]);
        return ReadExact(payload, length);
    }
    bool ReadExact(std::string& out, std::size_t count) {
        out.resize(count);
        std::size_t done = 0;
        while (done < count) {
            const long n = SocketReceive(FFd, out.data() + done, count - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Everything until the client closes.
    std::string ReadToEnd() {
        std::string all;
        char buf[4096];
        for (;;) {
            const long n = SocketReceive(FFd, buf, sizeof buf);
            if (n <= 0) return all;
            all.append(buf, static_cast<std::size_t>(n));
        }
    }
    void Close() {
        SocketClose(FFd);
        FFd = kNoSocket;
    }
    ~TFakeConnection() { Close(); }

private:
    TSocketHandle FFd;
};

// Accepts connections on 127.0.0.1 and runs the script for each, one after the other, on its
// own thread, until `connections` have been served.
class TFakeMySqlServer {
public:
    using Script = std::function<void(TFakeConnection&, int index)>;

    // port 0: a free one.
    explicit TFakeMySqlServer(Script script, int connections = 1, int port = 0) : FScript(std::move(script)) {
        FListen = SocketOpen(TSocketFamily::IPv4);
#ifndef _WIN32
        // On Windows this option would let another socket take the same port at the same time.
        SocketSetOption(FListen, TSocketOption::ReuseAddress, true);
#endif
        if (FListen == kNoSocket || SocketBind(FListen, TSocketFamily::IPv4, "127.0.0.1", static_cast<std::uint16_t>(port)) != 0 ||
            SocketListen(FListen, 4) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        FPort = SocketLocalPort(FListen);
        FThread = std::thread([this, connections] {
            for (int i = 0; i < connections; ++i) {
                const TSocketHandle fd = SocketAccept(FListen);
                if (fd == kNoSocket) return;
                SocketSetOption(fd, TSocketOption::NoDelay, true);
                TFakeConnection c(fd);
                try {
                    FScript(c, i);
                } catch (...) {
                }
            }
        });
    }
    ~TFakeMySqlServer() {
        SocketShutdown(FListen, TSocketShutdown::Both);  // ends a waiting accept on Linux
#ifdef _WIN32
        SocketClose(FListen);  // ... and this on Windows
        FListen = kNoSocket;
#endif
        Wait();
        SocketClose(FListen);
    }
    int Port() const { return FPort; }
    void Wait() {
        if (FThread.joinable()) FThread.join();
    }

    // What the script recorded (guarded: the script runs on the server thread).
    void Record(const std::string& item) {
        std::lock_guard<std::mutex> guard(FLock);
        FRecorded.push_back(item);
    }
    std::vector<std::string> Recorded() {
        std::lock_guard<std::mutex> guard(FLock);
        return FRecorded;
    }

private:
    Script FScript;
    TSocketHandle FListen = kNoSocket;
    int FPort = 0;
    std::thread FThread;
    std::mutex FLock;
    std::vector<std::string> FRecorded;
};

// Runs f and returns the EMySqlException it raises; a test failure when it raises none.
template <class F>
EMySqlException CatchMySql(F&& f) {
    try {
        f();
    } catch (const EMySqlException& e) {
        return e;
    }
    ADD_FAILURE() << "no EMySqlException";
    return EMySqlException(0);
}
