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
#include <map>
#include <regex>

#include "WizardTestKit.h"
#include "WizardWorld.h"
#include "app/CompanyUpdate.h"
#include "app/PackageCheck.h"
#include "app/Program.h"
#include "app/uFrmUpdate.h"
#include "platform/InstanceLock.h"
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

    // Sorted by name; the company with an empty _versione is left out; the one without a version
    // table is listed with its own mark and status, and the companies after it are read too.
    struct Company {
        std::string name, db, vers, vid;
        TCellMark icon, badge;
    };
    const std::vector<Company> companies = {
        {"Alfa Costruzioni S.r.l.", "KDF0101", "17.09", "1709", TCellMark::Alert, TCellMark::RedBadge},
        {"Arredamenti Neri S.a.s.", "KDF0401", "", "", TCellMark::Fail, TCellMark::None},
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
    ASSERT_EQ(frm.Companies().size(), 4u);
    const std::string problem = frm.Companies()[1].Problem;
    EXPECT_FALSE(frm.Companies()[1].Readable);
    EXPECT_NE(problem.find("_versione"), std::string::npos) << problem;
    // Its VID cell carries the short status, drawn in red.
    const TRect statusCell = frm.Grid->CellRect(1, 2);
    int redPixels = 0;
    for (int y = statusCell.Top; y < statusCell.Bottom; ++y)
        for (int x = statusCell.Left; x < statusCell.Right; ++x)
            redPixels += shot.Pixel(x, y).R > 180 && shot.Pixel(x, y).G < 90 ? 1 : 0;
    EXPECT_GT(redPixels, 20);

    // While Bottega's scripts run, Alfa's outcome is already in the grid's data.
    std::vector<TCompanyOutcome> alfaWhileBottegaRuns;
    auto afterStatement = frm.dbScriptUpdater.AfterExecute;
    frm.dbScriptUpdater.AfterExecute = [&](TDAScriptProcessor* s, const std::string& sql) {
        afterStatement(s, sql);
        if (frm.TabMemDTDATA->AsString() == "KDF0102") alfaWhileBottegaRuns.push_back(frm.Results()[0].Outcome);
    };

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

    // ---- page 3, with page 1's tab back for the outcomes ----
    EXPECT_EQ(frm.pctrlUpdater->ActivePage(), frm.TabSheetFase03);
    EXPECT_EQ(frm.pctrlUpdater->VisibleTabCount(), 2);
    EXPECT_FALSE(frm.btnAvanti->Enabled());
    // Alfa had a failed statement and Arredamenti could not be read: two need attention.
    EXPECT_EQ(frm.LabelInstall->Caption(), "Aggiornamento effettuato, 2 aziende richiedono attenzione");
    EXPECT_TRUE(frm.btnFine->Enabled());
    EXPECT_EQ(Questions, std::vector<std::string>{"Aggiornamento effettuato, ma 2 aziende richiedono attenzione "
                                                  "(vedere il log). Chiudere il programma di aggiornamento?"});
    EXPECT_TRUE(TApplication::Terminated());
    EXPECT_TRUE(Errors.empty()) << Errors.front();

    const std::string tmp = TempFolder() + "/";
    const TReadLog log = ReadLog(frm.ListLog->Lines());
    const std::string sha = Sha256OfFile(Www("1711.zip"));
    const std::string backup = frm.BackupFolder();
    EXPECT_EQ(backup.rfind(std::string(getenv("TMPDIR")) + "/1711.", 0), 0u) << backup;
    EXPECT_TRUE(std::regex_search(backup, std::regex("/1711\\.[0-9]{12}\\.backup/$"))) << backup;
    const std::vector<std::string> expected = Prefixed({
        "Pacchetto verificato (SHA256 " + sha + ")",
        "Piano dell'aggiornamento 1711:",
        "- Alfa Costruzioni S.r.l. (KDF0101) VID 1709: 1710.dbqz, 1710.trcqz, 1710.trgqz, 1711.dbqz, 1711.trcqz, "
        "1711.trgqz",
        "- Arredamenti Neri S.a.s. (KDF0401): esclusa, versione non leggibile (" + problem + ")",
        "- Bottega Verdi S.n.c. (KDF0102) VID 1708: 1709.dbqz, 1710.dbqz, 1710.trcqz, 1711.dbqz, 1711.trcqz",
        "- Società Agricola Perù S.r.l. (KDF0301) VID 1711: nessuno script da eseguire",
        "Stop QZ Services",
        "Stop Replicator...", "Stop Receiver...", "Stop Terminator...", "Stop Dispatcher...", "Stop Listening...",
        "Stop ZUDedu...", "Stop QZSales...",
        "Copia di sicurezza dei file sostituiti in " + backup,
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
        "Esito dell'aggiornamento per azienda:",
        "- Alfa Costruzioni S.r.l. (KDF0101): aggiornata, 1 istruzione non riuscita",
        "- Arredamenti Neri S.a.s. (KDF0401): non aggiornata: versione non leggibile (" + problem + ")",
        "- Bottega Verdi S.n.c. (KDF0102): aggiornata",
        "- Società Agricola Perù S.r.l. (KDF0301): già aggiornata",
        "La copia di sicurezza dei file sostituiti resta in " + backup + " fino al prossimo aggiornamento",
    });
    EXPECT_EQ(log.Lines, expected);

    // Every company accounted for, in the grid as in the log; Alfa's version is not shown as
    // current, Bottega's is (read back from its database).
    EXPECT_EQ(alfaWhileBottegaRuns.empty() ? TCompanyOutcome::Pending : alfaWhileBottegaRuns.front(),
              TCompanyOutcome::UpdatedWithErrors);
    const std::vector<std::pair<TCompanyOutcome, TCellMark>> outcomes = {
        {TCompanyOutcome::UpdatedWithErrors, TCellMark::Errors},
        {TCompanyOutcome::NotUpdated, TCellMark::Fail},
        {TCompanyOutcome::Updated, TCellMark::Check},
        {TCompanyOutcome::UpToDate, TCellMark::Same},
    };
    const TSnapshot after = frm.Grid->Snapshot();
    ASSERT_EQ(frm.Results().size(), outcomes.size());
    for (int i = 0; i < static_cast<int>(outcomes.size()); ++i) {
        SCOPED_TRACE(companies[static_cast<std::size_t>(i)].name);
        EXPECT_EQ(frm.Results()[static_cast<std::size_t>(i)].Outcome, outcomes[static_cast<std::size_t>(i)].first);
        EXPECT_EQ(IconIn(after, frm.Grid->CellRect(i, 3)), outcomes[static_cast<std::size_t>(i)].second);
    }
    EXPECT_EQ(frm.Results()[0].FailedStatements, 1);
    EXPECT_EQ(frm.Grid->CellText(0, 2), "1709");
    EXPECT_EQ(frm.Grid->CellText(2, 1), "17.11");
    EXPECT_EQ(frm.Grid->CellText(2, 2), "1711");
    // The backup holds the installation's files as they were before the copy.
    EXPECT_EQ(ReadFile(backup + "ZUDedu.exe"),
              ReadFile(std::string(TAVISTO_SOURCE_DIR) + "/scripts/demo-data/install/Tavisto/ZUDedu.exe"));
    EXPECT_FALSE(PathExists(backup + "Report/DDT.rpt"));  // new with the update: nothing to save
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
    EXPECT_EQ(frm.ListLog->Line(0), ">> La copia di sicurezza dei file sostituiti resta in " + backup +
                                        " fino al prossimo aggiornamento");
    EXPECT_EQ(frm.ListLog->Line(frm.ListLog->Count() - 1), ">> Pacchetto verificato (SHA256 " + sha + ")");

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
        // A manifest without a fingerprint (as older ones are): the package reaches the extractor.
        {"package that is no archive, manifest without SHA256",
         [&] {
             rename(zip.c_str(), saved.c_str());
             WriteFile(zip, "not a zip archive");
             rename(Www("UPDATEQZ.txt").c_str(), (World->Dir() + "/UPDATEQZ.saved").c_str());
             WriteFile(Www("UPDATEQZ.txt"), "VE|1711\r\n");
         },
         [&] {
             rename(saved.c_str(), zip.c_str());
             rename((World->Dir() + "/UPDATEQZ.saved").c_str(), Www("UPDATEQZ.txt").c_str());
         },
         "Unhandled Archive Type"},
        // Someone planted a link where the temporary folder goes: nothing is written through it.
        {"temporary folder replaced by a link", [&] { symlink(elsewhere.c_str(), TempFolder().c_str()); },
         [&] { unlink(TempFolder().c_str()); }, ""},
        // A tampered (still perfectly readable) archive: the manifest's SHA256 no longer matches.
        {"package that does not match the manifest's SHA256",
         [&] {
             rename(zip.c_str(), saved.c_str());
             WriteFile(zip, ReadFile(saved) + "tampered");
         },
         [&] { rename(saved.c_str(), zip.c_str()); }, txt::PackageMismatch},
        {"manifest whose SHA256 is no fingerprint",
         [&] {
             rename(Www("UPDATEQZ.txt").c_str(), (World->Dir() + "/UPDATEQZ.saved").c_str());
             WriteFile(Www("UPDATEQZ.txt"), "VE|1711\r\nSHA256|1711\r\n");
         },
         [&] { rename((World->Dir() + "/UPDATEQZ.saved").c_str(), Www("UPDATEQZ.txt").c_str()); },
         txt::ManifestShaMalformed},
        // Room for the package but not for what it unpacks to (a small file system of its own,
        // in this test's mount namespace).
        {"no room to unpack",
         [&] { ASSERT_EQ(RunShell("mount -t tmpfs -o size=1100k tmpfs '" + std::string(getenv("TMPDIR")) + "'"), 0); },
         [&] { RunShell("umount '" + std::string(getenv("TMPDIR")) + "'"); }, "spazio su disco insufficiente in "},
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
            if (std::string(c.messagePart) == txt::PackageMismatch) {
                EXPECT_EQ(frm.UnZipper.FileName(), "");  // the archive was never opened
            }
            EXPECT_FALSE(PathExists(World->InstallRoot() + "Report/DDT.rpt"));
            // A visible way out of page 2.
            ASSERT_TRUE(frm.btnEsciDownload->Visible());
            EXPECT_EQ(frm.btnEsciDownload->Caption(), "Esci");
            frm.Show();
            frm.btnEsciDownload->Click();
            EXPECT_FALSE(frm.Showing());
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
    EXPECT_TRUE(frm.btnFine->Enabled());
    EXPECT_EQ(ReadFile(World->InstallRoot() + "Report/DDT.rpt"),
              ReadFile(std::string(TAVISTO_SOURCE_DIR) + "/scripts/demo-data/package/1711/Report/DDT.rpt"));
    EXPECT_FALSE(PathExists(TempFolder()));
    // The package beside the program is only read.
    EXPECT_TRUE(PathExists(ProgramFolder() + "1711.qzzip"));
}

