#pragma once
// The steps of an update run that need no window, between the company steps (CompanyUpdate.h)
// and the order of a run: the wizard's phases call them with their own components and show what
// they report; the unattended mode (UnattendedRun.h) calls them with components of its own and
// prints it.
#include <functional>
#include <string>
#include <vector>

#include "app/CompanyRun.h"
#include "app/CompanyUpdate.h"
#include "app/InstallBackup.h"
#include "app/Manifest.h"
#include "app/PackageCheck.h"
#include "db/MyAccess.h"
#include "http/IdHTTP.h"
#include "zip/AbUnzper.h"

// ---- start ----

// The installation folder found on its own: "Tavisto/" on the home drive when that folder
// exists, else "Corvan/" in the program folders (taken as it is; phase 1 finds out).
std::string DefaultInstallRoot();

// The settings every run gives the download client and the extractor.
void SetDownloadClient(TIdHTTP& http);
void SetExtractor(TAbUnZipper& unzipper);

// Server, user, password and database of the library connection, from Settings.
void SetLibraryLogin(TCustomDAConnection& connection);

// The four queries of the catalogue, on one connection, with their SQL texts.
void SetCatalogueQueries(TCustomMyConnection& connection, TMyQuery& ditte, TMyQuery& versione,
                         TMyQuery& triggersServer, TMyQuery& triggersClient);

// ---- phase 1 ----

// The local manifest beside the program. True when it names a VID (found then holds it and the
// package's fingerprint). A manifest that exists but cannot be read raises.
bool ReadLocalManifest(TManifestVid& found);

// The manifest of one update server. True when the fetch succeeded; found is filled only when
// the manifest names a VID (an empty body still counts as an answer).
bool FetchRemoteManifest(TIdHTTP& http, const std::string& baseURL, TManifestVid& found);

// ---- phase 2 ----

// Fetches the package: a copy of ProgramFolder() + vid + ".qzzip" for a local update (a failed
// copy shows up when the archive is opened), else GET of url + vid + ".zip" into the file.
void FetchPackage(TIdHTTP& http, bool localUpdate, const std::string& url, const std::string& vid,
                  const std::string& packageFile);

// What the package's checks and unpacking leave for phase 3.
struct TUnpackedUpdate {
    std::string Folder;              // FL: the unpacked update, named like the installation
    TPackageCheck Check;             // the fingerprint check, for the log
    std::vector<TCompanyPlan> Plan;  // per company, the scripts phase 3 will run
};

// Checks the package against the manifest's fingerprint (nothing is unpacked from a package that
// is not the published one), checks the room its content needs, unpacks it into tempFolder,
// deletes it, gives its top folder (named like vid) the installation's name, and plans the
// companies' scripts: the installation's and the package's, as the copy will merge them.
// beforeExtract runs between the checks and the unpacking. Raises on the first failure.
TUnpackedUpdate CheckAndUnpack(TAbUnZipper& unzipper, const std::string& tempFolder, const std::string& packageFile,
                               const TManifestVid& manifest, const std::string& installName,
                               const std::vector<TCompanyEntry>& companies,
                               const std::function<void()>& beforeExtract = {});

// Removes the temporary folder of a run with everything in it (nothing when it is empty or absent).
void DeleteTempFolder(const std::string& folder);

// ---- phase 3 ----

// Where backups of the installation go: beside the temporary folder (its parent, no trailing "/").
std::string BackupBaseOf(const std::string& tempFolder);

// Copies the unpacked update over the installation with the files it replaces saved first:
// makes the backup folder (named by vid and the time), removes older ones, copies; a copy that
// fails part-way is undone from the backup and raises (txt::CopyRestored, or
// txt::CopyNotRestoredPrefix + the backup folder). backupFolder receives the backup's name as
// soon as it holds the saved files. beforeCopy runs after the copy's log lines.
void CopyWithBackup(const std::string& unpacked, const std::string& destination, const TCopyImpact& impact,
                    const std::string& backupBase, const std::string& vid, const TLogLine& log,
                    std::string& backupFolder, const std::function<void()>& beforeCopy = {});

// "Load Script Update", then the script files of the installation's "Update/" folder.
std::string ScriptFolder();
void CollectScripts(TScriptList& list, const TLogLine& log);

// Saves the run log (lines as the log list shows them, newest first) as InstallRoot + vid + "." +
// the local time "yyyymmddhhnn" + ".uplog"; returns the file's name. Raises when it cannot be
// written.
std::string SaveRunLog(const std::vector<std::string>& linesNewestFirst, const std::string& vid);
