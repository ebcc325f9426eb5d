// bench_sqlscript: SQL scripts, ours against the MariaDB command-line client, same run, same
// private server (tests/support/MariaDb.h: TAVISTO_TEST_MARIADB_DIR or a server of its own).
//
// 1. A generated script of 20,000 small INSERT statements into a MEMORY table and into an InnoDB
//    table, run by TMyScript (as the updater runs it: load the file, read Statements, Execute)
//    and by `mariadb` reading the same file over TCP. Both times include the connect (and, for
//    the client, its start). Each side runs 5 times, interleaved, the best time counts; the row count is
//    checked after every run. Prints statements/s and the ratio ours/client (goal >= 1.0), and
//    the CPU time each client spent (the rest of the wall time is the server's and the wire's).
// 2. Splitting alone: Statements.Count of generated 5 MB and 50 MB scripts (best of 3), MB/s by
//    CPU time of this thread and by wall time; the 50 MB rate may not be more than 10% below the 5 MB rate.
//
// Usage: bench_sqlscript [STATEMENTS]   (default 20000)
#include "db/MyAccess.h"
#include "db/MyClasses.h"
#include "db/MyScript.h"
#include "support/CpuTime.h"
#include "support/MariaDb.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kRounds = 5;  // runs per side; the best counts (the machine is shared)

double WallNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string InsertScript(const std::string& table, int statements) {
    std::string s;
    s.reserve(static_cast<std::size_t>(statements) * 64);
    for (int i = 1; i <= statements; ++i)
        s += "INSERT INTO " + table + " VALUES (" + std::to_string(i) + ", " + std::to_string(i * 7) +
             ", 'riga " + std::to_string(i) + "');\r\n";
    return s;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
    if (!f) throw std::runtime_error("cannot write " + path);
}

// Runs the mariadb client on `file` over TCP; throws when it fails.
void RunClient(const testdb::TServerInfo& srv, const std::string& database, const std::string& file) {
    const int in = open(file.c_str(), O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0) throw std::runtime_error("cannot open the script for the client");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    std::vector<std::string> args = {"mariadb", "--no-defaults", "--protocol=TCP", "-h", srv.Host,
                                     "-P", std::to_string(srv.Port), "-u", srv.User,
                                     "--password=" + srv.Password, database};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "mariadb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in);
    close(out);
    if (rc != 0) throw std::runtime_error("cannot start mariadb");
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("mariadb failed");
}

void RunOurs(const testdb::TServerInfo& srv, const std::string& database, const std::string& file) {
    TMyConnection connection;
    connection.SetServer(srv.Host);
    connection.SetPort(srv.Port);
    connection.SetUsername(srv.User);
    connection.SetPassword(srv.Password);
    connection.SetDatabase(database);
    TMyScript script;
    script.Connection = &connection;
    int failures = 0;
    script.OnError = [&](TDAScript*, const std::exception& e, const std::string&, TErrorAction& action) {
        if (++failures == 1) std::fprintf(stderr, "statement failed: %s\n", e.what());
        action = eaContinue;
    };
    script.AfterExecute = [](TDAScriptProcessor*, const std::string&) {};
    script.SQL().LoadFromFile(file);
    script.Statements().Count();
    script.Execute();
    connection.Close();
    if (failures) throw std::runtime_error("our run had failing statements");
}

void CheckRows(const std::string& table, int want) {
    const std::string got = testdb::QueryValue("SELECT COUNT(*) FROM " + table);
    if (got != std::to_string(want)) throw std::runtime_error(table + " has " + got + " rows, want " + std::to_string(want));
}

