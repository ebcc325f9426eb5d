// Phase 3's script work against a real server: 200 company databases x 20 update scripts x 10
// statements, run by the wizard (fase03 with the window on screen, its log and bar repainting
// after every statement) and by the mariadb command-line client running the same 4,000 script
// files one after another in one session, on the same private server in the same run.
//
//   bench_update_run [companies] [scripts]      (defaults 200 and 20; needs root: the run takes
//                                                PID, mount and network namespaces of its own)
// Prints both times and the ratio ours/client per round and the median of five rounds (the goal
// is <= 1.2), with where the wizard's time went per statement. The client keeps one session (one
// process, one connection) for the whole run, as the wizard keeps its one connection.
#include <QAbstractScrollArea>
#include <QEvent>
#include <QObject>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/uFrmUpdate.h"
#include "base/Format.h"
#include "host/CorvanExtra.h"
#include "support/Isolation.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/qt/QtControl.h"

namespace {

constexpr int kStatementsPerScript = 10;

int Shell(const std::string& command, std::string* out = nullptr) { return RunShell(command, out); }

[[noreturn]] void Die(const std::string& why) {
    std::fprintf(stderr, "bench_update_run: %s\n", why.c_str());
    std::exit(1);
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) Die("cannot write " + path);
}

// Counts paint events of the widgets it watches: the proof that the window repaints.
class TPaintCounter : public QObject {
public:
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++Paints;
        return false;
    }
};

// Script number s (0-based) for the database named by macro (ours: "&DatabaseName").
std::string ScriptText(int s, const std::string& db) {
    std::string text = Format("-- update %d\r\n", 2001 + s);
    for (int j = 0; j < kStatementsPerScript - 2; ++j)
        text += Format("INSERT INTO %s.movimenti (script, riga, descrizione) VALUES (%d, %d, 'riga %d dello script %d');\r\n",
                       db.c_str(), s, j, j, 2001 + s);
    text += Format("UPDATE %s.movimenti SET importo = importo + riga WHERE script = %d;\r\n", db.c_str(), s);
    text += Format("UPDATE %s._versione SET VID = '%d';\r\n", db.c_str(), 2001 + s);
    return text;
}

// One mariadb client process fed through a pipe: Run writes commands, then a marker query,
// and returns once the marker came back, i.e. when the client has run everything before it.
class TClientSession {
public:
    explicit TClientSession(const std::string& command) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) Die("pipe");
        FPid = fork();
        if (FPid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        FIn = fdopen(in[1], "w");
        FOut = fdopen(out[0], "r");
    }
    ~TClientSession() {
        fclose(FIn);
        fclose(FOut);
        waitpid(FPid, nullptr, 0);
    }
    void Run(const std::string& commands) {
        std::fputs(commands.c_str(), FIn);
        std::fputs("SELECT 'tavisto-mark';\n", FIn);
        std::fflush(FIn);
        char line[4096];
        while (std::fgets(line, sizeof line, FOut) != nullptr)
            if (std::strcmp(line, "tavisto-mark\n") == 0) return;
        Die("the client session ended");
    }

private:
    pid_t FPid;
    FILE* FIn;
    FILE* FOut;
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Splits the wizard's time around its statements; Print reports microseconds per statement and
// per script boundary, and starts over.
class TStatementClock {
public:
    void Before(bool firstOfScript) {
        const auto now = std::chrono::steady_clock::now();
        if (FRunning) (firstOfScript ? FBetweenScripts : FWithinScript) += Since(FLast, now);
        if (FRunning && firstOfScript) ++FBoundaries;
        FLast = now;
        FRunning = true;
    }
    void Answered() {
        Lap(FStatement);
        ++FStatements;
    }
    void Handled() { Lap(FWindow); }
    // The next statement follows a pause (the client's turn): no gap is counted before it.
    void Pause() { FRunning = false; }
    void Print() {
        const double n = FStatements > 0 ? static_cast<double>(FStatements) : 1.0;
        std::printf("    per statement: %.1f us statement, %.1f us window after it, %.1f us to the next; "
                    "%.1f us between two scripts\n",
                    FStatement / n * 1e6, FWindow / n * 1e6, FWithinScript / n * 1e6,
                    FBoundaries > 0 ? FBetweenScripts / static_cast<double>(FBoundaries) * 1e6 : 0.0);
        *this = TStatementClock();
    }

private:
    static double Since(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
        return std::chrono::duration<double>(b - a).count();
    }
    void Lap(double& into) {
        const auto now = std::chrono::steady_clock::now();
        into += Since(FLast, now);
        FLast = now;
    }
    std::chrono::steady_clock::time_point FLast;
    bool FRunning = false;
    double FStatement = 0, FWindow = 0, FWithinScript = 0, FBetweenScripts = 0;
    long FStatements = 0, FBoundaries = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const int companies = argc > 1 ? std::atoi(argv[1]) : 200;
    const int scripts = argc > 2 ? std::atoi(argv[2]) : 20;
    // The wizard stops and kills the product's processes wherever they run and connects to
    // port 3306: the benchmark runs with a process table and a network of its own.
    if (!IsIsolated()) {
        ExecSelfIsolated(argc, argv);
        Die("cannot isolate the run (needs root and unshare)");
    }
    std::string why;
    if (!BringLoopbackUp(why)) Die(why);

