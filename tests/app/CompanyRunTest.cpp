// The run as data: the plan per company, the outcomes and the texts that report them.
#include "app/CompanyRun.h"

#include <gtest/gtest.h>

namespace {

// Builds an entry from the arguments alone; trig fills HasServerTrigger and trin HasClientTrigger,
// and every other field keeps the default of TCompanyEntry.
TCompanyEntry Company(const std::string& name, const std::string& db, const std::string& vid, bool trig = false,
                      bool trin = false) {
    TCompanyEntry c;
    c.Name = name;
    c.Database = db;
    c.VID = vid;
    c.HasServerTrigger = trig;
    c.HasClientTrigger = trin;
    return c;
}

TEST(CompanyRun, PlanListsEachCompanysScriptsOrWhyNone) {
    TCompanyEntry broken = Company("Arredamenti Neri", "KDF0401", "");
    broken.Readable = false;
    broken.Problem = "Table 'KDF0401._versione' doesn't exist";
    const std::vector<TCompanyEntry> companies = {
        Company("Alfa", "KDF0101", "1709", true, true), broken, Company("Bottega", "KDF0102", "1708", false, true),
        Company("Perù", "KDF0301", "1711 ")};
    // Alfa at VID 1709 gets the four scripts after 1709.dbqz, so a script named with the company's
    // own VID is not planned. Bottega at 1708, with only a client trigger, also gets four:
    // 1709.dbqz, 1710.dbqz, 1710.trcqz and 1711.dbqz, but not 1710.trgqz.
    const std::vector<std::string> scripts = {"1709.dbqz", "1710.dbqz", "1710.trcqz", "1710.trgqz", "1711.dbqz"};
    const std::vector<TCompanyPlan> plan = PlanRun(companies, scripts);
    ASSERT_EQ(plan.size(), 4u);
    EXPECT_EQ(plan[0].Scripts.size(), 4u);
    EXPECT_TRUE(plan[1].Excluded);
    EXPECT_TRUE(plan[1].Scripts.empty());  // no version: nothing can be chosen for it
    EXPECT_EQ(plan[2].Scripts.size(), 4u);
    // Perù's VID "1711 " counts as 1711, as its log line shows, so no script lies beyond it.
    EXPECT_TRUE(plan[3].Scripts.empty());
    // One line per plan entry, in the plan's order, after a heading naming the target VID. An
    // unreadable company shows its Problem in parentheses instead of a VID.
    EXPECT_EQ(PlanLogLines("1711", plan),
              (std::vector<std::string>{
                  "Piano dell'aggiornamento 1711:",
                  "- Alfa (KDF0101) VID 1709: 1710.dbqz, 1710.trcqz, 1710.trgqz, 1711.dbqz",
                  "- Arredamenti Neri (KDF0401): esclusa, versione non leggibile (Table 'KDF0401._versione' doesn't "
                  "exist)",
                  "- Bottega (KDF0102) VID 1708: 1709.dbqz, 1710.dbqz, 1710.trcqz, 1711.dbqz",
                  "- Perù (KDF0301) VID 1711: nessuno script da eseguire",
              }));
    // An empty plan still yields the heading, followed by a line saying there is no company to
    // update.
    EXPECT_EQ(PlanLogLines("1711", {}),
              (std::vector<std::string>{"Piano dell'aggiornamento 1711:", "- nessuna azienda da aggiornare"}));
}

TEST(CompanyRun, OutcomesAndTheirTexts) {
    // A zero first count gives UpToDate. A nonzero first count gives Updated when the second is
    // zero and UpdatedWithErrors when it is not.
    EXPECT_EQ(OutcomeOf(0, 0), TCompanyOutcome::UpToDate);
    EXPECT_EQ(OutcomeOf(3, 0), TCompanyOutcome::Updated);
    EXPECT_EQ(OutcomeOf(3, 2), TCompanyOutcome::UpdatedWithErrors);

    struct Case {
        TCompanyOutcome outcome;
        int failed;
        std::string reason;
        std::string text;
        bool attention;
    };
    // The count in UpdatedWithErrors picks singular or plural text (1 istruzione, 12 istruzioni).
    // NotUpdated appends Reason after a colon, and Pending has a fixed text. Only Updated and
    // UpToDate need no attention.
    const std::vector<Case> cases = {
        {TCompanyOutcome::Updated, 0, "", "aggiornata", false},
        {TCompanyOutcome::UpToDate, 0, "", "già aggiornata", false},
        {TCompanyOutcome::UpdatedWithErrors, 1, "", "aggiornata, 1 istruzione non riuscita", true},
        {TCompanyOutcome::UpdatedWithErrors, 12, "", "aggiornata, 12 istruzioni non riuscite", true},
        {TCompanyOutcome::NotUpdated, 0, "lock", "non aggiornata: lock", true},
        {TCompanyOutcome::Pending, 0, "", "non aggiornata: l'aggiornamento non è arrivato a questa azienda", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TCompanyResult r;
        r.Outcome = c.outcome;
        r.FailedStatements = c.failed;
        r.Reason = c.reason;
        EXPECT_EQ(OutcomeText(r), c.text);
        EXPECT_EQ(NeedsAttention(c.outcome), c.attention);
    }
}

TEST(CompanyRun, SummaryAndClosingTexts) {
    TCompanyResult updated, errors;
    updated.Outcome = TCompanyOutcome::Updated;
    errors.Outcome = TCompanyOutcome::UpdatedWithErrors;
    errors.FailedStatements = 2;
    // Results pair with companies by position, and the trailing space in "KDF0102 " is gone from
    // the printed database name.
    EXPECT_EQ(SummaryLogLines({Company("Alfa", "KDF0101", "1709"), Company("Bottega", "KDF0102 ", "1708")},
                              {updated, errors}),
              (std::vector<std::string>{"Esito dell'aggiornamento per azienda:", "- Alfa (KDF0101): aggiornata",
                                        "- Bottega (KDF0102): aggiornata, 2 istruzioni non riuscite"}));
    // Every company fine: the usual texts, word for word.
    EXPECT_EQ(ClosingQuestionText(0), "Aggiornamento effetuato con successo,chiudere il programma di aggiornamento?");
    EXPECT_EQ(InstallDoneText(0), "Aggiornamento effetuato con successo");
    // One company needing attention takes the singular verb and three take the plural; both point
    // the operator to the log.
    EXPECT_EQ(ClosingQuestionText(1),
              "Aggiornamento effettuato, ma 1 azienda richiede attenzione (vedere il log). Chiudere il programma di "
              "aggiornamento?");
    EXPECT_EQ(ClosingQuestionText(3),
              "Aggiornamento effettuato, ma 3 aziende richiedono attenzione (vedere il log). Chiudere il programma di "
              "aggiornamento?");
    EXPECT_EQ(InstallDoneText(2), "Aggiornamento effettuato, 2 aziende richiedono attenzione");
}

TEST(CompanyRun, MessagesBecomeOneLine) {
    // The leading newline is dropped. In the next case the CR, LF and tab between a and b, and the
    // double space, each collapse to one space, and the trailing space and newline go.
    EXPECT_EQ(OneLine("\n#42S02Table 'KDF0401._versione' doesn't exist"), "#42S02Table 'KDF0401._versione' doesn't exist");
    EXPECT_EQ(OneLine("a\r\n\tb  c \n"), "a b c");
    EXPECT_EQ(OneLine(""), "");
}

}  // namespace
