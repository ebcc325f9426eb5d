// The wizard end to end, in the world of scripts/demo-env (see WizardTestKit.h): a private
// MariaDB on 127.0.0.1:3306 with four companies, a primary update server that refuses and a
// fallback nginx that serves UPDATEQZ.txt and the package built with zip, an installation under
// $HOMEDRIVE/Tavisto, fake product processes and a recording systemctl. Message boxes are
// answered through the window layer's responders.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "WizardTestKit.h"
#include "WizardWorld.h"
#include "app/uFrmUpdate.h"
#include "base/CodePage.h"
#include "host/CorvanExtra.h"
#include "support/Isolation.h"
#include "support/ScratchFolder.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

namespace fs = std::filesystem;

namespace {

class WizardEndToEnd : public TWizardTest {
protected:
    WizardEndToEnd() : TWizardTest(idOK) {}
    void SetUp() override {
        if (!IsIsolated()) return;  // the test body runs itself isolated
        World = TWizardWorld::Get();
        ASSERT_NE(World, nullptr);
        HookDialogs();
        World->TakeSystemctlLog();
    }

    std::string Www(const std::string& name) const { return World->Dir() + "/www/public/qzupdate/" + name; }
    std::string TempFolder() const { return std::string(getenv("TMPDIR")) + "/" + MD5Hex(World->VID()); }

    TWizardWorld* World = nullptr;
};

// The log as it was written (oldest first), with the statement-error blocks taken out.
struct TReadLog {
    std::vector<std::string> Lines;
    struct Block {
        std::string After;  // the line written before the block
        std::string Message, Sql;
    };
    std::vector<Block> Errors;
};

TReadLog ReadLog(std::vector<std::string> shown) {
    std::reverse(shown.begin(), shown.end());
    TReadLog log;
    const std::string rule = std::string(">> ") + txt::ErrorRule;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == rule && i + 4 < shown.size() && shown[i + 2] == ">> Errore su: " && shown[i + 4] == rule) {
            log.Errors.push_back({log.Lines.empty() ? "" : log.Lines.back(), shown[i + 1].substr(3), shown[i + 3].substr(3)});
            i += 4;
            continue;
        }
        log.Lines.push_back(shown[i]);
    }
    return log;
}

std::vector<std::string> Prefixed(std::initializer_list<std::string> lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines) out.push_back(">> " + l);
    return out;
}

