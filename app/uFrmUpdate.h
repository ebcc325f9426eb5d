#pragma once
// The update wizard: one fixed-size window with three pages, shown one at a time.
//   page 1 "Controllo Installazione"     checks the installation, finds the newest update (VID)
//                                        and lists the companies with their versions (fase01)
//   page 2 "Download Aggiornamento"      downloads and unpacks the update package (fase02)
//   page 3 "Installazione Aggiornameto"  stops the services, copies the update, runs the SQL
//                                        scripts per company, restarts, saves the log (fase03)
// Everything runs on the window's thread; the window keeps repainting because pending messages
// are processed after every log line, every transfer progress and every script statement.
//
// What the phases compute lives in small functions (Manifest.h, ScriptPlan.h, InstallRun.h);
// this class holds the controls, the components and the order of the steps.
#include <array>
#include <memory>
#include <vector>
#include <string>

#include "app/CompanyRun.h"
#include "app/CompanyUpdate.h"
#include "app/CompanyTable.h"
#include "app/InstallBackup.h"
#include "app/PackageCheck.h"
#include "app/ProductServices.h"
#include "app/ScriptPlan.h"
#include "app/UpdateSteps.h"
#include "app/WizardValues.h"
#include "db/DAScript.h"
#include "db/MyAccess.h"
#include "db/MyScript.h"
#include "db/VirtualTable.h"
#include "http/IdHTTP.h"
#include "ui/Controls.h"
#include "ui/DBGrid.h"
#include "ui/Form.h"
#include "ui/ListBox.h"
#include "ui/PageControl.h"
#include "zip/AbUnzper.h"

// AddLog of this one-character text (code 0) clears the log.
inline const std::string LogClearMarker(1, '\0');

// The application title.
inline constexpr const char* ApplicationTitle = "TAVISTO - Application Update";

// Texts the wizard shows.
namespace txt {
inline constexpr const char* InvalidPath =
    "Percorso Applicazione non valido, Clicca sull'immagine per selezionare il reale percorso";
inline constexpr const char* LocalUpdatePrefix = "Aggiornamento da directory locale (ver.";
inline constexpr const char* CannotCheck = "Impossibile verificare l'aggiornamento!";
inline constexpr const char* Downloading = "Download aggiornamento in corso...";
inline constexpr const char* Extracting = "Estrazione aggiornamento in corso...";
inline constexpr const char* DownloadFailedPrefix = "Problemi nel download dell'aggiornamento. (";
inline constexpr const char* InstallDone = "Aggiornamento effetuato con successo";
inline constexpr const char* CloseQuestion = "Aggiornamento effetuato con successo,chiudere il programma di aggiornamento?";
inline constexpr const char* InstallFailedText = "Problemi nell'installazione dell'aggiornamento";
inline constexpr const char* InstallFailedBox = "Problemi nell'installazione dell'aggiornamento!";
// The short status of a company whose database could not be read, in its grid row.
inline constexpr const char* CompanyUnreadable = "non leggibile";
inline constexpr const char* AlreadyRunning =
    "Un altro aggiornamento di TAVISTO è già in corso su questo computer: attendere che finisca.";
inline constexpr const char* InstanceLockFailedPrefix = "Impossibile verificare se un altro aggiornamento è in corso: ";
}  // namespace txt

class TfrmAutoUpdate : public TForm {
public:
    // Builds the window and runs FormCreate (phase 1 included) before it is first shown. An
    // exception escaping FormCreate is shown in the standard error box and the window opens.
    TfrmAutoUpdate();
    ~TfrmAutoUpdate() override;

    // ---- page control and pages ----
    TPageControl* pctrlUpdater;
    TTabSheet* TabSheetFase01;
    TTabSheet* TabSheetFase02;
    TTabSheet* TabSheetFase03;

    // ---- page 1 ----
    TShape* Shape1;
    TShape* Shape;
    TShape* Shape2;
    TLabel* Label4;
    TLabel* LabelPercorso;
    TImage* iPathOK;
    TImage* iPathFAIL;
    TImage* iOk;
    TImage* iAlert;
    TImage* iFail;     // sources of the grid's further icons: not readable / not updated,
    TImage* iErrors;   // updated with failed statements,
    TImage* iSame;     // already up to date (after a run)
    TImage* iLogo;
    TLabel* Label5;
    TDBGrid* Grid;
    TLabel* LabelStatus;
    TFlatButton* btnEsci;
    TFlatButton* btnAvanti;

    // ---- page 2 ----
    TImage* Image1;
    TLabel* LabelDownload;
    TShape* Shape3;
    TProgressBar* pBar;
    TFlatButton* btnEsciDownload;  // shown when the download failed: the way out of page 2

