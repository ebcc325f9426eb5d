// TavistoUpdater --unattended / --plan end to end: the program itself, started without a display,
// in the world of scripts/demo-env (WizardTestKit.h): a real MariaDB with the demo's companies, a
// primary update server that refuses and a fallback nginx with the package, an installation,
// fake product processes and a recording systemctl. Each test runs isolated, as the wizard's do.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>

#include "WizardTestKit.h"
#include "WizardWorld.h"
#include "host/CorvanExtra.h"
#include "support/Isolation.h"
#include "support/ScratchFolder.h"

namespace {

using Json = nlohmann::json;

// The demo's KDF0401 lacks its version table: this gives it one, at the newest update.
constexpr const char* kRestoreKdf0401 =
    "CREATE TABLE KDF0401._versione (versione VARCHAR(10) NOT NULL, VID VARCHAR(20) NOT NULL, "
    "DataAggiornamento DATETIME NULL); INSERT INTO KDF0401._versione VALUES ('17.11', '1711', NULL)";

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct TRun {
    int Status = -1;
    std::string Out;  // standard output
    std::string Err;  // standard error
};

// Runs the program with args, with no display of any kind in its environment (the window layer
// would abort without one), plus the extra environment given.
TRun RunUpdater(const std::string& args, const std::string& env = "") {
    TScratchFolder scratch;
    TRun run;
    run.Status = RunShell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + env + " " +
                              Quote(TAVISTO_UPDATER_PATH) + " " + args + " 2>" + Quote(scratch / "err"),
                          &run.Out);
    run.Err = ReadFile(scratch / "err");
    return run;
}

// The report's complaints from the schema in docs/ (empty when valid).
std::string SchemaErrors(const std::string& file) {
    std::string out;
    const int rc = RunShell(std::string(TAVISTO_SOURCE_DIR) + "/scripts/validate-report " + Quote(file) + " 2>&1", &out);
    return rc == 0 ? std::string() : out + " (exit " + std::to_string(rc) + ")";
}

class Unattended : public ::testing::Test {
protected:
    void SetUp() override {
        if (!IsIsolated()) return;  // the test body runs itself isolated
        World = TWizardWorld::Get();
        ASSERT_NE(World, nullptr);
        World->TakeSystemctlLog();
    }

    std::string Report() const { return World->Dir() + "/report.json"; }
    Json ReadReport() const {
        const std::string errors = SchemaErrors(Report());
        EXPECT_EQ(errors, "");
        return Json::parse(ReadFile(Report()));
    }
    std::string Vid(const std::string& db) const {
        std::string v = World->Sql("SELECT VID FROM " + db + "._versione LIMIT 1");
        while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
        return v;
    }
    // Everything a run may change: the company and library databases (dumped, without the dump's
    // own date) and the installation's files with their contents, plus the temporary folder.
    std::string Snapshot() const {
        std::string dump, files;
        RunShell("mariadb-dump --no-defaults --skip-dump-date --socket=" + Quote(World->Var("TAVISTO_DEMO_MYSQL_SOCKET")) +
                     " -uroot --password=" + Quote(World->Var("TAVISTO_DEMO_ROOT_PASSWORD")) +
                     " --databases vozivudad KDF0101 KDF0102 KDF0201 KDF0301 KDF0401 --routines --triggers 2>&1",
                 &dump);
        RunShell("cd " + Quote(World->InstallRoot()) +
                     " && find . -printf '%p %M %s\\n' | sort && find . -type f -exec sha256sum {} + | sort; ls -a " +
                     Quote(World->Var("TMPDIR")) + " | grep -v '^TavistoUpdater.lock$'",
                 &files);
        EXPECT_NE(dump.find("CREATE DATABASE"), std::string::npos) << dump.substr(0, 500);
        return dump + files;
    }
    // The company databases with the times the scripts stamp (NOW()) masked.
    std::string CompanyContents() const {
        std::string dump;
        RunShell("mariadb-dump --no-defaults --skip-dump-date --skip-extended-insert --socket=" +
                     Quote(World->Var("TAVISTO_DEMO_MYSQL_SOCKET")) + " -uroot --password=" +
                     Quote(World->Var("TAVISTO_DEMO_ROOT_PASSWORD")) +
                     " --databases KDF0101 KDF0102 KDF0201 KDF0301 KDF0401 --routines --triggers 2>&1",
                 &dump);
        return std::regex_replace(dump, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"), "TIME");
    }
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(pos, end - pos);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            pos = end + 1;
        }
        return lines;
    }
    // The run log as written (oldest line first), without the ">> " prefixes.
    static std::vector<std::string> RunLog(const std::string& file) {
        std::vector<std::string> lines = Lines(ReadFile(file));
        std::reverse(lines.begin(), lines.end());
        for (std::string& l : lines) l = l.rfind(">> ", 0) == 0 ? l.substr(3) : l;
        return lines;
    }

    TWizardWorld* World = nullptr;
};

