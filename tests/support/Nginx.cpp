/*
 * Runs a private nginx for tests. On POSIX the constructor writes a configuration into a scratch
 * folder and starts nginx as a child on a loopback port, retrying with new ports, and Stop kills
 * it and removes the folder. On Windows the server belongs to a CTest fixture, so the constructor
 * only reads its port and turns the root into a URL path, and Stop does nothing. Url builds
 * addresses on that port, and ErrorLog reads error.log in the prefix folder.
 */
#include "Nginx.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <thread>
#include <unistd.h>

#include "ScriptedServer.h"
#include "platform/Socket.h"

namespace {
// True only when a TCP connection to the port succeeds, which shows that something is listening;
// the socket is closed at once.
bool CanConnect(int port)
{
    const TSocketHandle s = SocketOpen(TSocketFamily::IPv4);
    if (s == kNoSocket) return false;
    const bool ok = SocketConnect(s, TSocketFamily::IPv4, "127.0.0.1", static_cast<std::uint16_t>(port)) == 0;
    SocketClose(s);
    return ok;
}
}  // namespace

#ifndef _WIN32
TestNginx::TestNginx(const std::string& root)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/tavisto-nginx-XXXXXX";
    // mkdtemp fills in the X's of base in place.
    if (!mkdtemp(base.data())) throw std::runtime_error("cannot create the nginx scratch folder");
    FPrefix = base;
    // Five tries, each on a fresh port, because a port found free may be taken before nginx binds
    // it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (TryStart(root, UnusedLoopbackPort())) return;
    }
    // The log is read before Stop, because Stop deletes the folder the log is in.
    std::string log = ErrorLog();
    Stop();
    throw std::runtime_error("nginx did not start: " + log);
}

TestNginx::~TestNginx()
{
    Stop();
}

std::string TestNginx::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(FPort) + path;
}

std::string TestNginx::ErrorLog() const
{
    std::ifstream in(FPrefix + "/error.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool TestNginx::TryStart(const std::string& root, int port)
{
    const std::string conf = FPrefix + "/nginx.conf";
    {
        // The stream is closed at the end of this block, so the file is complete before nginx
        // reads it.
        std::ofstream out(conf);
        out << "daemon off;\n"
               "master_process off;\n"
               "worker_processes 1;\n"
               "pid " << FPrefix << "/nginx.pid;\n"
               "error_log " << FPrefix << "/error.log warn;\n"
               "events { worker_connections 64; }\n"
               "http {\n"
               "  access_log off;\n"
               "  client_body_temp_path " << FPrefix << "/body;\n"
               "  proxy_temp_path " << FPrefix << "/proxy;\n"
               "  fastcgi_temp_path " << FPrefix << "/fastcgi;\n"
               "  uwsgi_temp_path " << FPrefix << "/uwsgi;\n"
               "  scgi_temp_path " << FPrefix << "/scgi;\n"
               "  types { text/plain txt; text/html html htm; application/zip zip; }\n"
               "  default_type application/octet-stream;\n"
               "  sendfile on;\n"
               "  keepalive_timeout 65;\n"
               "  keepalive_requests 1000;\n"
               "  server {\n"
               "    listen 127.0.0.1:" << port << ";\n"
               "    root " << root << ";\n"
               "    location / { }\n"
               // The same files, chunked: a body filter drops the length, as behind an
               // application server (never matches, so the bytes pass unchanged).
               "    location /chunked/ { alias " << root << "/; sub_filter_types *; sub_filter 'tavisto-never-present' ''; }\n"
               "  }\n"
               "}\n";
    }
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // nginx reads -e before its configuration, so nothing goes to the system's log folder.
        const std::string errorLog = FPrefix + "/error.log";
        execlp("nginx", "nginx", "-p", FPrefix.c_str(), "-c", conf.c_str(), "-e", errorLog.c_str(), static_cast<char*>(nullptr));
        // Reached only when execlp cannot start nginx; _exit skips the parent's atexit handlers
        // and stream flushes in the child.
        _exit(127);
    }
    FPid = pid;
    FPort = port;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Polls every 20 ms for up to 15 s: an exit means a failed start, and an accepted connection
    // means nginx is serving.
    while (std::chrono::steady_clock::now() < deadline) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            FPid = -1;  // it exited: most likely the port was taken meanwhile
            return false;
        }
        if (CanConnect(port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // On timeout the child is killed and reaped, so no zombie is left.
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
    FPid = -1;
    return false;
}

void TestNginx::Stop()
{
    // FPid and FPrefix are reset, so Stop may run again, as the destructor does after an explicit
    // call.
    if (FPid > 0) {
        kill(FPid, SIGTERM);
        int status;
        waitpid(FPid, &status, 0);
        FPid = -1;
    }
    if (!FPrefix.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(FPrefix, ec);
        FPrefix.clear();
    }
}
#else
// Windows: a Windows program cannot start (or stop) the Linux server, so CTest's fixture does
// (scripts/nginx-private, named by TAVISTO_TEST_NGINX_DIR). It serves the drive C: of the Wine
// prefix; a root folder on that drive is reached under its path there.
TestNginx::TestNginx(const std::string& root)
{
    const char* dir = std::getenv("TAVISTO_TEST_NGINX_DIR");
    if (dir == nullptr || *dir == '\0') throw std::runtime_error("TAVISTO_TEST_NGINX_DIR is not set (CTest's nginx fixture)");
    FPrefix = dir;
    std::ifstream portFile(FPrefix + "/port");
    // An unreadable file leaves FPort at 0, which throws below.
    portFile >> FPort;
    if (FPort <= 0) throw std::runtime_error("no nginx of the fixture in " + FPrefix);
    const std::u8string wide = std::filesystem::absolute(std::filesystem::u8path(root)).u8string();
    const std::string full(wide.begin(), wide.end());
    if (full.size() < 3 || (full[0] != 'C' && full[0] != 'c') || full[1] != ':')
        throw std::runtime_error("the fixture's nginx serves drive C: only, not " + full);
    FRootUrl = full.substr(2);
    for (char& c : FRootUrl)
        if (c == '\\') c = '/';
    while (!FRootUrl.empty() && FRootUrl.back() == '/') FRootUrl.pop_back();
    // Waits up to 500 times 20 ms, 10 s, for the fixture's server; it does not throw when the port
    // stays closed, so the failure shows up in the requests.
    for (int i = 0; i < 500 && !CanConnect(FPort); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TestNginx::~TestNginx() = default;

std::string TestNginx::Url(const std::string& path) const
{
    // "/chunked/..." is the same file served chunked; that prefix stays in front.
    const std::string chunked = "/chunked";
    if (path.rfind(chunked + "/", 0) == 0)
        return "http://127.0.0.1:" + std::to_string(FPort) + chunked + FRootUrl + path.substr(chunked.size());
    return "http://127.0.0.1:" + std::to_string(FPort) + FRootUrl + path;
}

std::string TestNginx::ErrorLog() const
{
    std::ifstream in(FPrefix + "/error.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The fixture owns the server, so there is nothing to stop.
void TestNginx::Stop() {}
#endif