// Every file below root with its content (folders as "name/"), leaving out the run logs.
std::map<std::string, std::string> InstallationTree(const std::string& root) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).generic_string();
        if (rel.size() > 6 && rel.compare(rel.size() - 6, 6, ".uplog") == 0) continue;
        out[it->is_directory() ? rel + "/" : rel] = it->is_directory() ? "" : ReadFile(it->path().string());
    }
    return out;
}

// The copy stops part-way (a folder stands where the package puts a file): what it replaced is
// put back, what it added goes, the services come back, and the failure is said, never success.
TEST_F(WizardEndToEnd, ACopyThatFailsPartWayIsUndone) {
    WIZARD_E2E_ISOLATED();
    const std::string root = World->InstallRoot();
    // The copy takes entries in the order the file system lists them; on the ext4 folders here
    // "ZUDedu.exe" comes last, after the copy has replaced and added others. Whatever the order,
    // the check below covers every file of the installation.
    fs::remove(root + "ZUDedu.exe");
    MakeFolder(root + "ZUDedu.exe");
    WriteFile(root + "ZUDedu.exe/keep", "the operator's");
    MakeFolder(root + "Update/Archivio");
    const auto before = InstallationTree(root);

    TfrmAutoUpdate frm;
    ASSERT_TRUE(frm.btnAvanti->Enabled());
    frm.btnAvanti->Click();

    EXPECT_EQ(InstallationTree(root), before);
    EXPECT_EQ(frm.LabelInstall->Caption(), txt::InstallFailedText);
    EXPECT_FALSE(frm.btnFine->Enabled());
    // No closing question: only the failure box, with what happened.
    EXPECT_EQ(Questions, std::vector<std::string>{std::string(txt::InstallFailedBox) + "\n" + txt::CopyRestored});
    const std::vector<std::string> systemctl = World->TakeSystemctlLog();
    EXPECT_NE(std::find(systemctl.begin(), systemctl.end(), "stop ZrReplicator"), systemctl.end());
    EXPECT_NE(std::find(systemctl.begin(), systemctl.end(), "start ZrReplicator"), systemctl.end());
    EXPECT_NE(std::find(systemctl.begin(), systemctl.end(), "start ZrListening"), systemctl.end());
    EXPECT_TRUE(TWizardWorld::ProcessRuns("ZrReplicatorSrv.exe"));
    // No script ran anywhere.
    EXPECT_EQ(World->Sql("SELECT VID FROM KDF0101._versione"), "1709\n");
    EXPECT_EQ(World->Sql("SELECT VID FROM KDF0102._versione"), "1708\n");
    for (const TCompanyResult& r : frm.Results()) EXPECT_EQ(r.Outcome, TCompanyOutcome::NotUpdated);

    const std::vector<std::string> lines = ReadLog(frm.ListLog->Lines()).Lines;
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), ">> " + line) != lines.end(); };
    EXPECT_TRUE(has("Errore Copia Cartella: Il percorso di destinazione è una cartella esistente"));
    EXPECT_TRUE(has("File dell'installazione ripristinati dalla copia di sicurezza " + frm.BackupFolder()));
    EXPECT_TRUE(has(std::string("Installazione non riuscita: ") + txt::CopyRestored));
    EXPECT_FALSE(has("Load Script Update"));
    EXPECT_TRUE(PathExists(frm.RunLogFile()));
}

