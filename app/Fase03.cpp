// Phase 3: the installation run — services down, update copied, scripts per company, services
// up again, run log saved, temporary folder removed.
#include <ctime>

#include "app/CompanyUpdate.h"
#include "app/UpdateSteps.h"
#include "app/InstallRun.h"
#include "app/Manifest.h"
#include "app/RunSteps.h"
#include "app/uFrmUpdate.h"
#include "host/CorvanExtra.h"
#include "ui/Application.h"

void TfrmAutoUpdate::fase03() {
    bool installed = false;
    try {
        AddLog(LogClearMarker);
        pctrlUpdater->SetTabVisible(TabSheetFase02, false);
        pctrlUpdater->SetTabVisible(TabSheetFase03, true);
        // Page 1's grid shows each company's outcome as the run reaches it: its tab can be looked
        // at again, its buttons cannot start anything while the run goes on.
        btnAvanti->SetEnabled(false);
        btnEsci->SetEnabled(false);
        pctrlUpdater->SetTabVisible(TabSheetFase01, true);
        pctrlUpdater->SetActivePage(TabSheetFase03);
        FScriptList = std::make_unique<TScriptList>();
        FServices.Forget();
        FFailureReason.clear();
        FBackupFolder.clear();
        FResults.assign(FCompanies.size(), TCompanyResult{});
        Grid->Invalidate();

        std::exception_ptr failure;
        try {
            const std::string destination = CopyDestination(InstallRoot, InstallName);
            // What phase 2 found and what this run will do, before anything is touched.
            for (const std::string& note : FRunNotes) AddLog(note);
            for (const std::string& line : PlanLogLines(UpdateVID, FPlan)) AddLog(line);
            const TCopyImpact impact = AssessCopy(FL, InstallRoot);
            if (const std::string shortage = CopyRoomShortage(impact, InstallRoot, BackupBase()); !shortage.empty())
                throw Exception(shortage);
            StopServices();
            CopyWithBackup(FL, destination, InstallRoot, impact, BackupBase(), UpdateVID, FBackupFolder,
                           [this](const std::string& line) {
                               AddLog(line);
                               TApplication::PaintPending();
                           });
            CollectScripts();
            if (TabMem.Active() && TabMem.RecordCount() > 0) {
                TabMem.First();
                while (!TabMem.Eof()) {
                    ApplyCompanyUpdate();
                    TabMem.Next();
                }
            }
            LabelInstall->SetCaption(InstallDoneText(CompaniesNeedingAttention()));
            TApplication::PaintPending();
            btnFine->SetEnabled(true);
            installed = true;
        } catch (...) {
            failure = std::current_exception();
            FFailureReason = TApplication::CurrentExceptionMessage();
        }

        // Closing steps, whether the run above ended normally or not.
        FScriptList.reset();
        RestartServices();
        if (failure) AddLog("Installazione non riuscita: " + FFailureReason);
        for (std::size_t i = 0; i < FResults.size(); ++i) {
            if (FResults[i].Outcome != TCompanyOutcome::Pending) continue;
            FResults[i].Outcome = TCompanyOutcome::NotUpdated;
            FResults[i].Reason = "installazione non riuscita";
        }
        Grid->Invalidate();
        for (const std::string& line : SummaryLogLines(FCompanies, FResults)) AddLog(line);
        if (!FBackupFolder.empty())
            AddLog("La copia di sicurezza dei file sostituiti resta in " + FBackupFolder +
                   " fino al prossimo aggiornamento");
        FRunLogFile = RunLogFileName(InstallRoot, UpdateVID, LocalTimeNow());
        ListLog->SaveToFile(FRunLogFile);
        DeleteTmpDir();
        btnEsci->SetEnabled(true);
        // The question that closes the program speaks of success: it comes only after one.
        if (installed && AskOkCancel(ClosingQuestionText(CompaniesNeedingAttention())) == idOK)
            TApplication::Terminate();

        if (failure) std::rethrow_exception(failure);
    } catch (...) {
        InstallFailed();
    }
}

