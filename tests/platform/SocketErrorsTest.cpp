// The errno / getaddrinfo -> Windows Sockets code mapping shown in db/ and http/ messages.
// Linux only: Windows reports these codes itself (WindowsTest.cpp checks them on the wire).
#ifndef _WIN32
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/SocketErrors.h"

namespace {

TEST(SocketErrors, ErrnoTable)
{
    const struct {
        int Errno;
        int Wsa;
    } cases[] = {
        {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060}, {ECONNRESET, 10054}, {ECONNABORTED, 10053},
        {EPIPE, 10058},        {ENETUNREACH, 10051}, {EHOSTUNREACH, 10065}, {EADDRINUSE, 10048},
        {EWOULDBLOCK, 10035},  {EINPROGRESS, 10036}, {ENOTCONN, 10057},  {EACCES, 10013},
        {EINTR, 10004},        {EMFILE, 10024},
        {ENOENT, 10000 + ENOENT},  // no Windows Sockets counterpart: kept visible and distinct
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Errno);
        EXPECT_EQ(WsaErrorFromErrno(tc.Errno), tc.Wsa);
    }
}

TEST(SocketErrors, GetaddrinfoTable)
{
    EXPECT_EQ(WsaErrorFromGai(0, 0), 0);
    EXPECT_EQ(WsaErrorFromGai(EAI_NONAME, 0), 11001);
    EXPECT_EQ(WsaErrorFromGai(EAI_AGAIN, 0), 11002);
    EXPECT_EQ(WsaErrorFromGai(EAI_FAIL, 0), 11003);
    EXPECT_EQ(WsaErrorFromGai(EAI_SYSTEM, ECONNREFUSED), 10061);
}

// What a real refused connection on loopback leaves in errno maps to "connection refused".
TEST(SocketErrors, RealRefusedConnectionOnLoopback)
{
    // Bind a port and close it again without listening: nothing answers there.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(probe, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    close(probe);

    const int s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    ASSERT_NE(connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(WsaErrorFromErrno(errno), 10061);
    close(s);

    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const int rc = getaddrinfo("no-such-host.invalid", "80", &hints, &res);
    ASSERT_NE(rc, 0);
    EXPECT_EQ(WsaErrorFromGai(rc, errno), 11001);
}

}  // namespace
#endif  // _WIN32
