// The unattended mode's --parallel N against a real server: 200 company databases x 20 update
// scripts x 10 statements (40,000 statements), run by `TavistoUpdater --unattended --parallel N`
// for N = 1, 2, 4, 8 and by the mariadb command-line client running the same 4,000 script files
// one after another in one session, on the same private server in the same run.
//
//   bench_unattended_parallel [companies] [scripts]     (defaults 200 and 20; needs root: the run
//                                                        takes PID, mount and network namespaces)
//
// Five rounds; per N it prints the median time of the company part of the run (from the progress line after the
// copy to the one after the last company), the ratio to N = 1 and to the client, and the CPU
// that the server and the updater spent per statement. The CPU figures tell what bounds the gain:
// a statement costs the server s and the client c seconds of CPU; with K cores for both, N
// connections keep at most K / (s + c) statements busy at once however large N is; on this
// 2-core machine the server and the updater share the same two cores, so the wall time of N = 1
// (one statement at a time, each waiting for the round trip) is what parallel runs can win back.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/Format.h"
#include "support/Isolation.h"

namespace {

constexpr int kStatementsPerScript = 10;
constexpr const char* kVid = "2100";  // the update; company databases start at 2000

[[noreturn]] void Die(const std::string& why) {
    std::fprintf(stderr, "bench_unattended_parallel: %s\n", why.c_str());
    std::exit(1);
}

int Shell(const std::string& command, std::string* out = nullptr) { return RunShell(command, out); }

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) Die("cannot write " + path);
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Script s (0-based) for the database that db names (ours: "&DatabaseName").
std::string ScriptText(int s, const std::string& db) {
    std::string text = Format("-- update %d\r\n", 2001 + s);
    for (int j = 0; j < kStatementsPerScript - 2; ++j)
        text += Format("INSERT INTO %s.movimenti (script, riga, descrizione) VALUES (%d, %d, 'riga %d dello script %d');\r\n",
                       db.c_str(), s, j, j, 2001 + s);
    text += Format("UPDATE %s.movimenti SET importo = importo + riga WHERE script = %d;\r\n", db.c_str(), s);
    text += Format("UPDATE %s._versione SET VID = '%d';\r\n", db.c_str(), 2001 + s);
    return text;
}

std::string CompanyDb(const char* prefix, int c) { return Format("%s%02d%02d", prefix, 10 + c / 50, 1 + c % 50); }