TEST_F(WizardEndToEnd, UpdatesTheInstallationFromTheFallbackServer) {
    WIZARD_E2E_ISOLATED();
    // The dispatcher comes back by itself after its stop (the fake systemctl no longer knows its
    // process), so it must not be started again; the listening service is started in any case.
    const std::string dispatcherPidFile = World->Dir() + "/services/ZrDispatcher.pid";
    struct TKillAtEnd {
        pid_t Pid;
        ~TKillAtEnd() { kill(Pid, SIGKILL); }
    } dispatcher{static_cast<pid_t>(std::stoi(ReadFile(dispatcherPidFile)))};
    unlink(dispatcherPidFile.c_str());

    TfrmAutoUpdate frm;
    frm.Show();
    TApplication::ProcessMessages();

    // ---- page 1 ----
    const std::string root = World->InstallRoot();
    EXPECT_EQ(InstallRoot, root);
    EXPECT_EQ(InstallName, "Tavisto");
    EXPECT_EQ(frm.LabelPercorso->Caption(), root);
    EXPECT_EQ(frm.LabelPercorso->FontColor(), clr::WindowText());
    EXPECT_EQ(frm.LabelStatus->Caption(), "");
    EXPECT_TRUE(frm.iPathOK->Visible());
    EXPECT_FALSE(frm.iPathFAIL->Visible());
    EXPECT_TRUE(frm.btnAvanti->Enabled());
    EXPECT_FALSE(frm.LocalUpdate);
    EXPECT_EQ(UpdateVID, "1711");
    EXPECT_EQ(UpdateURL, World->Var("TAVISTO_UPDATE_URL_FALLBACK"));

    // Sorted by name; the company with an empty _versione is left out.
    struct Company {
        std::string name, db, vers, vid;
        TCellMark icon, badge;
    };
    const std::vector<Company> companies = {
        {"Alfa Costruzioni S.r.l.", "KDF0101", "17.09", "1709", TCellMark::Alert, TCellMark::RedBadge},
        {"Bottega Verdi S.n.c.", "KDF0102", "17.08", "1708", TCellMark::Alert, TCellMark::NavyBadge},
        {"Società Agricola Perù S.r.l.", "KDF0301", "17.11", "1711", TCellMark::Check, TCellMark::None},
    };
    ASSERT_EQ(frm.Grid->RowCount(), static_cast<int>(companies.size()));
    const TSnapshot shot = frm.Grid->Snapshot();
    for (int i = 0; i < static_cast<int>(companies.size()); ++i) {
        const Company& c = companies[static_cast<std::size_t>(i)];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frm.Grid->CellText(i, 0), c.name);
        EXPECT_EQ(frm.Grid->CellText(i, 1), c.vers);
        EXPECT_EQ(frm.Grid->CellText(i, 2), c.vid);
        EXPECT_EQ(IconIn(shot, frm.Grid->CellRect(i, 3)), c.icon);
        EXPECT_EQ(BadgeIn(shot, frm.Grid->CellRect(i, 2)), c.badge);
    }

    // ---- page 2: the counter follows the transfer ----
    std::vector<std::string> counter;
    std::vector<bool> page2Shown;
    auto onWork = frm.IdDownHTTP.OnWork;
    frm.IdDownHTTP.OnWork = [&](TIdComponent* s, TWorkMode m, std::int64_t n) {
        onWork(s, m, n);
        counter.push_back(frm.LabelDownload->Caption());
        page2Shown.push_back(frm.pctrlUpdater->ActivePage() == frm.TabSheetFase02);
    };
    struct stat package {};
    ASSERT_EQ(stat(Www("1711.zip").c_str(), &package), 0);

    frm.btnAvanti->Click();

    ASSERT_FALSE(counter.empty());
    const long kb = static_cast<long>(package.st_size / 1024);
    EXPECT_EQ(counter.back(), "Scaricato " + std::to_string(kb) + "kb di " + std::to_string(kb) + "kb");
    EXPECT_TRUE(std::all_of(page2Shown.begin(), page2Shown.end(), [](bool b) { return b; }));

    // ---- page 3 ----
    EXPECT_EQ(frm.pctrlUpdater->ActivePage(), frm.TabSheetFase03);
    EXPECT_EQ(frm.pctrlUpdater->VisibleTabCount(), 1);
    EXPECT_EQ(frm.LabelInstall->Caption(), txt::InstallDone);
    EXPECT_TRUE(frm.btnFine->Enabled());
    EXPECT_EQ(Questions, std::vector<std::string>{txt::CloseQuestion});
    EXPECT_TRUE(TApplication::Terminated());
    EXPECT_TRUE(Errors.empty()) << Errors.front();

    const std::string tmp = TempFolder() + "/";
    const TReadLog log = ReadLog(frm.ListLog->Lines());
    const std::vector<std::string> expected = Prefixed({
        "Stop QZ Services",
        "Stop Replicator...", "Stop Receiver...", "Stop Terminator...", "Stop Dispatcher...", "Stop Listening...",
        "Stop ZUDedu...", "Stop QZSales...",
        "Copy update dirercory from " + tmp + "Tavisto",
        "Copy update dirercory  to " + World->Dir() + "/home/",
        "Load Script Update",
        "Begin Apply Update For KDF0101", "Current VID = 1709",
        "Launch Script db = 1710.dbqz", "Launch Script trigger = 1710.trcqz", "Launch Script trigger = 1710.trgqz",
        "Launch Script db = 1711.dbqz", "Launch Script trigger = 1711.trcqz", "Launch Script trigger = 1711.trgqz",
        "Last Update VID = 1711", "End Apply Update For KDF0101",
        "Begin Apply Update For KDF0102", "Current VID = 1708",
        "Launch Script db = 1709.dbqz", "Launch Script db = 1710.dbqz", "Launch Script trigger = 1710.trcqz",
        "Launch Script db = 1711.dbqz", "Launch Script trigger = 1711.trcqz",
        "Last Update VID = 1711", "End Apply Update For KDF0102",
        "Begin Apply Update For KDF0301", "Current VID = 1711", "Last Update VID = 1711",
        "End Apply Update For KDF0301",
        "Restart QZ Services",
        "Restart Replicator...", "Restart Receiver...", "Restart Terminator...", "Restart Listening...",
    });
    EXPECT_EQ(log.Lines, expected);
    // KDF0101 already has clienti.pec: the 17.10 ALTER fails there, is logged, and the run goes on.
    ASSERT_EQ(log.Errors.size(), 1u);
    EXPECT_EQ(log.Errors[0].After, ">> Launch Script db = 1710.dbqz");
    EXPECT_NE(log.Errors[0].Message.find("pec"), std::string::npos) << log.Errors[0].Message;
    EXPECT_EQ(log.Errors[0].Sql, "ALTER TABLE KDF0101.clienti ADD COLUMN pec VARCHAR(80) NULL AFTER partita_iva");

    // Services in order, with the restart rules; the two programs are gone for good.
    EXPECT_EQ(World->TakeSystemctlLog(),
              (std::vector<std::string>{"stop ZrReplicator", "stop ZrReceiver", "stop ZrTerminator", "stop ZrDispatcher",
                                        "stop ZrListening", "start ZrReplicator", "start ZrReceiver",
                                        "start ZrTerminator", "start ZrListening"}));
    EXPECT_FALSE(TWizardWorld::ProcessRuns("ZUDedu.exe"));
    EXPECT_FALSE(TWizardWorld::ProcessRuns("QZCounter.exe"));
    EXPECT_TRUE(TWizardWorld::ProcessRuns("ZrReplicatorSrv.exe"));
    EXPECT_TRUE(TWizardWorld::ProcessRuns("ZrDispatchSrv.exe"));

    // The package's files now stand in the installation.
    const std::string package1711 = std::string(TAVISTO_SOURCE_DIR) + "/scripts/demo-data/package/1711/";
    for (const char* f : {"Leggimi.txt", "Report/DDT.rpt", "Update/1711.trgqz", "ZUDedu.exe"}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(ReadFile(root + f), ReadFile(package1711 + f));
    }
    EXPECT_TRUE(PathExists(root + "Update/1707.dbqz"));  // older files stay

    // Every company is at 17.11 now; the scripts really ran (price lists, triggers, views).
    EXPECT_EQ(World->Sql("SELECT VID FROM KDF0101._versione"), "1711\n");
    EXPECT_EQ(World->Sql("SELECT VID FROM KDF0102._versione"), "1711\n");
    EXPECT_EQ(World->Sql("SELECT VID FROM KDF0301._versione"), "1711\n");
    EXPECT_EQ(World->Sql("SELECT descrizione FROM KDF0102.causali WHERE codice='SCO'"),
              "Sconto in € sul totale; perché sì\n");
    EXPECT_EQ(World->Sql("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA='KDF0102' AND "
                         "TRIGGER_NAME='tri_DODURI01'"),
              "0\n");  // a server-side trigger script, not due without tri_DODURI00
    EXPECT_EQ(World->Sql("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA='KDF0101' AND "
                         "TRIGGER_NAME='tri_DODURI01'"),
              "1\n");

    // The run log: VID, end time, ".uplog"; the lines as shown, newest first, CR LF, 1252.
    const std::string logFile = frm.RunLogFile();
    EXPECT_TRUE(std::regex_match(logFile, std::regex(std::regex_replace(root, std::regex("[.^$|()\\[\\]{}*+?\\\\]"),
                                                                        "\\$&") +
                                                     "1711\\.[0-9]{12}\\.uplog")))
        << logFile;
    std::string content;
    for (const std::string& line : frm.ListLog->Lines()) content += Utf8ToWin1252(line) + "\r\n";
    EXPECT_EQ(ReadFile(logFile), content);
    EXPECT_EQ(frm.ListLog->Line(0), ">> Restart Listening...");
    EXPECT_EQ(frm.ListLog->Line(frm.ListLog->Count() - 1), ">> Stop QZ Services");

    // Nothing of the temporary folder remains.
    EXPECT_FALSE(PathExists(TempFolder()));
}

