/*
 * Builds the update wizard's window in code and connects its components and controls to the member
 * handlers that carry out each phase. The constructor sets the global frmAutoUpdate, creates the
 * database, table, download and unpacking components, then the three pages, and runs FormCreate,
 * which resets the run's values, picks the default installation folder and starts phase 1. The
 * folder picker behind the warning image reruns phase 1 on a new folder. AddLog is page 3's log,
 * and each line it writes repaints the window.
 */
#include "app/uFrmUpdate.h"

#include "app/RunSteps.h"
#include "host/CorvanExtra.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "ui/Application.h"

TfrmAutoUpdate* frmAutoUpdate = nullptr;

namespace {
// Window: client area 494 x 351, surrounded by a border of 5 pixels, in a 520 x 400 frame.
constexpr int kClientWidth = 494;
constexpr int kClientHeight = 351;
constexpr int kBorderWidth = 5;

TPicture Picture(const char* name) { return TPicture::FromResource(name); }

}  // namespace

TfrmAutoUpdate::TfrmAutoUpdate()
    : TForm("frmAutoUpdate", "TAVISTO Web-Update", kClientWidth, kClientHeight, kBorderWidth),
      qryDitte("qryDitte"),
      qryVersione("qryVersione"),
      qryTriggersServer("qryTriggersServer"),
      qryTriggersClient("qryTriggersClient"),
      TabMem("TabMem"),
      DataMem("DataMem") {
    // Set before the components and FormCreate run, so any code that reaches the window through
    // the global during construction finds this one.
    frmAutoUpdate = this;
    SetFontSpec({"Tahoma", 8, false});
    // Components come first: CreatePage1 binds the grid to DataMem, and by then CreateComponents
    // has pointed DataMem at TabMem with its fields defined.
    CreateComponents();
    CreateControls();
    CenterOnScreen();
    TApplication::Guard([this] { FormCreate(this); });
}

TfrmAutoUpdate::~TfrmAutoUpdate() {
    // FormDestroy closes MyLibs while all of the window's member components are still alive;
    // members are destroyed only after this body.
    TApplication::Guard([this] { FormDestroy(this); });
    // The grid is destroyed with the window's children after this body; unbind it first so it
    // never reads a table being torn down.
    Grid->SetDataSource(nullptr);
    // DataMem is detached from TabMem only after the grid has let go of DataMem, so the grid is
    // never left bound to a source without a table.
    DataMem.SetDataSet(nullptr);
    if (frmAutoUpdate == this) frmAutoUpdate = nullptr;
}

// ---------------------------------------------------------------- components

void TfrmAutoUpdate::CreateComponents() {
    MyLibs.SetName("MyLibs");
    // The handler gets the connection itself as its sender, so MyLibsBeforeConnect receives MyLibs
    // each time the connection opens.
    MyLibs.BeforeConnect = [this](TCustomDAConnection*) { MyLibsBeforeConnect(&MyLibs); };
    SetCatalogueQueries(MyLibs, qryDitte, qryVersione, qryTriggersServer, qryTriggersClient);

    dbScriptUpdater.Name = "dbScriptUpdater";
    dbScriptUpdater.Connection = &MyLibs;
    dbScriptUpdater.AfterExecute = [this](TDAScriptProcessor* s, const std::string& sql) {
        dbScriptUpdaterAfterExecute(s, sql);
    };
    dbScriptUpdater.OnError = [this](TDAScript* s, const std::exception& e, const std::string& sql,
                                     TErrorAction& action) { dbScriptUpdaterError(s, e, sql, action); };

    // DefineCompanyTable builds TabMem's columns and returns their field objects, which are kept
    // in members so TabMemFields can hand them back as one set.
    const TCompanyFields company = DefineCompanyTable(TabMem);
    TabMemDTNAME = company.DTNAME;
    TabMemDTDATA = company.DTDATA;
    TabMemDTVERS = company.DTVERS;
    TabMemDTVID = company.DTVID;
    TabMemDTTRIG = company.DTTRIG;
    TabMemDTTRIN = company.DTTRIN;
    DataMem.SetDataSet(&TabMem);

    // SetDownloadClient and SetExtractor prepare IdDownHTTP and UnZipper; the two work events then
    // pass the transfer's total and running count to page 2's handlers.
    SetDownloadClient(IdDownHTTP);
    IdDownHTTP.OnWorkBegin = [this](TIdComponent* s, TWorkMode m, std::int64_t n) { IdDownHTTPWorkBegin(s, m, n); };
    IdDownHTTP.OnWork = [this](TIdComponent* s, TWorkMode m, std::int64_t n) { IdDownHTTPWork(s, m, n); };

    SetExtractor(UnZipper);
}