// Each progress line is "[ppp%] text", the percentages never go back, and the last says the result.
void ExpectProgress(const std::string& out, const std::string& lastLine) {
    const std::regex line(R"(\[ {0,2}(\d{1,3})%\] .+)");
    int last = 0;
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos < out.size();) {
        const std::size_t end = out.find('\n', pos);
        lines.push_back(out.substr(pos, end - pos));
        pos = end == std::string::npos ? out.size() : end + 1;
    }
    ASSERT_FALSE(lines.empty());
    for (const std::string& l : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << l;
        const int percent = std::stoi(m[1]);
        EXPECT_GE(percent, last) << l;
        last = percent;
    }
    EXPECT_EQ(lines.back(), lastLine);
}

TEST_F(Unattended, NormalRunUpdatesEveryCompanyAndSaysOk) {
    WIZARD_E2E_ISOLATED();
    // Without the column added by hand, the 17.10 script runs clean on KDF0101 too; KDF0401 gets
    // back the version table it lost.
    World->Sql("ALTER TABLE KDF0101.clienti DROP COLUMN pec");
    World->Sql(kRestoreKdf0401);

    const TRun run = RunUpdater("--unattended --report " + Quote(Report()));
    ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
    ExpectProgress(run.Out, "[100%] Result: ok (exit 0)");
    EXPECT_NE(run.Out.find("] Company 1/4 KDF0101 (Alfa Costruzioni S.r.l.): updated, 6 scripts, 1709 -> 1711"),
              std::string::npos) << run.Out;

    const Json r = ReadReport();
    EXPECT_EQ(r["result"], "ok");
    EXPECT_EQ(r["vid"], "1711");
    EXPECT_EQ(r["source"], "fallback");
    EXPECT_EQ(r["package"]["name"], "1711.zip");
    EXPECT_EQ(r["package"]["bytes"], ReadFile(World->Dir() + "/www/public/qzupdate/1711.zip").size());
    // The demo's manifest carries the package's SHA256 line.
    std::string sha;
    RunShell("sha256sum " + Quote(World->Dir() + "/www/public/qzupdate/1711.zip") + " | cut -c1-64", &sha);
    EXPECT_EQ(r["package"]["sha256"], sha.substr(0, 64));
    EXPECT_EQ(r["package"]["verified"], true);
    EXPECT_TRUE(r["error"].is_null());
    EXPECT_FALSE(r["plan"]);
    ASSERT_TRUE(r["log"].is_string());
    EXPECT_EQ(r["log"].get<std::string>().rfind(World->InstallRoot() + "1711.", 0), 0u);

    // The report matches the databases; the company without a version row is not in the catalogue.
    struct Company {
        std::string db, from, outcome;
        std::vector<std::string> scripts;
    } expected[] = {
        {"KDF0101", "1709", "updated", {"1710.dbqz", "1710.trcqz", "1710.trgqz", "1711.dbqz", "1711.trcqz", "1711.trgqz"}},
        {"KDF0401", "1711", "up_to_date", {}},
        {"KDF0102", "1708", "updated", {"1709.dbqz", "1710.dbqz", "1710.trcqz", "1711.dbqz", "1711.trcqz"}},
        {"KDF0301", "1711", "up_to_date", {}},
    };
    ASSERT_EQ(r["companies"].size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Json& c = r["companies"][i];
        SCOPED_TRACE(expected[i].db);
        EXPECT_EQ(c["database"], expected[i].db);
        EXPECT_EQ(c["from"], expected[i].from);
        EXPECT_EQ(c["to"], Vid(expected[i].db));
        EXPECT_EQ(c["to"], "1711");
        EXPECT_EQ(c["outcome"], expected[i].outcome);
        EXPECT_EQ(c["scripts"].get<std::vector<std::string>>(), expected[i].scripts);
        EXPECT_EQ(c["failed_statements"], 0);
        EXPECT_TRUE(c["reason"].is_null());
    }

    // The same .uplog as the wizard's: phase 3's lines, company by company in catalogue order.
    const std::vector<std::string> log = RunLog(r["log"]);
    const std::vector<std::string> markers = {"Stop QZ Services", "Copy update dirercory  to " + World->Dir() + "/home/",
                                              "Load Script Update", "Begin Apply Update For KDF0101",
                                              "End Apply Update For KDF0101", "Begin Apply Update For KDF0401",
                                              "End Apply Update For KDF0401", "Begin Apply Update For KDF0102",
                                              "End Apply Update For KDF0102", "Begin Apply Update For KDF0301",
                                              "End Apply Update For KDF0301", "Restart QZ Services"};
    auto at = log.begin();
    for (const std::string& m : markers) {
        at = std::find(at, log.end(), m);
        ASSERT_NE(at, log.end()) << "missing or out of order: " << m;
    }
    // Services down and up again, as the wizard does it.
    const std::vector<std::string> systemctl = World->TakeSystemctlLog();
    ASSERT_FALSE(systemctl.empty());
    EXPECT_EQ(systemctl.front(), "stop ZrReplicator");
    EXPECT_EQ(systemctl.back(), "start ZrListening");
    EXPECT_FALSE(TWizardWorld::ProcessRuns("ZUDedu.exe"));
}

