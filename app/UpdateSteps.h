#pragma once
// The steps of an update run that need no window: the wizard's phases call them with its own
// components and show what they report; the unattended mode calls them with components of its
// own and prints it. Each step logs through a TLogLine, as AddLog does in the wizard.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/ScriptPlan.h"
#include "db/MyAccess.h"
#include "http/IdHTTP.h"
#include "zip/AbUnzper.h"

using TLogLine = std::function<void(const std::string&)>;

// ---- start ----

// The installation folder found on its own: "Tavisto/" on the home drive when that folder
// exists, else "Corvan/" in the program folders (taken as it is; phase 1 finds out).
std::string DefaultInstallRoot();

// The settings of the download client and the extractor that every run uses.
void SetDownloadClient(TIdHTTP& http);
void SetExtractor(TAbUnZipper& unzipper);

// ---- phase 1 ----

// The local manifest beside the program. True when it names a VID (then in vid). A manifest
// that exists but cannot be read raises.
bool ReadLocalManifest(std::string& vid);

// The manifest of one update server. True when the fetch succeeded (vid is set only when the
// manifest names one; an empty body still counts as an answer).
bool FetchRemoteManifest(TIdHTTP& http, const std::string& baseURL, std::string& vid);

// Server, user, password and database of the library connection, from Settings.
void SetLibraryLogin(TCustomDAConnection& connection);

// One company of the catalogue.
struct TCompanyRecord {
    std::string Name;      // librerie.nome
    std::string Database;  // "KDF" + Studio + Ditta
    std::string Versione;  // _versione.versione
    std::string Vid;       // _versione.VID
    bool HasServerTrigger = false;  // tri_DODURI00
    bool HasClientTrigger = false;  // tci_DODURI00
};

// The four queries of the catalogue, on one connection, with their SQL texts set.
void SetCatalogueQueries(TCustomMyConnection& connection, TMyQuery& ditte, TMyQuery& versione,
                         TMyQuery& triggersServer, TMyQuery& triggersClient);

// Reads the catalogue: every company of the library with a version row, in name order, handed
// to add one by one. Raises at the first failure; what was handed on before stays.
void ReadCatalogue(TMyQuery& ditte, TMyQuery& versione, TMyQuery& triggersServer, TMyQuery& triggersClient,
                   const std::function<void(const TCompanyRecord&)>& add);

// ---- phase 2 ----

// Fetches the package: a copy of ProgramFolder() + vid + ".qzzip" for a local update (a failed
// copy shows up when the archive is opened), else GET of url into the file.
void FetchPackage(TIdHTTP& http, bool localUpdate, const std::string& url, const std::string& vid,
                  const std::string& packageFile);

// Unpacks packageFile into tempFolder, deletes it, and gives the package's top folder (named
// like vid) the installation's name. Returns the folder to copy over the installation.
std::string UnpackPackage(TAbUnZipper& unzipper, const std::string& tempFolder, const std::string& packageFile,
                          const std::string& vid, const std::string& installName);

// Removes the temporary folder of a run with everything in it (nothing when it is empty or absent).
void DeleteTempFolder(const std::string& folder);

// ---- phase 3 ----

// The product's services and programs: which ran before the stop, stopped in order, started
// again by the rules of ProductProcesses(). beforeWait runs after each log line, before the
// command and its one-second wait (the wizard repaints there).
class TProductServices {
public:
    void Stop(const TLogLine& log, const std::function<void()>& beforeWait = {});
    void Restart(const TLogLine& log, const std::function<void()>& beforeWait = {});

private:
    std::array<bool, 8> FWasRunning{};
};

// The script folder of the installation and the scripts in it, sorted, without duplicates.
std::string ScriptFolder();
void CollectScripts(TScriptList& list, const TLogLine& log);

// Runs one script on one company database; false when it could not be loaded or run.
using TLaunchScript = std::function<bool(const std::string& database, const std::string& scriptFile)>;

// The scripts of a company, as the run log shows them: "Begin Apply Update For", its current
// VID, a line per script before launch runs it, the last VID of the list, "End Apply Update
// For". Returns the scripts run, with whether each could be run.
struct TScriptLaunch {
    std::string FileName;
    bool Ran = false;
};
std::vector<TScriptLaunch> ApplyCompanyUpdate(const TCompanyRecord& company, const TScriptList& scripts,
                                              const TLogLine& log, const TLaunchScript& launch);

// Saves the run log (lines as the log list shows them, newest first) as InstallRoot + vid + "." +
// the local time "yyyymmddhhnn" + ".uplog"; returns the file's name. Raises when it cannot be
// written.
std::string SaveRunLog(const std::vector<std::string>& linesNewestFirst, const std::string& vid);