// Two wizards at once: the second says so and ends before it opens a window or reads anything.
TEST_F(WizardEndToEnd, ASecondWizardSaysSoAndEnds) {
    WIZARD_E2E_ISOLATED();
    TInstanceLock running(InstanceLockName());  // what the first program holds while it runs
    ASSERT_EQ(running.TryAcquire(), TInstanceLock::TResult::Acquired);
    TfrmAutoUpdate first;
    ASSERT_EQ(frmAutoUpdate, &first);

    EXPECT_EQ(RunWizardProgram(), 1);
    EXPECT_EQ(Questions, std::vector<std::string>{txt::AlreadyRunning});
    EXPECT_EQ(frmAutoUpdate, &first);  // no second window was made
    EXPECT_TRUE(World->TakeSystemctlLog().empty());

    // Another program (a process of its own) meets the same lock.
    std::string out;
    EXPECT_NE(RunShell("flock -n '" + InstanceLockName() + "' true", &out), 0);
    running.Release();
    EXPECT_EQ(RunShell("flock -n '" + InstanceLockName() + "' true", &out), 0);
}

// An installation under a folder whose name holds the installation's own ("MyTavisto/Tavisto"):
// the update lands in the installation, not beside a cut-down path. Meanwhile another machine is
// updating Bottega's database: that company is left alone and reported, the others go on.
TEST_F(WizardEndToEnd, InstallationUnderAFolderNamedLikeItAndACompanyLockedElsewhere) {
    WIZARD_E2E_ISOLATED();
    const std::string home = World->Dir() + "/home/MyTavisto";
    MakeFolder(home);
    ASSERT_EQ(rename(World->InstallRoot().c_str(), (home + "/Tavisto").c_str()), 0);
    setenv("HOMEDRIVE", home.c_str(), 1);
    const std::string root = home + "/Tavisto/";

    // The other machine's session holds Bottega's lock until it is ended.
    const std::string lockName = CompanyLockName("KDF0102");
    std::string pid;
    ASSERT_EQ(RunShell("mariadb --no-defaults --socket='" + World->Var("TAVISTO_DEMO_MYSQL_SOCKET") +
                           "' -uroot --password='" + World->Var("TAVISTO_DEMO_ROOT_PASSWORD") +
                           "' -N -e \"SELECT GET_LOCK('" + lockName + "', 0); SELECT SLEEP(600)\" >/dev/null 2>&1 & echo $!",
                       &pid),
              0);
    struct TKillAtEnd {
        pid_t Pid;
        ~TKillAtEnd() { kill(Pid, SIGKILL); }
    } other{static_cast<pid_t>(std::stoi(pid))};
    for (int i = 0; i < 100 && World->Sql("SELECT IS_USED_LOCK('" + lockName + "') IS NOT NULL") != "1\n"; ++i)
        usleep(100000);
    ASSERT_EQ(World->Sql("SELECT IS_USED_LOCK('" + lockName + "') IS NOT NULL"), "1\n");

    TfrmAutoUpdate frm;
    EXPECT_EQ(InstallRoot, root);
    ASSERT_TRUE(frm.btnAvanti->Enabled());
    frm.btnAvanti->Click();

    const std::string package1711 = std::string(TAVISTO_SOURCE_DIR) + "/scripts/demo-data/package/1711/";
    EXPECT_EQ(ReadFile(root + "Report/DDT.rpt"), ReadFile(package1711 + "Report/DDT.rpt"));
    EXPECT_EQ(ReadFile(root + "ZUDedu.exe"), ReadFile(package1711 + "ZUDedu.exe"));
    EXPECT_FALSE(PathExists(home + "/Report"));           // not beside the installation
    EXPECT_FALSE(PathExists(World->Dir() + "/home/My"));  // nor where the name's removal led
    const std::vector<std::string> lines = ReadLog(frm.ListLog->Lines()).Lines;
    EXPECT_NE(std::find(lines.begin(), lines.end(), ">> Copy update dirercory  to " + home + "/"), lines.end());

    ASSERT_EQ(frm.Results().size(), 4u);
    EXPECT_EQ(frm.Results()[0].Outcome, TCompanyOutcome::UpdatedWithErrors);  // Alfa
    EXPECT_EQ(frm.Results()[2].Outcome, TCompanyOutcome::NotUpdated);         // Bottega, locked elsewhere
    EXPECT_EQ(frm.Results()[2].Reason, "un altro aggiornamento è in corso su questa azienda");
    EXPECT_TRUE(frm.Results()[2].ScriptsRun.empty());
    EXPECT_EQ(World->Sql("SELECT VID FROM KDF0102._versione"), "1708\n");
    EXPECT_EQ(World->Sql("SELECT VID FROM KDF0101._versione"), "1711\n");
    // Our lock on Alfa went with its step.
    EXPECT_EQ(World->Sql("SELECT IS_USED_LOCK('" + CompanyLockName("KDF0101") + "') IS NULL"), "1\n");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        ">> - Bottega Verdi S.n.c. (KDF0102): non aggiornata: un altro aggiornamento è in corso su "
                        "questa azienda"),
              lines.end());
}

