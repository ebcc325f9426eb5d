#include "app/UpdateSteps.h"

#include <ctime>

#include "app/InstallRun.h"
#include "app/ScriptPlan.h"
#include "host/CorvanExtra.h"
#include "platform/FileSystem.h"
#include "platform/TempFolder.h"
#include "zip/AbUnzper.h"
#include "zip/ArchiveErrors.h"

namespace {

// The entries the extractor could not write, and the first one's name and reason.
struct TUnpackFailures {
    int Count = 0;
    std::string First;
    std::string Reason;

    std::string Message() const {
        std::string text = txt::PackageDamagedPrefix + First + " (" + Reason + ")";
        if (Count == 2) text += " e un altro file";
        if (Count > 2) text += " e altri " + std::to_string(Count - 1) + " file";
        return text;
    }
};

std::string FailureReason(TAbErrorClass errorClass, int errorCode) {
    switch (errorClass) {
        case ecArchive: {
            const std::string text = AbErrorMessage(errorCode);
            return text.empty() ? "errore " + std::to_string(errorCode) : text;
        }
        case ecInOutError: return "errore di I/O " + std::to_string(errorCode);
        case ecFileCreateError: return "impossibile creare il file";
        case ecFileOpenError: return "impossibile aprire il file";
        case ecFilerError: return "errore di scrittura";
        default: return "errore";
    }
}

// Collects the extractor's failures while alive; whatever handler was there is called as before
// and is put back afterwards.
class TFailureWatch {
public:
    TFailureWatch(TAbUnZipper& unzipper, TUnpackFailures& failures)
        : FUnZipper(unzipper), FPrevious(unzipper.OnProcessItemFailure) {
        unzipper.OnProcessItemFailure = [this, &failures](TAbBaseBrowser& sender, TAbArchiveItem& item,
                                                          TAbProcessType type, TAbErrorClass errorClass, int code) {
            if (failures.Count++ == 0) {
                failures.First = item.FileName;
                failures.Reason = FailureReason(errorClass, code);
            }
            if (FPrevious) FPrevious(sender, item, type, errorClass, code);
        };
    }
    ~TFailureWatch() { FUnZipper.OnProcessItemFailure = FPrevious; }
    TFailureWatch(const TFailureWatch&) = delete;
    TFailureWatch& operator=(const TFailureWatch&) = delete;

private:
    TAbUnZipper& FUnZipper;
    TAbProcessItemFailureEvent FPrevious;
};

}  // namespace

TPackageCheck VerifyAndUnpack(TAbUnZipper& unzipper, const std::string& packageFile, const std::string& tempFolder,
                              const std::string& vid, const std::string& installName,
                              const std::string& expectedSha256, bool manifestShaMalformed,
                              const std::function<void()>& beforeUnpacking) {
    // Nothing is unpacked from a package that is not the one the manifest names. A missing
    // package (a local copy that failed) is left to the extractor, which says so.
    TPackageCheck check;
    if (IsFilePath(packageFile)) check = VerifyPackage(packageFile, expectedSha256, manifestShaMalformed);
    if (beforeUnpacking) beforeUnpacking();
    unzipper.SetBaseDirectory(tempFolder);
    unzipper.SetFileName(packageFile);
    if (const std::string shortage = RoomShortage(tempFolder, UnpackedBytes(unzipper)); !shortage.empty())
        throw EPackageCheck(shortage);
    // The extractor reports a damaged entry and goes on with the next; an update with a file
    // missing or wrong must not be installed, so any failure stops the run here, before a
    // service is stopped or a file of the installation is touched.
    TUnpackFailures failures;
    {
        TFailureWatch watch(unzipper, failures);
        unzipper.ExtractFiles("*.*");
    }
    if (failures.Count > 0) throw EPackageCheck(failures.Message());
    unzipper.CloseArchive();
    DeleteFileIfExists(packageFile);
    // The package's top folder is named like the VID; it takes the installation's name so that
    // copying it into the installation's parent folder lands on the installation. A failed move
    // shows later, when the copy finds no such folder.
    RenameReplacing(tempFolder + vid, tempFolder + installName);
    return check;
}

std::vector<TCompanyPlan> PlanFromFolders(const std::vector<TCompanyEntry>& companies, const std::string& installRoot,
                                          const std::string& updateFolder) {
    TScriptList scripts;
    for (const std::string& folder : {installRoot + "Update/", updateFolder + "/Update/"})
        for (const std::string& mask : ScriptMasks)
            for (const std::string& name : ListScriptFiles(folder, mask)) scripts.Add(name);
    return PlanRun(companies, scripts.Names());
}

void CopyWithBackup(const std::string& updateFolder, const std::string& destination, const std::string& installRoot,
                    const TCopyImpact& impact, const std::string& backupBase, const std::string& vid,
                    std::string& backupFolder, const TStepLog& log) {
    backupFolder.clear();
    const std::string backup = BackupFolderName(backupBase, vid, LocalTimeNow());
    // A folder of that name from a run in the same minute is replaced; one planted by someone
    // else is refused.
    TPrivateFolderResult made = CreatePrivateFolder(backup);
    if (made == TPrivateFolderResult::Existing) {
        DeleteFolder(backup.substr(0, backup.size() - 1));
        made = CreatePrivateFolder(backup);
    }
    std::string error;
    if (made != TPrivateFolderResult::Created) {
        error = "impossibile creare la cartella " + backup;
    } else if (!MakeBackup(impact, installRoot, backup, error)) {
        error = "copia di sicurezza non riuscita: " + error;
    }
    if (!error.empty()) throw Exception(error);
    backupFolder = backup;
    log("Copia di sicurezza dei file sostituiti in " + backup);
    RemoveEarlierBackups(backupBase, backup,
                         [&](const std::string& old) { log("Rimossa la copia di sicurezza precedente " + old); });

    log("Copy update dirercory from " + updateFolder);
    log("Copy update dirercory  to " + destination);
    std::string copyError;
    if (CopyFolder(updateFolder, destination, copyError)) return;
    if (!copyError.empty()) log("Errore Copia Cartella: " + copyError);
    // A copy that stopped part-way leaves old and new files side by side: put the old ones back.
    std::string restoreError;
    if (RestoreBackup(impact, installRoot, backup, restoreError)) {
        log("File dell'installazione ripristinati dalla copia di sicurezza " + backup);
        throw Exception(txt::CopyRestored);
    }
    log("Ripristino non riuscito: " + restoreError);
    throw Exception(txt::CopyNotRestoredPrefix + backup);
}