// ---------------------------------------------------------------- controls

void TfrmAutoUpdate::CreateControls() {
    pctrlUpdater = new TPageControl(this, "pctrlUpdater");
    const TRect client = ClientRect();
    pctrlUpdater->SetBounds(client.Left, client.Top, client.Width(), client.Height());
    TabSheetFase01 = new TTabSheet(pctrlUpdater, "TabSheetFase01", "Controllo Installazione", 5);
    TabSheetFase02 = new TTabSheet(pctrlUpdater, "TabSheetFase02", "Download Aggiornamento");
    TabSheetFase03 = new TTabSheet(pctrlUpdater, "TabSheetFase03", "Installazione Aggiornameto");
    CreatePage1();
    CreatePage2();
    CreatePage3();
}

void TfrmAutoUpdate::CreatePage1() {
    TWinControl* p = TabSheetFase01->Client();
    Shape1 = new TShape(p, "Shape1", 3, 3, 470, 3, clr::Accent);
    Shape = new TShape(p, "Shape", 3, 64, 470, 3, clr::Accent);
    Shape2 = new TShape(p, "Shape2", 3, 256, 470, 3, clr::Accent);

    Label4 = new TLabel(p, "Label4", 3, 12);
    Label4->SetFontSpec({"Tahoma", 10, true});
    Label4->SetFontColor(clr::Accent);
    Label4->SetCaption("Percorso installazione TAVISTO");

    LabelPercorso = new TLabel(p, "LabelPercorso", 33, 34, 373, 24);
    LabelPercorso->SetFontSpec({"Tahoma", 12, true});
    LabelPercorso->SetCaption("...");

    // iPathOK and iPathFAIL share one 24-pixel square beside the path label, and both start
    // hidden.
    iPathOK = new TImage(p, "iPathOK", 3, 34, 24, 24);
    iPathOK->SetPicture(Picture("check24"));
    iPathOK->SetCenter(true);
    iPathOK->SetVisible(false);

    iPathFAIL = new TImage(p, "iPathFAIL", 3, 34, 24, 24);
    iPathFAIL->SetPicture(Picture("warning24"));
    iPathFAIL->SetCenter(true);
    iPathFAIL->SetVisible(false);
    iPathFAIL->SetCursor(TCursor::crHandPoint);
    // The warning image works as a button: the hand cursor marks it, and a click opens the folder
    // picker in iPathFAILClick.
    iPathFAIL->OnClick = [this](TObject* s) { iPathFAILClick(s); };

    // These five 16-pixel icons sit in a row, 22 pixels apart from x = 301 to 389, and none of
    // them is made visible in this file.
    iOk = new TImage(p, "iOk", 367, 3, 16, 16);
    iOk->SetPicture(Picture("check16"));
    iOk->SetVisible(false);
    iAlert = new TImage(p, "iAlert", 389, 3, 16, 16);
    iAlert->SetPicture(Picture("warning16"));
    iAlert->SetVisible(false);
    iFail = new TImage(p, "iFail", 345, 3, 16, 16);
    iFail->SetPicture(Picture("fail16"));
    iFail->SetVisible(false);
    iErrors = new TImage(p, "iErrors", 323, 3, 16, 16);
    iErrors->SetPicture(Picture("errors16"));
    iErrors->SetVisible(false);
    iSame = new TImage(p, "iSame", 301, 3, 16, 16);
    iSame->SetPicture(Picture("same16"));
    iSame->SetVisible(false);

    iLogo = new TImage(p, "iLogo", 415, 5, 55, 55);
    iLogo->SetPicture(Picture("logo"));

    Label5 = new TLabel(p, "Label5", 3, 72);
    Label5->SetFontSpec({"Tahoma", 10, true});
    Label5->SetFontColor(clr::Accent);
    Label5->SetCaption("Aziende Attive");

    Grid = new TDBGrid(p, "Grid");
    Grid->SetBounds(0, 89, 499, 156);
    Grid->SetDataSource(&DataMem);
    // The fourth column is bound to no field and is 16 pixels wide, the same size as the 16-pixel
    // icons above.
    Grid->SetColumns({
        {"DTNAME", "NOME AZIENDA", 262, TAlignment::taLeftJustify},
        {"DTVERS", "VERSIONE", -1, TAlignment::taCenter},
        {"DTVID", "VID", -1, TAlignment::taCenter},
        {"", "", 16, TAlignment::taLeftJustify},
    });
    Grid->OnDrawColumnCell = [this](TObject* s, const TRect& r, int dc, const TColumn& c, TGridDrawState st,
                                    TCanvas& canvas) { GridDrawColumnCell(s, r, dc, c, st, canvas); };

    LabelStatus = new TLabel(p, "LabelStatus", 3, 261, 470, 20);
    // Wraps at the label's 470-pixel width, so a long message such as txt::InvalidPath breaks into
    // lines instead of running past the window.
    LabelStatus->SetWordWrap(true);
    LabelStatus->SetTransparent(true);
    LabelStatus->SetFontColor(clr::Red);
    LabelStatus->SetCaption("...");

    btnEsci = new TFlatButton(p, "btnEsci", 309, 280, 79, 24, "Esci");
    btnEsci->SetBold(true);
    btnEsci->SetFontColor(clr::Red);
    btnEsci->OnClick = [this](TObject* s) { btnEsciClick(s); };

    btnAvanti = new TFlatButton(p, "btnAvanti", 394, 280, 79, 24, "Avanti");
    btnAvanti->SetBold(true);
    btnAvanti->SetFontColor(clr::Accent);
    btnAvanti->OnClick = [this](TObject* s) { btnAvantiClick(s); };
}