    char dirTemplate[] = "/tmp/tav-bench-run-XXXXXX";
    if (mkdtemp(dirTemplate) == nullptr) Die("mkdtemp");
    const std::string dir = dirTemplate;
    const std::string src = TAVISTO_SOURCE_DIR;
    // The server names temporary files after its process id, which repeats across isolated runs.
    Shell("mkdir -p '" + dir + "/tmp'");
    setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
    if (Shell("'" + src + "/scripts/mariadb-private' start '" + dir + "/db' 3306 >/dev/null") != 0)
        Die("the private MariaDB did not start");
    std::string password;
    {
        std::ifstream in(dir + "/db/password");
        std::getline(in, password);
    }
    const std::string client = "mariadb --no-defaults -h127.0.0.1 -P3306 -uroot --password='" + password + "'";

    // Library, 2 x N company databases (KDF... for the wizard, CLI... for the client).
    std::string setup = "CREATE DATABASE vozivudad; CREATE TABLE vozivudad.librerie (nome VARCHAR(60), Studio "
                        "CHAR(3), Ditta CHAR(2));\n";
    for (int c = 0; c < companies; ++c) {
        setup += Format("INSERT INTO vozivudad.librerie VALUES ('Azienda %03d', '%03d', '01');\n", c, c);
        for (const char* prefix : {"KDF", "CLI"}) {
            const std::string db = Format("%s%03d01", prefix, c);
            setup += "CREATE DATABASE " + db + ";\n";
            setup += "CREATE TABLE " + db + "._versione (versione VARCHAR(10), VID VARCHAR(20));\n";
            setup += "INSERT INTO " + db + "._versione VALUES ('20.00', '2000');\n";
            setup += "CREATE TABLE " + db +
                     ".movimenti (id INT AUTO_INCREMENT PRIMARY KEY, script INT, riga INT, descrizione VARCHAR(60), "
                     "importo INT NOT NULL DEFAULT 0) ENGINE=InnoDB;\n";
        }
    }
    WriteText(dir + "/setup.sql", setup);
    if (Shell(client + " < '" + dir + "/setup.sql'") != 0) Die("setting up the databases failed");

    // The installation with its scripts; the client's copies with the names filled in.
    const std::string root = dir + "/home/Tavisto/";
    Shell("mkdir -p '" + root + "Update' '" + dir + "/client' '" + dir + "/tmp'");
    WriteText(root + "config.ini", "[MySQL]\r\nSERVER=127.0.0.1\r\nRootPass=" + password + "\r\n");
    for (int s = 0; s < scripts; ++s) WriteText(root + Format("Update/%d.dbqz", 2001 + s), ScriptText(s, "&DatabaseName"));
    for (int c = 0; c < companies; ++c)
        for (int s = 0; s < scripts; ++s) {
            const std::string file = dir + Format("/client/CLI%03d01.%d.sql", c, 2001 + s);
            WriteText(file, ScriptText(s, Format("CLI%03d01", c)));
        }

    // ---- the wizard's window, with its catalogue loaded ----
    setenv("HOMEDRIVE", (dir + "/home").c_str(), 1);
    setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
    setenv("TAVISTO_UPDATE_URL_PRIMARY", "http://127.0.0.1:9/none/", 1);
    setenv("TAVISTO_UPDATE_URL_FALLBACK", "http://127.0.0.1:9/none/", 1);
    TApplication::EnsureInitialized();
    TApplication::SetTitle(ApplicationTitle);
    InstallHostDialogs();
    SetOkCancelResponder([](const std::string&) { return idCancel; });
    std::string errors;
    TApplication::SetExceptionSink([&](const std::string& m) { errors += m + "\n"; });
    auto* frm = new TfrmAutoUpdate();
    frm->Show();
    UpdateVID = Format("%d", 2000 + scripts);
    frm->LoadCompanies();
    if (frm->TabMem.RecordCount() != companies) Die(Format("catalogue holds %d companies", frm->TabMem.RecordCount()));
    TPaintCounter paints;
    static_cast<QAbstractScrollArea*>(QtWidget(frm->ListLog))->viewport()->installEventFilter(&paints);
    QtWidget(frm->pBarScript)->installEventFilter(&paints);
    // As after a download: page 2 on screen, which phase 3 replaces by page 3.
    frm->pctrlUpdater->SetTabVisible(frm->TabSheetFase01, false);
    frm->pctrlUpdater->SetTabVisible(frm->TabSheetFase02, true);
    TApplication::ProcessMessages();

