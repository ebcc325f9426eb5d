/*
 * Gives tests one MariaDB server, per process or per CTest run, and runs SQL on it. Server() loads
 * the server's coordinates once: from the folder TAVISTO_TEST_MARIADB_DIR names or, on POSIX, from
 * a server it starts itself through the mariadb-private script, which the global gOwn stops at
 * exit. Exec sends SQL through the mariadb client on POSIX or through the direct client API on
 * Windows, and both return tab-separated rows. ExecOnce wraps Exec with a file lock and a marker
 * file, and QueryValue cuts Exec's output to the first field. Every entry point calls Server()
 * first, so a missing server surfaces as the same exception everywhere.
 */
#include "support/MariaDb.h"

#ifdef _WIN32
#include <windows.h>

#include "db/MySqlApiDirect.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace testdb {
namespace {

// Reads the whole file and strips trailing newlines, carriage returns and spaces; a missing file
// reads as empty, which Load then treats as a missing port or password.
std::string ReadTrimmed(const std::string& path) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

#ifndef _WIN32
// Runs argv with `input` on standard input; returns the exit status, fills `output` with standard
// output and `errors` with standard error.
int Run(const std::vector<std::string>& args, const std::string& input, std::string& output,
        std::string& errors) {
    // The child's three standard streams go through temporary files rather than pipes, so a large
    // output cannot block the child while the parent waits for it.
    char inName[] = "/tmp/tavisto-sql-in-XXXXXX";
    char outName[] = "/tmp/tavisto-sql-out-XXXXXX";
    char errName[] = "/tmp/tavisto-sql-err-XXXXXX";
    int inFd = mkstemp(inName);
    int outFd = mkstemp(outName);
    int errFd = mkstemp(errName);
    if (inFd < 0 || outFd < 0 || errFd < 0) throw std::runtime_error("cannot create temporary files");
    if (!input.empty() && write(inFd, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        throw std::runtime_error("cannot write temporary file");
    // The child's standard input shares this descriptor's offset, so it must be rewound past what
    // was just written or the child would read nothing.
    lseek(inFd, 0, SEEK_SET);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inFd, 0);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child holds its own duplicates, so the parent's copies can be closed before the wait.
    close(inFd);
    close(outFd);
    close(errFd);
    int status = -1;
    if (rc == 0) {
        // Retries a wait interrupted by a signal; status stays -1 when the spawn failed.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // The files are read and removed even when the spawn failed, before that failure is thrown.
    output = ReadTrimmed(outName);
    errors = ReadTrimmed(errName);
    unlink(inName);
    unlink(outName);
    unlink(errName);
    if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
    // A child killed by a signal reports -1, the same as a failed spawn.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Script() { return std::string(TAVISTO_SOURCE_DIR) + "/scripts/mariadb-private"; }

// A server started for this process only: stopped when the process ends.
struct TOwnServer {
    std::string Dir;
    // Runs at process exit as a global's destructor and stops the server and deletes its folder.
    // Dir is set before the start is tried, so a half-started server is stopped and removed too;
    // errors are swallowed because a destructor must not throw.
    ~TOwnServer() {
        if (Dir.empty()) return;
        std::string out, err;
        try {
            Run({Script(), "stop", Dir}, "", out, err);
        } catch (...) {
        }
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }
};

TOwnServer gOwn;
#endif

std::once_flag gOnce;
TServerInfo gInfo;
std::string gError;

// Runs once under std::call_once; a failure is left in gError rather than thrown, so that every
// later Server() call reports it.
void Load() {
    std::string dir;
    if (const char* env = std::getenv("TAVISTO_TEST_MARIADB_DIR"); env && *env) {
        dir = env;
    } else {
#ifdef _WIN32
        // A Windows program cannot start the Linux server: the suite's CTest fixture does.
        gError = "TAVISTO_TEST_MARIADB_DIR is not set (the Windows tests use the server CTest starts)";
        return;
#else
        char name[] = "/tmp/tavisto-mariadb-XXXXXX";
        if (!mkdtemp(name)) {
            gError = "cannot create a folder for the private MariaDB";
            return;
        }
        dir = name;
        gOwn.Dir = dir;
        std::string out, err;
        if (Run({Script(), "start", dir}, "", out, err) != 0) {
            gError = "cannot start the private MariaDB: " + err;
            return;
        }
#endif
    }
    gInfo.Dir = dir;
    gInfo.Host = "127.0.0.1";
    gInfo.User = "root";
    gInfo.Socket = dir + "/mysqld.sock";
    gInfo.Password = ReadTrimmed(dir + "/password");
    std::string port = ReadTrimmed(dir + "/port");
    // A port file without a number gives 0 here and so the error below.
    gInfo.Port = port.empty() ? 0 : std::atoi(port.c_str());
    // old_user holds a name and a password separated by the first space, e.g. "old secret" gives
    // OldUser "old" and OldPassword "secret"; without a space both stay empty.
    std::string old = ReadTrimmed(dir + "/old_user");
    if (auto sp = old.find(' '); sp != std::string::npos) {
        gInfo.OldUser = old.substr(0, sp);
        gInfo.OldPassword = old.substr(sp + 1);
    }
    if (gInfo.Port == 0 || gInfo.Password.empty())
        gError = "no private MariaDB in " + dir + " (run scripts/mariadb-private start " + dir + ")";
}

}  // namespace

const TServerInfo& Server() {
    // Load runs in one thread while the others wait for it; afterwards the stored result is
    // reused, so a failed load throws the same message on every call.
    std::call_once(gOnce, Load);
    if (!gError.empty()) throw std::runtime_error(gError);
    return gInfo;
}

#ifdef _WIN32
// Windows: our own client over TCP (the mariadb client is a Linux program whose exit status a
// Windows program cannot get). Output as the client's batch form: rows TAB-separated, NULL as
// "NULL", special characters escaped.
std::string Exec(const std::string& sql) {
    const TServerInfo& s = Server();
    TMySQLAPIDirect& api = MySQLAPIDirect();
    // The fail lambda closes the session before throwing, so no error path leaves it open.
    TMySqlSession* m = api.mysql_init();
    auto fail = [&](const std::string& what) {
        const std::string message = what + " (" + std::to_string(api.mysql_errno(m)) + "): " + api.mysql_error(m);
        api.mysql_close(m);
        throw std::runtime_error(message);
    };
    // The multi-statement flags let one call run several statements separated by ";", each with a
    // result of its own.
    if (api.mysql_real_connect(m, s.Host, s.User, s.Password, "", s.Port, "", CLIENT_MULTI_STATEMENTS | CLIENT_MULTI_RESULTS) == nullptr)
        fail("cannot connect to the private MariaDB");
    // The client's default character set, so that UTF-8 texts in the SQL arrive as such.
    const std::string names = "SET NAMES utf8mb4";
    if (api.mysql_real_query(m, names.data(), names.size()) != 0) fail("SET NAMES failed");
    std::string out;
    int rc = api.mysql_real_query(m, sql.data(), sql.size());
    // Walks every result of the batch; a statement without rows gives no result set and adds
    // nothing.
    for (;;) {
        if (rc != 0) fail("query failed");
        if (TMySqlResultSet* r = api.mysql_use_result(m)) {
            while (api.mysql_fetch_row(r)) {
                for (int i = 0; i < r->FieldCount(); ++i) {
                    if (i > 0) out += '\t';
                    if (r->IsNull(i)) {
                        out += "NULL";
                        continue;
                    }
                    // E.g. a value holding a tab between a and b is written as a, backslash, t, b,
                    // so callers parse the output of both platforms alike.
                    for (char c : r->AsString(i)) {
                        if (c == '\t') out += "\\t";
                        else if (c == '\n') out += "\\n";
                        else if (c == '\\') out += "\\\\";
                        else if (c == '\0') out += "\\0";
                        else out += c;
                    }
                }
                out += '\n';
            }
            // The error is read before the result is freed, because fetching stops both at the end
            // of the rows and on an error.
            const bool failed = api.mysql_errno(m) != 0;
            api.mysql_free_result(r);
            if (failed) fail("reading rows failed");
        }
        if (!api.mysql_more_results(m)) break;
        rc = api.mysql_next_result(m);
        // -1 means there are no further results; a positive code is an error, which the check at
        // the top of the loop throws.
        if (rc == -1) break;
    }
    api.mysql_close(m);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

void ExecOnce(const std::string& key, const std::string& sql) {
    const TServerInfo& s = Server();
    const std::string base = s.Dir + "/setup-" + key;
    // Held open without sharing, the lock file serialises the suite's processes.
    const std::wstring lock = std::filesystem::u8path(base + ".lock").wstring();
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int i = 0; i < 6000 && h == INVALID_HANDLE_VALUE; ++i) {
        h = ::CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot lock " + base + ".lock");
    try {
        // The marker is written only after Exec succeeds, so a failed set-up is tried again by the
        // next process.
        if (!std::filesystem::exists(std::filesystem::u8path(base + ".done"))) {
            Exec(sql);
            std::ofstream(std::filesystem::u8path(base + ".done")) << "done\n";
        }
    } catch (...) {
        ::CloseHandle(h);
        throw;
    }
    ::CloseHandle(h);
}
#else
std::string Exec(const std::string& sql) {
    const TServerInfo& s = Server();
    std::string out, err;
    // --no-defaults keeps the machine's option files out; batch mode with skipped column names
    // gives the tab-separated rows that QueryValue cuts.
    int rc = Run({"mariadb", "--no-defaults", "--batch", "--skip-column-names", "--user=root",
                  "--password=" + s.Password, "--socket=" + s.Socket},
                 sql, out, err);
    if (rc != 0) throw std::runtime_error("mariadb client failed (" + std::to_string(rc) + "): " + err);
    return out;
}

void ExecOnce(const std::string& key, const std::string& sql) {
    const TServerInfo& s = Server();
    const std::string base = s.Dir + "/setup-" + key;
    // The lock serialises the test processes of one suite (CTest runs every test as a process of
    // its own, several at a time); the marker makes the set-up run once per server.
    const int fd = ::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot open " + base + ".lock");
    ::flock(fd, LOCK_EX);
    try {
        if (!std::filesystem::exists(base + ".done")) {
            Exec(sql);
            std::ofstream(base + ".done") << "done\n";
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}
#endif

// E.g. output "5\tx\n6" gives "5"; an empty output gives "".
std::string QueryValue(const std::string& sql) {
    std::string out = Exec(sql);
    auto end = out.find_first_of("\t\n");
    return end == std::string::npos ? out : out.substr(0, end);
}

}  // namespace testdb
