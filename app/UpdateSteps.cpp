#include "app/UpdateSteps.h"

#include <cstdio>
#include <ctime>
#include <sys/stat.h>

#include "app/InstallRun.h"
#include "app/uFrmUpdate.h"
#include "base/Stream.h"
#include "host/CorvanExtra.h"
#include "platform/TempFolder.h"
#include "ui/ListBox.h"

namespace {

// The queries of the catalogue; "&database" is a macro filled per company.
constexpr const char* kSqlDitte = "SELECT * FROM librerie ORDER BY nome ASC";
constexpr const char* kSqlTriggersServer = "show triggers in &database where `Trigger`='tri_DODURI00';";
constexpr const char* kSqlTriggersClient = "show triggers in &database where `Trigger`='tci_DODURI00';";
constexpr const char* kSqlVersione = "SELECT * FROM &database";

bool IsFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string WithoutTrailingSlash(std::string path) {
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::tm LocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace

// ---------------------------------------------------------------- start

std::string DefaultInstallRoot() {
    const std::string home = HomeDriveRoot() + "Tavisto/";
    struct stat st {};
    if (stat(home.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return home;
    return ProgramFilesFolder() + "Corvan/";
}

void SetDownloadClient(TIdHTTP& http) {
    http.Request.Accept = "text/html, */*";
    http.AllowCookies = true;
    http.HTTPOptions = hoForceEncodeParams;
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
    if (auto* my = dynamic_cast<TCustomMyConnection*>(&connection)) my->SetDatabase("vozivudad");
}

void SetCatalogueQueries(TCustomMyConnection& connection, TMyQuery& ditte, TMyQuery& versione,
                         TMyQuery& triggersServer, TMyQuery& triggersClient) {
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
        CopyFileOver(ProgramFolder() + vid + ".qzzip", packageFile);
        return;
    }
    TFileStream package(packageFile, fmCreate);
    http.Get(url + vid + ".zip", package);
}

TUnpackedUpdate CheckAndUnpack(TAbUnZipper& unzipper, const std::string& tempFolder, const std::string& packageFile,
                               const TManifestVid& manifest, const std::string& installName,
                               const std::vector<TCompanyEntry>& companies,
                               const std::function<void()>& beforeExtract) {
    TUnpackedUpdate update;
    // A missing package (a local copy that failed) is left to the extractor, which says so.
    if (IsFile(packageFile)) update.Check = VerifyPackage(packageFile, manifest.Sha256, manifest.Sha256Malformed);
    if (beforeExtract) beforeExtract();

    unzipper.SetBaseDirectory(tempFolder);
    unzipper.SetFileName(packageFile);
    if (const std::string shortage = RoomShortage(tempFolder, UnpackedBytes(unzipper)); !shortage.empty())
        throw EPackageCheck(shortage);
    unzipper.ExtractFiles("*.*");
    unzipper.CloseArchive();
    if (IsFile(packageFile)) std::remove(packageFile.c_str());

    // The package's top folder is named like the VID; it takes the installation's name so that
    // copying it into the installation's parent folder lands on the installation.
    std::rename((tempFolder + manifest.VID).c_str(), (tempFolder + installName).c_str());
    update.Folder = tempFolder + installName;

    TScriptList scripts;
    for (const std::string& folder : {ScriptFolder(), update.Folder + "/Update/"})
        for (const std::string& mask : ScriptMasks)
            for (const std::string& name : ListScriptFiles(folder, mask)) scripts.Add(name);
    update.Plan = PlanRun(companies, scripts.Names());
    return update;
}

void DeleteTempFolder(const std::string& folder) {
    if (folder.empty() || !IsFolder(WithoutTrailingSlash(folder))) return;
    DeleteFolder(WithoutTrailingSlash(folder));
}

// ---------------------------------------------------------------- phase 3

std::string BackupBaseOf(const std::string& tempFolder) {
    std::string base = CopyDestination(tempFolder, LastFolderName(tempFolder));
    if (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

void CopyWithBackup(const std::string& unpacked, const std::string& destination, const TCopyImpact& impact,
                    const std::string& backupBase, const std::string& vid, const TLogLine& log,
                    std::string& backupFolder, const std::function<void()>& beforeCopy) {
    std::string folder = BackupFolderName(backupBase, vid, LocalNow());
    // A folder of that name from a run in the same minute is replaced; one planted by someone
    // else is refused.
    TPrivateFolderResult made = CreatePrivateFolder(folder);
    if (made == TPrivateFolderResult::Existing) {
        DeleteFolder(folder.substr(0, folder.size() - 1));
        made = CreatePrivateFolder(folder);
    }
    std::string error;
    if (made != TPrivateFolderResult::Created) {
        error = "impossibile creare la cartella " + folder;
    } else if (!MakeBackup(impact, InstallRoot, folder, error)) {
        error = "copia di sicurezza non riuscita: " + error;
    }
    if (!error.empty()) throw Exception(error);
    backupFolder = folder;
    log("Copia di sicurezza dei file sostituiti in " + folder);
    RemoveEarlierBackups(backupBase, folder,
                         [&log](const std::string& old) { log("Rimossa la copia di sicurezza precedente " + old); });

    log("Copy update dirercory from " + unpacked);
    log("Copy update dirercory  to " + destination);
    if (beforeCopy) beforeCopy();
    std::string copyError;
    if (CopyFolder(unpacked, destination, copyError)) return;
    if (!copyError.empty()) log("Errore Copia Cartella: " + copyError);
    // A copy that stopped part-way leaves old and new files side by side: put the old ones back.
    std::string restoreError;
    if (RestoreBackup(impact, InstallRoot, folder, restoreError)) {
        log("File dell'installazione ripristinati dalla copia di sicurezza " + folder);
        throw Exception(txt::CopyRestored);
    }
    log("Ripristino non riuscito: " + restoreError);
    throw Exception(txt::CopyNotRestoredPrefix + folder);
}

std::string ScriptFolder() { return GetInstallRoot() + "Update/"; }

void CollectScripts(TScriptList& list, const TLogLine& log) {
    log("Load Script Update");
    const std::string folder = ScriptFolder();
    for (const std::string& mask : ScriptMasks)
        for (const std::string& name : ListScriptFiles(folder, mask)) list.Add(name);
}

std::string SaveRunLog(const std::vector<std::string>& linesNewestFirst, const std::string& vid) {
    const std::string file = RunLogFileName(InstallRoot, vid, LocalNow());
    const std::string content = ListFileContent(linesNewestFirst);
    TFileStream out(file, fmCreate);
    out.WriteBuffer(content.data(), static_cast<std::int64_t>(content.size()));
    return file;
}
