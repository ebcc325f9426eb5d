/*
 * Builds the run report as a JSON object that keeps its keys in insertion order, turns the enums
 * into their fixed names, and writes the text through a ".part" file that is then renamed onto the
 * target. RunReportJson assembles PackageJson and CompanyJson. WriteRunReport and
 * CanWriteRunReport use the same temporary name, so the check opens the same file that the write
 * will open.
 */
#include "app/RunReport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

const char* ResultName(TRunResult r) {
    switch (r) {
        case TRunResult::Ok: return "ok";
        case TRunResult::Partial: return "partial";
        case TRunResult::Failed: return "failed";
    }
    // Values outside the enumerators fall through the switch and are named as a failure.
    return "failed";
}

const char* SourceName(TUpdateSource s) {
    switch (s) {
        case TUpdateSource::Local: return "local";
        case TUpdateSource::Primary: return "primary";
        case TUpdateSource::Fallback: return "fallback";
    }
    return "local";
}

const char* OutcomeName(TReportOutcome o) {
    switch (o) {
        case TReportOutcome::Updated: return "updated";
        case TReportOutcome::UpdatedWithErrors: return "updated_with_errors";
        case TReportOutcome::NotUpdated: return "not_updated";
        case TReportOutcome::UpToDate: return "up_to_date";
        case TReportOutcome::Planned: return "planned";
    }
    return "not_updated";
}

// Any company updated with errors or not updated makes the run partial; an empty list counts as
// ok.
TRunResult ResultOfInstalledRun(const std::vector<TCompanyReport>& companies) {
    for (const TCompanyReport& c : companies)
        if (c.Outcome == TReportOutcome::UpdatedWithErrors || c.Outcome == TReportOutcome::NotUpdated)
            return TRunResult::Partial;
    return TRunResult::Ok;
}

int RunExitCode(TRunResult r) {
    switch (r) {
        case TRunResult::Ok: return ecOk;
        case TRunResult::Partial: return ecPartial;
        case TRunResult::Failed: return ecFailed;
    }
    // An unknown result exits as failed.
    return ecFailed;
}

std::string Iso8601Local(std::time_t t) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    // %z gives "+0100"; ISO 8601's extended form wants "+01:00". The offset is computed rather
    // than taken from %z, which some C libraries print as a zone name.
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &t);
#else
    gmtime_r(&t, &utc);
#endif
    // With the local DST flag copied over, mktime reads the UTC fields under the same DST rule, so
    // the difference is the zone offset alone: at +01:00 the UTC fields lie an hour behind, mktime
    // gives 3600 s less, and the offset is +3600.
    utc.tm_isdst = local.tm_isdst;
    const long offsetSeconds = static_cast<long>(std::difftime(std::mktime(&local), std::mktime(&utc)));
    // Offsets lie within a day either way.
    const int minutes = static_cast<int>((offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) / 60 % (24 * 60));
    char offset[8];
    std::snprintf(offset, sizeof offset, "%c%02d:%02d", offsetSeconds < 0 ? '-' : '+', minutes / 60 % 100, minutes % 60);
    return std::string(stamp) + offset;
}

namespace {

// An absent text becomes JSON null, not an empty string, so a reader can tell the two apart.
Json OrNull(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Json PackageJson(const TPackageReport& p) {
    Json j;
    j["name"] = p.Name;
    j["bytes"] = p.Bytes ? Json(*p.Bytes) : Json(nullptr);
    j["sha256"] = OrNull(p.Sha256);
    j["verified"] = p.Verified;
    return j;
}

Json CompanyJson(const TCompanyReport& c) {
    Json j;
    j["name"] = c.Name;
    j["database"] = c.Database;
    j["from"] = c.From;
    j["to"] = c.To;
    j["outcome"] = OutcomeName(c.Outcome);
    j["scripts"] = c.Scripts;
    j["failed_statements"] = c.FailedStatements;
    j["reason"] = OrNull(c.Reason);
    return j;
}

}  // namespace

std::string RunReportJson(const TRunReport& report) {
    Json j;
    j["result"] = ResultName(report.Result);
    j["vid"] = OrNull(report.Vid);
    // The source is an optional enum, so it is given either its fixed name or null.
    j["source"] = report.Source ? Json(SourceName(*report.Source)) : Json(nullptr);
    j["package"] = report.Package ? PackageJson(*report.Package) : Json(nullptr);
    j["started"] = Iso8601Local(report.Started);
    j["ended"] = Iso8601Local(report.Ended);
    j["log"] = OrNull(report.Log);
    j["error"] = OrNull(report.Error);
    j["plan"] = report.Plan;
    // Starting from an explicit array makes "companies" come out as [] rather than null when there
    // are none.
    Json companies = Json::array();
    for (const TCompanyReport& c : report.Companies) companies.push_back(CompanyJson(c));
    j["companies"] = std::move(companies);
    // Texts come from databases and servers; one stray byte must not cost the whole report.
    return j.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace) + "\n";
}

bool CanWriteRunReport(const std::string& path, std::string& errorText) {
    // This is the same temporary name that WriteRunReport uses, so a folder that refuses that file
    // is found before the run.
    const std::string temp = path + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) {
        errorText = temp + ": " + std::strerror(errno);
        return false;
    }
    std::fclose(f);
    // The probe file is removed again; a report already at path is not touched.
    std::remove(temp.c_str());
    return true;
}

bool WriteRunReport(const std::string& path, const TRunReport& report, std::string& errorText) {
    const std::string text = RunReportJson(report);
    const std::string temp = path + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) {
        errorText = temp + ": " + std::strerror(errno);
        return false;
    }
    // Both the byte count and fclose are checked, because buffered data may fail only when the
    // file is closed.
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        errorText = temp + ": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
#ifdef _WIN32
    std::remove(path.c_str());  // rename does not replace on Windows
#endif
    // On failure the .part file is removed, so no temporary file is left behind; errorText names
    // the target here and the temporary file above.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        errorText = path + ": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}