// No room on the installation's volume for the update and the backup of what it replaces (a
// small file system of its own, in this test's mount namespace): the run stops before any
// service or program is stopped, says why, and changes nothing.
TEST_F(WizardEndToEnd, NoRoomForTheCopyStopsBeforeAnyService) {
    WIZARD_E2E_ISOLATED();
    const std::string home = World->Dir() + "/home";
    const std::string held = World->Dir() + "/held";
    ASSERT_EQ(rename(home.c_str(), held.c_str()), 0);
    MakeFolder(home);
    ASSERT_EQ(RunShell("mount -t tmpfs -o size=512k tmpfs '" + home + "' && cp -a '" + held + "/Tavisto' '" + home + "/'"),
              0);
    const std::string root = World->InstallRoot();
    const auto before = InstallationTree(root);

    TfrmAutoUpdate frm;
    ASSERT_TRUE(frm.btnAvanti->Enabled());
    frm.btnAvanti->Click();

    EXPECT_TRUE(World->TakeSystemctlLog().empty());
    EXPECT_TRUE(TWizardWorld::ProcessRuns("ZUDedu.exe"));
    EXPECT_TRUE(TWizardWorld::ProcessRuns("QZCounter.exe"));
    EXPECT_EQ(frm.LabelInstall->Caption(), txt::InstallFailedText);
    ASSERT_EQ(Questions.size(), 1u);
    const std::string prefix = std::string(txt::InstallFailedBox) + "\nspazio su disco insufficiente in " + root;
    EXPECT_EQ(Questions[0].rfind(prefix, 0), 0u) << Questions[0];
    EXPECT_EQ(World->Sql("SELECT VID FROM KDF0102._versione"), "1708\n");
    const std::vector<std::string> lines = ReadLog(frm.ListLog->Lines()).Lines;
    EXPECT_EQ(std::find(lines.begin(), lines.end(), ">> Stop QZ Services"), lines.end());
    auto after = InstallationTree(root);
    EXPECT_EQ(after, before);
    RunShell("umount '" + home + "'");
}

}  // namespace
