#pragma once
// The window-free steps around the run's core (UpdateSteps.h, CompanyUpdate.h): where the
// installation is, how the components of a run are set, the manifest of phase 1, fetching the
// package, the script list and the saved log. The wizard does the same with its own components;
// the unattended mode (UnattendedRun.h) calls these.
#include <string>
#include <vector>

#include "app/CompanyUpdate.h"
#include "app/Manifest.h"
#include "app/ScriptPlan.h"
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

// Removes the temporary folder of a run with everything in it (nothing when it is empty or absent).
void DeleteTempFolder(const std::string& folder);

// ---- phase 3 ----

// Where backups of the installation go: beside the temporary folder (its parent, no trailing "/").
std::string BackupBaseOf(const std::string& tempFolder);

// "Load Script Update", then the script files of the installation's "Update/" folder.
std::string ScriptFolder();
void CollectScripts(TScriptList& list, const TLogLine& log);

// Saves the run log (lines as the log list shows them, newest first) as InstallRoot + vid + "." +
// the local time "yyyymmddhhnn" + ".uplog"; returns the file's name. Raises when it cannot be
// written.
std::string SaveRunLog(const std::vector<std::string>& linesNewestFirst, const std::string& vid);
