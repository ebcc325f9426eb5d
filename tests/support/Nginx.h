#pragma once
// A private nginx for tests and benchmarks: serves one folder on 127.0.0.1 at a free port, with
// its own prefix, configuration, logs and temporary folders in a scratch folder of its own.
// Runs in the foreground as a child process (single process, no daemon) and is stopped by the
// destructor. Keep-alive and sendfile are on, as on a production update server. Every file is
// also served chunked under "/chunked/" (no Content-Length, chunks of up to 32 KiB).
#include <string>
#include <sys/types.h>

class TestNginx {
public:
    // Starts nginx serving root. Throws std::runtime_error (with the error log) when it cannot start.
    explicit TestNginx(const std::string& root);
    ~TestNginx();
    TestNginx(const TestNginx&) = delete;
    TestNginx& operator=(const TestNginx&) = delete;

    int Port() const { return FPort; }
    // "http://127.0.0.1:PORT" + path
    std::string Url(const std::string& path = "/") const;
    std::string ErrorLog() const;
    void Stop();

private:
    bool TryStart(const std::string& root, int port);

    std::string FPrefix;
    std::string FRootUrl;  // Windows: the URL path of the root on the fixture's server
    pid_t FPid = -1;
    int FPort = 0;
};