void TfrmAutoUpdate::CreatePage2() {
    TWinControl* p = TabSheetFase02->Client();
    Image1 = new TImage(p, "Image1", 0, 19, 485, 250);
    Image1->SetPicture(Picture("page2"));

    LabelDownload = new TLabel(p, "LabelDownload", 0, 273, 484, 18);
    LabelDownload->SetFontSpec({"Tahoma", 10, false});
    LabelDownload->SetFontColor(clr::Accent);
    LabelDownload->SetCaption("Download package di aggiornameto in corso...");

    Shape3 = new TShape(p, "Shape3", 0, 291, 486, 3, clr::Accent);

    // Over the picture's lower right corner, where page 1 has its buttons; hidden until a
    // download fails.
    btnEsciDownload = new TFlatButton(p, "btnEsciDownload", 405, 240, 79, 24, "Esci");
    btnEsciDownload->SetBold(true);
    btnEsciDownload->SetFontColor(clr::Red);
    btnEsciDownload->SetVisible(false);
    btnEsciDownload->OnClick = [this](TObject* s) { btnEsciClick(s); };

    // The bar runs along the page's bottom edge.
    pBar = new TProgressBar(p, "pBar");
    pBar->SetHeight(17);
    pBar->SetAlign(TAlign::alBottom);
}