std::string TfrmAutoUpdate::BackupBase() const {
    // Beside the temporary folder: DR without its last folder (and without the trailing "/").
    std::string base = CopyDestination(DR, LastFolderName(DR));
    if (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

int TfrmAutoUpdate::CompaniesNeedingAttention() const {
    int n = 0;
    for (const TCompanyResult& r : FResults) n += NeedsAttention(r.Outcome) ? 1 : 0;
    return n;
}

void TfrmAutoUpdate::StopServices() {
    // No messages are processed until a service is down and a second has passed.
    FServices.Stop([this](const std::string& line) {
        AddLog(line);
        TApplication::PaintPending();
    });
}

void TfrmAutoUpdate::RestartServices() {
    FServices.Restart([this](const std::string& line) {
        AddLog(line);
        TApplication::PaintPending();
    });
}

void TfrmAutoUpdate::CollectScripts() {
    ::CollectScripts(*FScriptList, [this](const std::string& line) { AddLog(line); });
}

void TfrmAutoUpdate::ApplyCompanyUpdate() {
    const std::size_t row = static_cast<std::size_t>(TabMem.RecNo() - 1);
    TCompanyPlan plan;
    if (row < FCompanies.size()) plan.Company = FCompanies[row];
    // What the table holds is what runs (a long database name is cut to the field's size).
    plan.Company.Database = TabMemDTDATA->AsString();
    plan.Company.VID = TabMemDTVID->AsString();
    plan.Company.HasServerTrigger = TabMemDTTRIG->AsBoolean();
    plan.Company.HasClientTrigger = TabMemDTTRIN->AsBoolean();
    if (!plan.Company.Readable) {
        SetCompanyResult(ExcludedCompanyResult(plan));
        return;
    }
    plan.Scripts = PlanCompanyScripts(FScriptList->Names(), TrimText(plan.Company.VID), plan.Company.HasServerTrigger,
                                      plan.Company.HasClientTrigger);
    const TLaunchScript launch = [this](const std::string& schema, const std::string& file) {
        FFailedStatements = 0;
        TScriptOutcome outcome;
        outcome.Ran = LaunchScript(schema, file);
        outcome.FailedStatements = FFailedStatements;
        return outcome;
    };
    SetCompanyResult(UpdateCompany(MyLibs, plan, GetInstallRoot() + "Update/", LastScriptVid(FScriptList->Names()),
                                   launch, [this](const std::string& line) { AddLog(line); }));
}

void TfrmAutoUpdate::SetCompanyResult(const TCompanyResult& result) {
    const std::size_t row = static_cast<std::size_t>(TabMem.RecNo() - 1);
    if (row < FResults.size()) FResults[row] = result;
    // A company shows its new version only when every statement went through; otherwise the
    // version it had stays, beside the mark that says what went wrong.
    if (result.Outcome == TCompanyOutcome::Updated && !result.VidAfter.empty()) {
        TabMem.Edit();
        TabMemDTVERS->SetAsString(result.VersioneAfter);
        TabMemDTVID->SetAsString(result.VidAfter);
        TabMem.Post();
    }
    Grid->Invalidate();
}

void TfrmAutoUpdate::InstallFailed() {
    LabelInstall->SetFontColor(clr::Red);
    LabelInstall->SetBold(true);
    LabelInstall->SetCaption(txt::InstallFailedText);
    TApplication::PaintPending();
    AskOkCancel(FFailureReason.empty() ? std::string(txt::InstallFailedBox)
                                       : std::string(txt::InstallFailedBox) + "\n" + FFailureReason);
}

// ---------------------------------------------------------------- scripts

bool TfrmAutoUpdate::LaunchScript(const std::string& pSchema, const std::string& pScriptFile) {
    bool result = true;
    try {
        try {
            dbScriptUpdater.SQL().Clear();
            dbScriptUpdater.SQL().LoadFromFile(pScriptFile);
            dbScriptUpdater.MacroByName("DatabaseName").SetValue(pSchema);
            pBarScript->SetMax(dbScriptUpdater.Statements().Count());
            dbScriptUpdater.Execute();
        } catch (...) {
            pBarScript->SetPosition(0);
            pBarScript->SetMin(0);
            throw;
        }
        pBarScript->SetPosition(0);
        pBarScript->SetMin(0);
    } catch (...) {
        result = false;
    }
    return result;
}

void TfrmAutoUpdate::dbScriptUpdaterAfterExecute(TDAScriptProcessor*, const std::string&) {
    pBarScript->StepBy(1);
    pBarScript->Repaint();
    TApplication::ProcessMessages();
}

void TfrmAutoUpdate::dbScriptUpdaterError(TDAScript*, const std::exception& E, const std::string& SQL,
                                          TErrorAction& Action) {
    ++FFailedStatements;
    LogFailedStatement([this](const std::string& line) { AddLog(line); }, E, SQL);
    Action = eaContinue;
}