    // ---- page 3 ----
    TLabel* LabelInstall;
    TShape* Shape4;
    TListBox* ListLog;
    TProgressBar* pBarScript;
    TShape* Shape5;
    TPanel* Panel1;
    TFlatButton* btnFine;

    // ---- components, owned for the window's whole life ----
    TMyConnection MyLibs;
    TMyQuery qryDitte;
    TMyQuery qryVersione;
    TMyQuery qryTriggersServer;
    TMyQuery qryTriggersClient;
    TMyScript dbScriptUpdater;
    TVirtualTable TabMem;
    TDataSource DataMem;
    TIdHTTP IdDownHTTP;
    TAbUnZipper UnZipper;
    // The fields of TabMem (app/CompanyTable.h).
    TStringField* TabMemDTNAME;
    TStringField* TabMemDTDATA;
    TStringField* TabMemDTVERS;
    TStringField* TabMemDTVID;
    TBooleanField* TabMemDTTRIG;
    TBooleanField* TabMemDTTRIN;
    TCompanyFields TabMemFields() const {
        return {TabMemDTNAME, TabMemDTDATA, TabMemDTVERS, TabMemDTVID, TabMemDTTRIG, TabMemDTTRIN};
    }

    // ---- state of a run ----
    std::string DR;            // temporary extraction folder, ending in "/"
    std::string FL;            // folder holding the unpacked update
    bool LocalUpdate = false;  // the update comes from the program's own folder
    std::string PackageSha256;        // the manifest's fingerprint of the package (lower case), or empty
    bool PackageShaMalformed = false; // the manifest's SHA256 line was not a fingerprint

    // What the catalogue read, one entry per row of TabMem in the same order, and each
    // company's outcome of phase 3 (Pending until the run reaches it).
    const std::vector<TCompanyEntry>& Companies() const { return FCompanies; }
    const std::vector<TCompanyResult>& Results() const { return FResults; }
    // The plan made at the end of phase 2, and the backup folder of the last copy.
    const std::vector<TCompanyPlan>& Plan() const { return FPlan; }
    const std::string& BackupFolder() const { return FBackupFolder; }

    // ---- events and steps ----
    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void btnAvantiClick(TObject* Sender);
    void btnEsciClick(TObject* Sender);
    void iPathFAILClick(TObject* Sender);
    void AddLog(const std::string& V);

    void fase01();
    bool CheckLocalManifest();
    bool CheckRemoteManifest(const std::string& baseURL);
    void LoadCompanies();
    void MyLibsBeforeConnect(TMyConnection* Sender);
    void DrawOutcomeIcon(TCanvas& Canvas, const TRect& Rect, const TCompanyResult& result);
    void GridDrawColumnCell(TObject* Sender, const TRect& Rect, int DataCol, const TColumn& Column,
                            TGridDrawState State, TCanvas& Canvas);

    void fase02();
    void DeleteTmpDir();
    void IdDownHTTPWorkBegin(TIdComponent* ASender, TWorkMode AWorkMode, std::int64_t AWorkCountMax);
    void IdDownHTTPWork(TIdComponent* ASender, TWorkMode AWorkMode, std::int64_t AWorkCount);

    void fase03();
    void StopServices();
    void RestartServices();
    void CollectScripts();
    void ApplyCompanyUpdate();
    void InstallFailed();
    // The folder that holds the temporary folder, where backups go.
    std::string BackupBase() const;
    int CompaniesNeedingAttention() const;
    // Sets the outcome of the company in TabMem's current row and shows it.
    void SetCompanyResult(const TCompanyResult& result);
    // The run log file of the current run (empty until fase03 saved it).
    const std::string& RunLogFile() const { return FRunLogFile; }

    bool LaunchScript(const std::string& pSchema, const std::string& pScriptFile);
    void dbScriptUpdaterAfterExecute(TDAScriptProcessor* Sender, const std::string& SQL);
    void dbScriptUpdaterError(TDAScript* Sender, const std::exception& E, const std::string& SQL, TErrorAction& Action);

private:
    void CreateControls();
    void CreatePage1();
    void CreatePage2();
    void CreatePage3();
    void CreateComponents();

    std::unique_ptr<TScriptList> FScriptList;       // scripts of the run, sorted, no duplicates
    TProductServices FServices;                    // what ran before the stop
    std::string FRunLogFile;
    std::vector<TCompanyEntry> FCompanies;
    std::vector<TCompanyResult> FResults;
    std::vector<TCompanyPlan> FPlan;
    std::vector<std::string> FRunNotes;            // phase 2's findings, logged when phase 3 begins
    std::string FBackupFolder;
    std::string FFailureReason;                    // said with the failure box, when known
    int FFailedStatements = 0;                     // of the script being run
};

extern TfrmAutoUpdate* frmAutoUpdate;
