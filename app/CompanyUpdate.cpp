/*
 * Runs one company's planned scripts over a given connection and builds its result record. When
 * scripts are due, UpdateCompany takes a no-wait named lock on the server, calls the supplied
 * launcher for each script and adds up the failures it reports. It then reads the version row back
 * and releases the lock. ScalarQuery and ReadVersionBack each open their own query on that
 * connection, so calls share nothing but the connection itself.
 */
#include "app/CompanyUpdate.h"

#include <algorithm>

#include "app/Manifest.h"
#include "base/Exception.h"
#include "db/MyAccess.h"

std::string CompanyLockName(const std::string& database) { return "TavistoUpdater." + TrimText(database); }

namespace {

// A text as an SQL string literal in single quotes.
std::string SqlQuoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        // A quote or a backslash is written twice, so the text O'x becomes 'O''x'.
        if (c == '\'' || c == '\\') out += c;
        out += c;
    }
    return out + "'";
}

// The first column of the first row of a one-row query ("" for NULL).
std::string ScalarQuery(TCustomMyConnection& connection, const std::string& sql) {
    TMyQuery query;
    query.SetConnection(&connection);
    query.SQL().SetText(sql);
    query.Open();
    // A query that returns no rows gives an empty string rather than an error.
    const std::string value = query.IsEmpty() ? std::string() : query.Fields().at(0)->AsString();
    query.Close();
    return value;
}

std::string MessageOf(const std::exception& e) { return OneLine(ExceptionMessage(e)); }

// The version row as the scripts left it, for showing; a failure here changes no outcome.
void ReadVersionBack(TCustomMyConnection& connection, const std::string& database, TCompanyResult& result) {
    try {
        TMyQuery version;
        version.SetConnection(&connection);
        version.SQL().SetText("SELECT * FROM " + database + "._versione");
        version.Open();
        if (!version.IsEmpty()) {
            result.VersioneAfter = version.FieldByName("versione")->AsString();
            result.VidAfter = version.FieldByName("VID")->AsString();
        }
        version.Close();
    } catch (const std::exception&) {
        // Both fields are cleared so that a read failing midway never leaves a version without its
        // VID.
        result.VersioneAfter.clear();
        result.VidAfter.clear();
    }
}

}  // namespace

TCompanyResult ExcludedCompanyResult(const TCompanyPlan& plan) {
    // Its version is unknown, so no script can be chosen for it.
    TCompanyResult result;
    result.Outcome = TCompanyOutcome::NotUpdated;
    result.Reason = "versione non leggibile (" + plan.Company.Problem + ")";
    return result;
}

void LogFailedStatement(const TLogLine& log, const std::exception& error, const std::string& sql) {
    log(txt::ErrorRule);
    log(ExceptionMessage(error));
    log("Errore su: ");
    log(sql);
    log(txt::ErrorRule);
}

TCompanyResult UpdateCompany(TCustomMyConnection& connection, const TCompanyPlan& plan,
                             const std::string& scriptFolder, const std::string& lastScriptVid,
                             const TLaunchScript& launch, const TLogLine& log) {
    TCompanyResult result;
    const std::string database = TrimText(plan.Company.Database);
    log("Begin Apply Update For " + database);
    log("Current VID = " + TrimText(plan.Company.VID));

    bool locked = false;
    const std::string lockName = SqlQuoted(CompanyLockName(database));
    try {
        if (!plan.Scripts.empty()) {
            const std::string got = ScalarQuery(connection, "SELECT GET_LOCK(" + lockName + ", 0)");
            // With a zero wait, GET_LOCK answers 1 only when the lock was taken. Any other answer
            // means another session holds it, and no script runs.
            if (got != "1") {
                result.Outcome = TCompanyOutcome::NotUpdated;
                result.Reason = "un altro aggiornamento è in corso su questa azienda";
                log("Azienda " + database + " non aggiornata: " + result.Reason);
            } else {
                locked = true;
            }
        }
        // The outcome is still Pending only when the lock was taken or no script was due. With no
        // script due the loop is skipped and OutcomeOf gives UpToDate.
        if (result.Outcome == TCompanyOutcome::Pending) {
            for (const TScriptRun& run : plan.Scripts) {
                log(run.LogLine());
                const TScriptOutcome outcome = launch(database, scriptFolder + run.FileName());
                result.ScriptsRun.push_back(run.FileName());
                // A script that could not run counts as one failure. For example, a first script
                // with two failed statements and a second that could not be read give 3.
                result.FailedStatements += outcome.Ran ? outcome.FailedStatements : 1;
            }
            result.Outcome = OutcomeOf(static_cast<int>(result.ScriptsRun.size()), result.FailedStatements);
            if (!plan.Scripts.empty()) ReadVersionBack(connection, database, result);
        }
        // The lock is released only when it was taken here, and a throw before this line skips the
        // release.
        if (locked) ScalarQuery(connection, "SELECT RELEASE_LOCK(" + lockName + ")");
    } catch (const std::exception& e) {
        // The connection failed under the step (a script's own failures never reach here). What
        // ran stays run; without any script run the company is not updated.
        if (result.ScriptsRun.empty()) {
            result.Outcome = TCompanyOutcome::NotUpdated;
            result.Reason = MessageOf(e);
        } else {
            // This branch also covers a throw from RELEASE_LOCK after all the scripts succeeded:
            // the outcome then becomes UpdatedWithErrors with at least one failure.
            result.Outcome = TCompanyOutcome::UpdatedWithErrors;
            result.FailedStatements = std::max(result.FailedStatements, 1);
        }
        log("Azienda " + database + ": " + MessageOf(e));
    }
    log("Last Update VID = " + lastScriptVid);
    log("End Apply Update For " + database);
    return result;
}
