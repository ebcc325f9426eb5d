// Phase 3: the installation run — services down, update copied, scripts per company, services
// up again, run log saved, temporary folder removed.
#include <ctime>

#include "app/InstallRun.h"
#include "app/Manifest.h"
#include "app/uFrmUpdate.h"
#include "host/CorvanExtra.h"
#include "ui/Application.h"

void TfrmAutoUpdate::fase03() {
    try {
        AddLog(LogClearMarker);
        pctrlUpdater->SetTabVisible(TabSheetFase02, false);
        pctrlUpdater->SetTabVisible(TabSheetFase03, true);
        FScriptList = std::make_unique<TScriptList>();
        FWasRunning.fill(false);

        std::exception_ptr failure;
        try {
            const std::string destination = CopyDestination(InstallRoot, InstallName);
            StopServices();
            AddLog("Copy update dirercory from " + FL);
            AddLog("Copy update dirercory  to " + destination);
            TApplication::PaintPending();
            std::string copyError;
            if (!CopyFolder(FL, destination, copyError) && !copyError.empty())
                AddLog("Errore Copia Cartella: " + copyError);
            CollectScripts();
            if (TabMem.Active() && TabMem.RecordCount() > 0) {
                TabMem.First();
                while (!TabMem.Eof()) {
                    ApplyCompanyUpdate();
                    TabMem.Next();
                }
            }
            LabelInstall->SetCaption(txt::InstallDone);
            TApplication::PaintPending();
            btnFine->SetEnabled(true);
        } catch (...) {
            failure = std::current_exception();
        }

        // Closing steps, whether the run above ended normally or not.
        FScriptList.reset();
        RestartServices();
        std::time_t now = std::time(nullptr);
        std::tm local{};
#ifdef _WIN32
        localtime_s(&local, &now);
#else
        localtime_r(&now, &local);
#endif
        FRunLogFile = RunLogFileName(InstallRoot, UpdateVID, local);
        ListLog->SaveToFile(FRunLogFile);
        DeleteTmpDir();
        if (AskOkCancel(txt::CloseQuestion) == idOK) TApplication::Terminate();

        if (failure) std::rethrow_exception(failure);
    } catch (...) {
        InstallFailed();
    }
}

void TfrmAutoUpdate::StopServices() {
    AddLog("Stop QZ Services");
    const auto& table = ProductProcesses();
    // Every process is looked for before anything is stopped.
    for (std::size_t i = 0; i < table.size(); ++i) FWasRunning[i] = IsProcessRunning(table[i].Executable);
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!FWasRunning[i]) continue;
        AddLog(table[i].StopLog);
        // No messages are processed until the service is down and a second has passed.
        TApplication::PaintPending();
        if (table[i].IsService) {
            RunAndWait(StopCommand(table[i]), false);
        } else {
            KillProcess(FindProcessId(table[i].Executable));
        }
        WaitSeconds(1);
    }
}

void TfrmAutoUpdate::RestartServices() {
    AddLog("Restart QZ Services");
    const auto& table = ProductProcesses();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const TProductProcess& p = table[i];
        if (!p.IsService || !FWasRunning[i]) continue;
        // The listening service is started whenever it ran before; the others only when they
        // have not come back by themselves.
        const bool runningNow = p.RestartWithoutCheck ? false : IsProcessRunning(p.Executable);
        if (!ShouldRestart(p, true, runningNow)) continue;
        AddLog(p.RestartLog);
        TApplication::PaintPending();
        RunAndWait(StartCommand(p), false);
        WaitSeconds(1);
    }
}

void TfrmAutoUpdate::CollectScripts() {
    AddLog("Load Script Update");
    const std::string folder = GetInstallRoot() + "Update/";
    for (const std::string& mask : ScriptMasks)
        for (const std::string& name : ListScriptFiles(folder, mask)) FScriptList->Add(name);
}

void TfrmAutoUpdate::ApplyCompanyUpdate() {
    const std::string database = TrimText(TabMemDTDATA->AsString());
    const std::string currentVid = TrimText(TabMemDTVID->AsString());
    const bool trig = TabMemDTTRIG->AsBoolean();
    const bool trin = TabMemDTTRIN->AsBoolean();
    AddLog("Begin Apply Update For " + database);
    AddLog("Current VID = " + currentVid);
    const std::string folder = GetInstallRoot() + "Update/";
    for (const TScriptRun& run : PlanCompanyScripts(FScriptList->Names(), currentVid, trig, trin)) {
        AddLog(run.LogLine());
        LaunchScript(database, folder + run.FileName());
    }
    AddLog("Last Update VID = " + LastScriptVid(FScriptList->Names()));
    AddLog("End Apply Update For " + database);
}

void TfrmAutoUpdate::InstallFailed() {
    LabelInstall->SetFontColor(clr::Red);
    LabelInstall->SetBold(true);
    LabelInstall->SetCaption(txt::InstallFailedText);
    TApplication::PaintPending();
    AskOkCancel(txt::InstallFailedBox);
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
    const auto* ours = dynamic_cast<const Exception*>(&E);
    AddLog(txt::ErrorRule);
    AddLog(ours != nullptr ? ours->Message() : std::string(E.what()));
    AddLog("Errore su: ");
    AddLog(SQL);
    AddLog(txt::ErrorRule);
    Action = eaContinue;
}