    // The machine is shared, so the two sides take turns company by company: whenever the
    // wizard has run a company's last statement, the clock of the wizard stops and the client
    // runs the same company's 20 files in its session; then the wizard goes on. Load that comes
    // and goes thus falls on both sides alike.
    TClientSession session(client + " --batch --force --unbuffered -N");
    std::int64_t statements = 0;
    const std::int64_t perCompany = static_cast<std::int64_t>(scripts) * kStatementsPerScript;
    double clientSeconds = 0;
    // Where the wizard's time goes, per statement: the statement itself (sent, run, answered),
    // the window's work after it (bar, repaint, messages), and the gaps before the next one,
    // within a script and between two scripts (log line, loading and splitting the next script).
    TStatementClock clock;
    frm->dbScriptUpdater.BeforeExecute = [&](TDAScriptProcessor*, std::string&, bool) {
        clock.Before(statements % kStatementsPerScript == 0);
    };
    auto after = frm->dbScriptUpdater.AfterExecute;
    frm->dbScriptUpdater.AfterExecute = [&](TDAScriptProcessor* s, const std::string& sql) {
        ++statements;
        clock.Answered();
        after(s, sql);
        clock.Handled();
        if (statements % perCompany != 0) return;
        clock.Pause();
        const int company = static_cast<int>(statements / perCompany) - 1;
        const auto t0 = std::chrono::steady_clock::now();
        std::string chunk;
        for (int i = 0; i < scripts; ++i) chunk += "source " + dir + Format("/client/CLI%03d01.%d.sql\n", company, 2001 + i);
        session.Run(chunk);
        clientSeconds += Seconds(t0);
    };

    std::string reset;
    for (int c = 0; c < companies; ++c)
        for (const char* prefix : {"KDF", "CLI"})
            reset += Format("TRUNCATE %s%03d01.movimenti; UPDATE %s%03d01._versione SET VID = '2000';\n", prefix, c,
                            prefix, c);
    WriteText(dir + "/reset.sql", reset);
    const int rounds = 5;
    std::printf("update_run: %d companies x %d scripts x %d statements, %d rounds\n", companies, scripts,
                kStatementsPerScript, rounds);
    std::vector<double> ratios;
    double oursTotal = 0, clientTotal = 0;
    for (int round = 0; round < rounds; ++round) {
        if (Shell(client + " < '" + dir + "/reset.sql'") != 0) Die("resetting the tables failed");
        statements = 0;
        clientSeconds = 0;
        const auto t0 = std::chrono::steady_clock::now();
        frm->fase03();
        const double oursSeconds = Seconds(t0) - clientSeconds;
        std::printf("  round %d: wizard %.3f s, client %.3f s, ratio %.3f\n", round + 1, oursSeconds, clientSeconds,
                    oursSeconds / clientSeconds);
        clock.Print();
        ratios.push_back(oursSeconds / clientSeconds);
        oursTotal += oursSeconds;
        clientTotal += clientSeconds;
    }
    std::sort(ratios.begin(), ratios.end());

    // ---- both did the same work ----
    std::string check;
    std::string sumQuery;
    for (const char* prefix : {"KDF", "CLI"}) {
        std::string q = "SELECT ";
        for (int c = 0; c < companies; ++c)
            q += Format("%s(SELECT COUNT(*) FROM %s%03d01.movimenti)", c ? "+" : "", prefix, c);
        sumQuery += q + ";";
    }
    Shell(client + " -N -B -e \"" + sumQuery + "\"", &check);
    const long expectedRows = static_cast<long>(companies) * scripts * (kStatementsPerScript - 2);
    const std::string expected = Format("%ld\n%ld\n", expectedRows, expectedRows);
    const bool same = check == expected && statements == static_cast<std::int64_t>(companies) * scripts * kStatementsPerScript;

    std::printf("  statements run by the wizard in the last round: %lld\n", static_cast<long long>(statements));
    std::printf("  wizard fase03, all rounds     %8.3f s   (%d repaints of the log and the bar)\n", oursTotal,
                paints.Paints);
    std::printf("  mariadb client, all rounds    %8.3f s\n", clientTotal);
    std::printf("  ratio ours/client             %8.3f   (median of the rounds; goal <= 1.2)\n",
                ratios[ratios.size() / 2]);
    if (!same) std::printf("  MISMATCH: rows %s (expected %s)\n", check.c_str(), expected.c_str());
    if (!errors.empty()) std::printf("  errors shown: %s", errors.c_str());
    if (frm->ListLog->Line(0).find("Restart QZ Services") == std::string::npos)
        std::printf("  unexpected first log line: %s\n", frm->ListLog->Line(0).c_str());

    delete frm;
    Shell("'" + src + "/scripts/mariadb-private' stop '" + dir + "/db' >/dev/null");
    Shell("rm -rf '" + dir + "'");
    return same ? 0 : 1;
}
