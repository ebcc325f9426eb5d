// libFuzzer target: arbitrary bytes as a web server's answer to Get.
//
// A loopback server thread answers each connection with the current input and closes; the
// client fetches into a memory stream. Only the product's own exceptions may escape Get; a
// crash, a sanitizer report, a hang or growing memory is a finding.
#include <arpa/inet.h>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "base/Stream.h"
#include "http/IdHTTP.h"

namespace {
std::mutex GLock;
std::string GResponse;  // what the server sends on the next connection
int GPort = 0;

void Serve(int listenFd)
{
    while (true) {
        int fd = ::accept(listenFd, nullptr, nullptr);
        if (fd < 0) continue;
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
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
            ssize_t n = ::send(fd, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        // Wait for the client to finish with the connection before taking the next one.
        while (::recv(fd, buf, sizeof buf, 0) > 0) {
        }
        ::close(fd);
    }
}

void StartServer()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) __builtin_trap();
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    GPort = ntohs(a.sin_port);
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
