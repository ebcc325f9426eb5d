// Phase 2: download (or local copy) of the update package, extraction into the temporary folder.
#include "app/InstallRun.h"
#include "app/RunSteps.h"
#include "app/UpdateSteps.h"
#include "app/uFrmUpdate.h"
#include "base/Stream.h"
#include "host/CorvanExtra.h"
#include "platform/FileSystem.h"
#include "ui/Application.h"

void TfrmAutoUpdate::fase02() {
    std::string packageFile;
    FRunNotes.clear();
    FPlan.clear();
    btnEsciDownload->SetVisible(false);
    try {
        pctrlUpdater->SetTabVisible(TabSheetFase01, false);
        pctrlUpdater->SetTabVisible(TabSheetFase02, true);
        LabelDownload->SetCaption(txt::Downloading);

        // The temporary folder has a predictable name; host/ refuses one that someone else put
        // there (a link, a file, a folder of another user), and nothing is written into it then.
        std::string unsafe;
        DR = UpdateTempFolder(&unsafe);
        if (!unsafe.empty()) {
            DR.clear();
            throw Exception(unsafe);
        }
        DeleteTmpDir();
        FL = DR + UpdateVID;
        packageFile = UpdatePackageName(&unsafe);
        if (!unsafe.empty()) throw Exception(unsafe);

        // A failed local copy shows up as a missing archive below.
        FetchPackage(IdDownHTTP, LocalUpdate, UpdateURL, UpdateVID, packageFile);

        FRunNotes.push_back(VerifyAndUnpack(UnZipper, packageFile, DR, UpdateVID, InstallName, PackageSha256,
                                            PackageShaMalformed, [this] {
                                                LabelDownload->SetCaption(txt::Extracting);
                                                // The bar's last step shows while the archive is unpacked.
                                                TApplication::PaintPending();
                                            })
                                .LogLine());
        FL = DR + InstallName;
        // What phase 3 will do, known now that the scripts are unpacked.
        FPlan = PlanFromFolders(FCompanies, GetInstallRoot(), FL);
    } catch (...) {
        const std::string message = TApplication::CurrentExceptionMessage();
        UnZipper.CloseArchive();
        if (!packageFile.empty() && IsFilePath(packageFile)) RemoveFile(packageFile);
        DeleteTmpDir();
        LabelDownload->SetCaption(txt::DownloadFailedPrefix + message + ")");
        // Page 2 has no buttons of its own: after a failure this is the way out.
        btnEsciDownload->SetVisible(true);
        return;
    }
    fase03();
}

void TfrmAutoUpdate::DeleteTmpDir() { DeleteTempFolder(DR); }

void TfrmAutoUpdate::IdDownHTTPWorkBegin(TIdComponent*, TWorkMode, std::int64_t AWorkCountMax) {
    pBar->SetMax(Low32(AWorkCountMax));
}

void TfrmAutoUpdate::IdDownHTTPWork(TIdComponent*, TWorkMode, std::int64_t AWorkCount) {
    pBar->SetPosition(Low32(AWorkCount));
    LabelDownload->SetCaption(DownloadProgressText(AWorkCount, pBar->Max()));
    TApplication::ProcessMessages();
}
