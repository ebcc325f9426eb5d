/*
 * Window-free helpers for an update run. The start functions configure the download client, the
 * extractor, the library connection and the catalogue queries. Phase 1 reads a manifest from the
 * program folder or from an update server. Phase 2 fetches the package into a file and removes the
 * temporary folder. Phase 3 finds the backup base, gathers the script names and writes the run
 * log. Beyond globals such as Settings and InstallRoot, these functions keep no state between
 * calls.
 */
#include "app/RunSteps.h"

#include <ctime>

#include "app/InstallRun.h"
#include "base/Stream.h"
#include "app/WizardValues.h"
#include "host/CorvanExtra.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "ui/ListBox.h"

namespace {

// The queries of the catalogue; "&database" is a macro filled per company.
constexpr const char* kSqlDitte = "SELECT * FROM librerie ORDER BY nome ASC";
constexpr const char* kSqlTriggersServer = "show triggers in &database where `Trigger`='tri_DODURI00';";
constexpr const char* kSqlTriggersClient = "show triggers in &database where `Trigger`='tci_DODURI00';";
constexpr const char* kSqlVersione = "SELECT * FROM &database";

bool IsFile(const std::string& path) { return IsFilePath(path); }

// A folder itself, not a link to one.
bool IsFolder(const std::string& path) { return PathKind(path) == TPathKind::Folder; }

std::string WithoutTrailingSlash(std::string path) {
    // Only one trailing '/' is dropped, and a lone "/" is kept: "/tmp/x/" becomes "/tmp/x".
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}


}  // namespace

// ---------------------------------------------------------------- start

// Folder paths end in the system's delimiter ("\\" on Windows): the installation shows as
// C:\Tavisto\ and its last name is found after it.
std::string DefaultInstallRoot() {
    const std::string home = HomeDriveRoot() + "Tavisto" + kPathDelimiter;
    if (IsFolderPath(home)) return home;
    return ProgramFilesFolder() + "Corvan" + kPathDelimiter;
}

void SetDownloadClient(TIdHTTP& http) {
    http.Request.Accept = "text/html, */*";
    http.AllowCookies = true;
    http.HTTPOptions = hoForceEncodeParams;
    // -1 marks the length and the range as unset, so requests carry neither.
    http.Request.ContentLength = -1;
    http.Request.ContentRangeStart = -1;
    http.Request.ContentRangeEnd = -1;
    http.Request.UserAgent = "Mozilla/5.0 (Windows; U; Windows NT 6.0; it; rv:1.8.1.12)";
}

void SetExtractor(TAbUnZipper& unzipper) { unzipper.ExtractOptions = eoCreateDirs | eoRestorePath; }

void SetLibraryLogin(TCustomDAConnection& connection) {
    connection.SetServer(Settings.SERVER);
    connection.SetUsername("root");
    connection.SetPassword(Settings.ROOTPWD);
    // Only a TCustomMyConnection gets a database; for any other connection the cast yields null
    // and its database is left as it was.
    if (auto* my = dynamic_cast<TCustomMyConnection*>(&connection)) my->SetDatabase("vozivudad");
}

void SetCatalogueQueries(TCustomMyConnection& connection, TMyQuery& ditte, TMyQuery& versione,
                         TMyQuery& triggersServer, TMyQuery& triggersClient) {
    // Pairing each query with its text lets one loop give all four the same connection.
    const std::pair<TMyQuery*, const char*> queries[] = {{&ditte, kSqlDitte},
                                                         {&versione, kSqlVersione},
                                                         {&triggersServer, kSqlTriggersServer},
                                                         {&triggersClient, kSqlTriggersClient}};
    for (const auto& [query, sql] : queries) {
        query->SetConnection(&connection);
        query->SQL().SetText(sql);
    }
}

// ---------------------------------------------------------------- phase 1

bool ReadLocalManifest(TManifestVid& found) {
    const std::string path = ProgramFolder() + ManifestName;
    if (!IsFile(path)) return false;
    TMemoryStream content;
    content.LoadFromFile(path);
    const TManifestVid local = ParseManifestBytes(content.AsString());
    // found is assigned only on success, so every false return leaves the caller's value as it
    // was.
    if (!local.Found) return false;
    found = local;
    return true;
}

bool FetchRemoteManifest(TIdHTTP& http, const std::string& baseURL, TManifestVid& found) {
    try {
        TManifestStream body;
        http.Get(baseURL + ManifestName, body);
        if (body.Size() > 0) {
            const TManifestVid remote = ParseManifestBytes(body.AsString());
            // The fingerprint belongs to the manifest that names the VID.
            if (remote.Found) found = remote;
        }
        return true;
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------- phase 2

void FetchPackage(TIdHTTP& http, bool localUpdate, const std::string& url, const std::string& vid,
                  const std::string& packageFile) {
    if (localUpdate) {
        // A local update copies a ".qzzip" from the program folder, while a server update
        // downloads a ".zip".
        CopyFileOver(ProgramFolder() + vid + ".qzzip", packageFile);
        return;
    }
    // fmCreate opens the target for a fresh write before the GET; exceptions from Get are not
    // caught here and go to the caller.
    TFileStream package(packageFile, fmCreate);
    http.Get(url + vid + ".zip", package);
}

void DeleteTempFolder(const std::string& folder) {
    // Empty names and anything that is not a real folder, including a link to one, are skipped, so
    // a link is never passed to DeleteFolder.
    if (folder.empty() || !IsFolder(WithoutTrailingSlash(folder))) return;
    DeleteFolder(WithoutTrailingSlash(folder));
}

// ---------------------------------------------------------------- phase 3

std::string BackupBaseOf(const std::string& tempFolder) {
    std::string base = CopyDestination(tempFolder, LastFolderName(tempFolder));
    if (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

std::string ScriptFolder() { return GetInstallRoot() + "Update/"; }

void CollectScripts(TScriptList& list, const TLogLine& log) {
    log("Load Script Update");
    const std::string folder = ScriptFolder();
    // Masks are read in ScriptMasks order, but TScriptList keeps its names sorted and drops
    // case-insensitive duplicates, so the final order does not depend on the mask order.
    for (const std::string& mask : ScriptMasks)
        for (const std::string& name : ListScriptFiles(folder, mask)) list.Add(name);
}

std::string SaveRunLog(const std::vector<std::string>& linesNewestFirst, const std::string& vid) {
    const std::string file = RunLogFileName(InstallRoot, vid, LocalTimeNow());
    const std::string content = ListFileContent(linesNewestFirst);
    TFileStream out(file, fmCreate);
    // A failure to create or write the file raises out of here; the name is returned only after
    // all the content has been written.
    out.WriteBuffer(content.data(), static_cast<std::int64_t>(content.size()));
    return file;
}