void TfrmAutoUpdate::CreatePage3() {
    // From the top: a spacer of 10, the heading, a bar, a spacer of 10, the log filling what is
    // left; from the bottom: the bar of the scripts, a green bar, the strip with "Fine".
    TWinControl* p = TabSheetFase03->Client();
    LabelInstall = new TLabel(p, "LabelInstall", 0, 0, 0, 0);
    LabelInstall->SetFontSpec({"Tahoma", 8, false});
    LabelInstall->SetFontColor(clr::Accent);
    LabelInstall->SetCaption("Applicazione Aggiornamenti in corso...");
    LabelInstall->SetHeight(16);
    LabelInstall->SetMargins(10, 0);
    LabelInstall->SetAlign(TAlign::alTop);

    Shape4 = new TShape(p, "Shape4", 0, 0, 0, 3, clr::Accent);
    Shape4->SetAlign(TAlign::alTop);

    ListLog = new TListBox(p, "ListLog");
    ListLog->SetItemHeight(13);
    ListLog->SetMargins(10, 0);
    ListLog->SetAlign(TAlign::alClient);

    pBarScript = new TProgressBar(p, "pBarScript");
    pBarScript->SetHeight(16);
    pBarScript->SetMin(0);
    pBarScript->SetAlign(TAlign::alBottom);

    Shape5 = new TShape(p, "Shape5", 0, 0, 0, 3, clr::Green);
    Shape5->SetAlign(TAlign::alBottom);

    Panel1 = new TPanel(p, "Panel1");
    Panel1->SetHeight(35);
    Panel1->SetAlign(TAlign::alBottom);
    btnFine = new TFlatButton(Panel1, "btnFine", 405, 6, 79, 24, "Fine");
    btnFine->SetBold(true);
    btnFine->SetFontColor(clr::Green);
    btnFine->SetEnabled(false);
    btnFine->OnClick = [this](TObject* s) { btnEsciClick(s); };
}

// ---------------------------------------------------------------- window events

void TfrmAutoUpdate::FormCreate(TObject*) {
    // Cleared so that phase 1 begins with no installation name, no server and no local-update flag
    // carried over from an earlier value.
    InstallName.clear();
    UpdateURL.clear();
    LocalUpdate = false;

    pctrlUpdater->SetActivePage(TabSheetFase01);
    // The tabs of pages 2 and 3 are hidden, so the user cannot reach them by clicking a tab; page
    // 1 is the one shown.
    pctrlUpdater->SetTabVisible(TabSheetFase02, false);
    pctrlUpdater->SetTabVisible(TabSheetFase03, false);

    LabelStatus->SetCaption("");

    // The installation is the folder "Tavisto" on the home drive, else "Corvan" under the
    // program folders (taken as it is, even when it does not exist: phase 1 says so).
    InstallRoot = DefaultInstallRoot();
    // InstallName always follows InstallRoot, and iPathFAILClick recomputes it the same way.
    InstallName = LastFolderName(InstallRoot);

    UpdateVID.clear();
    IdDownHTTP.Request.UserAgent = "Mozilla/5.0 (Windows; U; Windows NT 6.0; it; rv:1.8.1.12)";

    // Phase 1 runs during construction, so the window is first shown with the check already done.
    fase01();
}

void TfrmAutoUpdate::FormDestroy(TObject*) { MyLibs.Close(); }

void TfrmAutoUpdate::btnAvantiClick(TObject*) { fase02(); }

// Esci on page 1, btnEsciDownload on page 2 and Fine on page 3 all land here, and each of them
// only closes the window.
void TfrmAutoUpdate::btnEsciClick(TObject*) { Close(); }

void TfrmAutoUpdate::iPathFAILClick(TObject*) {
    // An empty choice means the picker was cancelled: the installation stays as it was and phase 1
    // is not rerun.
    std::string folder = ChooseFolder();
    if (folder.empty()) return;
    // Keeps InstallRoot ending in the path delimiter; a choice that lacks one gets it appended,
    // and a choice that already has one is kept as it is.
    if (folder.back() != kPathDelimiter) folder += kPathDelimiter;
    InstallRoot = folder;
    InstallName = LastFolderName(InstallRoot);
    fase01();
}

void TfrmAutoUpdate::AddLog(const std::string& V) {
    // A text made of the single character code 0 is never a real log line, so it serves as the
    // clear command.
    if (V == LogClearMarker) {
        ListLog->Clear();
    } else {
        // New lines go on top, so the latest step is always the first visible line.
        ListLog->InsertTop(">> " + V);
    }
    // Runs for both branches, so even clearing the log repaints the window before the next step
    // starts.
    TApplication::ProcessMessages();
}
