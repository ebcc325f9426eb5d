/*
 * Turns the catalogue's entries into per-company plans, and turns plans and result records into
 * text. The text covers the plan's log lines, the closing summary, each outcome's short status and
 * the closing messages that count the companies needing attention. The functions only read their
 * arguments and build new values, so a run with a window and one without get the same lines.
 * OneLine flattens server messages so that each one fits on a single log line.
 */
#include "app/CompanyRun.h"

#include "app/Manifest.h"
#include "base/Format.h"

std::vector<TCompanyPlan> PlanRun(const std::vector<TCompanyEntry>& companies,
                                  const std::vector<std::string>& scriptList) {
    std::vector<TCompanyPlan> plan;
    plan.reserve(companies.size());
    for (const TCompanyEntry& c : companies) {
        TCompanyPlan p;
        p.Company = c;
        // An unreadable company has no known VID, so it gets no scripts and is only marked
        // excluded.
        p.Excluded = !c.Readable;
        if (!p.Excluded)
            p.Scripts = PlanCompanyScripts(scriptList, TrimText(c.VID), c.HasServerTrigger, c.HasClientTrigger);
        plan.push_back(std::move(p));
    }
    return plan;
}

namespace {
// A company named "Alfa" with the database "KDF0102 " gives "Alfa (KDF0102)".
std::string Label(const TCompanyEntry& c) { return c.Name + " (" + TrimText(c.Database) + ")"; }
}  // namespace

std::vector<std::string> PlanLogLines(const std::string& updateVid, const std::vector<TCompanyPlan>& plan) {
    std::vector<std::string> lines;
    lines.push_back("Piano dell'aggiornamento " + updateVid + ":");
    if (plan.empty()) lines.push_back("- nessuna azienda da aggiornare");
    for (const TCompanyPlan& p : plan) {
        std::string line = "- " + Label(p.Company);
        if (p.Excluded) {
            line += ": esclusa, versione non leggibile (" + p.Company.Problem + ")";
        } else if (p.Scripts.empty()) {
            line += " VID " + TrimText(p.Company.VID) + ": nessuno script da eseguire";
        } else {
            line += " VID " + TrimText(p.Company.VID) + ": ";
            for (std::size_t i = 0; i < p.Scripts.size(); ++i) line += (i ? ", " : "") + p.Scripts[i].FileName();
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

TCompanyOutcome OutcomeOf(int scriptsRun, int failedStatements) {
    // Running no script counts as up to date whatever failedStatements says, so a company with no
    // scripts never needs attention.
    if (scriptsRun == 0) return TCompanyOutcome::UpToDate;
    return failedStatements == 0 ? TCompanyOutcome::Updated : TCompanyOutcome::UpdatedWithErrors;
}

bool NeedsAttention(TCompanyOutcome outcome) {
    return outcome == TCompanyOutcome::UpdatedWithErrors || outcome == TCompanyOutcome::NotUpdated ||
           outcome == TCompanyOutcome::Pending;
}

std::string OutcomeText(const TCompanyResult& r) {
    switch (r.Outcome) {
        case TCompanyOutcome::Updated:
            return "aggiornata";
        case TCompanyOutcome::UpdatedWithErrors:
            return r.FailedStatements == 1 ? "aggiornata, 1 istruzione non riuscita"
                                           : Format("aggiornata, %d istruzioni non riuscite", r.FailedStatements);
        case TCompanyOutcome::NotUpdated:
            return r.Reason.empty() ? "non aggiornata" : "non aggiornata: " + r.Reason;
        case TCompanyOutcome::UpToDate:
            return "già aggiornata";
        case TCompanyOutcome::Pending:
            // Pending, and any value outside the listed cases, falls through to the text below,
            // which says the run never reached the company.
            break;
    }
    return "non aggiornata: l'aggiornamento non è arrivato a questa azienda";
}

std::vector<std::string> SummaryLogLines(const std::vector<TCompanyEntry>& companies,
                                         const std::vector<TCompanyResult>& results) {
    std::vector<std::string> lines;
    lines.push_back("Esito dell'aggiornamento per azienda:");
    for (std::size_t i = 0; i < companies.size(); ++i) {
        // When results is shorter than companies, each missing entry reads as a default result,
        // which is Pending. Results past the end of companies are ignored.
        const TCompanyResult none;
        const TCompanyResult& r = i < results.size() ? results[i] : none;
        lines.push_back("- " + Label(companies[i]) + ": " + OutcomeText(r));
    }
    return lines;
}

std::string ClosingQuestionText(int n) {
    // A count of zero or less keeps the plain success text. A count of 1 or more adds the number,
    // in the singular or the plural.
    if (n <= 0) return "Aggiornamento effetuato con successo,chiudere il programma di aggiornamento?";
    return (n == 1 ? std::string("Aggiornamento effettuato, ma 1 azienda richiede attenzione (vedere il log).")
                   : Format("Aggiornamento effettuato, ma %d aziende richiedono attenzione (vedere il log).", n)) +
           " Chiudere il programma di aggiornamento?";
}

std::string InstallDoneText(int n) {
    if (n <= 0) return "Aggiornamento effetuato con successo";
    return n == 1 ? std::string("Aggiornamento effettuato, 1 azienda richiede attenzione")
                  : Format("Aggiornamento effettuato, %d aziende richiedono attenzione", n);
}

std::string OneLine(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        // The cast to unsigned char keeps bytes of 0x80 and above, such as UTF-8 accented letters,
        // from counting as blanks. Space and all control characters do count.
        const bool blank = static_cast<unsigned char>(ch) <= 0x20;
        // A blank at the start or right after another blank is dropped, so "  a\r\n b " becomes "a
        // b " here and "a b" once the trailing space is removed.
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : ch;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}