// CPU seconds (user + system) of a process so far, from /proc/PID/stat.
double ProcessCpu(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stoull(f);
        if (i == 15) stime = std::stoull(f);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct TRunTimes {
    double Total = 0;      // the whole run
    double Companies = 0;  // from the progress line after the copy to the one after the last company
    double ChildCpu = 0;   // the process that ran the statements
    double ServerCpu = 0;
};

// Runs a command line, reading its standard output line by line as it comes, and times the
// stretch between the first line containing fromMark and the first containing toMark.
TRunTimes TimeRun(const std::string& command, const std::string& fromMark, const std::string& toMark,
                  pid_t server, std::string* output) {
    int out[2];
    if (pipe(out) != 0) Die("pipe");
    const double serverBefore = ProcessCpu(server);
    const double start = Now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    FILE* in = fdopen(out[0], "r");
    TRunTimes t;
    double from = 0, to = 0;
    char line[8192];
    while (std::fgets(line, sizeof line, in) != nullptr) {
        if (output != nullptr) *output += line;
        if (from == 0 && !fromMark.empty() && std::strstr(line, fromMark.c_str()) != nullptr) from = Now();
        if (to == 0 && !toMark.empty() && std::strstr(line, toMark.c_str()) != nullptr) to = Now();
    }
    fclose(in);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    const double end = Now();
    t.Total = end - start;
    t.Companies = (from > 0 ? (to > 0 ? to : end) - from : t.Total);
    t.ChildCpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                 static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
    t.ServerCpu = ProcessCpu(server) - serverBefore;
    if (!WIFEXITED(status)) Die("the run ended abnormally: " + command);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const int companies = argc > 1 ? std::atoi(argv[1]) : 200;
    const int scripts = argc > 2 ? std::atoi(argv[2]) : 20;
    if (companies < 1 || companies > 500 || scripts < 1 || scripts > 99) Die("usage: bench_unattended_parallel [companies] [scripts]");
    // The updater stops and kills the product's processes wherever they run and connects to
    // port 3306: the benchmark runs with a process table and a network of its own.
    if (!IsIsolated()) {
        ExecSelfIsolated(argc, argv);
        Die("cannot isolate the run (needs root and unshare)");
    }
    std::string why;
    if (!BringLoopbackUp(why)) Die(why);

    const std::string updater = TAVISTO_UPDATER_PATH;
    char dirTemplate[] = "/tmp/tav-bench-par-XXXXXX";
    if (mkdtemp(dirTemplate) == nullptr) Die("mkdtemp");
    const std::string dir = dirTemplate;
    const std::string src = TAVISTO_SOURCE_DIR;
    Shell("mkdir -p " + Quote(dir + "/tmp") + " " + Quote(dir + "/bin") + " " + Quote(dir + "/home/Tavisto") + " " +
          Quote(dir + "/pkg/" + kVid + "/Update") + " " + Quote(dir + "/cli"));
    setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
    if (Shell(Quote(src + "/scripts/mariadb-private") + " start " + Quote(dir + "/db") + " 3306 >/dev/null") != 0)
        Die("the private MariaDB did not start");
    std::string password;
    {
        std::ifstream in(dir + "/db/password");
        std::getline(in, password);
    }
    pid_t server = 0;
    {
        std::ifstream in(dir + "/db/mysqld.pid");
        in >> server;
    }
    if (server <= 0) Die("no server process id");
    const std::string client = "mariadb --no-defaults -h127.0.0.1 -P3306 -uroot --password=" + Quote(password);

    // The installation (config.ini naming the server), the updater beside a local update
    // (UPDATEQZ.txt and the package), and a recording systemctl first on PATH.
    WriteText(dir + "/home/Tavisto/config.ini", "[MySQL]\r\nSERVER=127.0.0.1\r\nRootPass=" + password + "\r\n");
    Shell("cp " + Quote(updater) + " " + Quote(dir + "/bin/TavistoUpdater"));
    Shell("cp " + Quote(src + "/scripts/fake-systemctl") + " " + Quote(dir + "/bin/systemctl"));
    WriteText(dir + "/bin/UPDATEQZ.txt", std::string("VE|") + kVid + "\r\n");
    for (int s = 0; s < scripts; ++s) {
        WriteText(Format("%s/pkg/%s/Update/%d.dbqz", dir.c_str(), kVid, 2001 + s), ScriptText(s, "&DatabaseName"));
    }
    if (Shell("cd " + Quote(dir + "/pkg") + " && zip -q -r " + Quote(dir + "/bin/" + kVid + ".qzzip") + " " + kVid) != 0)
        Die("zip failed");
    // The client gets the same files, one per company and script, with the database named.
    std::string clientFiles;
    for (int c = 0; c < companies; ++c)
        for (int s = 0; s < scripts; ++s) {
            const std::string file = Format("%s/cli/%s.%d.sql", dir.c_str(), CompanyDb("CLI", c).c_str(), 2001 + s);
            WriteText(file, ScriptText(s, CompanyDb("CLI", c)));
            clientFiles += "source " + file + "\n";
        }
    WriteText(dir + "/cli/all.sql", clientFiles);

    // Library and company databases: KDF.... for the updater, CLI.... for the client.
    std::string schema = "CREATE DATABASE vozivudad; CREATE TABLE vozivudad.librerie (nome VARCHAR(60), Studio "
                         "CHAR(2), Ditta CHAR(2));\n";
    std::string reset;
    for (int c = 0; c < companies; ++c) {
        const std::string kdf = CompanyDb("KDF", c);
        schema += Format("INSERT INTO vozivudad.librerie VALUES ('Azienda %03d', '%s', '%s');\n", c,
                         kdf.substr(3, 2).c_str(), kdf.substr(5, 2).c_str());
        for (const char* prefix : {"KDF", "CLI"}) {
            const std::string db = CompanyDb(prefix, c);
            schema += "CREATE DATABASE " + db + ";\n";
            schema += "CREATE TABLE " + db + "._versione (versione VARCHAR(10), VID VARCHAR(20));\n";
            schema += "CREATE TABLE " + db +
                      ".movimenti (id INT AUTO_INCREMENT PRIMARY KEY, script INT, riga INT, descrizione VARCHAR(60), "
                      "importo INT NOT NULL DEFAULT 0) ENGINE=InnoDB;\n";
            reset += "DELETE FROM " + db + "._versione; INSERT INTO " + db + "._versione VALUES ('20.00', '2000');\n";
            reset += "TRUNCATE TABLE " + db + ".movimenti;\n";
        }
    }
    WriteText(dir + "/schema.sql", schema);
    WriteText(dir + "/reset.sql", reset);
    if (Shell(client + " < " + Quote(dir + "/schema.sql")) != 0) Die("cannot create the databases");

    const std::string env = "cd " + Quote(dir) + " && HOMEDRIVE=" + Quote(dir + "/home") + " TMPDIR=" +
                            Quote(dir + "/tmp") + " PATH=" + Quote(dir + "/bin") + ":$PATH TAVISTO_SYSTEMCTL_LOG=" +
                            Quote(dir + "/systemctl.log") + " ";
    const long statements = static_cast<long>(companies) * scripts * kStatementsPerScript;
    // The contents every run must leave: each company at the last script, with all its rows.
    auto verify = [&](const char* prefix) {
        std::string sql = "SELECT ";
        for (int c = 0; c < companies; ++c) {
            const std::string db = CompanyDb(prefix, c);
            sql += (c ? " + " : "") + Format("(SELECT COUNT(*) FROM %s.movimenti) + (SELECT VID = '%d' FROM %s._versione)",
                                             db.c_str(), 2000 + scripts, db.c_str());
        }
        std::string out;
        Shell(client + " -N -e " + Quote(sql + ";"), &out);
        const long expected = static_cast<long>(companies) * (scripts * (kStatementsPerScript - 2) + 1);
        if (std::atol(out.c_str()) != expected)
            Die(Format("%s databases hold %ld rows and current versions, expected %ld", prefix, std::atol(out.c_str()), expected));
    };

    std::printf("%d companies x %d scripts x %d statements = %ld statements; %ld cores\n", companies, scripts,
                kStatementsPerScript, statements, sysconf(_SC_NPROCESSORS_ONLN));

    // Rounds of: the peer (one client session running the 4,000 files one after another), then
    // the updater with N = 1, 2, 4, 8. The machine is shared, so each figure printed is the
    // median of its rounds, and the ratios are medians of the per-round ratios.
    constexpr int kRounds = 5;
    const std::vector<int> parallels = {1, 2, 4, 8};
    std::vector<std::vector<TRunTimes>> times(1 + parallels.size());  // [0]: client, then per N
    for (int round = 0; round < kRounds; ++round) {
        if (Shell(client + " < " + Quote(dir + "/reset.sql")) != 0) Die("reset failed");
        times[0].push_back(TimeRun(client + " < " + Quote(dir + "/cli/all.sql"), "", "", server, nullptr));
        verify("CLI");
        for (std::size_t k = 0; k < parallels.size(); ++k) {
            if (Shell(client + " < " + Quote(dir + "/reset.sql")) != 0) Die("reset failed");
            std::string output;
            const std::string report = dir + Format("/report-%d.json", parallels[k]);
            times[k + 1].push_back(TimeRun(env + "bin/TavistoUpdater --unattended --report " + Quote(report) +
                                               Format(" --parallel %d", parallels[k]),
                                           "Update copied", "Companies done", server, &output));
            verify("KDF");
            std::string result;
            Shell("/usr/bin/python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); "
                  "print(r[\"result\"], sum(c[\"outcome\"] == \"updated\" for c in r[\"companies\"]))' " +
                      Quote(report),
                  &result);
            if (result != Format("ok %d\n", companies)) Die("the run did not update every company: " + result + output);
        }
        std::fprintf(stderr, "round %d of %d done\n", round + 1, kRounds);
    }

    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    auto column = [&](std::size_t row, double TRunTimes::*field, double scale = 1.0) {
        std::vector<double> v;
        for (const TRunTimes& t : times[row]) v.push_back((row == 0 && field == &TRunTimes::Companies ? t.Total : t.*field) * scale);
        return median(v);
    };
    auto ratio = [&](std::size_t row, std::size_t against) {
        std::vector<double> v;
        for (int r = 0; r < kRounds; ++r) {
            const double a = row == 0 ? times[row][r].Total : times[row][r].Companies;
            const double b = against == 0 ? times[against][r].Total : times[against][r].Companies;
            v.push_back(a / b);
        }
        return median(v);
    };
    const double perStatement = 1e6 / static_cast<double>(statements);
    std::printf("\nmedians of %d rounds\n%-18s %9s %9s %10s %14s %14s\n", kRounds, "run", "seconds", "vs N=1",
                "vs client", "server us/stmt", "client us/stmt");
    std::printf("%-18s %9.2f %9s %10s %14.1f %14.1f\n", "mariadb client", column(0, &TRunTimes::Companies), "", "1.00",
                column(0, &TRunTimes::ServerCpu, perStatement), column(0, &TRunTimes::ChildCpu, perStatement));
    for (std::size_t k = 0; k < parallels.size(); ++k)
        std::printf("%-18s %9.2f %9.2f %10.2f %14.1f %14.1f\n", Format("updater N=%d", parallels[k]).c_str(),
                    column(k + 1, &TRunTimes::Companies), ratio(k + 1, 1), ratio(k + 1, 0),
                    column(k + 1, &TRunTimes::ServerCpu, perStatement), column(k + 1, &TRunTimes::ChildCpu, perStatement));
    std::printf("\n(seconds: the company part of the run; the whole run adds the unpacking and the copy.\n"
                " us/stmt: CPU per statement of the server process and of the client process.)\n");

    Shell(Quote(src + "/scripts/mariadb-private") + " stop " + Quote(dir + "/db") + " >/dev/null");
    Shell("rm -rf " + Quote(dir));
    return 0;
}
