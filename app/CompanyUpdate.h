#pragma once
// One company's update step: under the company's named lock on the server, its planned scripts
// run one after the other over the given connection, and an outcome record comes back. The step
// uses only the connection it is given, so steps for different companies can run side by side,
// each on a connection of its own.
#include <functional>
#include <string>

#include "app/CompanyRun.h"

class TCustomMyConnection;

namespace txt {
// The rule above and below a failed statement's block in the log.
inline constexpr const char* ErrorRule = "*********************************************";  // 45 asterisks
}  // namespace txt

// What running one script reported.
struct TScriptOutcome {
    bool Ran = false;          // false: the script could not be read or run at all
    int FailedStatements = 0;  // statements that failed and were passed over
};

// Runs one script file on a company database ("DatabaseName" macro = schema).
using TLaunchScript = std::function<TScriptOutcome(const std::string& schema, const std::string& scriptFile)>;
// Receives each log line as it is written.
using TLogLine = std::function<void(const std::string& line)>;

// The name of the server-side lock that guards one company database while its scripts run
// (GET_LOCK names are server-wide, so two machines updating the same server meet on it).
std::string CompanyLockName(const std::string& database);

// The log lines are the installation run's: "Begin Apply Update For", "Current VID = ", a
// "Launch Script ..." line per script, "Last Update VID = ", "End Apply Update For". The lock is
// taken only when a script is due (GET_LOCK with no wait: a held lock means another run is at
// this company now, and it is reported as not updated) and released before returning; a lost
// connection releases it on the server too.
// A company left out of the run because its version could not be read: not updated, and why.
TCompanyResult ExcludedCompanyResult(const TCompanyPlan& plan);

// The log's block for a script statement that failed and was passed over: a rule, the error's
// message, "Errore su: ", the statement, a rule.
void LogFailedStatement(const TLogLine& log, const std::exception& error, const std::string& sql);

TCompanyResult UpdateCompany(TCustomMyConnection& connection, const TCompanyPlan& plan,
                             const std::string& scriptFolder, const std::string& lastScriptVid,
                             const TLaunchScript& launch, const TLogLine& log);
