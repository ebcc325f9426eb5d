#pragma once
// The machine-readable account of one unattended run (or plan), written as JSON for the operator's
// tools. Its shape is fixed by docs/run-report.schema.json; the exit status of the run follows
// from the same record (RunExitCode).
//
//   result      "ok" | "partial" | "failed"
//   vid         the update id named by the manifest, or null when none was found
//   source      "local" | "primary" | "fallback", or null
//   package     {name, bytes, sha256, verified}, or null before the package was fetched
//   started     ISO 8601 local time with its offset, e.g. 2026-12-13T06:10:05+01:00
//   ended       likewise
//   log         the run log file (.uplog), or null when the run did not get that far
//   error       the failure's text, or null
//   plan        true for a plan (nothing changed), false for a run
//   companies   one object per company, in catalogue order (TCompanyReport)
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

enum class TRunResult { Ok, Partial, Failed };

enum class TUpdateSource { Local, Primary, Fallback };

enum class TReportOutcome {
    Updated,            // every statement of its scripts succeeded
    UpdatedWithErrors,  // its scripts ran, some statements failed
    NotUpdated,         // nothing ran: no connection, unreadable version, lock held, ...
    UpToDate,           // no script is newer than its VID
    Planned,            // a plan: the scripts it would get
};

// Exit statuses of the command-line mode.
enum TExitCode : int {
    ecOk = 0,        // every company updated or already up to date (also: nothing to do), or a plan
    ecFailed = 1,    // nothing installed
    ecPartial = 2,   // installed, but at least one company needs attention
    ecUsage = 64,    // bad command line
};

struct TPackageReport {
    std::string Name;                  // file name of the package, e.g. 1711.zip
    std::optional<std::int64_t> Bytes;  // its size once fetched
    std::optional<std::string> Sha256;  // lower-case hex of the fetched file
    bool Verified = false;              // matched the manifest's SHA256 line
};

struct TCompanyReport {
    std::string Name;
    std::string Database;
    std::string From;                   // VID before the run
    std::string To;                     // VID after the run (a plan: after the planned scripts)
    TReportOutcome Outcome = TReportOutcome::NotUpdated;
    std::vector<std::string> Scripts;   // file names run (or planned), in order
    int FailedStatements = 0;
    std::optional<std::string> Reason;  // why it was not updated
};

struct TRunReport {
    TRunResult Result = TRunResult::Failed;
    std::optional<std::string> Vid;
    std::optional<TUpdateSource> Source;
    std::optional<TPackageReport> Package;
    std::time_t Started = 0;
    std::time_t Ended = 0;
    std::optional<std::string> Log;
    std::optional<std::string> Error;
    bool Plan = false;
    std::vector<TCompanyReport> Companies;
};

const char* ResultName(TRunResult r);
const char* SourceName(TUpdateSource s);
const char* OutcomeName(TReportOutcome o);

// The result of a run that installed the update (or of a plan): ok when every company is
// updated, up to date or planned; partial otherwise.
TRunResult ResultOfInstalledRun(const std::vector<TCompanyReport>& companies);

int RunExitCode(TRunResult r);

// "yyyy-mm-ddThh:mm:ss+hh:mm" of a moment in the local time zone.
std::string Iso8601Local(std::time_t t);

// The report as JSON text (UTF-8, two-space indentation, keys in the order above, ending in a
// line feed). Bytes that are not UTF-8 in a text become U+FFFD.
std::string RunReportJson(const TRunReport& report);

// Writes the report to path (through a temporary file beside it, so that a reader never sees
// half a report). False with errorText on failure.
bool WriteRunReport(const std::string& path, const TRunReport& report, std::string& errorText);

// Whether a report can be written to path (its temporary file is made and removed again): asked
// before a run, so that a report path that cannot work stops the run before anything is done.
bool CanWriteRunReport(const std::string& path, std::string& errorText);
