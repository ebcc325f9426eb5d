// Phase 2: download (or local copy) of the update package, extraction into the temporary folder.
#include "app/InstallRun.h"
#include "app/uFrmUpdate.h"
#include "base/Stream.h"
#include "host/CorvanExtra.h"
#include "platform/FileSystem.h"
#include "ui/Application.h"

namespace {
std::string WithoutTrailingSlash(std::string path) {
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}
}  // namespace

void TfrmAutoUpdate::fase02() {
    std::string packageFile;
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

        if (LocalUpdate) {
            // A failed copy shows up as a missing archive below.
            CopyFileOver(ProgramFolder() + UpdateVID + ".qzzip", packageFile);
        } else {
            TFileStream package(packageFile, fmCreate);
            IdDownHTTP.Get(UpdateURL + UpdateVID + ".zip", package);
        }

        LabelDownload->SetCaption(txt::Extracting);
        // The bar's last step of the download shows while the archive is unpacked.
        TApplication::PaintPending();

        UnZipper.SetBaseDirectory(DR);
        UnZipper.SetFileName(packageFile);
        UnZipper.ExtractFiles("*.*");
        UnZipper.CloseArchive();

        if (IsFilePath(packageFile)) RemoveFile(packageFile);
        // The package's top folder is named like the VID; it takes the installation's name so that
        // copying it into the installation's parent folder lands on the installation. A failed
        // move is not reported: the copy of phase 3 then reports the missing folder.
        RenameReplacing(FL, DR + InstallName);
        FL = DR + InstallName;
    } catch (...) {
        const std::string message = TApplication::CurrentExceptionMessage();
        UnZipper.CloseArchive();
        if (!packageFile.empty() && IsFilePath(packageFile)) RemoveFile(packageFile);
        DeleteTmpDir();
        LabelDownload->SetCaption(txt::DownloadFailedPrefix + message + ")");
        return;
    }
    fase03();
}

void TfrmAutoUpdate::DeleteTmpDir() {
    // A link planted at DR is not followed into someone else's folder.
    if (DR.empty() || PathKind(WithoutTrailingSlash(DR)) != TPathKind::Folder) return;
    DeleteFolder(WithoutTrailingSlash(DR));
}

void TfrmAutoUpdate::IdDownHTTPWorkBegin(TIdComponent*, TWorkMode, std::int64_t AWorkCountMax) {
    pBar->SetMax(Low32(AWorkCountMax));
}

void TfrmAutoUpdate::IdDownHTTPWork(TIdComponent*, TWorkMode, std::int64_t AWorkCount) {
    pBar->SetPosition(Low32(AWorkCount));
    LabelDownload->SetCaption(DownloadProgressText(AWorkCount, pBar->Max()));
    TApplication::ProcessMessages();
}