TEST_F(WizardEndToEnd, LaunchScriptLogsFailedStatementsAndGoesOn) {
    WIZARD_E2E_ISOLATED();
    TfrmAutoUpdate frm;
    TScratchFolder scripts;
    WriteFile(scripts / "3.dbqz",
              "CREATE TABLE &DatabaseName.e2e_three (n INT);\r\n"
              "INSERT INTO &DatabaseName.no_such_table VALUES (1);\r\n"
              "SET STATEMENT max_statement_time = 0.2 FOR SELECT SLEEP(30);\r\n"
              "INSERT INTO &DatabaseName.e2e_three VALUES (3);\r\n");
    std::vector<std::int32_t> positions;
    std::vector<std::int32_t> maxima;
    auto after = frm.dbScriptUpdater.AfterExecute;
    frm.dbScriptUpdater.AfterExecute = [&](TDAScriptProcessor* s, const std::string& sql) {
        after(s, sql);
        positions.push_back(frm.pBarScript->Position());
        maxima.push_back(frm.pBarScript->Max());
    };
    frm.AddLog(LogClearMarker);
    EXPECT_TRUE(frm.LaunchScript("KDF0201", scripts / "3.dbqz"));
    EXPECT_EQ(positions, (std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(maxima, (std::vector<std::int32_t>{4, 4, 4, 4}));
    EXPECT_EQ(frm.pBarScript->Position(), 0);
    EXPECT_EQ(World->Sql("SELECT n FROM KDF0201.e2e_three"), "3\n");
    const TReadLog log = ReadLog(frm.ListLog->Lines());
    ASSERT_EQ(log.Errors.size(), 2u);
    EXPECT_EQ(log.Errors[0].Sql, "INSERT INTO KDF0201.no_such_table VALUES (1)");
    EXPECT_NE(log.Errors[0].Message.find("no_such_table"), std::string::npos) << log.Errors[0].Message;
    // A statement the server stopped after sending its column descriptions failed too.
    EXPECT_EQ(log.Errors[1].Sql, "SET STATEMENT max_statement_time = 0.2 FOR SELECT SLEEP(30)");
    EXPECT_NE(log.Errors[1].Message.find("Query execution was interrupted (max_statement_time exceeded)"),
              std::string::npos)
        << log.Errors[1].Message;
    World->Sql("DROP TABLE KDF0201.e2e_three");

    // A missing file, or a script that never names the database: false, and nothing logged.
    frm.AddLog(LogClearMarker);
    EXPECT_FALSE(frm.LaunchScript("KDF0201", scripts / "missing.dbqz"));
    WriteFile(scripts / "nomacro.dbqz", "SELECT 1;\r\n");
    EXPECT_FALSE(frm.LaunchScript("KDF0201", scripts / "nomacro.dbqz"));
    EXPECT_EQ(frm.ListLog->Count(), 0);
    EXPECT_EQ(frm.pBarScript->Position(), 0);
}

TEST_F(WizardEndToEnd, DownloadFailuresStayOnPageTwo) {
    WIZARD_E2E_ISOLATED();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> restore;
        const char* messagePart;
    };
    const std::string zip = Www("1711.zip");
    const std::string saved = World->Dir() + "/1711.zip.saved";
    const std::string elsewhere = World->Dir() + "/elsewhere";
    MakeFolder(elsewhere);
    const std::vector<Case> cases = {
        {"package not on the server", [&] { rename(zip.c_str(), saved.c_str()); },
         [&] { rename(saved.c_str(), zip.c_str()); }, "404"},
        {"package that is no archive", [&] { rename(zip.c_str(), saved.c_str()); WriteFile(zip, "not a zip archive"); },
         [&] { rename(saved.c_str(), zip.c_str()); }, "Unhandled Archive Type"},
        // Someone planted a link where the temporary folder goes: nothing is written through it.
        {"temporary folder replaced by a link", [&] { symlink(elsewhere.c_str(), TempFolder().c_str()); },
         [&] { unlink(TempFolder().c_str()); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        {
            TfrmAutoUpdate frm;
            ASSERT_TRUE(frm.btnAvanti->Enabled());
            frm.btnAvanti->Click();
            EXPECT_EQ(frm.pctrlUpdater->ActivePage(), frm.TabSheetFase02);
            EXPECT_EQ(frm.pctrlUpdater->VisibleTabCount(), 1);
            const std::string label = frm.LabelDownload->Caption();
            EXPECT_EQ(label.rfind(txt::DownloadFailedPrefix, 0), 0u) << label;
            EXPECT_EQ(label.back(), ')');
            EXPECT_NE(label.find(c.messagePart), std::string::npos) << label;
            EXPECT_TRUE(Questions.empty());
            EXPECT_TRUE(World->TakeSystemctlLog().empty());
        }
        EXPECT_TRUE(fs::is_empty(elsewhere));
        c.restore();
        EXPECT_FALSE(PathExists(TempFolder()) && !fs::is_symlink(TempFolder()));
    }
}

// A local update: UPDATEQZ.txt and the .qzzip beside the program. The program's folder is that
// of the running executable, so a copy of this test program runs from a folder of its own.
TEST_F(WizardEndToEnd, LocalUpdateNeverContactsAServer) {
    WIZARD_E2E_ISOLATED();
    const std::string prog = World->Dir() + "/prog";
    MakeFolder(prog);
    fs::copy_file("/proc/self/exe", prog + "/tests_app", fs::copy_options::overwrite_existing);
    const std::string local = World->Var("TAVISTO_DEMO_LOCAL_UPDATE");
    fs::copy_file(local + "/UPDATEQZ.txt", prog + "/UPDATEQZ.txt");
    fs::copy_file(local + "/1711.qzzip", prog + "/1711.qzzip");
    const std::string accessLog = World->Dir() + "/nginx/access.log";
    const std::string before = ReadFile(accessLog);
    std::string out;
    const int rc = RunShell("'" + prog + "/tests_app' --gtest_also_run_disabled_tests "
                            "--gtest_filter=WizardEndToEnd.DISABLED_LocalUpdateInner 2>&1",
                            &out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    EXPECT_EQ(ReadFile(accessLog), before);  // not one request reached the server
}

// Runs only inside LocalUpdateNeverContactsAServer's copy of the program.
TEST_F(WizardEndToEnd, DISABLED_LocalUpdateInner) {
    TfrmAutoUpdate frm;
    EXPECT_TRUE(frm.LocalUpdate);
    EXPECT_EQ(frm.LabelStatus->Caption(), "Aggiornamento da directory locale (ver.1711)");
    EXPECT_EQ(UpdateURL, "");
    ASSERT_TRUE(frm.btnAvanti->Enabled());
    frm.btnAvanti->Click();
    EXPECT_EQ(frm.LabelInstall->Caption(), txt::InstallDone);
    EXPECT_EQ(ReadFile(World->InstallRoot() + "Report/DDT.rpt"),
              ReadFile(std::string(TAVISTO_SOURCE_DIR) + "/scripts/demo-data/package/1711/Report/DDT.rpt"));
    EXPECT_FALSE(PathExists(TempFolder()));
    // The package beside the program is only read.
    EXPECT_TRUE(PathExists(ProgramFolder() + "1711.qzzip"));
}

}  // namespace