TEST_F(Unattended, FailedStatementsMakeAPartialRun) {
    WIZARD_E2E_ISOLATED();
    const TRun run = RunUpdater("--unattended --report " + Quote(Report()));
    ASSERT_EQ(run.Status, 2) << run.Out << run.Err;
    ExpectProgress(run.Out, "[100%] Result: partial (exit 2)");

    const Json r = ReadReport();
    EXPECT_EQ(r["result"], "partial");
    EXPECT_TRUE(r["error"].is_null());
    const Json& alfa = r["companies"][0];
    EXPECT_EQ(alfa["database"], "KDF0101");
    EXPECT_EQ(alfa["outcome"], "updated_with_errors");
    EXPECT_EQ(alfa["failed_statements"], 1);  // the ALTER of 17.10: the column is there already
    EXPECT_EQ(alfa["scripts"].size(), 6u);
    EXPECT_EQ(alfa["to"], Vid("KDF0101"));
    // The company without a version table is listed, left out, and says why.
    const Json& neri = r["companies"][1];
    EXPECT_EQ(neri["database"], "KDF0401");
    EXPECT_EQ(neri["outcome"], "not_updated");
    EXPECT_NE(neri["reason"].get<std::string>().find("KDF0401._versione"), std::string::npos) << neri["reason"];
    EXPECT_EQ(r["companies"][2]["outcome"], "updated");
    EXPECT_EQ(r["companies"][3]["outcome"], "up_to_date");

    // The statement's error block in the log, right after the script that failed.
    const std::vector<std::string> log = RunLog(r["log"]);
    const auto launch = std::find(log.begin(), log.end(), "Launch Script db = 1710.dbqz");
    ASSERT_NE(launch, log.end());
    ASSERT_LT(launch + 5, log.end());
    EXPECT_EQ(*(launch + 1), "*********************************************");
    EXPECT_NE((launch + 2)->find("Duplicate column name 'pec'"), std::string::npos) << *(launch + 2);
    EXPECT_NE(std::find(launch + 3, launch + 6, "Errore su: "), launch + 6);
}

TEST_F(Unattended, BothServersDownInstallsNothingAndSaysWhy) {
    WIZARD_E2E_ISOLATED();
    const std::string before = Snapshot();
    // A report that could not be written is found out first: nothing is done.
    const TRun nowhere = RunUpdater("--unattended --report " + Quote(World->Dir() + "/missing/report.json"));
    EXPECT_EQ(nowhere.Status, 1) << nowhere.Out << nowhere.Err;
    EXPECT_NE(nowhere.Err.find("cannot write the report: " + World->Dir() + "/missing/report.json.part"), std::string::npos)
        << nowhere.Err;
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(World->TakeSystemctlLog().empty());

    const TRun run = RunUpdater("--unattended --report " + Quote(Report()),
                                "TAVISTO_UPDATE_URL_PRIMARY=" + RefusingURL() + " TAVISTO_UPDATE_URL_FALLBACK=" + RefusingURL());
    EXPECT_EQ(run.Status, 1) << run.Out << run.Err;
    EXPECT_NE(run.Err.find("Impossibile verificare l'aggiornamento!"), std::string::npos) << run.Err;

    const Json r = ReadReport();
    EXPECT_EQ(r["result"], "failed");
    EXPECT_EQ(r["error"], "Impossibile verificare l'aggiornamento!");
    for (const char* key : {"vid", "source", "package", "log"}) EXPECT_TRUE(r[key].is_null()) << key;
    EXPECT_EQ(r["companies"], Json::array());

    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(World->TakeSystemctlLog().empty());
    EXPECT_TRUE(TWizardWorld::ProcessRuns("ZUDedu.exe"));
}

