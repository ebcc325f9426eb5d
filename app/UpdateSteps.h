#pragma once
// The steps of phases 2 and 3 that need no window, each whole: what the wizard runs between its
// captions and repaints, and what a run without a window runs in the same order. Log lines go
// to the caller as they are written; failures are exceptions carrying the run's messages.
#include <functional>
#include <string>
#include <vector>

#include "app/CompanyRun.h"
#include "app/InstallBackup.h"
#include "app/PackageCheck.h"

class TAbUnZipper;

// Receives each log line just before (or as) the step it names runs.
using TStepLog = std::function<void(const std::string& line)>;

// Phase 2 after the package file is there: checks it against the manifest's fingerprint, checks
// the room its content needs in tempFolder, unpacks it there, deletes the package file and gives
// the top folder (named vid) the installation's name. Returns the check's finding; raises
// EPackageCheck (fingerprint, room, an entry that could not be unpacked: damaged, unsafe or not
// writable) or the extractor's exception. `beforeUnpacking` runs once the package is verified,
// before the (long) unpacking.
TPackageCheck VerifyAndUnpack(TAbUnZipper& unzipper, const std::string& packageFile, const std::string& tempFolder,
                              const std::string& vid, const std::string& installName,
                              const std::string& expectedSha256, bool manifestShaMalformed,
                              const std::function<void()>& beforeUnpacking);

// The plan of phase 3, known once the update is unpacked: the scripts the copy will leave in the
// installation's "Update/" folder (those there now and those of the update) per company.
std::vector<TCompanyPlan> PlanFromFolders(const std::vector<TCompanyEntry>& companies, const std::string& installRoot,
                                          const std::string& updateFolder);

// Phase 3's copy over the installation with its safety net: the files the copy replaces are saved
// in a new backup folder (backupBase/VID.stamp.backup/), earlier backups of ours are removed,
// the update folder is copied into destination, and a copy that fails part-way is undone from
// the backup. backupFolder receives the backup folder as soon as it holds the saved files (it is
// kept, after a good run as after a failed copy). Raises when the backup cannot be made (nothing
// copied, backupFolder empty) or when the copy failed (after restoring: txt::CopyRestored, or
// txt::CopyNotRestoredPrefix + the backup folder when the restore failed too).
void CopyWithBackup(const std::string& updateFolder, const std::string& destination, const std::string& installRoot,
                    const TCopyImpact& impact, const std::string& backupBase, const std::string& vid,
                    std::string& backupFolder, const TStepLog& log);

namespace txt {
inline constexpr const char* CopyRestored =
    "copia dell'aggiornamento non riuscita: i file dell'installazione sono stati ripristinati";
inline constexpr const char* CopyNotRestoredPrefix =
    "copia dell'aggiornamento non riuscita e ripristino incompleto, file salvati in ";
}  // namespace txt
