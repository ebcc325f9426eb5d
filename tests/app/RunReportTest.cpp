// The run report: its JSON against the schema kept in docs/ (checked by scripts/validate-report,
// Debian's python3-jsonschema), the result and exit status it implies, and its time stamps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "app/RunReport.h"
#include "support/Isolation.h"
#include "support/ScratchFolder.h"

namespace {

using Json = nlohmann::json;

// Validates a report's text; returns the validator's complaints (empty when valid).
std::string SchemaErrors(const TScratchFolder& scratch, const std::string& text) {
    // Every call overwrites the same report.json, so each report is checked on its own.
    const std::string file = scratch / "report.json";
    WriteFile(file, text);
    std::string out;
    // 2>&1 brings the validator's complaints into out whichever stream they are written to.
    const int status = RunShell(std::string(TAVISTO_SOURCE_DIR) + "/scripts/validate-report '" + file + "' 2>&1", &out);
    if (status == 0) return {};
    // A failing validator that prints nothing still yields a non-empty text, since callers take
    // empty to mean valid.
    return out.empty() ? "validator exited " + std::to_string(status) : out;
}

// Failed statements default to none and the reason to absent, as for a company that needs no
// explanation.
TCompanyReport Company(const char* name, const char* db, const char* from, const char* to, TReportOutcome outcome,
                       std::vector<std::string> scripts, int failed = 0, std::optional<std::string> reason = {}) {
    return {name, db, from, to, outcome, std::move(scripts), failed, std::move(reason)};
}

// Three companies: one with a failed statement, one up to date, one not updated with its reason;
// two names carry non-ASCII letters.
TRunReport PartialRun() {
    TRunReport r;
    r.Vid = "1711";
    r.Source = TUpdateSource::Fallback;
    r.Package = TPackageReport{"1711.zip", 812345, std::string(64, 'a'), true};
    r.Started = 1765600000;
    r.Ended = 1765600042;
    r.Log = "/srv/Tavisto/1711.202612130610.uplog";
    r.Companies = {
        Company("Alfa Costruzioni S.r.l.", "KDF0101", "1709", "1711", TReportOutcome::UpdatedWithErrors,
                {"1710.dbqz", "1710.trcqz", "1710.trgqz", "1711.dbqz"}, 1),
        Company("Società Agricola Perù S.r.l.", "KDF0301", "1711", "1711", TReportOutcome::UpToDate, {}),
        Company("Caseificio Zanetti S.p.A.", "KDF0201", "", "", TReportOutcome::NotUpdated, {}, 0,
                "no version row in KDF0201._versione"),
    };
    // Derived rather than set, so the result agrees with what ResultOfInstalledRun makes of these
    // companies.
    r.Result = ResultOfInstalledRun(r.Companies);
    return r;
}

// An updated-with-errors or not-updated company makes the run partial, exit 2; planned, updated
// and up-to-date companies, or none at all, leave it ok, exit 0; a failed run exits 1.
TEST(RunReport, ResultAndExitStatusFollowTheCompanies) {
    using O = TReportOutcome;
    struct Case {
        const char* name;
        std::vector<O> outcomes;
        TRunResult result;
        int exit;
    } cases[] = {
        {"nothing to do", {}, TRunResult::Ok, 0},
        {"all updated or current", {O::Updated, O::UpToDate}, TRunResult::Ok, 0},
        {"a plan", {O::Planned, O::Planned}, TRunResult::Ok, 0},
        {"failed statements", {O::Updated, O::UpdatedWithErrors}, TRunResult::Partial, 2},
        {"a company left out", {O::NotUpdated, O::Updated}, TRunResult::Partial, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TCompanyReport> companies;
        for (O o : c.outcomes) companies.push_back(Company("n", "d", "1", "2", o, {}));
        EXPECT_EQ(ResultOfInstalledRun(companies), c.result);
        EXPECT_EQ(RunExitCode(c.result), c.exit);
    }
    EXPECT_EQ(RunExitCode(TRunResult::Failed), 1);
}

TEST(RunReport, RunsFailuresAndPlansMatchTheSchema) {
    TScratchFolder scratch;

    const TRunReport partial = PartialRun();

    TRunReport failed;  // both servers down: nothing known but the failure
    failed.Started = failed.Ended = 1765600000;
    failed.Error = "Impossibile verificare l'aggiornamento!";

    // A plan runs nothing: no log, each company that could be updated becomes planned with no
    // failed statements, and the not-updated company stays as it is.
    TRunReport plan = PartialRun();
    plan.Plan = true;
    plan.Log.reset();
    for (TCompanyReport& c : plan.Companies)
        if (c.Outcome != TReportOutcome::NotUpdated) c.Outcome = TReportOutcome::Planned, c.FailedStatements = 0;
    // Still partial after recomputing, because of the not-updated company.
    plan.Result = ResultOfInstalledRun(plan.Companies);

    TRunReport badBytes = PartialRun();  // a company name that is not UTF-8 still gives a report
    badBytes.Companies[0].Name = "Caff\xE8 Moretti";

    // All four must pass the schema, including the failure with its many absent values and the
    // report with an invalid byte.
    for (const TRunReport* r : std::vector<const TRunReport*>{&partial, &failed, &plan, &badBytes}) {
        const std::string text = RunReportJson(*r);
        SCOPED_TRACE(text);
        EXPECT_EQ(SchemaErrors(scratch, text), "");
    }

    const Json j = Json::parse(RunReportJson(partial));
    EXPECT_EQ(j["result"], "partial");
    EXPECT_EQ(j["source"], "fallback");
    EXPECT_EQ(j["package"]["bytes"], 812345);
    EXPECT_EQ(j["companies"][0]["scripts"], Json({"1710.dbqz", "1710.trcqz", "1710.trgqz", "1711.dbqz"}));
    EXPECT_EQ(j["companies"][0]["failed_statements"], 1);
    EXPECT_EQ(j["companies"][1]["name"], "Società Agricola Perù S.r.l.");
    EXPECT_TRUE(j["companies"][1]["reason"].is_null());
    // Keys keep the documented order, so that a person reading the file finds the result first.
    EXPECT_EQ(RunReportJson(partial).find("\"result\""), 4u);

    const Json f = Json::parse(RunReportJson(failed));
    // Unknown values are written as null, not left out, while companies is an empty array.
    for (const char* key : {"vid", "source", "package", "log"}) EXPECT_TRUE(f[key].is_null()) << key;
    EXPECT_EQ(f["companies"], Json::array());
    // The byte that is not UTF-8 comes out as the three bytes expected here instead of making the
    // JSON writer fail.
    EXPECT_EQ(Json::parse(RunReportJson(badBytes))["companies"][0]["name"], "Caff\xEF\xBF\xBD Moretti");
}

// The schema is a check, not a description: reports with the faults a writer could make fail it.
TEST(RunReport, TheSchemaRefusesBrokenReports) {
    TScratchFolder scratch;
    // Each case breaks a fresh copy of a report that passes, so only one fault is under test at a
    // time.
    const Json good = Json::parse(RunReportJson(PartialRun()));
    struct Case {
        const char* name;
        // Captureless lambdas convert to this plain function pointer.
        void (*Break)(Json&);
    } cases[] = {
        {"missing key", [](Json& j) { j.erase("companies"); }},
        {"unknown result", [](Json& j) { j["result"] = "maybe"; }},
        {"planned outcome in a run", [](Json& j) { j["companies"][0]["outcome"] = "planned"; }},
        {"failed without its error", [](Json& j) { j["result"] = "failed"; }},
        {"not updated without a reason", [](Json& j) { j["companies"][2]["reason"] = nullptr; }},
        {"errors without a failed statement", [](Json& j) { j["companies"][0]["failed_statements"] = 0; }},
        {"time without its offset", [](Json& j) { j["started"] = "2026-12-13T06:10:05"; }},
        {"hash of the wrong length", [](Json& j) { j["package"]["sha256"] = "abc"; }},
        {"a script path instead of a name", [](Json& j) { j["companies"][0]["scripts"][0] = "../1710.dbqz"; }},
        {"an extra key", [](Json& j) { j["warnings"] = Json::array(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json broken = good;
        c.Break(broken);
        // Any complaint counts; which rule refused the report is not checked.
        EXPECT_NE(SchemaErrors(scratch, broken.dump()), "");
    }
}

// 1765600000 is 04:26:40 UTC; Rome adds one hour in winter and two in summer, St. John's takes off
// three and a half, and the offset is written with a colon.
TEST(RunReport, TimesCarryTheirOffset) {
    const char* saved = std::getenv("TZ");
    // setenv may overwrite the string getenv returned, so the old value is copied first.
    const std::string keep = saved ? saved : "";
    struct Case {
        const char* zone;
        std::time_t t;
        const char* text;
    } cases[] = {
        {"UTC", 1765600000, "2025-12-13T04:26:40+00:00"},
        {"Europe/Rome", 1765600000, "2025-12-13T05:26:40+01:00"},    // winter
        {"Europe/Rome", 1751000000, "2025-06-27T06:53:20+02:00"},    // summer time
        {"America/St_Johns", 1765600000, "2025-12-13T00:56:40-03:30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        setenv("TZ", c.zone, 1);
        // tzset makes the local-time functions read the new TZ before formatting.
        tzset();
        EXPECT_EQ(Iso8601Local(c.t), c.text);
    }
    // Unset when it was unset, rather than set to empty, so later tests see the environment they
    // started with.
    if (saved) setenv("TZ", keep.c_str(), 1); else unsetenv("TZ");
    tzset();
}

}  // namespace