TEST_F(Unattended, PlanChangesNothing) {
    WIZARD_E2E_ISOLATED();
    const std::string before = Snapshot();
    const TRun run = RunUpdater("--plan --report " + Quote(Report()));
    ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(World->TakeSystemctlLog().empty());
    EXPECT_TRUE(TWizardWorld::ProcessRuns("ZUDedu.exe"));
    EXPECT_TRUE(TWizardWorld::ProcessRuns("ZrReplicatorSrv.exe"));

    const Json r = ReadReport();
    // A plan is made (exit 0); that one company would not be updated makes it "partial".
    EXPECT_EQ(r["result"], "partial");
    EXPECT_TRUE(r["plan"]);
    EXPECT_TRUE(r["log"].is_null());
    EXPECT_EQ(r["package"]["name"], "1711.zip");
    EXPECT_EQ(r["package"]["verified"], true);
    ASSERT_EQ(r["companies"].size(), 4u);
    // The scripts the run would give each company (those the runs above gave them).
    EXPECT_EQ(r["companies"][0]["scripts"].get<std::vector<std::string>>(),
              (std::vector<std::string>{"1710.dbqz", "1710.trcqz", "1710.trgqz", "1711.dbqz", "1711.trcqz", "1711.trgqz"}));
    EXPECT_EQ(r["companies"][1]["outcome"], "not_updated");
    EXPECT_EQ(r["companies"][2]["scripts"].get<std::vector<std::string>>(),
              (std::vector<std::string>{"1709.dbqz", "1710.dbqz", "1710.trcqz", "1711.dbqz", "1711.trcqz"}));
    EXPECT_EQ(r["companies"][3]["scripts"], Json::array());
    for (const std::size_t i : {0, 2, 3}) {
        EXPECT_EQ(r["companies"][i]["outcome"], "planned");
        EXPECT_EQ(r["companies"][i]["to"], "1711");
    }
}

TEST_F(Unattended, ParallelRunLeavesTheSameDatabasesAsOneAtATime) {
    WIZARD_E2E_ISOLATED();
    const TRun one = RunUpdater("--unattended --parallel 1 --report " + Quote(Report()));
    ASSERT_EQ(one.Status, 2) << one.Out << one.Err;
    const Json first = ReadReport();
    const std::string afterOne = CompanyContents();

    // The company databases as the demo made them, then the same update four at a time.
    World->Sql("source " + std::string(TAVISTO_SOURCE_DIR) + "/scripts/demo-data/companies.sql");
    ASSERT_EQ(Vid("KDF0101"), "1709");
    const TRun four = RunUpdater("--unattended --parallel 4 --report " + Quote(Report()));
    ASSERT_EQ(four.Status, 2) << four.Out << four.Err;
    const Json second = ReadReport();

    EXPECT_EQ(CompanyContents(), afterOne);
    EXPECT_EQ(second["companies"], first["companies"]);
    // However the companies overlapped, each one's lines stand together in the log.
    const std::vector<std::string> log = RunLog(second["log"]);
    for (const std::string db : {"KDF0101", "KDF0102", "KDF0301"}) {
        SCOPED_TRACE(db);
        const auto begin = std::find(log.begin(), log.end(), "Begin Apply Update For " + db);
        const auto end = std::find(log.begin(), log.end(), "End Apply Update For " + db);
        ASSERT_LT(begin, end);
        for (auto it = begin + 1; it != end; ++it) EXPECT_EQ(it->find("Begin Apply Update For"), std::string::npos);
    }
}

TEST(UnattendedCommandLine, BadOptionsAndHelp) {
    // The program ends processes by name machine-wide: even runs that stop at the command line
    // run isolated.
    if (TWizardWorld::RunOutside()) return;
    const TRun bad = RunUpdater("--unattended --parallel 0");
    EXPECT_EQ(bad.Status, 64);
    EXPECT_EQ(bad.Out, "");
    EXPECT_NE(bad.Err.find("--parallel needs a whole number from 1 to 64"), std::string::npos) << bad.Err;
    EXPECT_EQ(RunUpdater("--unattended --frobnicate").Status, 64);
    EXPECT_EQ(RunUpdater("--report r.json").Status, 64);

    const TRun help = RunUpdater("--help");
    EXPECT_EQ(help.Status, 0);
    EXPECT_NE(help.Out.find("Exit status:"), std::string::npos) << help.Out;
}

}  // namespace
