// The window-free steps against the real server: the catalogue with a company that cannot be
// read between two that can, and one company's update step on a connection of its own, with a
// failing statement and with its lock held by another session.
#include "app/Catalogue.h"
#include "app/CompanyUpdate.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "db/MyAccess.h"
#include "db/MyScript.h"
#include "support/MariaDb.h"
#include "support/ScratchFolder.h"

namespace {

// Points a connection at the shared test server; the database argument sets its default schema,
// and an empty one leaves statements to name their schema themselves.
void Configure(TMyConnection& c, const std::string& database) {
    const testdb::TServerInfo& s = testdb::Server();
    c.SetServer(s.Host);
    c.SetPort(s.Port);
    c.SetUsername(s.User);
    c.SetPassword(s.Password);
    c.SetDatabase(database);
}

// Five catalogue rows, one per case: ZZ91 and ZZ94 readable at VIDs 1709 and 1711, ZZ92 a database
// without _versione, ZZ93 no database at all, and ZZ95 an empty _versione. The expected names show
// the database is KDF followed by Studio and Ditta.
const char* kWorld = R"(
DROP DATABASE IF EXISTS safe_lib; CREATE DATABASE safe_lib;
CREATE TABLE safe_lib.librerie (nome VARCHAR(40), Studio CHAR(2), Ditta CHAR(2));
INSERT INTO safe_lib.librerie VALUES ('A good', 'ZZ', '91'), ('B no table', 'ZZ', '92'), ('C no database', 'ZZ', '93'),
  ('D good', 'ZZ', '94'), ('E empty', 'ZZ', '95');
DROP DATABASE IF EXISTS KDFZZ91; CREATE DATABASE KDFZZ91;
CREATE TABLE KDFZZ91._versione (versione VARCHAR(10), VID VARCHAR(20));
INSERT INTO KDFZZ91._versione VALUES ('17.09', '1709');
DROP DATABASE IF EXISTS KDFZZ92; CREATE DATABASE KDFZZ92;
DROP DATABASE IF EXISTS KDFZZ93;
DROP DATABASE IF EXISTS KDFZZ94; CREATE DATABASE KDFZZ94;
CREATE TABLE KDFZZ94._versione (versione VARCHAR(10), VID VARCHAR(20));
INSERT INTO KDFZZ94._versione VALUES ('17.11', '1711');
DROP DATABASE IF EXISTS KDFZZ95; CREATE DATABASE KDFZZ95;
CREATE TABLE KDFZZ95._versione (versione VARCHAR(10), VID VARCHAR(20));
)";

TEST(CompanyUpdate, CatalogueListsUnreadableCompaniesAndGoesOn) {
    testdb::Exec(kWorld);
    TMyConnection conn;
    Configure(conn, "safe_lib");
    TMyQuery ditte, trigS, trigC, vers;
    // All four queries share one connection, and ReadCatalogue receives them in this order:
    // company list, server trigger check, client trigger check, version read.
    for (TMyQuery* q : {&ditte, &trigS, &trigC, &vers}) q->SetConnection(&conn);
    ditte.SQL().SetText("SELECT * FROM librerie ORDER BY nome ASC");
    trigS.SQL().SetText("show triggers in &database where `Trigger`='tri_DODURI00';");
    trigC.SQL().SetText("show triggers in &database where `Trigger`='tci_DODURI00';");
    // &database is a placeholder that ReadCatalogue fills for each company, as the Problem texts
    // naming _versione and KDFZZ93 show.
    vers.SQL().SetText("SELECT * FROM &database");
    const std::vector<TCompanyEntry> companies = ReadCatalogue({ditte, trigS, trigC, vers});
    ASSERT_EQ(companies.size(), 4u);  // the empty version table is left out
    EXPECT_EQ(companies[0].Database, "KDFZZ91");
    EXPECT_TRUE(companies[0].Readable);
    EXPECT_EQ(companies[0].VID, "1709");
    // A missing version table does not stop the walk: the company is kept as unreadable and the
    // next one is still read.
    EXPECT_FALSE(companies[1].Readable);
    EXPECT_NE(companies[1].Problem.find("_versione"), std::string::npos) << companies[1].Problem;
    EXPECT_FALSE(companies[2].Readable);
    EXPECT_NE(companies[2].Problem.find("KDFZZ93"), std::string::npos) << companies[2].Problem;
    EXPECT_EQ(companies[2].Problem.find('\n'), std::string::npos);
    EXPECT_TRUE(companies[3].Readable);
    EXPECT_EQ(companies[3].VID, "1711");
    testdb::Exec("DROP DATABASE safe_lib; DROP DATABASE KDFZZ91; DROP DATABASE KDFZZ92; DROP DATABASE KDFZZ94; "
                 "DROP DATABASE KDFZZ95");
}