double SplitRate(std::size_t megabytes, double& wallRate, int& count) {
    std::string text;
    text.reserve(megabytes * 1048576 + 256);
    int i = 0;
    while (text.size() < megabytes * 1048576) {
        text += "INSERT INTO t (a, b, c) VALUES (" + std::to_string(i++) +
                ", 'it''s; \"text\"', NULL); -- note; here\r\n";
        if (i % 100 == 0) text += "/* block; comment */\r\nDELIMITER $$\r\nSELECT 1; SELECT 2$$\r\nDELIMITER ;\r\n";
    }
    TMyScript script;
    const double mb = static_cast<double>(text.size()) / 1048576.0;
    double bestCpu = 1e9, bestWall = 1e9;
    for (int round = 0; round < 3; ++round) {
        script.SQL().SetText(text);  // drops the list of the round before
        const double w0 = WallNow(), c0 = ThreadCpuNow();
        count = script.Statements().Count();
        const double c1 = ThreadCpuNow(), w1 = WallNow();
        bestCpu = std::min(bestCpu, c1 - c0);
        bestWall = std::min(bestWall, w1 - w0);
    }
    wallRate = mb / bestWall;
    return mb / bestCpu;
}

}  // namespace

int main(int argc, char** argv) {
    const int statements = argc > 1 ? std::atoi(argv[1]) : 20000;
    if (statements <= 0) {
        std::fprintf(stderr, "usage: %s [STATEMENTS]\n", argv[0]);
        return 2;
    }
    try {
        const auto& srv = testdb::Server();
        testdb::Exec(
            "DROP DATABASE IF EXISTS script_bench; CREATE DATABASE script_bench;"
            "CREATE TABLE script_bench.mem (id INT PRIMARY KEY, a INT, s VARCHAR(40)) ENGINE=MEMORY;"
            "CREATE TABLE script_bench.inno (id INT PRIMARY KEY, a INT, s VARCHAR(40)) ENGINE=InnoDB;");
        const std::string dir = "/tmp";
        std::printf("script of %d INSERT statements, best of %d runs each\n", statements, kRounds);
        for (const char* table : {"mem", "inno"}) {
            const std::string file = dir + "/bench_sqlscript_" + table + "_" + std::to_string(getpid()) + ".sql";
            WriteFile(file, InsertScript(table, statements));
            const std::string full = std::string("script_bench.") + table;
            double ours = 1e9, client = 1e9, oursCpu = 1e9, clientCpu = 1e9;
            for (int round = 0; round < kRounds; ++round) {
                testdb::Exec("TRUNCATE TABLE " + full);
                double t0 = WallNow(), c0 = ProcessCpuNow();
                RunOurs(srv, "script_bench", file);
                ours = std::min(ours, WallNow() - t0);
                oursCpu = std::min(oursCpu, ProcessCpuNow() - c0);
                CheckRows(full, statements);

                testdb::Exec("TRUNCATE TABLE " + full);
                t0 = WallNow();
                c0 = ChildrenCpuNow();
                RunClient(srv, "script_bench", file);
                client = std::min(client, WallNow() - t0);
                clientCpu = std::min(clientCpu, ChildrenCpuNow() - c0);
                CheckRows(full, statements);
            }
            std::remove(file.c_str());
            const double oursRate = statements / ours, clientRate = statements / client;
            std::printf("%-6s TMyScript %9.0f statements/s   mariadb client %9.0f statements/s   ratio %.2f"
                        "   (client-side CPU: ours %.3f s, mariadb %.3f s)\n",
                        table, oursRate, clientRate, oursRate / clientRate, oursCpu, clientCpu);
        }
        testdb::Exec("DROP DATABASE script_bench");

        double wall5 = 0, wall50 = 0;
        int n5 = 0, n50 = 0;
        const double cpu5 = SplitRate(5, wall5, n5);
        const double cpu50 = SplitRate(50, wall50, n50);
        std::printf("split  5 MB: %8d statements  %6.1f MB/s cpu  %6.1f MB/s wall\n", n5, cpu5, wall5);
        std::printf("split 50 MB: %8d statements  %6.1f MB/s cpu  %6.1f MB/s wall\n", n50, cpu50, wall50);
        std::printf("split rate 50 MB / 5 MB: %.2f (cpu)  %.2f (wall)   statements per MB: %.1f / %.1f\n", cpu50 / cpu5,
                    wall50 / wall5, n5 / 5.0, n50 / 50.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_sqlscript: %s\n", e.what());
        return 1;
    }
    return 0;
}
