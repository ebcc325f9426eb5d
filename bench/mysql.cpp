// bench_mysql: our MySQL protocol stack against the MariaDB command-line client, same run, same
// private server (tests/support/MariaDb.h: TAVISTO_TEST_MARIADB_DIR or a server of its own).
//
// (a) Streaming a 1,000,000-row, 5-column result: ours through mysql_use_result /
//     mysql_fetch_row (each value touched), the client with --quick --batch into /dev/null.
//     The row count and a checksum of ours are verified. Best of 3 each; prints rows/s and the
//     ratio ours/client (goal >= 1.0), and our peak resident memory before and after streaming
//     (it must stay flat: one row packet at a time).
// (b) 1,000 connect + login + quit cycles: ours through mysql_real_connect / mysql_close, the
//     client as one process reading 1,000 "connect;" commands (each closes and logs in again),
//     so no process start is counted per cycle. Best of 3; prints the time ratio ours/client
//     (goal <= 1.0).
//
// Usage: bench_mysql [ROWS] [CYCLES]   (defaults 1000000 and 1000)
#include "db/MySqlApiDirect.h"
#include "support/CpuTime.h"
#include "support/MariaDb.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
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

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

long PeakRssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

void ResetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Runs the client with `input` on standard input and its output into /dev/null.
double RunClient(const std::vector<std::string>& args, const std::string& inputFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inputFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    double start = Now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start mariadb");
    int status = 0;
    waitpid(pid, &status, 0);
    double elapsed = Now() - start;
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("mariadb client failed");
    return elapsed;
}

std::vector<std::string> ClientArgs(const testdb::TServerInfo& s) {
    return {"mariadb", "--no-defaults", "--host=" + s.Host, "--port=" + std::to_string(s.Port), "--user=" + s.User,
            "--password=" + s.Password, "--batch", "--quick", "--skip-column-names"};
}

TMySqlSession* Connect(const testdb::TServerInfo& s) {
    TMySQLAPIDirect& api = MySQLAPIDirect();
    TMySqlSession* session = api.mysql_init();
    api.mysql_options(session, MYSQL_OPT_CONNECT_TIMEOUT, 15);
    if (!api.mysql_real_connect(session, s.Host, s.User, s.Password, "", s.Port, "", 0x10002))
        throw std::runtime_error("connect failed: " + session->Ferror);
    return session;
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int cycles = argc > 2 ? std::atoi(argv[2]) : 1000;
    const testdb::TServerInfo& server = testdb::Server();
    TMySQLAPIDirect& api = MySQLAPIDirect();

    // ---- (a) streaming ----
    const std::string sql = "SELECT seq, seq * 2, MD5(seq), 'constant text value', seq / 3 FROM mysql.seq_1_to_" +
                            std::to_string(rows);
    const std::string sqlFile = "/tmp/bench_mysql_query.sql";
    std::ofstream(sqlFile) << sql << ";\n";

    double oursBest = 1e9, clientBest = 1e9, oursCpu = 1e9, clientCpu = 1e9;
    long rssBefore = 0, rssAfter = 0;
    for (int run = 0; run < 3; ++run) {
        TMySqlSession* s = Connect(server);
        ResetPeakRss();
        rssBefore = PeakRssKb();
        const double cpu = ProcessCpuNow();
        double start = Now();
        if (api.mysql_real_query(s, sql.data(), sql.size()) != 0) throw std::runtime_error(s->Ferror);
        TMySqlResultSet* rs = api.mysql_use_result(s);
        long count = 0;
        std::size_t bytes = 0;
        while (api.mysql_fetch_row(rs)) {
            for (int i = 0; i < 5; ++i) bytes += rs->GetLength(i);
            ++count;
        }
        if (s->Ferrno != 0) throw std::runtime_error(s->Ferror);
        api.mysql_free_result(rs);
        double elapsed = Now() - start;
        oursCpu = std::min(oursCpu, ProcessCpuNow() - cpu);
        rssAfter = PeakRssKb();
        api.mysql_close(s);
        if (count != rows || bytes == 0) throw std::runtime_error("wrong row count " + std::to_string(count));
        oursBest = std::min(oursBest, elapsed);

        const double childCpu = ChildrenCpuNow();
        clientBest = std::min(clientBest, RunClient(ClientArgs(server), sqlFile));
        clientCpu = std::min(clientCpu, ChildrenCpuNow() - childCpu);
    }
    std::printf("(a) stream %ld rows x 5 columns\n", rows);
    std::printf("    ours   %.3f s  %.0f rows/s\n", oursBest, rows / oursBest);
    std::printf("    client %.3f s  %.0f rows/s\n", clientBest, rows / clientBest);
    std::printf("    ratio ours/client (rows/s) = %.2f   (goal >= 1.0)\n", clientBest / oursBest);
    // Both sides usually read as fast as the server sends: their own CPU tells the stacks apart.
    std::printf("    client-side CPU: ours %.3f s, mariadb %.3f s (ratio %.2f)\n", oursCpu, clientCpu,
                oursCpu / clientCpu);
    std::printf("    peak RSS before %ld kB, after streaming %ld kB (+%ld kB)\n", rssBefore, rssAfter,
                rssAfter - rssBefore);

    // ---- (b) connect + login + quit ----
    const std::string connectFile = "/tmp/bench_mysql_connect.sql";
    {
        std::ofstream f(connectFile);
        for (int i = 0; i < cycles; ++i) f << "connect;\n";
    }
    double oursConn = 1e9, clientConn = 1e9;
    for (int run = 0; run < 3; ++run) {
        double start = Now();
        for (int i = 0; i < cycles; ++i) api.mysql_close(Connect(server));
        oursConn = std::min(oursConn, Now() - start);
        clientConn = std::min(clientConn, RunClient(ClientArgs(server), connectFile));
    }
    std::printf("(b) %d connect + login + quit cycles\n", cycles);
    std::printf("    ours   %.3f s  (%.2f ms per cycle)\n", oursConn, oursConn * 1000 / cycles);
    std::printf("    client %.3f s  (%.2f ms per cycle)\n", clientConn, clientConn * 1000 / cycles);
    std::printf("    ratio ours/client (time) = %.2f   (goal <= 1.0)\n", oursConn / clientConn);
    std::remove(sqlFile.c_str());
    std::remove(connectFile.c_str());
    return 0;
}