TEST(CompanyUpdate, OneCompanyOnItsOwnConnection) {
    // A database of its own: CTest runs the two tests of this file side by side.
    testdb::Exec("DROP DATABASE IF EXISTS KDFZY91; CREATE DATABASE KDFZY91;"
                 "CREATE TABLE KDFZY91._versione (versione VARCHAR(10), VID VARCHAR(20));"
                 "INSERT INTO KDFZY91._versione VALUES ('17.09', '1709');");
    TScratchFolder dir;
    const std::string folder = dir.Path() + "/";
    // 1710.dbqz holds one good statement, one INSERT into a table that does not exist, and the
    // version update; no 1712.dbqz is written.
    WriteFile(folder + "1710.dbqz",
              "CREATE TABLE &DatabaseName.t (n INT);\r\nINSERT INTO &DatabaseName.nope VALUES (1);\r\n"
              "UPDATE &DatabaseName._versione SET versione='17.10', VID='1710';\r\n");
    WriteFile(folder + "1711.dbqz", "UPDATE &DatabaseName._versione SET versione='17.11', VID='1711';\r\n");

    TMyConnection conn;
    // No default schema: each statement reaches the company's database through the DatabaseName
    // macro.
    Configure(conn, "");
    TMyScript script;
    script.Connection = &conn;
    int failed = 0;
    // Each failing statement adds one to failed, and eaContinue lets the script go on to its next
    // statement instead of stopping.
    script.OnError = [&](TDAScript*, const std::exception&, const std::string&, TErrorAction& action) {
        ++failed;
        action = eaContinue;
    };
    const TLaunchScript launch = [&](const std::string& schema, const std::string& file) {
        // failed is reset per script, so each outcome counts only its own file. Ran stays false
        // when loading or executing throws, as it would for a file that cannot be read.
        failed = 0;
        TScriptOutcome outcome;
        try {
            script.SQL().Clear();
            script.SQL().LoadFromFile(file);
            script.MacroByName("DatabaseName").SetValue(schema);
            script.Execute();
            outcome.Ran = true;
        } catch (const std::exception&) {
        }
        outcome.FailedStatements = failed;
        return outcome;
    };
    std::vector<std::string> log;
    const TLogLine keep = [&](const std::string& line) { log.push_back(line); };

    TCompanyEntry company;
    company.Name = "A good";
    company.Database = "KDFZY91";
    company.VID = "1709";
    // With VID 1709 the plan drops 1709.dbqz and keeps 1710, 1711 and 1712, though no 1712.dbqz
    // exists in the folder.
    TCompanyPlan plan = PlanRun({company}, {"1709.dbqz", "1710.dbqz", "1711.dbqz", "1712.dbqz"})[0];
    ASSERT_EQ(plan.Scripts.size(), 3u);  // 1712.dbqz is planned but missing: it cannot run

    // Another machine holds the company's lock: nothing runs.
    TMyConnection other;
    Configure(other, "");
    TMyQuery hold;
    hold.SetConnection(&other);
    // The second session takes the company's named lock with a zero timeout; a result of 1 means
    // it now holds it.
    hold.SQL().SetText("SELECT GET_LOCK('" + CompanyLockName("KDFZY91") + "', 0) AS L");
    hold.Open();
    ASSERT_EQ(hold.FieldByName("L")->AsString(), "1");
    // While another session holds the lock, UpdateCompany runs no script and leaves _versione at
    // 1709.
    const TCompanyResult locked = UpdateCompany(conn, plan, folder, "1712", launch, keep);
    EXPECT_EQ(locked.Outcome, TCompanyOutcome::NotUpdated);
    EXPECT_EQ(locked.Reason, "un altro aggiornamento è in corso su questa azienda");
    EXPECT_TRUE(locked.ScriptsRun.empty());
    EXPECT_EQ(testdb::QueryValue("SELECT VID FROM KDFZY91._versione"), "1709");
    other.Close();  // the lock goes with the session (once the server has seen it end)
    // Polls up to 50 times, 100 ms apart, about five seconds in all, until the server reports the
    // lock free.
    for (int i = 0; i < 50 && testdb::QueryValue("SELECT IS_FREE_LOCK('" + CompanyLockName("KDFZY91") + "')") != "1";
         ++i)
        usleep(100000);

    log.clear();
    // Same plan with the lock now free: every planned script is launched, including the missing
    // 1712.dbqz.
    const TCompanyResult r = UpdateCompany(conn, plan, folder, "1712", launch, keep);
    EXPECT_EQ(r.Outcome, TCompanyOutcome::UpdatedWithErrors);
    EXPECT_EQ(r.ScriptsRun, (std::vector<std::string>{"1710.dbqz", "1711.dbqz", "1712.dbqz"}));
    EXPECT_EQ(r.FailedStatements, 2);  // the INSERT, and the script that could not be read
    // VidAfter matches what 1711.dbqz wrote into _versione, not the target 1712 named in the log.
    EXPECT_EQ(r.VidAfter, "1711");
    EXPECT_EQ(testdb::QueryValue("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA='KDFZY91' AND "
                                 "TABLE_NAME='t'"),
              "1");
    // The log brackets the run with begin and end lines. It records the VID found before the run,
    // one line per launched script, then the target VID.
    EXPECT_EQ(log, (std::vector<std::string>{"Begin Apply Update For KDFZY91", "Current VID = 1709",
                                             "Launch Script db = 1710.dbqz", "Launch Script db = 1711.dbqz",
                                             "Launch Script db = 1712.dbqz", "Last Update VID = 1712",
                                             "End Apply Update For KDFZY91"}));
    // The lock was given back: another session takes it at once.
    EXPECT_EQ(testdb::QueryValue("SELECT IS_FREE_LOCK('" + CompanyLockName("KDFZY91") + "')"), "1");
    testdb::Exec("DROP DATABASE KDFZY91");
}

}  // namespace
