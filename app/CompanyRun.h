#pragma once
// What an update run knows and decides per company, as plain data: the catalogue's reading of
// each company, the plan (which scripts phase 3 will run on it, or why none), and the outcome
// each company ends the run with. The wizard shows these in its grid and its log; a run without
// a window reports the same records.
#include <string>
#include <vector>

#include "app/ScriptPlan.h"

// One company as the catalogue read it.
struct TCompanyEntry {
    std::string Name;      // librerie.nome
    std::string Database;  // "KDF" + Studio + Ditta
    std::string Versione;  // _versione.versione (first row)
    std::string VID;       // _versione.VID (first row)
    bool HasServerTrigger = false;  // tri_DODURI00
    bool HasClientTrigger = false;  // tci_DODURI00
    // False when its database could not be read (missing database or version table, a failing
    // query): it is listed, left out of the run, and Problem says why.
    bool Readable = true;
    std::string Problem;
};

// The scripts phase 3 runs on one company, or why it runs none.
struct TCompanyPlan {
    TCompanyEntry Company;
    std::vector<TScriptRun> Scripts;  // in the order they run
    bool Excluded = false;            // not readable: nothing runs, the company is not updated
};

std::vector<TCompanyPlan> PlanRun(const std::vector<TCompanyEntry>& companies,
                                  const std::vector<std::string>& scriptList);

// The plan as log lines, oldest first: a heading, then one line per company.
std::vector<std::string> PlanLogLines(const std::string& updateVid, const std::vector<TCompanyPlan>& plan);

enum class TCompanyOutcome {
    Pending,            // the run has not reached it (yet)
    Updated,            // every script ran, every statement succeeded
    UpdatedWithErrors,  // the scripts ran; FailedStatements of their statements failed
    NotUpdated,         // nothing ran: not readable, no connection, its lock held, copy failed
    UpToDate,           // no script was due
};

struct TCompanyResult {
    TCompanyOutcome Outcome = TCompanyOutcome::Pending;
    std::vector<std::string> ScriptsRun;  // file names, in order
    // Statements that failed, plus scripts that could not be run at all (each counts one).
    int FailedStatements = 0;
    std::string Reason;  // why NotUpdated
    // The version row read back after the scripts (empty when it could not be read).
    std::string VersioneAfter, VidAfter;
};

// The outcome of a company whose scripts ran (or none was due), from what they reported.
TCompanyOutcome OutcomeOf(int scriptsRun, int failedStatements);

// Whether the company needs the operator's attention after the run.
bool NeedsAttention(TCompanyOutcome outcome);

// "aggiornata", "aggiornata, 2 istruzioni non riuscite", "non aggiornata: ...", "già aggiornata".
std::string OutcomeText(const TCompanyResult& result);

// The closing summary, oldest line first: a heading and one line per company.
std::vector<std::string> SummaryLogLines(const std::vector<TCompanyEntry>& companies,
                                         const std::vector<TCompanyResult>& results);

// A message as one log line: line breaks and other control characters become single spaces,
// and the ends are trimmed (server messages may carry a break before their SQL state).
std::string OneLine(const std::string& text);

// The closing question after a successful installation: the usual text when no company
// needs attention, otherwise one that says how many do.
std::string ClosingQuestionText(int companiesNeedingAttention);
// The page-3 status after a successful installation, likewise.
std::string InstallDoneText(int companiesNeedingAttention);
