// libFuzzer target: arbitrary bytes as a web server's answer to Get.
//
// A loopback server thread answers each connection with the current input and closes; the
// client fetches into a memory stream. Only the product's own exceptions may escape Get; a
// crash, a sanitizer report, a hang or growing memory is a finding.
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "base/Stream.h"
#include "http/IdHTTP.h"
#include "platform/Socket.h"

namespace {
std::mutex GLock;
std::string GResponse;  // what the server sends on the next connection
int GPort = 0;

void Serve(TSocketHandle listenFd)
{
    while (true) {
        const TSocketHandle fd = SocketAccept(listenFd);
        if (fd == kNoSocket) continue;
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const long n = SocketReceive(fd, buf, sizeof buf);
            if (n <= 0) break;
            request.append(buf, static_cast<std::size_t>(n));
        }
        std::string response;
        {
            std::lock_guard<std::mutex> lock(GLock);
            response = GResponse;
        }
        std::size_t sent = 0;
        while (sent < response.size()) {
            const long n = SocketSend(fd, response.data() + sent, response.size() - sent);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        SocketShutdown(fd, TSocketShutdown::Send);
        // Wait for the client to finish with the connection before taking the next one.
        while (SocketReceive(fd, buf, sizeof buf) > 0) {
        }
        SocketClose(fd);
    }
}

void StartServer()
{
    const TSocketHandle fd = SocketOpen(TSocketFamily::IPv4);
    if (fd == kNoSocket || SocketBind(fd, TSocketFamily::IPv4, "127.0.0.1", 0) != 0 || SocketListen(fd, 8) != 0) std::abort();
    GPort = SocketLocalPort(fd);
    std::thread(Serve, fd).detach();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool started = (StartServer(), true);
    (void)started;
    {
        std::lock_guard<std::mutex> lock(GLock);
        GResponse.assign(reinterpret_cast<const char*>(data), size);
    }
    TIdHTTP http;
    http.Request.UserAgent = "Mozilla/5.0 (Windows; U; Windows NT 6.0; it; rv:1.8.1.12)";
    TMemoryStream out;
    try {
        http.Get("http://127.0.0.1:" + std::to_string(GPort) + "/tvupdate/UPDATEQZ.txt", out);
    } catch (const Exception&) {
        // The product's own failures are expected answers to garbage.
    }
    return 0;
}
